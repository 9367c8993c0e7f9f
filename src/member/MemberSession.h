// What the member-site client keeps of a login: four texts, all empty until
// the first successful login, replaced only by a later successful one.
#pragma once

#include <string>

namespace tovanu {

struct MemberSession {
    std::string userName;  // the UTF-8 bytes that were sent, held as a text
    std::string password;  // as typed (GBK), in memory only
    std::string balance;   // as the login reply gave it
    std::string level;     // as the login reply gave it; non-empty means logged in
};

}  // namespace tovanu
