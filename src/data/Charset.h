// Conversions between GBK text and the Unicode forms used at the edges.
//
// Decoding replaces bytes that are not valid GBK by "?"; encoding writes "?"
// for every character that GBK cannot hold. ASCII-only input is passed
// through without conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovanu::charset {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// GBK text of a UTF-8 literal, for the program's own Chinese texts.
inline std::string Gbk(std::string_view utf8Literal) { return Utf8ToGbk(utf8Literal); }

// Decodes `bytes` from the named charset into GBK. std::nullopt when iconv
// does not know the charset.
std::optional<std::string> DecodeToGbk(std::string_view bytes, std::string_view charsetName);

bool IsAscii(std::string_view text);

}  // namespace tovanu::charset
