// Where the two settings files lie and the names of their sections and keys.
//
// RunDirectory/Config.ini holds [配置] 域名 (the member-site domain) and the
// write-only record of the last shop login in [店铺]; RunDirectory/config/
// Config.ini holds the remembered member login in [Login]. Names are GBK.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "settings/ProfileFile.h"

namespace tovanu {

std::filesystem::path MainSettingsPath(const std::filesystem::path& runDirectory);
std::filesystem::path LoginSettingsPath(const std::filesystem::path& runDirectory);

// [配置] 域名 of the main file.
const std::string& ConfigSectionName();
const std::string& DomainKeyName();
// [店铺] of the main file: cookie (logistics cookie), 店铺 (shop name) and
// cookie1 (trade cookie), each stored scrambled.
const std::string& ShopSectionName();
inline constexpr char kLogisticsCookieKey[] = "cookie";
const std::string& ShopNameKeyName();
inline constexpr char kTradeCookieKey[] = "cookie1";
// [Login] of the login file.
inline constexpr char kLoginSection[] = "Login";
inline constexpr char kRememberPasswordKey[] = "RememberPassword";
inline constexpr char kLoginNameKey[] = "LoginName";
inline constexpr char kUserPassKey[] = "UserPass";

// The stored member-site domain as it is; empty when none is bound.
std::string ReadSiteDomain(const ProfileFile& mainFile);
// Stores the domain unchanged; false when it could not be written.
bool WriteSiteDomain(ProfileFile& mainFile, std::string_view domain);

}  // namespace tovanu
