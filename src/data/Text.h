// Text conventions shared by every module.
//
// Text is a std::string of GBK bytes; a double-byte character counts as two
// positions. Positions are 1-based and kNotFound (0) means "not found".
// Case-insensitive operations fold ASCII letters only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu::text {

inline constexpr std::size_t kNotFound = 0;

// True for a byte that starts a GBK double-byte character.
constexpr bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase = false);
bool EndsWith(std::string_view text, std::string_view suffix, bool ignoreCase = false);

// 1-based position of the first `what` at or after 1-based `from`; kNotFound
// when absent, when `what` is empty or when `from` lies past the end.
std::size_t Find(std::string_view text, std::string_view what, std::size_t from = 1,
                 bool ignoreCase = false);
// 1-based position of the last `what`; kNotFound when absent or `what` is empty.
std::size_t FindLast(std::string_view text, std::string_view what, bool ignoreCase = false);

// Removes half-width spaces (0x20) and full-width spaces (GBK A1 A1) at both
// ends. Tabs, CR and LF stay.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
// Empty after trimming.
bool IsBlank(std::string_view text);

// Pieces between the separators, left to right. Inner empty pieces are kept,
// a trailing empty piece is dropped, an empty text gives no pieces, and a
// double-byte character is stepped over whole so the separator never matches
// on its second byte. An empty separator gives the whole text as one piece.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
// The same pieces as views into `text`.
std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator);
std::string Join(const std::vector<std::string>& pieces, std::string_view separator);

// Every occurrence of `from` replaced by `to`, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase = false);

}  // namespace tovanu::text
