// Text put into the simulated sites' pages.
#pragma once

#include <string>
#include <string_view>

namespace tovanu::sim {

// The text with &, <, >, " and ' written as character references.
std::string HtmlEscape(std::string_view text);

}  // namespace tovanu::sim
