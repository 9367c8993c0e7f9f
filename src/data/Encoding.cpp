/*
 * Computes MD5 digests of text, converts it to wide and UTF-8 bytes, percent-encodes it and
 * resolves escapes in it. Text comes in as GBK bytes, and the charset functions do the conversions
 * between encodings. UnescapeText is a chain: it protects some characters with placeholders,
 * decodes the text first as a script string literal and then as unescape() would, and puts the
 * protected characters back. The order of these steps matters.
 */
#include "data/Encoding.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

#include "data/Charset.h"
#include "data/Text.h"

namespace tovanu {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Lets the unique_ptr in Md5Hex free the context on every return path.
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Value of `count` hex digits at `at`, or -1 when any is missing or not hex.
int HexRun(std::u16string_view text, std::size_t at, std::size_t count) {
    // Callers ask for 2 or 4 digits, so a result is at most 0xFFFF and fits one UTF-16 unit.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool IsOctal(char16_t c) {
    return c >= u'0' && c <= u'7';
}

bool IsLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The body of a single-quoted string literal, decoded; nullopt when the body
// would not compile (a line terminator, or a backslash ending the text).
std::optional<std::u16string> DecodeStringLiteral(std::u16string_view body) {
    std::u16string out;
    // An escape of two or more units yields one unit, so the result never outgrows the body.
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char16_t c = body[i];
        // A bare apostrophe would end the literal early, so it fails like a line terminator.
        if (IsLineTerminator(c) || c == u'\'') return std::nullopt;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) return std::nullopt;
        const char16_t e = body[i];
        if (IsLineTerminator(e)) return std::nullopt;
        switch (e) {
            case u'b':
                out += u'\b';
                break;
            case u't':
                out += u'\t';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'x':
            case u'u': {
                // \xHH and \uHHHH; without their digits they stand for the letter.
                const std::size_t digits = e == u'x' ? 2 : 4;
                const int value = HexRun(body, i + 1, digits);
                if (value < 0) {
                    out += e;
                } else {
                    out += static_cast<char16_t>(value);
                    // The loop's own step moves past the last digit. For "\x41", `i` goes from the
                    // "x" to the "1" and the output is "A".
                    i += digits;
                }
                break;
            }
            default:
                if (IsOctal(e)) {
                    // Up to three digits from 0-3, up to two from 4-7 (at most 0377).
                    const std::size_t maxDigits = e <= u'3' ? 3 : 2;
                    // Examples: "\101" is 64 + 1 = 65, the letter "A". "\400" takes only two
                    // digits, giving 32, a space, and leaves the last "0" as plain text.
                    int value = 0;
                    std::size_t digits = 0;
                    while (digits < maxDigits && i < body.size() && IsOctal(body[i])) {
                        value = value * 8 + (body[i] - u'0');
                        ++digits;
                        ++i;
                    }
                    // The inner loop stops one past the last digit, and the outer loop steps
                    // forward again; without this the next character would be lost.
                    --i;
                    out += static_cast<char16_t>(value);
                } else {
                    // Any other escaped character stands for itself, which covers the backslash
                    // and both quotes.
                    out += e;
                }
        }
    }
    return out;
}

// The script function unescape(): %uXXXX and %XX become their code units.
std::u16string Unescape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without its digits is copied as it stands. The output is not scanned again, so
        // "%2541" becomes "%41" and not "A".
        if (text[i] == u'%') {
            if (i + 1 < text.size() && text[i + 1] == u'u') {
                const int value = HexRun(text, i + 2, 4);
                if (value >= 0) {
                    out += static_cast<char16_t>(value);
                    // "%uXXXX" is six units long; the loop adds the sixth step.
                    i += 5;
                    continue;
                }
            }
            const int value = HexRun(text, i + 1, 2);
            if (value >= 0) {
                out += static_cast<char16_t>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string Md5Hex(std::string_view bytes, bool upperCase, bool middle16) {
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 16) {
        // An empty result means that the digest could not be computed. Empty input is no such
        // case; it still gives a digest.
        return {};
    }
    std::string hex;
    hex.reserve(32);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kUpperHex[digest[i] >> 4];
        hex += kUpperHex[digest[i] & 0x0F];
    }
    if (!upperCase) hex = text::ToLowerAscii(hex);
    // The short form is hex digits 8 to 23 of the 32, that is, digest bytes 4 to 11.
    return middle16 ? hex.substr(8, 16) : hex;
}

// The same text has different digests in GBK and UTF-8 unless it is pure ASCII, so `asUtf8`
// decides which bytes are hashed.
std::string Md5OfText(std::string_view text, bool asUtf8, bool upperCase, bool middle16) {
    if (asUtf8) return Md5Hex(GbkToUtf8Text(text), upperCase, middle16);
    return Md5Hex(text, upperCase, middle16);
}

std::string TextToWide(std::string_view text, bool dropTerminator) {
    // Empty text gives no bytes at all, not even a terminator. "A" gives 41 00 00 00, or 41 00
    // when the terminator is dropped.
    if (text.empty()) return {};
    const std::u16string wide = charset::GbkToUtf16(text);
    std::string out;
    out.reserve(wide.size() * 2 + 2);
    for (char16_t unit : wide) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    if (!dropTerminator) out.append(2, '\0');
    return out;
}

std::string WideToUtf8(std::string_view wide) {
    std::u16string units;
    // Reads whole little-endian pairs up to the first zero unit, so a terminator may be present or
    // not; a last odd byte is ignored.
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                                (static_cast<unsigned char>(wide[i + 1]) << 8));
        if (unit == 0) break;
        units += unit;
    }
    return charset::Utf16ToUtf8(units);
}

std::string TextToUtf8Bytes(std::string_view text) {
    // Same bytes as WideToUtf8(TextToWide(text)), without the UTF-16 detour:
    // the wide form ends at the first zero unit.
    return charset::GbkToUtf8(text.substr(0, text.find('\0')));
}

std::string GbkToUtf8Text(std::string_view text) {
    return charset::GbkToUtf8(text);
}

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
    if (text.empty()) return {};
    const std::string bytes = asUtf8 ? GbkToUtf8Text(text) : std::string(text);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const unsigned char c : bytes) {
        // "_" and "~" are not in this set and are always encoded, and a space becomes "%20".
        // Without `keepUnreserved` even letters are encoded: "a" gives "%61".
        const bool unreserved = c == '-' || c == '.' || (c >= '0' && c <= '9') ||
                                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (keepUnreserved && unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 0x0F];
        }
    }
    return out;
}

namespace {

// Every `from` replaced by `to`, scanning GBK characters: a match never
// starts on the second byte of a double-byte character.
std::string ReplaceAllGbk(std::string_view text, std::string_view from, std::string_view to) {
    // `from` must not be empty, or the scan would never advance. Stepping over whole characters
    // matters because a GBK second byte can be 0x5C, the backslash: followed by "u" it would
    // otherwise be taken for the start of an escape.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, from.size()) == from) {
            out.append(to);
            at += from.size();
        } else if (text::IsGbkLeadByte(static_cast<unsigned char>(text[at])) &&
                   at + 1 < text.size()) {
            out.append(text.substr(at, 2));
            at += 2;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace

std::string UnescapeText(std::string_view input) {
    // Placeholders keep CR LF pairs and apostrophes out of the decoding.
    const std::string kLinePlaceholder = "{$}";
    const std::string kQuotePlaceholder = "\xA1\xAF";  // GBK of U+2019
    std::string prepared = ReplaceAllGbk(input, "\r\n", kLinePlaceholder);
    // CR LF pairs are already replaced, so this removes only a lone leading CR. A bare CR or LF
    // elsewhere makes the literal fail, and the input comes back unchanged.
    if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
    prepared = ReplaceAllGbk(prepared, "\\u", "%u");
    prepared = ReplaceAllGbk(prepared, "'", kQuotePlaceholder);

    // Decoding works on UTF-16 units, where no half of a Chinese character can look like a
    // backslash or "%".
    const auto decoded = DecodeStringLiteral(charset::GbkToUtf16(prepared));
    if (!decoded) return std::string(input);
    const std::u16string unescaped = Unescape(*decoded);
    // When nothing is left after decoding, the caller gets its input back, as after a failed
    // decoding.
    if (unescaped.empty()) return std::string(input);

    std::string out = charset::Utf16ToGbk(unescaped);
    // The placeholders are restored only after the return to GBK, since both are searched for as
    // GBK bytes.
    out = ReplaceAllGbk(out, kQuotePlaceholder, "'");
    return ReplaceAllGbk(out, kLinePlaceholder, "\r\n");
}

}  // namespace tovanu
