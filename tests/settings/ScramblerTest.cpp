/*
 * Fixes the stored password format: each byte is XORed with a mask and written as two hex digits,
 * then a nine-character tail derived from the key is appended. UnscrambleText checks that tail
 * before it decodes, so a value made under another key reads as empty. The tail shows which key
 * was used but does not cover the digits before it, which are decoded leniently.
 */
#include "settings/Scrambler.h"

#include <gtest/gtest.h>

#include "data/Events.h"

namespace tovanu {
namespace {

// MD5("abc") = 900150983cd24fb0d6963f7d28e17f72; characters 3 to 11, upper-cased.
constexpr char kAbcTail[] = "0150983CD";

TEST(CheckTail, NineUpperCaseDigitsOfTheKeysMd5) {
    EXPECT_EQ(CheckTail("abc"), kAbcTail);
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e
    EXPECT_EQ(CheckTail(""), "1D8CD98F0");
    EXPECT_EQ(CheckTail(config::kScrambleKey).size(), 9u);
}

// The length is 2n + 9, so an empty text still yields the tail alone. For the GBK case, D6 XOR FF
// is 29 and D0 XOR FF is 2F.
TEST(ScrambleText, TwoUpperHexDigitsPerMaskedByteThenTheTail) {
    struct Case {
        std::string plain;
        unsigned char mask;
        std::string expected;
    } cases[] = {
        // a b c are 61 62 63; XOR 5A gives 3B 38 39.
        {"abc", 0x5A, std::string("3B3839") + kAbcTail},
        {"abc", 0x00, std::string("616263") + kAbcTail},
        {"\x05", 0x00, std::string("05") + kAbcTail},
        {"\xD6\xD0", 0xFF, std::string("292F") + kAbcTail},
        {"", 0x5A, kAbcTail},
    };
    for (const auto& c : cases) {
        const auto scrambled = ScrambleText(c.plain, "abc", c.mask);
        EXPECT_EQ(scrambled, c.expected) << c.plain;
        EXPECT_EQ(scrambled.size(), 2 * c.plain.size() + 9);
        EXPECT_EQ(UnscrambleText(scrambled, "abc", c.mask), c.plain);
    }
}

TEST(UnscrambleText, RoundTripsEveryByteWithTheConfiguredKeyAndMask) {
    std::string every;
    for (int b = 0; b < 256; ++b)
        every.push_back(static_cast<char>(b));
    EXPECT_EQ(UnscrambleText(ScrambleText(every, config::kScrambleKey), config::kScrambleKey),
              every);
}

// The tail must match exactly, including case. "3B38390150983CE" differs from a good value in its
// last digit alone and is refused.
TEST(UnscrambleText, ValuesThatAreNotOursReadEmpty) {
    const auto good = ScrambleText("secret", "abc", 0x5A);
    std::string lowerTail = good;
    for (std::size_t i = lowerTail.size() - 9; i < lowerTail.size(); ++i) {
        if (lowerTail[i] >= 'A' && lowerTail[i] <= 'F') lowerTail[i] += 32;
    }
    // Guards the test itself: a tail without letters would be unchanged by the loop, and the check
    // below would prove nothing.
    ASSERT_NE(lowerTail, good);
    const char* const cases[] = {"", "0150983C", "3B3839", "3B3839X", "3B38390150983CE"};
    for (const char* stored : cases)
        EXPECT_EQ(UnscrambleText(stored, "abc", 0x5A), "") << stored;
    EXPECT_EQ(UnscrambleText(lowerTail, "abc", 0x5A), "");
    EXPECT_EQ(UnscrambleText(good, "abd", 0x5A), "");
}

// Pairs are formed by position, and a non-hex character adds no digit to its pair. "41 4" splits
// into "41" and " 4", giving 41 04; a pair with no digit at all gives a zero byte.
TEST(UnscrambleText, SkipsNonHexCharactersInsideAPair) {
    struct Case {
        std::string digits, expected;
    } cases[] = {
        {"1G", "\x01"},
        {"G1", "\x01"},
        {"GG", std::string(1, '\0')},
        {"3b", "\x3B"},
        {"A", "\x0A"},
        {"41 4", "\x41\x04"},
        {"ff0", std::string("\xFF\x00", 2)},
        {"\xD6\xD0", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnscrambleText(c.digits + kAbcTail, "abc", 0x00), c.expected) << c.digits;
    }
    // With a mask the pair is read first and masked afterwards.
    EXPECT_EQ(UnscrambleText(std::string("1G") + kAbcTail, "abc", 0x5A), "\x5B");
}

TEST(Scrambler, PumpsEventsOncePerByte) {
    int pumps = 0;
    ScopedPumpHook hook([&] { ++pumps; });
    const auto scrambled = ScrambleText("hello", "abc");
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(UnscrambleText(scrambled, "abc"), "hello");
    EXPECT_EQ(pumps, 10);
    // A wrong key fails at the tail, before any byte is decoded, so the count stays at 10.
    EXPECT_EQ(UnscrambleText(scrambled, "abd"), "");
    EXPECT_EQ(pumps, 10);
}

}  // namespace
}  // namespace tovanu
