/*
 * Builds the paths of the two settings files and supplies the GBK names under which values are
 * looked up. ReadSiteDomain and WriteSiteDomain go through the same section and key accessors, so
 * they address the same entry.
 */
#include "settings/SettingsFiles.h"

#include "data/Charset.h"

namespace tovanu {

std::filesystem::path MainSettingsPath(const std::filesystem::path& runDirectory) {
    return runDirectory / "Config.ini";
}

std::filesystem::path LoginSettingsPath(const std::filesystem::path& runDirectory) {
    return runDirectory / "config" / "Config.ini";
}

const std::string& ConfigSectionName() {
    // Converted once, on the first call; later calls return a reference to the same string.
    static const std::string name = charset::Gbk("配置");
    return name;
}

const std::string& DomainKeyName() {
    static const std::string name = charset::Gbk("域名");
    return name;
}

const std::string& ShopSectionName() {
    static const std::string name = charset::Gbk("店铺");
    return name;
}

const std::string& ShopNameKeyName() {
    // The key is the same word as its section, so changing ShopSectionName renames both.
    return ShopSectionName();
}

std::string ReadSiteDomain(const ProfileFile& mainFile) {
    return mainFile.Read(ConfigSectionName(), DomainKeyName());
}

bool WriteSiteDomain(ProfileFile& mainFile, std::string_view domain) {
    return mainFile.Write(ConfigSectionName(), DomainKeyName(), domain);
}

}  // namespace tovanu
