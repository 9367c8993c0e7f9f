/*
 * Starts several SingleInstance objects on temporary run directories and checks which of them gets
 * the directory. Acquire decides by a lock on the file kLockFileName; a refused copy then calls
 * RaiseOther or HandOver, which reach the holder through the local socket at ServerPath and run
 * the holder's callback. Lock and socket are independent, so a copy can hold the directory without
 * a socket. Most copies live in this one process, and destroying a holder is what frees its
 * directory for the next test step.
 */
#include "gui/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QWidget>
#include <functional>

#include "GuiTestSupport.h"

namespace tovanu {
namespace {

using test::TempRunDirectory;

TEST(SingleInstance, SecondCopyInTheSameDirectoryRaisesTheFirst) {
    TempRunDirectory run;
    // Declared before `first`, whose callback keeps a reference to it.
    int raised = 0;
    SingleInstance first(run.Path(), [&] { ++raised; });
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(std::filesystem::exists(run.Path() / kLockFileName));

    SingleInstance second(run.Path(), [] { FAIL() << "the second copy is never raised"; });
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.RaiseOther(3000));
    // The callback has already run when RaiseOther returns, so the count can be read without
    // waiting. HandOver below raises the first copy once more, taking the count from 1 to 2.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(second.HandOver(), 0);
    EXPECT_EQ(raised, 2);

    // Another run directory is another program.
    TempRunDirectory other;
    SingleInstance elsewhere(other.Path(), [] {});
    EXPECT_TRUE(elsewhere.Acquire());
    EXPECT_NE(SingleInstance::ServerPath(run.Path()), SingleInstance::ServerPath(other.Path()));
}

TEST(SingleInstance, CopyThatEndedLeavesTheDirectoryFree) {
    // The inner block destroys the first copy before the next one asks.
    TempRunDirectory run;
    {
        SingleInstance first(run.Path(), [] {});
        ASSERT_TRUE(first.Acquire());
    }
    SingleInstance next(run.Path(), [] {});
    EXPECT_TRUE(next.Acquire());
}

TEST(SingleInstance, LockOfACrashedCopyIsTakenOver) {
    TempRunDirectory run;
    // A lock file naming a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(5000));
    // Read before the wait below, because QProcess reports 0 once the process has ended.
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    // Three lines: process id, program name, host name. The host is this machine, so the id refers
    // to a process that is gone here, not to one on another computer.
    test::WriteFile(
        run.Path() / kLockFileName,
        std::to_string(pid) + "\ntovanu\n" + QSysInfo::machineHostName().toStdString() + "\n");
    SingleInstance next(run.Path(), [] {});
    EXPECT_TRUE(next.Acquire());
}

// Whatever a lock file holds or whoever owns it, it stops a start only while
// a live process holds its lock.
TEST(SingleInstance, LockFileWithoutALiveHolderIsTakenOver) {
    // Kept apart from the run directories, so the file behind the link row can be checked after
    // each row.
    TempRunDirectory victims;
    test::WriteFile(victims.Path() / "victim", "keep");
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    std::vector<Row> rows = {
        {"empty_file", [](const auto& lock) { test::WriteFile(lock, ""); }},
        {"garbage",
         [](const auto& lock) { test::WriteFile(lock, std::string("\xFF\x00zz\n", 5)); }},
        {"pid_of_a_running_process_of_this_name",
         [](const auto& lock) {
             // This process is alive and its name and host match, but nothing holds the lock yet.
             // The contents alone must not stop a start.
             test::WriteFile(lock, std::to_string(getpid()) + "\n" +
                                       QCoreApplication::applicationName().toStdString() + "\n" +
                                       QSysInfo::machineHostName().toStdString() + "\n");
         }},
        {"link_to_another_file",
         [&](const auto& lock) {
             // Taking the lock must not write through the link: the victim has to read "keep"
             // afterwards.
             std::filesystem::create_symlink(victims.Path() / "victim", lock);
         }},
    };
    // Giving a file to another user needs root, so this row is left out for other users.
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
        EXPECT_TRUE(first.Acquire());
        // Shows that the first copy really holds a lock on what it found, rather than having
        // ignored the file.
        SingleInstance second(run.Path(), [] {});
        EXPECT_FALSE(second.Acquire());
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
    // Without this wait Acquire could run before flock has the lock. The word is printed by the
    // command that flock starts after locking.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAll(), "locked\n");

    SingleInstance refused(run.Path(), [] {});
    EXPECT_FALSE(refused.Acquire());
    // The directory is held, but flock listens on no raise socket, so nobody answers.
    EXPECT_FALSE(refused.RaiseOther(500));

    holder.kill();  // SIGKILL
    ASSERT_TRUE(holder.waitForFinished(10000));
    // The command under flock is not killed with it; its cat leaves when its input ends.
    holder.closeWriteChannel();
    // The file outlives its holder, so its existence says nothing. The system drops the lock
    // itself when the process dies.
    EXPECT_TRUE(std::filesystem::exists(run.Path() / kLockFileName));
    SingleInstance next(run.Path(), [] {});
    EXPECT_TRUE(next.Acquire());
}

// The raise socket sits where only this user can make it, and another
// user's socket is never asked.
TEST(SingleInstance, SocketIsInAPlaceOnlyThisUserCanMake) {
    TempRunDirectory run;
    // The digest is taken from the canonical path, so the directory must exist by now. Of the 64
    // hex digits of the SHA-256, the first 32 go into the name.
    const QString canonical = QDir(QString::fromStdString(run.Path().string())).canonicalPath();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // Where another user could take the name first: a name in /tmp made
    // from the run directory.
    QLocalServer squatter;
    const QString predictable = QDir::tempPath() + QStringLiteral("/tovanu-") + digest;
    // A socket file left by an earlier run that crashed would make listen fail.
    QLocalServer::removeServer(predictable);
    ASSERT_TRUE(squatter.listen(predictable));
    int squatterAsked = 0;
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        ++squatterAsked;
        QLocalSocket* socket = squatter.nextPendingConnection();
        socket->write("ok\n");
        socket->flush();
    });

    // Two candidates for XDG_RUNTIME_DIR that differ in their mode: the first is open to its owner
    // alone (0700), the second to everyone (0777).
    TempRunDirectory runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    TempRunDirectory openRuntime;
    std::filesystem::permissions(openRuntime.Path(), std::filesystem::perms::all);
    const QString privateDir =
        QString::fromStdString((run.Path() / "config" / "instance").string());
    // The runtime directory is used when it is absolute and closed to others: /r gives
    // /r/tovanu-<digest>. Unset, open to all or relative, it gives way to config/instance/raise in
    // the run directory.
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
    // qgetenv returns an empty value both for an unset and for an empty variable, so this is asked
    // separately to restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.runtimeDir.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", row.runtimeDir);
        }
        EXPECT_EQ(SingleInstance::ServerPath(run.Path()).toStdString(), row.expected.toStdString());
        int raised = 0;
        {
            SingleInstance first(run.Path(), [&] { ++raised; });
            ASSERT_TRUE(first.Acquire());
            SingleInstance second(run.Path(), [] {});
            EXPECT_FALSE(second.Acquire());
            EXPECT_TRUE(second.RaiseOther(3000));
        }
        EXPECT_EQ(raised, 1);
        if (row.expected.startsWith(privateDir)) {
            // lstat looks at the entry itself, so a link to a directory would not pass for one.
            // The mask 0777 drops the file type bits before the comparison.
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
        // With no usable place the path is empty. The copy still gets the lock and still refuses a
        // second one; it just cannot be raised.
        EXPECT_EQ(SingleInstance::ServerPath(taken.Path()), QString());
        SingleInstance first(taken.Path(), [] { FAIL() << "no socket, no raise"; });
        EXPECT_TRUE(first.Acquire());
        SingleInstance second(taken.Path(), [] {});
        EXPECT_FALSE(second.Acquire());
        EXPECT_FALSE(second.RaiseOther(500));
    }
    // The environment belongs to the whole test process, so later tests would see the change. If
    // the variable was unset before, it already is again.
    if (wasSet) qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(squatterAsked, 0);
}

TEST(SingleInstance, NoAnswerMeansTheOtherCopyIsNotThere) {
    TempRunDirectory run;
    SingleInstance lonely(run.Path(), [] {});
    EXPECT_FALSE(lonely.RaiseOther(500));
}

}  // namespace
}  // namespace tovanu
