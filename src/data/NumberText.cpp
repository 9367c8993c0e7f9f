/*
 * Converts between doubles and text by the rules of JavaScript's String and Number. Going out, NaN
 * and the infinities become words, whole numbers up to 2^53 are written as integers, and the rest
 * take the shortest digits that read back to the same double, laid out plainly or with an
 * exponent. Coming in, the UTF-8 text is trimmed first; then empty, hexadecimal and decimal text
 * part ways, and text that fits none of them gives NaN rather than an error.
 */
#include "data/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovanu {

namespace {

// Above this limit exact digits can differ from the shortest ones: 2^60 must print as
// 1152921504606847000, not 1152921504606846976, so such values take the general path.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

// Length of the script white space or line terminator at the start of
// `text`, 0 when there is none.
std::size_t WhiteSpaceAt(std::string_view text, std::size_t at) {
    // Reads past the end give 0, which matches no white space, so a cut-off sequence is rejected
    // and the forward trim stops at the end of the text.
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned char c = byte(at);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && byte(at + 1) == 0xA0) return 2;                          // U+00A0
    if (c == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;  // U+1680
    if (c == 0xE2) {
        const unsigned b1 = byte(at + 1), b2 = byte(at + 2);
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;                            // U+2000-200A, U+2028, U+2029, U+202F
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    }
    if (c == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;  // U+3000
    if (c == 0xEF && byte(at + 1) == 0xBB && byte(at + 2) == 0xBF) return 3;  // U+FEFF
    return 0;
}

std::string_view TrimWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    while (std::size_t n = WhiteSpaceAt(text, begin))
        begin += n;
    std::size_t end = text.size();
    while (end > begin) {
        // Step back over one character and see whether it is white space.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        // The match must reach exactly to `end`: a trailing E3 80 without its third byte gives 0,
        // not 2, and stays in the text.
        if (WhiteSpaceAt(text.substr(0, end), start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// [+-] digits [. digits] [e [+-] digits], or [+-] . digits [e ...].
double DecimalToNumber(std::string_view text) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view unsigned_text = text.substr(i);
    // Spelling and case must match exactly; "infinity" has no digits and ends as NaN below.
    if (unsigned_text == "Infinity") {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    // Validate the grammar and estimate the decimal magnitude, which decides
    // between infinity and zero when the value is out of the double range.
    std::size_t intDigits = 0, fracDigits = 0;
    long leadingFractionZeros = -1;  // zeros after the point before the first non-zero digit
    bool sawNonZero = false;
    // Counts from the first non-zero digit, so "007" gives 1.
    long significantIntDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++intDigits) {
        if (text[i] != '0') sawNonZero = true;
        if (sawNonZero) ++significantIntDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        long zeros = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++fracDigits) {
            if (!sawNonZero && text[i] == '0') ++zeros;
            if (text[i] != '0' && !sawNonZero) {
                sawNonZero = true;
                leadingFractionZeros = zeros;
            }
        }
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
    if (intDigits == 0 && fracDigits == 0) return nan;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        const std::size_t start = i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // Stops growing at six digits, so a very long exponent cannot overflow, yet stays far
            // outside the double range.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == start) return nan;
        if (negativeExponent) exponent = -exponent;
    }
    // Anything left over, as in "12px", makes the whole text NaN.
    if (i != text.size()) return nan;

    double value = 0;
    // The sign is left out because from_chars does not accept a leading '+'. The checks above also
    // keep out "inf" and "nan", which it would accept.
    const std::string_view body = unsigned_text;
    const auto result =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The position of the first non-zero digit relative to the point, shifted by the exponent:
        // "1e400" gives 1 + 400, hence infinity; "0.001e-400" gives -2 - 400, hence 0.
        const long magnitude =
            (significantIntDigits > 0 ? significantIntDigits : -leadingFractionZeros) + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return nan;
    }
    // Negating at the end keeps the sign of zero and of an overflow: "-0" gives -0.0, "-1e400"
    // gives -Infinity.
    return negative ? -value : value;
}

}  // namespace

void AppendNumberText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buffer[40];
    if (value == std::trunc(value) && std::fabs(value) <= kExactIntegerLimit) {
        // Whole numbers in the exact range are their own digits; -0 is "0".
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, result.ptr);
        return;
    }
    // Shortest round-trip digits d.ddd and exponent, then the script's layout.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, result.ptr - buffer);
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    // The shortest round-trip form of a double has at most 17 digits, so 24 is enough.
    char digits[24];
    int k = 0;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] != '.') digits[k++] = scientific[i];
    }
    int exponent = 0;
    std::size_t at = e + 1;
    const bool negativeExponent = scientific[at] == '-';
    // The sign is skipped by hand since from_chars for integers rejects '+'; it also reads the
    // padded "07" as 7.
    if (scientific[at] == '-' || scientific[at] == '+') ++at;
    std::from_chars(scientific.data() + at, scientific.data() + scientific.size(), exponent);
    if (negativeExponent) exponent = -exponent;
    const int n = exponent + 1;  // the value is 0.digits x 10^n

    // Digits padded with zeros: 1e20 has k = 1 and n = 21 and prints 1 with 20 zeros, while 1e21
    // has n = 22 and falls through to "1e+21".
    if (k <= n && n <= 21) {
        out.append(digits, k);
        out.append(n - k, '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n = 2.
        out.append(digits, n);
        out += '.';
        out.append(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n = -5, so five zeros precede the 1; 1e-7 has n = -6 and takes the exponent
        // form.
        out += "0.";
        out.append(-n, '0');
        out.append(digits, k);
    } else {
        out += digits[0];
        // A single digit gets no point: "1e-7", but "1.5e-7".
        if (k > 1) {
            out += '.';
            out.append(digits + 1, k - 1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
}

std::string NumberToText(double value) {
    std::string out;
    AppendNumberText(out, value);
    return out;
}

double TextToNumber(std::string_view utf8) {
    const std::string_view text = TrimWhiteSpace(utf8);
    // Empty or all-blank text counts as 0, not NaN.
    if (text.empty()) return 0;
    // A bare "0x" fails the size test and a signed "-0x10" the prefix test; both go to the decimal
    // reader, which stops at the x and returns NaN.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        double value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0) return std::numeric_limits<double>::quiet_NaN();
            value = value * 16 + digit;
        }
        return value;
    }
    return DecimalToNumber(text);
}

}  // namespace tovanu
