/*
 * Input goes out through xdotool child processes, while results are read back from the window
 * list, the journal's SQLite file and the member site's HTTP API. Input calls return once xdotool
 * exits, not when the program has reacted, so a caller follows them with a wait. Clicks add
 * window-relative spots to the geometry in the ShownWindow passed in, which goes stale if the
 * window moves.
 */
#include "ProgramDriving.h"

#include <httplib.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <ctime>

#include "sim/MemberSite.h"

namespace tovanu::apptest {

using Clock = std::chrono::steady_clock;

// The condition is tested before the deadline, so even a timeout of 0 tests it once. It runs
// repeatedly and must bear that.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

void SaveShot(const QString& name) {
    QDir().mkpath(QStringLiteral(TOVANU_TEST_OUTPUT_DIR));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(QStringLiteral(TOVANU_TEST_OUTPUT_DIR "/") + name, "PNG");
    }
}

// Blocks without running Qt events; an xdotool that cannot start or crashes gives a negative code,
// hence false.
bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void ClickAt(int x, int y) {
    Xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

void Key(const QString& keys) {
    Xdotool({"key", "--clearmodifiers", keys});
}

void Type(const QString& text) {
    Xdotool({"type", "--delay", "30", text});
}

void Activate(quint32 window) {
    // --sync holds the call until the window is active, so keys sent next reach it.
    Xdotool({"windowactivate", "--sync", QString::number(window)});
}

bench::ShownWindow WindowOf(quint32 id) {
    for (const auto& window : bench::ShownWindows()) {
        if (window.id == id) return window;
    }
    return {};
}

bool Gone(quint32 id) {
    return WaitFor([&] { return !WindowOf(id).geometry.isValid(); });
}

void ClickMain(const bench::ShownWindow& main, Spot spot) {
    // With the window at (100, 50), kPlaceOrderButton (355, 408) is clicked at (455, 464).
    ClickAt(main.geometry.x() + spot.x, main.geometry.y() + spot.y + kMainWindowShiftY);
}

void ClickIn(const bench::ShownWindow& window, Spot spot) {
    ClickAt(window.geometry.x() + spot.x, window.geometry.y() + spot.y);
}

std::string QueryJournal(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // Only the first column of the first row counts; SQL NULL, no row and a failed query all
        // give "".
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

std::string MemberApi(const std::string& memberDomain, const std::string& path,
                      const std::string& fields) {
    const auto colon = memberDomain.rfind(':');
    httplib::Client client(memberDomain.substr(0, colon),
                           std::stoi(memberDomain.substr(colon + 1)));
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    // The signed time must be the one sent; `fields` is appended as is, so it must already be
    // URL-encoded.
    const std::string body = std::string("username=") + sim::kDemoUserName + "&token=" +
                             sim::MemberSite::Sign(sim::kDemoUserName, sim::kDemoPassword, time) +
                             "&time=" + time + (fields.empty() ? "" : "&" + fields);
    const auto reply = client.Post(path, body, "application/x-www-form-urlencoded");
    return reply ? reply->body : std::string();
}

std::string MemberOrders(const std::string& memberDomain) {
    return MemberApi(memberDomain, "/Api/get_order",
                     "time_str=2000-1-1%200%3A0%3A00&time_end=2100-1-1%200%3A0%3A00&type=tb");
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> MinuteTexts(std::time_t from, std::time_t to) {
    std::vector<std::string> texts;
    // Starting on the whole minute keeps the last one: 17:50:40 to 17:51:10 gives 17:50 and 17:51,
    // where steps from :40 would miss 17:51.
    for (std::time_t at = from - from % 60; at <= to; at += 60) {
        std::tm local{};
        localtime_r(&at, &local);
        char text[16];
        std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
        texts.push_back(text);
    }
    return texts;
}

}  // namespace tovanu::apptest
