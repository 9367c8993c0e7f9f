/*
 * Converts text between GBK, UTF-8 and UTF-16 through iconv. Each fixed conversion picks its
 * converter by direction from a per-thread table. UTF-16 passes through iconv as little-endian
 * bytes, and two helpers turn those bytes into char16_t text and back. Input that cannot be
 * converted becomes "?" where GBK is involved and U+FFFD between the two Unicode forms.
 */
#include "data/Charset.h"

#include <bit>
#include <cstring>

#include "data/IconvConverter.h"

namespace tovanu::charset {

namespace {

using Unit = IconvConverter::SourceUnit;

// The values index the table in Converter, so their order must stay that of its rows.
enum class Direction { GbkToUtf8, Utf8ToGbk, GbkToUtf16, Utf16ToGbk, Utf8ToUtf16, Utf16ToUtf8 };

// One converter per direction and thread; iconv_open is too slow per call.
IconvConverter& Converter(Direction direction) {
    // An iconv descriptor carries conversion state, so threads must not share one. Each thread
    // builds its own table on its first call.
    thread_local IconvConverter converters[] = {
        {"UTF-8", "CP936", Unit::Byte},        {"CP936", "UTF-8", Unit::Utf8Char},
        {"UTF-16LE", "CP936", Unit::Byte},     {"CP936", "UTF-16LE", Unit::Utf16Unit},
        {"UTF-16LE", "UTF-8", Unit::Utf8Char}, {"UTF-8", "UTF-16LE", Unit::Utf16Unit},
    };
    return converters[static_cast<int>(direction)];
}

// UTF-16LE bytes as text, and text as UTF-16LE bytes. A little-endian host
// holds char16_t in that order already: its bytes are used as they are.
std::u16string BytesToUtf16(const std::string& bytes) {
    // A trailing odd byte is dropped: 5 bytes give 2 units.
    std::u16string out(bytes.size() / 2, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

std::string Utf16ToBytes(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

// Converts UTF-16 text with `converter` (whose source is UTF-16LE).
std::string FromUtf16(IconvConverter& converter, std::u16string_view text,
                      std::string_view replacement) {
    if constexpr (std::endian::native == std::endian::little) {
        return converter.Convert(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2),
            replacement);
    }
    return converter.Convert(Utf16ToBytes(text), replacement);
}

}  // namespace

bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    // ASCII bytes are the same in GBK and UTF-8, so a plain copy is already the result.
    if (IsAscii(gbk)) return std::string(gbk);
    return Converter(Direction::GbkToUtf8).Convert(gbk, "?");
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Converter(Direction::Utf8ToGbk).Convert(utf8, "?");
}

std::u16string GbkToUtf16(std::string_view gbk) {
    // The explicit length 2 keeps the zero byte: "?" in UTF-16LE is 3F 00.
    return BytesToUtf16(Converter(Direction::GbkToUtf16).Convert(gbk, std::string_view("?\0", 2)));
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    return FromUtf16(Converter(Direction::Utf16ToGbk), utf16, "?");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    // FD FF is U+FFFD in little-endian order.
    return BytesToUtf16(
        Converter(Direction::Utf8ToUtf16).Convert(utf8, std::string_view("\xFD\xFF", 2)));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    return FromUtf16(Converter(Direction::Utf16ToUtf8), utf16, "\xEF\xBF\xBD");
}

// Goes by way of UTF-8, with a converter opened for this call alone. The name is copied because a
// string_view need not end in a zero byte.
std::optional<std::string> DecodeToGbk(std::string_view bytes, std::string_view charsetName) {
    const std::string name(charsetName);
    IconvConverter toUtf8("UTF-8", name.c_str(), Unit::Byte);
    if (!toUtf8.IsValid()) return std::nullopt;
    return Utf8ToGbk(toUtf8.Convert(bytes, "?"));
}

}  // namespace tovanu::charset
