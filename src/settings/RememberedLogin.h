// The member login remembered in [Login] of RunDirectory/config/Config.ini.
#pragma once

#include <string>
#include <string_view>

#include "settings/ProfileFile.h"

namespace tovanu {

struct RememberedLogin {
    bool remember = true;
    std::string loginName;
    std::string password;
};

// remember is true unless RememberPassword is exactly "0" (so a missing file
// or key leaves it set); the password is unscrambled with the configured key
// and reads empty when it does not unscramble.
RememberedLogin LoadRememberedLogin(const ProfileFile& loginFile);

// Writes RememberPassword, LoginName and UserPass, in that order: "1", the
// name and the scrambled password when `remember`, otherwise "0" and two
// empty values. Write failures are not reported.
void StoreRememberedLogin(ProfileFile& loginFile, bool remember, std::string_view loginName,
                          std::string_view password);

}  // namespace tovanu
