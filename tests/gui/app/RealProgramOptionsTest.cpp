// The real executable's hidden option of the simulator mode: a wrong
// --schedule-minute stops the start with its message and exit code 2,
// before any window shows.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace tovanu::apptest {
namespace {

namespace fs = std::filesystem;

TEST(RealProgramOptions, AWrongScheduleMinuteStopsTheStart) {
    struct Row {
        const char* name;
        QStringList arguments;
    };
    const QStringList simulator{QStringLiteral("--marketplace-simulator=127.0.0.1:9"),
                                QStringLiteral("--marketplace-ca=ca.pem")};
    const Row rows[] = {
        {"without_the_simulator", {QStringLiteral("--schedule-minute=1")}},
        {"zero", simulator + QStringList{QStringLiteral("--schedule-minute=0")}},
        {"over_a_minute", simulator + QStringList{QStringLiteral("--schedule-minute=61")}},
        {"no_number", simulator + QStringList{QStringLiteral("--schedule-minute=fast")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir directory;
        const fs::path run(directory.path().toStdString());
        fs::copy_file(TOVANU_APP_FILE, run / "tovanu");
        QProcess program;
        program.start(QString::fromStdString((run / "tovanu").string()), row.arguments);
        const bool ended = program.waitForFinished(20000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the program started";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_EQ(
            program.readAllStandardError().toStdString(),
            "tovanu: --schedule-minute=SECONDS (1 to 60) goes with --marketplace-simulator\n");
        EXPECT_FALSE(fs::exists(run / "config"));
    }
}

}  // namespace
}  // namespace tovanu::apptest
