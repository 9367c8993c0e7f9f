/*
 * Moves the member login between a ProfileFile and a RememberedLogin. The name is kept as plain
 * text, while the password passes through ScrambleText when stored and UnscrambleText when loaded,
 * so both sides must use the same key and default mask.
 */
#include "settings/RememberedLogin.h"

#include "settings/Scrambler.h"
#include "settings/SettingsFiles.h"

namespace tovanu {

RememberedLogin LoadRememberedLogin(const ProfileFile& loginFile) {
    RememberedLogin login;
    login.remember = loginFile.Read(kLoginSection, kRememberPasswordKey) != "0";
    login.loginName = loginFile.Read(kLoginSection, kLoginNameKey);
    login.password =
        UnscrambleText(loginFile.Read(kLoginSection, kUserPassKey), config::kScrambleKey);
    return login;
}

void StoreRememberedLogin(ProfileFile& loginFile, bool remember, std::string_view loginName,
                          std::string_view password) {
    if (remember) {
        loginFile.Write(kLoginSection, kRememberPasswordKey, "1");
        loginFile.Write(kLoginSection, kLoginNameKey, loginName);
        loginFile.Write(kLoginSection, kUserPassKey, ScrambleText(password, config::kScrambleKey));
    } else {
        loginFile.Write(kLoginSection, kRememberPasswordKey, "0");
        // Blanking both values overwrites a login stored earlier; loading then gives an empty name
        // and password.
        loginFile.Write(kLoginSection, kLoginNameKey, "");
        loginFile.Write(kLoginSection, kUserPassKey, "");
    }
}

}  // namespace tovanu
