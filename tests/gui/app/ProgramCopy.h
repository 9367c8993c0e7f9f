// One copy of the real executable in a run directory of its own, run in
// simulator mode against a SimulatorProcess, driven through the X server
// as the seller drives it. What its message boxes say is read from its
// message log; only its own windows (by process id) are looked at, so two
// copies can run side by side.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramDriving.h"
#include "SimulatorProcess.h"

namespace tovanu::apptest {

class ProgramCopy {
public:
    // A fresh run directory holding a copy of the executable; `name` goes
    // into the names of the screenshots.
    explicit ProgramCopy(QString name = QStringLiteral("crash"));
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    const std::filesystem::path& Run() const { return run_; }
    std::filesystem::path JournalFile() const { return run_ / "config" / "journal.db"; }
    std::filesystem::path MessageLog() const { return run_ / "messages.log"; }

    // This run directory's config folder is `other`'s, and with it the
    // shipment journal: the program, which takes no link in the journal's
    // path, is started in a mount namespace of its own with `other`'s folder
    // mounted over its own. Before the first start.
    void ShareConfigOf(const ProgramCopy& other);
    // Whether this system lets a process have such a namespace (unshare).
    static bool CanShareConfig();
    // Binds the run directory to the simulator's member site.
    void Prepare(const SimulatorProcess& sim);

    // Starts the program with `arguments` besides the simulator's; its main
    // window once shown and maximised.
    std::optional<bench::ShownWindow> Start(const SimulatorProcess& sim,
                                            const QStringList& arguments = {});
    void Kill();
    bool KilledBySignal() const;
    // Closes the main window and waits for the program to end with code 0;
    // `confirm`: a question comes first and is answered 确定.
    void Close(const bench::ShownWindow& main, bool confirm = false);

    // The first of this program's shown windows whose title starts with one
    // of `prefixes`.
    std::optional<bench::ShownWindow> WaitForWindow(const QStringList& prefixes,
                                                    int timeoutMs = kWaitMs) const;
    std::optional<bench::ShownWindow> WaitForWindow(const QString& prefix,
                                                    int timeoutMs = kWaitMs) const {
        return WaitForWindow(QStringList{prefix}, timeoutMs);
    }

    // The next box the program shows, a message ("信息：") or a question
    // ("请确认"): "show: " or "ask: " and its text (GBK), from the message
    // log; the box is then closed with Return (its default button: 确定, or
    // 否 for a question), or with `yes` given, answered 是.
    // nullopt when none came.
    std::optional<std::string> AnswerMessage(int timeoutMs = kWaitMs, bool yes = false);
    // The same in two steps: the next box's text, the box left open (the
    // seller thinks it over), then its answer.
    std::optional<std::string> ReadMessage(int timeoutMs = kWaitMs);
    void AnswerShown(bool yes = false);

    // Types the demo login, clicks 登陆 and waits for its message.
    void LogInMember(const bench::ShownWindow& main);
    // 店铺登陆: the seller logs in inside the login window's browser unless
    // the browser still holds a session; the window is closed once the
    // program says the login succeeded.
    void LogInShop(const bench::ShownWindow& main, SimulatorProcess& sim);
    // Types the order numbers into 订单区分器 and confirms them.
    void LookUpOrders(const bench::ShownWindow& main, const std::vector<std::string>& numbers);

private:
    // unshare's options for a mount namespace of its own (and, when not
    // root, a user namespace to make it in).
    static QStringList InOwnMountSpace();
    std::string ReadLog() const;
    // The ids of the X windows this program's process made.
    std::vector<quint32> OwnWindows() const;

    QString name_;
    int shots_ = 0;
    std::size_t logOffset_ = 0;
    quint32 shownBox_ = 0;  // the box ReadMessage left open
    QTemporaryDir runDirectory_;
    std::filesystem::path run_;
    std::filesystem::path sharedConfig_;  // mounted over config/ at the start
    std::unique_ptr<QProcess> program_;
};

}  // namespace tovanu::apptest
