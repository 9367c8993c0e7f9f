/*
 * Takes header blocks and other marked text apart by searching for separators, and also names
 * request methods and encodes Base64. The text:: searches count positions from 1 and string_view
 * from 0, so a found position is adjusted before it is used as an offset.
 */
#include "http/HeaderUtils.h"

#include <openssl/evp.h>

#include <array>
#include <vector>

#include "data/Text.h"

namespace tovanu {

namespace {

// "#引号" in GBK: the quote marker that stands for a double quote.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

// Upper-cases an ASCII letter; other bytes, GBK included, stay.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Changes the first byte of each piece and leaves the rest: "content-type" becomes "Content-Type".
std::string CapitalizeName(std::string_view name) {
    if (text::Find(name, "-") == text::kNotFound) {
        std::string out(name);
        if (!out.empty()) out[0] = UpperAscii(out[0]);
        return out;
    }
    auto pieces = text::Split(name, "-");
    for (auto& piece : pieces) {
        if (!piece.empty()) piece[0] = UpperAscii(piece[0]);
    }
    std::string out = text::Join(pieces, "-");
    // Splitting drops a trailing empty piece; keep the name's trailing "-".
    out.append(name.substr(out.size()));
    return out;
}

}  // namespace

std::string MethodName(int index) {
    static constexpr std::array<std::string_view, 8> kMethods = {
        "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // The range is tested while the index is still signed; a negative one cast to size_t would
    // become huge.
    if (index < 0 || index >= static_cast<int>(kMethods.size())) index = 0;
    return std::string(kMethods[static_cast<std::size_t>(index)]);
}

std::string NormalizeHeaderNames(std::string_view block) {
    std::string out;
    for (const auto& line : text::Split(block, "\r\n")) {
        const std::size_t colon = text::Find(line, ":");
        if (colon == text::kNotFound) continue;
        const std::string_view lineView(line);
        // In "a-b: x" the colon is at 4, so the first 3 bytes are the name and the rest, colon
        // included, is copied unchanged.
        out += CapitalizeName(lineView.substr(0, colon - 1));
        out += lineView.substr(colon - 1);
        out += "\r\n";
    }
    // Each kept line added CR LF, so a non-empty result has two bytes to cut. On an empty one the
    // subtraction would wrap.
    if (!out.empty()) out.resize(out.size() - 2);
    return out;
}

std::string HeaderLineName(std::string_view line) {
    const std::size_t colon = text::Find(line, ":");
    if (colon == text::kNotFound) return {};
    return std::string(text::Trim(line.substr(0, colon - 1)));
}

std::string HeaderLineValue(std::string_view line) {
    const std::size_t colon = text::Find(line, ":");
    if (colon == text::kNotFound) return {};
    // Counted from 1, `colon` is also the offset from 0 of the byte after it: 2 in "A: b", which
    // leaves " b" to trim.
    return std::string(text::Trim(line.substr(colon)));
}

std::string TextBefore(std::string_view text, std::string_view separator) {
    const std::size_t at = text::Find(text, separator);
    if (at == text::kNotFound) return {};
    return std::string(text.substr(0, at - 1));
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
    const std::string start = text::ReplaceAll(startMarker, kQuoteMarker, "\"");
    const std::string end = text::ReplaceAll(endMarker, kQuoteMarker, "\"");
    const std::size_t startAt = text::Find(text, start);
    if (startAt == text::kNotFound) return {};
    const std::size_t contentAt = startAt + start.size();  // 1-based
    // The end marker is looked for only past the start marker. For "x<a>" with "<" and ">",
    // startAt is 2, contentAt 3 and endAt 4, giving one byte at offset 2: "a".
    const std::size_t endAt = text::Find(text, end, contentAt);
    if (endAt == text::kNotFound) return {};
    return std::string(text.substr(contentAt - 1, endAt - contentAt));
}

std::string TextAfterLast(std::string_view text, std::string_view marker) {
    const std::size_t at = text::FindLast(text, marker);
    if (at == text::kNotFound) return {};
    return std::string(text.substr(at - 1 + marker.size()));
}

std::string HeaderValueByName(std::string_view block, std::string_view name) {
    for (const auto& line : text::Split(block, "\r\n")) {
        // The first line with this prefix settles the result; later lines are not tried, even when
        // it lacks the marker.
        if (!text::StartsWith(line, name)) continue;
        std::string marker(name);
        marker += ": ";
        return TextAfterLast(line, marker);
    }
    return {};
}

std::string Base64Encode(std::string_view bytes) {
    // EVP_EncodeBlock takes an int length: encode in chunks of whole 3-byte groups.
    constexpr std::size_t kChunk = 3 * 16384;
    std::string out;
    // Each started group of 3 bytes gives 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // A full chunk gives 65536 characters, and EVP_EncodeBlock writes a NUL after them.
    std::vector<unsigned char> buffer(kChunk / 3 * 4 + 1);
    // As kChunk is a multiple of 3, only the last chunk can end in padding, so the joined pieces
    // form one valid text.
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::string_view chunk = bytes.substr(at, kChunk);
        const int written =
            EVP_EncodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(chunk.data()),
                            static_cast<int>(chunk.size()));
        if (written > 0) out.append(reinterpret_cast<const char*>(buffer.data()), written);
    }
    return out;
}

}  // namespace tovanu
