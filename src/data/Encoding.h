// Encoding helpers: MD5 digests, UTF-16LE and UTF-8 forms, percent-encoding
// and the decoding of script-style escapes in marketplace pages.
//
// Text and byte strings are std::string; text is GBK.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// MD5 of the bytes as hexadecimal; lower case unless `upperCase`; with
// `middle16` only digits 9 to 24. Empty when the digest cannot be computed.
std::string Md5Hex(std::string_view bytes, bool upperCase = false, bool middle16 = false);
// Md5Hex of the text's GBK bytes, or of its UTF-8 form with `asUtf8`.
std::string Md5OfText(std::string_view text, bool asUtf8 = false, bool upperCase = false,
                      bool middle16 = false);

// UTF-16LE bytes of the text with a terminating zero unit unless
// `dropTerminator`; the empty text gives empty bytes.
std::string TextToWide(std::string_view text, bool dropTerminator = false);
// UTF-8 bytes of UTF-16LE input, up to its first zero unit.
std::string WideToUtf8(std::string_view wide);
// UTF-8 bytes of the text, no terminator.
std::string TextToUtf8Bytes(std::string_view text);
// UTF-8 bytes of the text, returned as a text to splice into request bodies.
std::string GbkToUtf8Text(std::string_view text);

// Percent-encodes every byte as %XX (upper-case hex); with `keepUnreserved`
// the bytes - . 0-9 A-Z a-z stay. With `asUtf8` the UTF-8 bytes of the text
// are encoded instead of its GBK bytes.
std::string UrlEncode(std::string_view text, bool keepUnreserved = false, bool asUtf8 = false);

// Decodes script-escaped text (string-literal escapes, then %uXXXX and %XX)
// into GBK. CR LF pairs and apostrophes come out unchanged. Input that is not
// a valid string-literal body, or that decodes to nothing, is returned as is.
std::string UnescapeText(std::string_view text);

}  // namespace tovanu
