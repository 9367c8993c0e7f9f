// Number <-> text conversions by the script-language rules (ECMAScript
// Number::toString and StringToNumber), as the JSON document renders them.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// Shortest decimal that reads back as the same double: plain digits for
// 1e-7 < |value| < 1e21, otherwise exponent form ("1e+21", "1.5e-7").
// -0 gives "0"; NaN gives "NaN"; infinities give "Infinity" / "-Infinity".
std::string NumberToText(double value);
void AppendNumberText(std::string& out, double value);

// The number that a script reads from a text (ASCII decimal or 0x hex, white
// space around it allowed, "" and blanks give 0, "Infinity" with a sign).
// NaN when the text is no number. `utf8` is UTF-8.
double TextToNumber(std::string_view utf8);

}  // namespace tovanu
