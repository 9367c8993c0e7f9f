/*
 * Checks which copy may run in a run directory: the first SingleInstance takes the lock, and a
 * later one is refused and asks the first, over a local socket, to come forward. The tests prepare
 * what lies at the lock file's name or in the environment, then compare the Start value that
 * Acquire returns. A refused copy goes on to RaiseOther or HandOver. StartCopy runs that sequence
 * as one call and StartCopyAsNobody runs it in a forked child, so the table of odd lock files can
 * compare outcome, exit code and messages together.
 */
#include "gui/SingleInstance.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QWidget>
#include <cstring>
#include <functional>
#include <ostream>

#include "GuiTestSupport.h"
#include "data/Charset.h"
#include "data/FileDescriptor.h"

namespace tovanu {

// GoogleTest finds this through the enum's namespace, so it has to stay outside the unnamed one
// below. A value that matches no case is printed as its number, such as Start(7);
// StartCopyAsNobody makes Start values from plain integers.
static void PrintTo(SingleInstance::Start start, std::ostream* out) {
    switch (start) {
        case SingleInstance::Start::Run:
            *out << "Run";
            return;
        case SingleInstance::Start::OtherCopyRuns:
            *out << "OtherCopyRuns";
            return;
        case SingleInstance::Start::LockNotAFile:
            *out << "LockNotAFile";
            return;
    }
    *out << "Start(" << static_cast<int>(start) << ")";
}

namespace {

using test::TempRunDirectory;
using Start = SingleInstance::Start;

TEST(SingleInstance, SecondCopyInTheSameDirectoryRaisesTheFirst) {
    TempRunDirectory run;
    int raised = 0;
    SingleInstance first(run.Path(), [&] { ++raised; });
    ASSERT_EQ(first.Acquire(), Start::Run);
    EXPECT_TRUE(std::filesystem::exists(run.Path() / kLockFileName));

    // Both copies live in this one process, so the lock has to tell two objects apart and not just
    // two processes.
    SingleInstance second(run.Path(), [] { FAIL() << "the second copy is never raised"; });
    EXPECT_EQ(second.Acquire(), Start::OtherCopyRuns);
    EXPECT_TRUE(second.RaiseOther(3000));
    EXPECT_EQ(raised, 1);
    // HandOver raises the first copy by itself, which takes the count from 1 to 2, and returns the
    // exit code for the refused copy.
    EXPECT_EQ(second.HandOver(), 0);
    EXPECT_EQ(raised, 2);

    // Another run directory is another program.
    TempRunDirectory other;
    SingleInstance elsewhere(other.Path(), [] {});
    EXPECT_EQ(elsewhere.Acquire(), Start::Run);
    EXPECT_NE(SingleInstance::ServerPath(run.Path()), SingleInstance::ServerPath(other.Path()));
}

TEST(SingleInstance, CopyThatEndedLeavesTheDirectoryFree) {
    TempRunDirectory run;
    {
        // The inner scope destroys `first` before `next` is made: the destructor is what frees the
        // directory.
        SingleInstance first(run.Path(), [] {});
        ASSERT_EQ(first.Acquire(), Start::Run);
    }
    SingleInstance next(run.Path(), [] {});
    EXPECT_EQ(next.Acquire(), Start::Run);
}

TEST(SingleInstance, LockOfACrashedCopyIsTakenOver) {
    TempRunDirectory run;
    // A lock file naming a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(5000));
    // The number is read before waitForFinished because QProcess reports 0 once the process has
    // ended.
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    // The file is present and names this machine, yet Acquire must return Run: existence of the
    // file alone does not count as a lock.
    test::WriteFile(
        run.Path() / kLockFileName,
        std::to_string(pid) + "\ntovanu\n" + QSysInfo::machineHostName().toStdString() + "\n");
    SingleInstance next(run.Path(), [] {});
    EXPECT_EQ(next.Acquire(), Start::Run);
}

// Whatever a lock file holds or whoever owns it, it stops a start only while
// a live process holds its lock.
TEST(SingleInstance, LockFileWithoutALiveHolderIsTakenOver) {
    // Lives outside the rows' run directories and is shared by them. The link row points its lock
    // file here, and the check at the end of each row shows that taking the lock did not change
    // the target's content.
    TempRunDirectory victims;
    test::WriteFile(victims.Path() / "victim", "keep");
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    // The length 5 given for the garbage row keeps its zero byte; without it the string would end
    // after the first byte.
    std::vector<Row> rows = {
        {"empty_file", [](const auto& lock) { test::WriteFile(lock, ""); }},
        {"garbage",
         [](const auto& lock) { test::WriteFile(lock, std::string("\xFF\x00zz\n", 5)); }},
        {"pid_of_a_running_process_of_this_name",
         [](const auto& lock) {
             // The number is that of this test process, which is alive, so a check that trusted
             // the file's text would wrongly refuse the start.
             test::WriteFile(lock, std::to_string(getpid()) + "\n" +
                                       QCoreApplication::applicationName().toStdString() + "\n" +
                                       QSysInfo::machineHostName().toStdString() + "\n");
         }},
        {"link_to_another_file",
         [&](const auto& lock) {
             std::filesystem::create_symlink(victims.Path() / "victim", lock);
         }},
    };
    // Giving a file to another user needs root, so this row exists only then.
    if (geteuid() == 0) {
        rows.push_back({"owned_by_another_user", [](const auto& lock) {
                            test::WriteFile(lock, "1\ntovanu\nhost\n");
                            ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
                        }});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRunDirectory run;
        row.make(run.Path() / kLockFileName);
        SingleInstance first(run.Path(), [] {});
        EXPECT_EQ(first.Acquire(), Start::Run);
        // Run alone could also come from a start that got no lock. Refusing a second copy shows
        // that the odd file was really locked.
        SingleInstance second(run.Path(), [] {});
        EXPECT_EQ(second.Acquire(), Start::OtherCopyRuns);
        EXPECT_EQ(test::ReadFile(victims.Path() / "victim"), "keep");
    }
}

// A holder in another process keeps the directory until it dies; killed, it
// leaves the lock file behind, and the next copy starts.
TEST(SingleInstance, LiveHolderRefusesUntilItIsKilled) {
    TempRunDirectory run;
    const QString lock = QString::fromStdString((run.Path() / kLockFileName).string());
    QProcess holder;
    // flock -o: only flock itself holds the lock, not the command it runs.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-o"), lock, QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("echo locked; exec cat")});
    // The word is echoed only after flock has the lock, so waiting for it keeps the Acquire below
    // from running too early.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAll(), "locked\n");

    SingleInstance refused(run.Path(), [] {});
    EXPECT_EQ(refused.Acquire(), Start::OtherCopyRuns);
    // The holder has the lock but listens on no raise socket, so there is nobody to answer and the
    // call must give up.
    EXPECT_FALSE(refused.RaiseOther(500));

    // The command started by flock is not killed with it. Because of -o it has no hold on the
    // lock, so the lock ends with flock itself.
    holder.kill();  // SIGKILL
    ASSERT_TRUE(holder.waitForFinished(10000));
    holder.closeWriteChannel();
    EXPECT_TRUE(std::filesystem::exists(run.Path() / kLockFileName));
    SingleInstance next(run.Path(), [] {});
    EXPECT_EQ(next.Acquire(), Start::Run);
}

// The raise socket sits where only this user can make it, and another
// user's socket is never asked.
TEST(SingleInstance, SocketIsInAPlaceOnlyThisUserCanMake) {
    TempRunDirectory run;
    const QString canonical = QDir(QString::fromStdString(run.Path().string())).canonicalPath();
    // The expected name is worked out here on its own: the first 32 of the 64 hex digits of the
    // SHA-256 of the canonical path. A change in how ServerPath derives the name shows up as a
    // failed comparison.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // Where another user could take the name first: a name in /tmp made
    // from the run directory.
    QLocalServer squatter;
    const QString predictable = QDir::tempPath() + QStringLiteral("/tovanu-") + digest;
    // A socket file left by an earlier run would make the listen below fail.
    QLocalServer::removeServer(predictable);
    ASSERT_TRUE(squatter.listen(predictable));
    int squatterAsked = 0;
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        ++squatterAsked;
        QLocalSocket* socket = squatter.nextPendingConnection();
        // It answers, so a copy that asked the wrong socket would not simply time out; the counter
        // shows whether that happened.
        socket->write("ok\n");
        socket->flush();
    });

    TempRunDirectory runtime;
    // This directory gets mode 0700 and the next one 0777. The mode is what makes ServerPath
    // accept the first and fall back to the private directory for the second.
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    TempRunDirectory openRuntime;
    std::filesystem::permissions(openRuntime.Path(), std::filesystem::perms::all);
    const QString privateDir =
        QString::fromStdString((run.Path() / "config" / "instance").string());
    struct Row {
        const char* name;
        QByteArray runtimeDir;  // empty: unset
        QString expected;
    } rows[] = {
        {"runtime_directory_of_ours", QByteArray(runtime.Path().c_str()),
         QString::fromStdString(runtime.Path().string()) + QStringLiteral("/tovanu-") + digest},
        {"no_runtime_directory", QByteArray(), privateDir + QStringLiteral("/raise")},
        {"runtime_directory_open_to_all", QByteArray(openRuntime.Path().c_str()),
         privateDir + QStringLiteral("/raise")},
        {"relative_runtime_directory", QByteArray("run"), privateDir + QStringLiteral("/raise")},
    };
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for an empty one.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.runtimeDir.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", row.runtimeDir);
        }
        EXPECT_EQ(SingleInstance::ServerPath(run.Path()).toStdString(), row.expected.toStdString());
        // Counted afresh in each row. The block below ends both copies before the next row, which
        // uses the same run directory and needs its lock free.
        int raised = 0;
        {
            SingleInstance first(run.Path(), [&] { ++raised; });
            ASSERT_EQ(first.Acquire(), Start::Run);
            SingleInstance second(run.Path(), [] {});
            EXPECT_EQ(second.Acquire(), Start::OtherCopyRuns);
            EXPECT_TRUE(second.RaiseOther(3000));
        }
        EXPECT_EQ(raised, 1);
        // True for the three fallback rows. lstat does not follow a link, so the private directory
        // itself must be there with mode 0700, closed to group and others.
        if (row.expected.startsWith(privateDir)) {
            struct stat status {};
            ASSERT_EQ(lstat(QFile::encodeName(privateDir).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
    }
    EXPECT_EQ(squatterAsked, 0);

    // A private directory that is not ours is not used.
    qunsetenv("XDG_RUNTIME_DIR");
    if (geteuid() == 0) {
        TempRunDirectory taken;
        std::filesystem::create_directories(taken.Path() / "config" / "instance");
        ASSERT_EQ(chown((taken.Path() / "config" / "instance").c_str(), 65534, 65534), 0);
        // An empty path means there is no socket to use. The lock does not depend on it: the first
        // copy still runs and the second is still refused, but it cannot raise the first.
        EXPECT_EQ(SingleInstance::ServerPath(taken.Path()), QString());
        SingleInstance first(taken.Path(), [] { FAIL() << "no socket, no raise"; });
        EXPECT_EQ(first.Acquire(), Start::Run);
        SingleInstance second(taken.Path(), [] {});
        EXPECT_EQ(second.Acquire(), Start::OtherCopyRuns);
        EXPECT_FALSE(second.RaiseOther(500));
    }
    if (wasSet) qputenv("XDG_RUNTIME_DIR", saved);
    // Asked again because the block for root made further starts after the first check.
    EXPECT_EQ(squatterAsked, 0);
}

// What a copy started in `run` does, as the program's start does it: the
// outcome, the exit code it ends with (0 when it runs on) and what it told
// the seller.
struct CopyStart {
    Start start = Start::Run;
    // No start in these tests is expected to give -1, so a result that never came back from the
    // child differs from a real one, even though `start` defaults to Run.
    int exitCode = -1;
    std::vector<std::string> messages;
};

// The notifier is installed before the copy is made, so messages from the start are recorded. The
// copy is destroyed on return and its lock goes with it, so successive calls act as copies started
// one after another, not side by side.
CopyStart StartCopy(const std::filesystem::path& run) {
    test::RecordingNotifier notifier;
    ScopedNotifier installed(notifier);
    SingleInstance copy(run, [] {});
    CopyStart result;
    result.start = copy.Acquire();
    // Each outcome has its own way to end: Run goes on with 0, LockNotAFile tells the seller and
    // takes the code of that refusal, and OtherCopyRuns hands over to the running copy.
    result.exitCode = result.start == Start::Run            ? 0
                      : result.start == Start::LockNotAFile ? SingleInstance::RefuseLockNotAFile()
                                                            : copy.HandOver();
    result.messages = notifier.messages;
    return result;
}

// The same in a child process running as user nobody, for whom permissions
// hold (they do not for root). The outcome comes back through a pipe.
CopyStart StartCopyAsNobody(const std::filesystem::path& run) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Groups and group id are dropped first, because after setuid the process no longer has
        // the right to change them. Exit code 3 marks a failure here and 4 a result not fully
        // written.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const CopyStart result = StartCopy(run);
        // The result travels as lines: the outcome's number, the exit code, then one line per
        // message. A start without messages is two lines long.
        std::string bytes = std::to_string(static_cast<int>(result.start)) + "\n" +
                            std::to_string(result.exitCode) + "\n";
        for (const std::string& message : result.messages)
            bytes += message + '\n';
        const bool sent =
            ::write(channel[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(channel[1]);
    std::string bytes;
    char buffer[512];
    // Reads until the child's end is closed, which works only because the parent has closed its
    // own write end. Reading comes before waitpid so that a child blocked on a full pipe cannot
    // leave both waiting.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    CopyStart result;
    std::vector<std::string> lines;
    // Only text ended by a line break becomes a line, so a cut-off last piece is dropped.
    for (std::size_t from = 0, end; (end = bytes.find('\n', from)) != std::string::npos;
         from = end + 1)
        lines.push_back(bytes.substr(from, end - from));
    // Without both numbers the default result is returned, with exit code -1, and the caller's
    // comparison fails.
    if (lines.size() < 2) return result;
    result.start = static_cast<Start>(std::stoi(lines[0]));
    result.exitCode = std::stoi(lines[1]);
    result.messages.assign(lines.begin() + 2, lines.end());
    return result;
}

// A unix socket bound at `path`, left there when closed.
void BindSocketAt(const std::filesystem::path& path) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_TRUE(socket.IsOpen());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte remains after the copied path; the copy leaves it out and
    // the zeroed structure supplies it.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    ASSERT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

// A lock file's name taken by something other than a file stops every copy
// with the message: a lock on it would say nothing, so any number of copies
// could run. A run directory that cannot be written at all lets the copy run
// without a lock (its journal then cannot be opened).
TEST(SingleInstance, LockFileThatIsNotAFileStopsEveryCopy) {
    const std::string refusal =
        charset::Gbk("无法锁定运行目录（tovanu.lock 不是普通文件），请删除它后再启动");
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path& run)> make;
        // What is at the lock file's name before and after: S_IFDIR, ...;
        // 0 for nothing.
        mode_t kind;
        Start start;
        int exitCode;
        std::vector<std::string> messages;
        // Set where the outcome depends on directory permissions; when the tests run as root, such
        // a row is started as user nobody.
        bool unwritable;
    };
    const auto lockOf = [](const std::filesystem::path& run) { return run / kLockFileName; };
    std::vector<Row> rows = {
        {"directory",
         [&](const auto& run) { std::filesystem::create_directory(lockOf(run)); },
         S_IFDIR,
         Start::LockNotAFile,
         1,
         {refusal},
         false},
        {"fifo",
         [&](const auto& run) { ASSERT_EQ(::mkfifo(lockOf(run).c_str(), 0600), 0); },
         S_IFIFO,
         Start::LockNotAFile,
         1,
         {refusal},
         false},
        {"socket",
         [&](const auto& run) { BindSocketAt(lockOf(run)); },
         S_IFSOCK,
         Start::LockNotAFile,
         1,
         {refusal},
         false},
        {"run_directory_cannot_be_written",
         [](const auto& run) {
             // Mode 0555: everyone may list and enter the directory, but nobody except root can
             // create the lock file in it.
             std::filesystem::permissions(
                 run, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                          std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
         },
         0,
         Start::Run,
         0,
         {},
         true},
    };
    // Making a device node needs root, so this row too is added only then.
    if (geteuid() == 0) {
        // The null device's numbers: reading and writing it does nothing.
        rows.push_back({"character_device",
                        [&](const auto& run) {
                            ASSERT_EQ(::mknod(lockOf(run).c_str(), S_IFCHR | 0600, makedev(1, 3)),
                                      0);
                        },
                        S_IFCHR,
                        Start::LockNotAFile,
                        1,
                        {refusal},
                        false});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRunDirectory run;
        row.make(run.Path());
        // The second start meets whatever the first one left, so a first copy that removed or
        // replaced the odd entry would be noticed.
        for (const char* copy : {"first copy", "second copy"}) {
            SCOPED_TRACE(copy);
            // Root may write anywhere: the directory is tried by another user.
            const CopyStart started = row.unwritable && geteuid() == 0
                                          ? StartCopyAsNobody(run.Path())
                                          : StartCopy(run.Path());
            EXPECT_EQ(started.start, row.start);
            EXPECT_EQ(started.exitCode, row.exitCode);
            EXPECT_EQ(started.messages, row.messages);
            struct stat status {};
            // No lock file may have been made in the unwritable directory. For the other rows the
            // entry must still be of its original kind, which lstat reads without opening it.
            if (row.kind == 0) {
                EXPECT_NE(::lstat(lockOf(run.Path()).c_str(), &status), 0);
            } else {
                ASSERT_EQ(::lstat(lockOf(run.Path()).c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & S_IFMT, row.kind);
            }
        }
        // Write permission is given back before `run` goes out of scope, since entries cannot be
        // removed from a directory that lacks it.
        std::filesystem::permissions(run.Path(), std::filesystem::perms::owner_all);
    }
}

TEST(SingleInstance, NoAnswerMeansTheOtherCopyIsNotThere) {
    TempRunDirectory run;
    // Acquire is not called, so no copy listens for this directory. RaiseOther must then return
    // false, not report a raise that reached nobody.
    SingleInstance lonely(run.Path(), [] {});
    EXPECT_FALSE(lonely.RaiseOther(500));
}

}  // namespace
}  // namespace tovanu
