/*
 * Runs one copy of the built program in a run directory of its own and works it as a user would,
 * with keys and clicks on the X display. Start picks the plain or the mounted launch by
 * sharedConfig_, so ShareConfigOf has to be called before it. A message box is followed in two
 * ways: the window is found on screen, while its text is read from the message log past
 * logOffset_. shownBox_ carries the open box from ReadMessage to AnswerShown, and the login steps
 * are built on that pair.
 */
#include "ProgramCopy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "data/Charset.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFiles.h"
#include "sim/MemberSite.h"

namespace tovanu::apptest {

namespace fs = std::filesystem;

ProgramCopy::ProgramCopy(QString name) : name_(std::move(name)) {
    run_ = fs::path(runDirectory_.path().toStdString());
    // Throws when the executable is missing, so no half-made copy comes to exist.
    fs::copy_file(TOVANU_APP_FILE, run_ / "tovanu");
}

ProgramCopy::~ProgramCopy() {
    // Runs before the members are destroyed; a copy never started or already closed makes this a
    // no-op.
    Kill();
}

void ProgramCopy::ShareConfigOf(const ProgramCopy& other) {
    sharedConfig_ = other.Run() / "config";
    // Both folders must exist by the time Start runs, as a bind mount needs a source and a target.
    fs::create_directories(sharedConfig_);
    fs::create_directories(run_ / "config");
}

QStringList ProgramCopy::InOwnMountSpace() {
    QStringList prefix;
    // Without root, mounting is only allowed inside a user namespace where the caller is mapped to
    // root.
    if (geteuid() != 0) prefix << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    return prefix << QStringLiteral("--mount");
}

bool ProgramCopy::CanShareConfig() {
    // Tries the real thing with a harmless command. A missing unshare gives a negative result, so
    // it also counts as no.
    return QProcess::execute(QStringLiteral("unshare"), InOwnMountSpace()
                                                            << QStringLiteral("true")) == 0;
}

void ProgramCopy::Prepare(const SimulatorProcess& sim) {
    ProfileFile mainFile(MainSettingsPath(run_));
    // ASSERT_TRUE only leaves this function; the caller runs on unless it checks for a fatal
    // failure.
    ASSERT_TRUE(WriteSiteDomain(mainFile, sim.MemberDomain()));
}

std::optional<bench::ShownWindow> ProgramCopy::Start(const SimulatorProcess& sim,
                                                     const QStringList& arguments) {
    program_ = std::make_unique<QProcess>();
    const QString executable = QString::fromStdString((run_ / "tovanu").string());
    const QStringList programArguments =
        QStringList{
            QStringLiteral("--marketplace-simulator=127.0.0.1:%1").arg(sim.MarketPort()),
            QStringLiteral("--marketplace-ca=") + sim.CaFile(),
            QStringLiteral("--message-log=") + QString::fromStdString(MessageLog().string())} +
        arguments;
    if (sharedConfig_.empty()) {
        program_->setProgram(executable);
        program_->setArguments(programArguments);
    } else {
        // The other copy's config folder mounted over this one's, seen by
        // this process alone; the shell hands its process over to the program.
        program_->setProgram(QStringLiteral("unshare"));
        // The word after the script becomes $0, the shared config $1 and this copy's config $2;
        // after shift 2, "$@" is the executable with its arguments. Passing paths as arguments
        // keeps spaces in them whole. If the mount fails, && keeps the program from starting on
        // the wrong config. exec keeps the process id, which OwnWindows and Kill rely on.
        program_->setArguments(
            InOwnMountSpace() +
            QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                        QStringLiteral("sh"), QString::fromStdString(sharedConfig_.string()),
                        QString::fromStdString((run_ / "config").string()), executable} +
            programArguments);
    }
    program_->setWorkingDirectory(QDir::tempPath());
    program_->setProcessChannelMode(QProcess::ForwardedChannels);
    program_->start();
    // Returns without recording a failure, so the caller must check the result.
    if (!program_->waitForStarted(10000)) return std::nullopt;
    auto main = WaitForWindow(QStringLiteral("Tovanu--"));
    if (!main) {
        ADD_FAILURE() << "program state " << program_->state() << " exit " << program_->exitCode()
                      << " status " << program_->exitStatus();
        return std::nullopt;
    }
    // Maximised by the window manager: wait until it has its full width.
    if (!WaitFor([&] { return WindowOf(main->id).geometry.width() == 1280; })) {
        for (const auto& window : bench::ShownWindows()) {
            ADD_FAILURE() << window.id << " " << window.title.toStdString() << " "
                          << window.geometry.x() << "," << window.geometry.y() << " "
                          << window.geometry.width() << "x" << window.geometry.height();
        }
        return std::nullopt;
    }
    // Read again, because the geometry in main may date from before the window was maximised.
    return WindowOf(main->id);
}

void ProgramCopy::Kill() {
    // processId() is 0 when nothing runs, and kill(0, ...) would signal the test's own process
    // group.
    if (!program_ || program_->state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(program_->processId()), SIGKILL);
    // Collects the ended process, so that state() becomes NotRunning and KilledBySignal can
    // answer.
    program_->waitForFinished(10000);
}

bool ProgramCopy::KilledBySignal() const {
    // Qt reports any end by a signal as CrashExit, so a crash of the program's own counts here as
    // well as Kill.
    return program_ && program_->state() == QProcess::NotRunning &&
           program_->exitStatus() == QProcess::CrashExit;
}

void ProgramCopy::Close(const bench::ShownWindow& main, bool confirm) {
    Activate(main.id);
    Key(QStringLiteral("alt+F4"));
    if (confirm) {
        const auto asked = AnswerMessage(kWaitMs, true);
        ASSERT_TRUE(asked) << "no question on close";
    }
    const bool ended = program_->waitForFinished(30000);
    // The picture has to come before the assertion, which leaves the function.
    if (!ended) SaveShot(name_ + QStringLiteral("-not-closed.png"));
    ASSERT_TRUE(ended) << "the program did not end on close";
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->exitCode(), 0);
}

std::vector<quint32> ProgramCopy::OwnWindows() const {
    std::vector<quint32> ids;
    if (!program_ || program_->state() == QProcess::NotRunning) return ids;
    QProcess search;
    // Finds windows by the process id they declare, which tells two running copies with equal
    // titles apart.
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                             QString::number(program_->processId())});
    search.waitForFinished(10000);
    for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const quint32 id = line.trimmed().toUInt(&ok);
        // Drops what is not a number, such as the empty piece after the last newline.
        if (ok) ids.push_back(id);
    }
    return ids;
}

std::optional<bench::ShownWindow> ProgramCopy::WaitForWindow(const QStringList& prefixes,
                                                             int timeoutMs) const {
    std::optional<bench::ShownWindow> found;
    WaitFor(
        [&] {
            // Asked anew on each try, since the awaited window may not exist yet on the first.
            const std::vector<quint32> own = OwnWindows();
            for (const auto& window : bench::ShownWindows()) {
                if (!window.geometry.isValid() ||
                    std::find(own.begin(), own.end(), window.id) == own.end()) {
                    continue;
                }
                for (const QString& prefix : prefixes) {
                    if (!window.title.startsWith(prefix)) continue;
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // A timeout while windows are on screen fails the test, so this cannot be used to check that
    // no window comes.
    if (!found) {
        for (const auto& window : bench::ShownWindows()) {
            ADD_FAILURE() << "shown: " << window.id << " " << window.title.toStdString() << " "
                          << window.geometry.width() << "x" << window.geometry.height();
        }
    }
    return found;
}

std::optional<std::string> ProgramCopy::ReadMessage(int timeoutMs) {
    const auto box =
        WaitForWindow(QStringList{QStringLiteral("信息："), QStringLiteral("请确认")}, timeoutMs);
    if (!box) return std::nullopt;
    // Kept before the log is read, so AnswerShown can close the box even if its text never
    // arrives.
    shownBox_ = box->id;
    SaveShot(name_ + QStringLiteral("-message-%1.png").arg(++shots_));
    std::string record;
    const bool logged = WaitFor([&] {
        const std::string log = ReadLog();
        // Waits for the closing newline so that a half-written record is not taken. With
        // logOffset_ 10 and a log of 25 bytes, the record is the 14 bytes from 10 to 23, and the
        // offset moves to 25. Two records written since the last read would come back as one
        // string.
        if (log.size() <= logOffset_ || log.back() != '\n') return false;
        record = log.substr(logOffset_, log.size() - logOffset_ - 1);
        logOffset_ = log.size();
        return true;
    });
    if (!logged) {
        ADD_FAILURE() << "a message box showed, but its text was not logged";
        return std::nullopt;
    }
    return record;
}

void ProgramCopy::AnswerShown(bool yes) {
    if (shownBox_ == 0) return;
    // Cleared at once, so a second call does not send keys to a box already answered.
    const quint32 box = std::exchange(shownBox_, 0);
    Activate(box);
    // 否 has the focus; Tab moves it to 是.
    if (yes) Key(QStringLiteral("Tab"));
    Key(QStringLiteral("Return"));
    // Waiting for it to go keeps the next WaitForWindow from finding this old box.
    if (!Gone(box)) ADD_FAILURE() << "the message box did not close";
}

std::optional<std::string> ProgramCopy::AnswerMessage(int timeoutMs, bool yes) {
    const std::optional<std::string> said = ReadMessage(timeoutMs);
    // Answers even when the text was not logged, so that no box stays open over the main window.
    AnswerShown(yes);
    return said;
}

void ProgramCopy::LogInMember(const bench::ShownWindow& main) {
    Activate(main.id);
    ClickMain(main, kAccountBox);
    // Selects what the box already holds, so typing replaces it.
    Key(QStringLiteral("ctrl+a"));
    Type(QString::fromUtf8(sim::kDemoUserName));
    ClickMain(main, kPasswordBox);
    Key(QStringLiteral("ctrl+a"));
    Type(QString::fromUtf8(sim::kDemoPassword));
    ClickMain(main, kLoginButton);
    const auto said = AnswerMessage();
    ASSERT_TRUE(said) << "no message after 登陆";
    ASSERT_EQ(*said, charset::Gbk("show: 用户登陆成功"));
}

void ProgramCopy::LogInShop(const bench::ShownWindow& main, SimulatorProcess& sim) {
    // The login window's own form, sent back from the tools page; the
    // program's background rounds meet the login page too (a lapsed
    // session's redirect), but from another address.
    const QString form = QStringLiteral(
        "request logistics GET "
        "/member/login.jhtml?redirectURL=https%3A%2F%2Fwuliu.taobao.com%2Fuser%2Flogis_tools.htm");
    const QString post = QStringLiteral("request logistics POST /member/login.jhtml");
    // Counted before the click, so only a form fetched from now on is taken for this window's.
    const std::size_t formsBefore = sim.Count(form, true);
    Activate(main.id);
    ClickMain(main, kShopLoginButton);
    const auto window = WaitForWindow(QStringLiteral("店铺登陆"));
    ASSERT_TRUE(window) << "the shop login window did not open";
    // Either the form comes or the tools page says who is logged in.
    // Whether a message was logged since: a log not written yet has none
    // (file_size gives -1 for a missing file).
    const auto said = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(MessageLog(), error);
        // Stays true until AnswerMessage below moves logOffset_ on.
        return !error && size > logOffset_;
    };
    ASSERT_TRUE(WaitFor([&] { return sim.Count(form, true) > formsBefore || said(); }))
        << "the shop login window showed neither the login form nor a login";
    if (sim.Count(form, true) > formsBefore) {
        // The form's fields take the keyboard once the page is up; typed
        // again while no login was posted, unless the page went on to a
        // login the browser still held.
        const bool posted = WaitFor(
            [&] {
                // A login may have come through since the last round; typing now would go to its
                // message box.
                if (said()) return true;
                const QRect area = WindowOf(window->id).geometry;
                // Clicks 20 pixels in from the bottom right corner to give the page the keyboard,
                // so that Tab reaches the first field. A window at 100,50 sized 800x600 is clicked
                // at 880,630.
                ClickAt(area.x() + area.width() - 20, area.y() + area.height() - 20);
                Key(QStringLiteral("Tab"));
                Key(QStringLiteral("ctrl+a"));
                Type(QString::fromUtf8(sim::kDemoSellerName));
                Key(QStringLiteral("Tab"));
                Key(QStringLiteral("ctrl+a"));
                Type(QString::fromUtf8(sim::kDemoSellerPassword));
                // Taken just before Return, so a post from an earlier round is not mistaken for
                // this one.
                const std::size_t postsNow = sim.Count(post, true);
                Key(QStringLiteral("Return"));
                if (!WaitFor([&] { return sim.Count(post, true) > postsNow || said(); }, 5000))
                    return false;
                // A post the program did not answer with a login (the keys
                // went elsewhere while the page loaded) is typed again.
                return WaitFor(said, 5000);
            },
            kWaitMs);
        if (!posted) SaveShot(name_ + QStringLiteral("-shop-login-not-sent.png"));
        ASSERT_TRUE(posted) << "the login form was never sent";
    }
    const auto message = AnswerMessage();
    if (!message) SaveShot(name_ + QStringLiteral("-shop-login-failed.png"));
    ASSERT_TRUE(message) << "no message after the shop login";
    ASSERT_EQ(*message, charset::Gbk("show: 登陆成功，请关闭对话框"));
    Activate(window->id);
    Key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(Gone(window->id)) << "the shop login window did not close";
}

void ProgramCopy::LookUpOrders(const bench::ShownWindow& main,
                               const std::vector<std::string>& numbers) {
    Activate(main.id);
    ClickMain(main, kOrderLookupToggle);
    ClickMain(main, kOrderNumbersBox);
    Key(QStringLiteral("ctrl+a"));
    // Empties the box even when numbers is empty and nothing is typed after it.
    Key(QStringLiteral("Delete"));
    for (const std::string& number : numbers) {
        Type(QString::fromStdString(number));
        // Ends each number's line, the last one included.
        Key(QStringLiteral("Return"));
    }
    // Does not wait for the result; that is left to the caller.
    ClickMain(main, kOrderLookupButton);
}

std::string ProgramCopy::ReadLog() const {
    // A missing log reads as an empty string. Binary mode keeps the byte count equal to the file
    // size, which LogInShop compares with logOffset_.
    std::ifstream in(MessageLog(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tovanu::apptest
