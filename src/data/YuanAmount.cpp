#include "data/YuanAmount.h"

namespace tovanu {

namespace {

constexpr std::size_t kMaxWholeDigits = 13;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int64_t> FenFromYuanText(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view cents =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() > kMaxWholeDigits) return std::nullopt;
    if (point != std::string_view::npos && (cents.empty() || cents.size() > 2)) {
        return std::nullopt;
    }
    std::int64_t fen = 0;
    for (const char c : whole) {
        if (!IsDigit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < cents.size() ? cents[i] : '0';
        if (!IsDigit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    return fen;
}

std::string YuanText(std::int64_t fen) {
    const bool negative = fen < 0;
    // Unsigned, so the smallest value has a magnitude too.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    const std::uint64_t cents = magnitude % 100;
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    return text;
}

}  // namespace tovanu
