#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/EngineArchive.h"
#include "gui/StartupSequence.h"
#include "settings/SettingsFiles.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;

// The archive built into the program restores the node.dll of this build.
TEST(EmbeddedEngineArchive, FirstStartRestoresTheBuiltEngine) {
    test::TempRunDirectory run;
    ProfileFile mainFile(MainSettingsPath(run.Path()));
    ASSERT_TRUE(WriteSiteDomain(mainFile, "shop.example"));
    const std::string archive(EmbeddedEngineArchive());
    ASSERT_GT(archive.size(), 1000u);
    EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
    RunStartupSequence(run.Path(), archive, [] { return std::string(); });
    const std::string restored = test::ReadFile(run.Path() / "node.dll");
    EXPECT_EQ(restored, test::ReadFile(TOVANU_ENGINE_FILE));
    // Deflated: the archive is smaller than what it holds.
    EXPECT_LT(archive.size(), restored.size());
    EXPECT_FALSE(fs::exists(run.Path() / "data"));
}

}  // namespace
}  // namespace tovanu
