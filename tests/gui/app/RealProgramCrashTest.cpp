// The real executable killed (SIGKILL) while a request that changed the
// peer waits for its reply, then started again in the same run directory:
// nothing is shipped or paid twice. The program runs in simulator mode
// against tovanu_simulator, both as separate processes; the seller's input
// goes through the X server (xdotool) under a window manager. What the
// program's message boxes say is read from its message log.
#include <httplib.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sqlite3.h>

#include "WindowManager.h"
#include "WindowWatch.h"
#include "data/Charset.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFiles.h"
#include "sim/MemberSite.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 60000;

// Runs Qt events until `done` holds or `timeoutMs` passed; whether it held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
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

bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// tovanu_simulator as its own process; its standard output read line by line.
class SimulatorProcess {
public:
    explicit SimulatorProcess(QStringList arguments) {
        process_.setProgram(QStringLiteral(TOVANU_SIMULATOR_FILE));
        process_.setArguments(QStringList{"--port", "0", "--market-port", "0", "--ca-file",
                                          caDirectory_.filePath("ca.pem"), "--announce-requests"} +
                              arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return;
        const QRegularExpression member(QStringLiteral("domain to bind: (\\S+)"));
        const QRegularExpression market(QStringLiteral("served on 127\\.0\\.0\\.1:(\\d+)"));
        WaitForLine([&](const QString& line) {
            if (const auto found = member.match(line); found.hasMatch()) {
                memberDomain_ = found.captured(1).toStdString();
            }
            if (const auto found = market.match(line); found.hasMatch()) {
                marketPort_ = found.captured(1).toInt();
            }
            return line.startsWith(QStringLiteral("Press Ctrl+C"));
        });
    }
    ~SimulatorProcess() { Stop(); }

    bool Started() const { return !memberDomain_.empty() && marketPort_ > 0; }
    const std::string& MemberDomain() const { return memberDomain_; }
    int MarketPort() const { return marketPort_; }
    QString CaFile() const { return caDirectory_.filePath("ca.pem"); }

    // Waits for a line of output that `matches` (lines already read count);
    // false when none came within the time.
    bool WaitForLine(const std::function<bool(const QString&)>& matches, int timeoutMs = kWaitMs) {
        std::size_t next = 0;
        return WaitFor(
                   [&] {
                       Read();
                       for (; next < lines_.size(); ++next) {
                           if (matches(lines_[next])) return true;
                       }
                       return process_.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               process_.state() != QProcess::NotRunning;
    }
    bool WaitForLine(const QString& line, int timeoutMs = kWaitMs) {
        return WaitForLine([&](const QString& text) { return text == line; }, timeoutMs);
    }
    // The lines read so far.
    const std::vector<QString>& Lines() {
        Read();
        return lines_;
    }
    // The consignment posts the marketplace received, per order.
    std::map<std::string, int> ConsignPosts() {
        std::map<std::string, int> posts;
        const QString prefix = QStringLiteral("request logistics POST /user/consign.htm?trade_id=");
        for (const QString& line : Lines()) {
            if (line.startsWith(prefix)) ++posts[line.mid(prefix.size()).toStdString()];
        }
        return posts;
    }
    // The lines that read `line` (or, with `prefix`, begin with it).
    std::size_t Count(const QString& line, bool prefix = false) {
        std::size_t count = 0;
        for (const QString& text : Lines())
            count += prefix ? text.startsWith(line) : text == line;
        return count;
    }

    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }

private:
    void Read() {
        while (process_.canReadLine() || process_.waitForReadyRead(0)) {
            if (!process_.canReadLine()) break;
            lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed());
        }
    }

    QTemporaryDir caDirectory_;
    QProcess process_;
    std::vector<QString> lines_;
    std::string memberDomain_;
    int marketPort_ = 0;
};

// Where the controls sit, in the design coordinates of their windows (the
// centre of each control).
struct Spot {
    int x, y;
};
// MainWindow: groups and controls as placed at design time.
constexpr Spot kAccountBox{5 + 45 + 136, 32 + 24 + 12};
constexpr Spot kPasswordBox{5 + 45 + 136, 32 + 64 + 13};
constexpr Spot kLoginButton{5 + 320 + 40, 32 + 24 + 16};
constexpr Spot kOrderLookupToggle{7 + 8 + 64, 368 + 24 + 16};
constexpr Spot kPlaceOrderButton{7 + 296 + 52, 368 + 24 + 16};
constexpr Spot kShopLoginButton{7 + 282 + 29, 368 + 71 + 14};
constexpr Spot kFetchOrdersButton{7 + 347 + 29, 368 + 72 + 14};
constexpr Spot kCheckButton{7 + 144 + 72, 368 + 24 + 16};
constexpr Spot kBatchShippingButton{7 + 345 + 32, 368 + 104 + 12};
constexpr Spot kOrderNumbersBox{456 + 8 + 140, 56 + 24 + 76};
constexpr Spot kOrderLookupButton{456 + 94 + 40, 56 + 179 + 12};
// The business page shows its design row 20 right under the tab bar and
// its frame, which end at row 26 of the window.
constexpr int kMainWindowShiftY = 6;
// 淘宝批量发货: the query group, its panel, the buttons in it.
constexpr Spot kLatestButton{5 + 8 + 442 + 40, 6 + 24 + 34 + 16};
constexpr Spot kShipButton{5 + 8 + 531 + 40, 6 + 24 + 34 + 16};
constexpr Spot kRetryButton{5 + 8 + 618 + 40, 6 + 24 + 34 + 16};

// The real program in its own run directory, bound to the simulator's
// member site, in simulator mode.
class RealProgramCrash : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !windowManager_.Running()) {
            GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
        }
        run_ = fs::path(runDirectory_.path().toStdString());
        fs::copy_file(TOVANU_APP_FILE, run_ / "tovanu");
    }
    void TearDown() override { Kill(); }

    // Binds the run directory to the simulator's member site.
    void Prepare(const SimulatorProcess& sim) {
        ProfileFile mainFile(MainSettingsPath(run_));
        ASSERT_TRUE(WriteSiteDomain(mainFile, sim.MemberDomain()));
    }

    // Starts the program; its main window once shown.
    std::optional<bench::ShownWindow> Start(const SimulatorProcess& sim) {
        program_ = std::make_unique<QProcess>();
        program_->setProgram(QString::fromStdString((run_ / "tovanu").string()));
        program_->setArguments(
            {QStringLiteral("--marketplace-simulator=127.0.0.1:%1").arg(sim.MarketPort()),
             QStringLiteral("--marketplace-ca=") + sim.CaFile(),
             QStringLiteral("--message-log=") + QString::fromStdString(MessageLog().string())});
        program_->setWorkingDirectory(QDir::tempPath());
        program_->setProcessChannelMode(QProcess::ForwardedChannels);
        program_->start();
        if (!program_->waitForStarted(10000)) return std::nullopt;
        auto main = WaitForWindow(QStringLiteral("Tovanu--"));
        if (!main) {
            ADD_FAILURE() << "program state " << program_->state() << " exit "
                          << program_->exitCode() << " status " << program_->exitStatus();
        }
        // Maximised by the window manager: wait until it has its full width.
        if (main && !WaitFor([&] { return WindowOf(main->id).geometry.width() == 1280; })) {
            for (const auto& window : bench::ShownWindows()) {
                ADD_FAILURE() << window.id << " " << window.title.toStdString() << " "
                              << window.geometry.x() << "," << window.geometry.y() << " "
                              << window.geometry.width() << "x" << window.geometry.height();
            }
            return std::nullopt;
        }
        if (main) main = WindowOf(main->id);
        return main;
    }

    void Kill() {
        if (!program_ || program_->state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(program_->processId()), SIGKILL);
        program_->waitForFinished(10000);
    }
    bool KilledBySignal() const {
        return program_ && program_->state() == QProcess::NotRunning &&
               program_->exitStatus() == QProcess::CrashExit;
    }
    // Closes the main window and waits for the program to end.
    void Close(const bench::ShownWindow& main) {
        Activate(main.id);
        Key(QStringLiteral("alt+F4"));
        const bool ended = program_->waitForFinished(30000);
        if (!ended) SaveShot(QStringLiteral("crash-not-closed.png"));
        ASSERT_TRUE(ended) << "the program did not end on close";
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
    }

    static bench::ShownWindow WindowOf(quint32 id) {
        for (const auto& window : bench::ShownWindows()) {
            if (window.id == id) return window;
        }
        return {};
    }
    // A window of the program whose title begins with `prefix`.
    static std::optional<bench::ShownWindow> WaitForWindow(const QString& prefix,
                                                           int timeoutMs = kWaitMs) {
        return WaitForWindow(QStringList{prefix}, timeoutMs);
    }
    // The first window shown whose title starts with one of `prefixes`.
    static std::optional<bench::ShownWindow> WaitForWindow(const QStringList& prefixes,
                                                           int timeoutMs = kWaitMs) {
        std::optional<bench::ShownWindow> found;
        WaitFor(
            [&] {
                for (const auto& window : bench::ShownWindows()) {
                    if (!window.geometry.isValid()) continue;
                    for (const QString& prefix : prefixes) {
                        if (!window.title.startsWith(prefix)) continue;
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        if (!found) {
            for (const auto& window : bench::ShownWindows()) {
                ADD_FAILURE() << "shown: " << window.id << " " << window.title.toStdString() << " "
                              << window.geometry.width() << "x" << window.geometry.height();
            }
        }
        return found;
    }
    static bool Gone(quint32 id) {
        return WaitFor([&] { return !WindowOf(id).geometry.isValid(); });
    }

    static void ClickAt(int x, int y) {
        Xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"});
    }
    static void ClickMain(const bench::ShownWindow& main, Spot spot) {
        ClickAt(main.geometry.x() + spot.x, main.geometry.y() + spot.y + kMainWindowShiftY);
    }
    static void ClickIn(const bench::ShownWindow& window, Spot spot) {
        ClickAt(window.geometry.x() + spot.x, window.geometry.y() + spot.y);
    }
    static void Key(const QString& keys) { Xdotool({"key", "--clearmodifiers", keys}); }
    static void Type(const QString& text) { Xdotool({"type", "--delay", "30", text}); }
    static void Activate(quint32 window) {
        Xdotool({"windowactivate", "--sync", QString::number(window)});
    }

    // The next box the program shows, a message ("信息：") or a question
    // ("请确认"): "show: " or "ask: "
    // and its text (GBK), from the program's message log; the box is then
    // closed with Return (its default button: 确定, or 否 for a question).
    // nullopt when none came.
    std::optional<std::string> AnswerMessage(int timeoutMs = kWaitMs) {
        const auto box = WaitForWindow(
            QStringList{QStringLiteral("信息："), QStringLiteral("请确认")}, timeoutMs);
        if (!box) return std::nullopt;
        SaveShot(QStringLiteral("crash-message-%1.png").arg(++shots_));
        std::string record;
        const bool logged = WaitFor([&] {
            const std::string log = ReadLog();
            if (log.size() <= logOffset_ || log.back() != '\n') return false;
            record = log.substr(logOffset_, log.size() - logOffset_ - 1);
            logOffset_ = log.size();
            return true;
        });
        Activate(box->id);
        Key(QStringLiteral("Return"));
        if (!logged) ADD_FAILURE() << "a message box showed, but its text was not logged";
        if (!Gone(box->id)) ADD_FAILURE() << "the message box did not close on Return";
        if (!logged) return std::nullopt;
        return record;
    }
    // 店铺登陆: the seller logs in inside the login window's browser unless
    // the browser still holds a session; the window is closed once the
    // program says the login succeeded.
    void LogInShop(const bench::ShownWindow& main, SimulatorProcess& sim) {
        const QString form = QStringLiteral("request logistics GET /member/login.jhtml");
        const std::size_t formsBefore = sim.Count(form, true);
        const std::size_t postsBefore =
            sim.Count(QStringLiteral("request logistics POST /member/login.jhtml"), true);
        ClickMain(main, kShopLoginButton);
        const auto window = WaitForWindow(QStringLiteral("店铺登陆"));
        ASSERT_TRUE(window) << "the shop login window did not open";
        // Either the form comes or the tools page says who is logged in.
        ASSERT_TRUE(WaitFor([&] {
            std::error_code error;
            return sim.Count(form, true) > formsBefore ||
                   fs::file_size(MessageLog(), error) > logOffset_;
        })) << "the shop login window showed neither the login form nor a login";
        if (sim.Count(form, true) > formsBefore) {
            // The form's fields take the keyboard once the page is up; typed
            // again while no login was posted.
            const bool posted = WaitFor(
                [&] {
                    const QRect area = WindowOf(window->id).geometry;
                    ClickAt(area.x() + area.width() - 20, area.y() + area.height() - 20);
                    Key(QStringLiteral("Tab"));
                    Key(QStringLiteral("ctrl+a"));
                    Type(QString::fromUtf8(sim::kDemoSellerName));
                    Key(QStringLiteral("Tab"));
                    Key(QStringLiteral("ctrl+a"));
                    Type(QString::fromUtf8(sim::kDemoSellerPassword));
                    Key(QStringLiteral("Return"));
                    return WaitFor(
                        [&] {
                            return sim.Count(
                                       QStringLiteral("request logistics POST /member/login.jhtml"),
                                       true) > postsBefore;
                        },
                        5000);
                },
                kWaitMs);
            ASSERT_TRUE(posted) << "the login form was never sent";
        }
        const auto said = AnswerMessage();
        ASSERT_TRUE(said) << "no message after the shop login";
        ASSERT_EQ(*said, charset::Gbk("show: 登陆成功，请关闭对话框"));
        Activate(window->id);
        Key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(Gone(window->id)) << "the shop login window did not close";
    }

    std::string ReadLog() const {
        std::ifstream in(MessageLog(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path MessageLog() const { return run_ / "messages.log"; }

    // Types the demo login, clicks 登陆 and waits for its message.
    void LogInMember(const bench::ShownWindow& main) {
        ClickMain(main, kAccountBox);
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

    // Types the order numbers into 订单区分器 and confirms them: the member
    // site's lookup fills the recipient lines, which are then checked.
    void LookUpOrders(const bench::ShownWindow& main, const std::vector<std::string>& numbers) {
        ClickMain(main, kOrderLookupToggle);
        ClickMain(main, kOrderNumbersBox);
        for (const std::string& number : numbers) {
            Type(QString::fromStdString(number));
            Key(QStringLiteral("Return"));
        }
        ClickMain(main, kOrderLookupButton);
    }

    static inline int shots_ = 0;
    std::size_t logOffset_ = 0;
    QTemporaryDir runDirectory_;
    fs::path run_;
    WindowManager windowManager_;
    std::unique_ptr<QProcess> program_;
};

// One value from the journal the program left, read with SQLite; "" when
// there is none.
std::string QueryJournal(const fs::path& run, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2((run / "config" / "journal.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// The member site's answer to a signed API call for the demo member.
std::string MemberApi(const SimulatorProcess& sim, const std::string& path,
                      const std::string& fields) {
    const std::string& domain = sim.MemberDomain();
    const auto colon = domain.rfind(':');
    httplib::Client client(domain.substr(0, colon), std::stoi(domain.substr(colon + 1)));
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::string body = std::string("username=") + sim::kDemoUserName + "&token=" +
                             sim::MemberSite::Sign(sim::kDemoUserName, sim::kDemoPassword, time) +
                             "&time=" + time + (fields.empty() ? "" : "&" + fields);
    const auto reply = client.Post(path, body, "application/x-www-form-urlencoded");
    return reply ? reply->body : std::string();
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A gift order placed and charged, its reply held: the program is killed
// then. Started again, the same orders typed in are named before anything
// is paid, and "否" sends nothing: the member site charged each order once.
TEST_F(RealProgramCrash, KilledWhileAnOrderReplyIsHeldPaysOnce) {
    SimulatorProcess sim({"--tracking-delay", "3600", "--hold-order-reply", "1"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    Prepare(sim);
    const std::vector<std::string> orders = {"3561201987654321001", "3561201987654321002"};

    auto main = Start(sim);
    ASSERT_TRUE(main) << "the main window did not show";
    SaveShot(QStringLiteral("crash-order-main.png"));
    ASSERT_NO_FATAL_FAILURE(LogInMember(*main));
    LookUpOrders(*main, orders);
    SaveShot(QStringLiteral("crash-order-looked-up.png"));
    const auto lookedUp = AnswerMessage();
    ASSERT_TRUE(lookedUp) << "no message after 确认区分";
    ASSERT_EQ(*lookedUp, charset::Gbk("show: 成功识别2个订单"));
    ClickMain(*main, kPlaceOrderButton);
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held member POST /Api/immediately_order 1")))
        << "the member site never held an order reply";
    Kill();
    ASSERT_TRUE(KilledBySignal());
    // Placed and charged once: 2 x 2.00 (抽纸, the first gift type) from 500.00.
    EXPECT_NE(MemberApi(sim, "/Api/userinfo", {}).find("\"balance\":\"496.00\""), std::string::npos)
        << MemberApi(sim, "/Api/userinfo", {});

    main = Start(sim);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    ASSERT_NO_FATAL_FAILURE(LogInMember(*main));
    LookUpOrders(*main, orders);
    ASSERT_EQ(AnswerMessage(), charset::Gbk("show: 成功识别2个订单")) << "after 确认区分";
    ClickMain(*main, kPlaceOrderButton);
    const auto question = AnswerMessage();
    ASSERT_TRUE(question) << "no question before paying again";
    EXPECT_TRUE(question->starts_with("ask: ")) << charset::GbkToUtf8(*question);
    EXPECT_NE(question->find(charset::Gbk("第 1 行的订单 3561…001 已于 ")), std::string::npos)
        << charset::GbkToUtf8(*question);
    EXPECT_NE(question->find(charset::Gbk("第 2 行的订单 3561…002 已于 ")), std::string::npos)
        << charset::GbkToUtf8(*question);
    EXPECT_TRUE(question->ends_with(charset::Gbk("，仍然下单？"))) << charset::GbkToUtf8(*question);
    ASSERT_NO_FATAL_FAILURE(Close(*main));

    // Nothing more was charged or placed: one gift order per marketplace order.
    EXPECT_EQ(sim.Count(QStringLiteral("request member POST /Api/immediately_order")), 1u);
    const std::string placed =
        MemberApi(sim, "/Api/get_order",
                  "time_str=2000-1-1%200%3A0%3A00&time_end=2100-1-1%200%3A0%3A00&type=tb");
    EXPECT_EQ(Occurrences(placed, "\"order_no\""), 2u) << placed;
    for (const std::string& order : orders)
        EXPECT_EQ(Occurrences(placed, order), 1u) << order << " in " << placed;
    EXPECT_NE(MemberApi(sim, "/Api/userinfo", {}).find("\"balance\":\"496.00\""), std::string::npos)
        << MemberApi(sim, "/Api/userinfo", {});
}

// The marketplace ships the order of the third consignment post and holds
// its reply; the program is killed then. Started again, a run over the same
// rows checks that order instead of posting it again: each order got exactly
// one post, and the row reads "已发货（经核对）".
TEST_F(RealProgramCrash, KilledWhileAConsignmentReplyIsHeldPostsOnce) {
    SimulatorProcess sim({"--tracking-delay", "0", "--hold-consign-reply", "3"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    Prepare(sim);

    auto main = Start(sim);
    ASSERT_TRUE(main) << "the main window did not show";
    ASSERT_NO_FATAL_FAILURE(LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(LogInShop(*main, sim));
    ClickMain(*main, kFetchOrdersButton);
    const auto fetched = AnswerMessage();
    ASSERT_TRUE(fetched) << "no message after 订单获取";
    ASSERT_EQ(*fetched, charset::Gbk("show: 获取完成：共1页，新增5单"));
    ClickMain(*main, kCheckButton);
    ClickMain(*main, kPlaceOrderButton);
    const auto placed = AnswerMessage();
    ASSERT_TRUE(placed) << "no message after 购买当前类型";
    ASSERT_EQ(*placed, charset::Gbk("show: 下单成功，共5单，扣除10.00元，余额490.00元"));
    // The batch-shipping window opens after the order.
    auto batch = WaitForWindow(QStringLiteral("淘宝批量发货"));
    ASSERT_TRUE(batch) << "the batch-shipping window did not open after the order";
    ClickIn(*batch, kLatestButton);
    SaveShot(QStringLiteral("crash-consign-latest.png"));
    ClickIn(*batch, kShipButton);
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held logistics POST /user/consign.htm 3")))
        << "the marketplace never held a consignment reply";
    Kill();
    ASSERT_TRUE(KilledBySignal());
    const std::map<std::string, int> postedBeforeKill = sim.ConsignPosts();
    ASSERT_EQ(postedBeforeKill.size(), 3u);
    const QString heldPrefix = QStringLiteral("request logistics POST /user/consign.htm?trade_id=");
    std::string held;
    for (const QString& line : sim.Lines()) {
        if (line.startsWith(heldPrefix)) held = line.mid(heldPrefix.size()).toStdString();
    }

    main = Start(sim);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    ASSERT_NO_FATAL_FAILURE(LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(LogInShop(*main, sim));
    ClickMain(*main, kBatchShippingButton);
    batch = WaitForWindow(QStringLiteral("淘宝批量发货"));
    ASSERT_TRUE(batch) << "the batch-shipping window did not open";
    ClickIn(*batch, kLatestButton);
    ClickIn(*batch, kShipButton);
    const auto done = AnswerMessage();
    SaveShot(QStringLiteral("crash-consign-done.png"));
    ASSERT_TRUE(done) << "no message at the end of the run";
    EXPECT_TRUE(done->starts_with(charset::Gbk("show: 同步完成："))) << charset::GbkToUtf8(*done);
    EXPECT_NE(done->find(charset::Gbk("失败0")), std::string::npos) << charset::GbkToUtf8(*done);
    // 开始发货 sends the waiting rows; the interrupted one, whose result is
    // unknown, goes with 重试失败: checked, not posted again.
    ClickIn(*batch, kRetryButton);
    const auto retried = AnswerMessage();
    SaveShot(QStringLiteral("crash-consign-retried.png"));
    ASSERT_TRUE(retried) << "no message at the end of the retry";
    EXPECT_EQ(*retried, charset::Gbk("show: 同步完成：已发货1，失败0，跳过0"));
    Activate(batch->id);
    Key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(Gone(batch->id)) << "the batch-shipping window did not close";
    ASSERT_NO_FATAL_FAILURE(Close(*main));

    // Every order was posted exactly once, the held one included.
    const std::map<std::string, int> posts = sim.ConsignPosts();
    EXPECT_EQ(posts.size(), 5u);
    for (const auto& [trade, count] : posts)
        EXPECT_EQ(count, 1) << trade;
    ASSERT_EQ(posts.count(held), 1u) << held;

    // The held order's row, as the journal keeps what it showed.
    const std::string where = " FROM consignment WHERE trade_id = '" + held + "'";
    EXPECT_EQ(QueryJournal(run_, "SELECT detail" + where + " ORDER BY id DESC LIMIT 1"),
              charset::Gbk("已发货（经核对）"));
    EXPECT_EQ(QueryJournal(run_, "SELECT outcome" + where + " ORDER BY id DESC LIMIT 1"), "2");
}

}  // namespace
}  // namespace tovanu
