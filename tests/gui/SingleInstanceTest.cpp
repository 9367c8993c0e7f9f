#include "gui/SingleInstance.h"

#include <gtest/gtest.h>
#include <QLockFile>
#include <QProcess>
#include <QWidget>

#include "GuiTestSupport.h"

namespace tovanu {
namespace {

using test::TempRunDirectory;

TEST(SingleInstance, SecondCopyInTheSameDirectoryRaisesTheFirst) {
    TempRunDirectory run;
    int raised = 0;
    SingleInstance first(run.Path(), [&] { ++raised; });
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(std::filesystem::exists(run.Path() / kLockFileName));

    SingleInstance second(run.Path(), [] { FAIL() << "the second copy is never raised"; });
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.RaiseOther(3000));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(second.HandOver(), 0);
    EXPECT_EQ(raised, 2);

    // Another run directory is another program.
    TempRunDirectory other;
    SingleInstance elsewhere(other.Path(), [] {});
    EXPECT_TRUE(elsewhere.Acquire());
    EXPECT_NE(SingleInstance::ServerName(run.Path()), SingleInstance::ServerName(other.Path()));
}

TEST(SingleInstance, CopyThatEndedLeavesTheDirectoryFree) {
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
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    test::WriteFile(
        run.Path() / kLockFileName,
        std::to_string(pid) + "\ntovanu\n" + QSysInfo::machineHostName().toStdString() + "\n");
    SingleInstance next(run.Path(), [] {});
    EXPECT_TRUE(next.Acquire());
}

TEST(SingleInstance, NoAnswerMeansTheOtherCopyIsNotThere) {
    TempRunDirectory run;
    SingleInstance lonely(run.Path(), [] {});
    EXPECT_FALSE(lonely.RaiseOther(500));
}

}  // namespace
}  // namespace tovanu
