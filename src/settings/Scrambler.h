// The reversible scrambler of the values that the settings files hold for
// the remembered password and the shop login.
//
// A scrambled value is two upper-case hexadecimal digits per byte of the
// plain text (each byte XORed with the mask) followed by CheckTail(key). It
// hides a value from casual reading; it is not encryption.
#pragma once

#include <string>
#include <string_view>

#include "tovanu/DeploymentConfig.h"

namespace tovanu {

// Characters 3 to 11 of the lower-case MD5 hex digest of the key, upper-cased
// (9 characters).
std::string CheckTail(std::string_view key);

// Lets pending window events run after each byte.
std::string ScrambleText(std::string_view plain, std::string_view key,
                         unsigned char mask = config::kScrambleMask);

// The plain text, or empty when the last 9 characters are not exactly
// CheckTail(key). Pairs of characters are read as hexadecimal skipping any
// non-hexadecimal character (a pair without a digit reads as 0); an odd last
// character is a pair of its own. Lets pending window events run after each
// byte.
std::string UnscrambleText(std::string_view stored, std::string_view key,
                           unsigned char mask = config::kScrambleMask);

}  // namespace tovanu
