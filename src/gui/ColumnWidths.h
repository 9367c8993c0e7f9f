// The widths a list's columns get in the room its viewport has: each column
// its content's width, never less than its design width; the last column
// takes what is left. When the room is short, the columns whose texts are
// narrower than their design widths give that blank room back first; then
// the columns that yield (long free texts, shown whole in their tooltips),
// in proportion to what they exceed their design width by; only then the
// others, the same way. Below the sum of the design widths every column keeps its design
// width (the list scrolls sideways).
#pragma once

#include <vector>

namespace tovanu {

// `design`, `content` and `yields` hold one entry per column; an empty
// `yields` lets every column yield alike.
std::vector<int> FitColumnWidths(const std::vector<int>& design, const std::vector<int>& content,
                                 int room, const std::vector<bool>& yields = {});

}  // namespace tovanu
