// Money amounts in 元 as the member site writes them ("2.00"), read and
// written exactly as whole 分 (fen), never through floating point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovanu {

// The amount of a text of ASCII digits with at most two after a point
// ("2", "2.5", "2.00"); none for anything else: a sign, blanks, a comma,
// a third decimal, an empty text, or more than 13 whole-yuan digits.
std::optional<std::int64_t> FenFromYuanText(std::string_view text);

// The amount with two decimals: 250 gives "2.50", -7 gives "-0.07".
std::string YuanText(std::int64_t fen);

}  // namespace tovanu
