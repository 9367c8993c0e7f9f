/*
 * Turns text into hex digits with a key-derived tail, and back. Only the mask alters the bytes;
 * the key merely produces the tail, which UnscrambleText compares before it decodes anything. Both
 * directions pump events inside their loops, so handlers may run midway and the buffers behind the
 * string views must stay alive and unchanged.
 */
#include "settings/Scrambler.h"

#include "data/Encoding.h"
#include "data/Events.h"
#include "data/Text.h"

namespace tovanu {

namespace {

constexpr std::size_t kTailLength = 9;
constexpr char kUpperHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string CheckTail(std::string_view key) {
    const auto digest = Md5Hex(key);
    if (digest.size() < 2 + kTailLength) return {};
    return text::ToUpperAscii(std::string_view(digest).substr(2, kTailLength));
}

std::string ScrambleText(std::string_view plain, std::string_view key, unsigned char mask) {
    std::string out;
    out.reserve(plain.size() * 2 + kTailLength);
    for (const char c : plain) {
        // The unsigned cast keeps bytes from 0x80 up from turning negative and indexing outside
        // kUpperHex. With mask 0x0F, 'A' (0x41) becomes 0x4E and is written as "4E".
        const auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ mask);
        out.push_back(kUpperHex[b >> 4]);
        out.push_back(kUpperHex[b & 0x0F]);
        PumpEvents();
    }
    out += CheckTail(key);
    return out;
}

std::string UnscrambleText(std::string_view stored, std::string_view key, unsigned char mask) {
    const auto tail = CheckTail(key);
    // The length test must precede the subtraction, which would wrap for a shorter value and make
    // substr throw.
    if (tail.size() != kTailLength || stored.size() < kTailLength ||
        stored.substr(stored.size() - kTailLength) != tail) {
        return {};
    }
    const auto digits = stored.substr(0, stored.size() - kTailLength);
    std::string plain;
    plain.reserve((digits.size() + 1) / 2);
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        // With mask 0, "4G" and a lone "4" both give 0x04.
        unsigned value = 0;
        for (const char c : digits.substr(at, 2)) {
            const int digit = HexValue(c);
            if (digit >= 0) value = value * 16 + static_cast<unsigned>(digit);
        }
        plain.push_back(static_cast<char>((value & 0xFF) ^ mask));
        PumpEvents();
    }
    return plain;
}

}  // namespace tovanu
