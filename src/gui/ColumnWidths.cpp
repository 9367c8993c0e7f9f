#include "gui/ColumnWidths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tovanu {

namespace {

// Takes up to `shortBy` pixels from the columns of `group` above their
// floor widths, in proportion to their excess; returns what was taken.
std::int64_t GiveBack(std::vector<int>& widths, const std::vector<int>& design,
                      const std::vector<std::size_t>& group, std::int64_t shortBy) {
    std::int64_t excess = 0;
    for (const std::size_t i : group)
        excess += widths[i] - design[i];
    if (excess <= 0 || shortBy <= 0) return 0;
    if (excess <= shortBy) {
        for (const std::size_t i : group)
            widths[i] = design[i];
        return excess;
    }
    std::int64_t taken = 0;
    for (const std::size_t i : group) {
        const std::int64_t give = (widths[i] - design[i]) * shortBy / excess;
        widths[i] -= static_cast<int>(give);
        taken += give;
    }
    // The pixels the rounding left, one each from the columns that still
    // exceed their design widths.
    for (const std::size_t i : group) {
        if (taken == shortBy) break;
        if (widths[i] > design[i]) {
            --widths[i];
            ++taken;
        }
    }
    return taken;
}

}  // namespace

std::vector<int> FitColumnWidths(const std::vector<int>& design, const std::vector<int>& content,
                                 int room, const std::vector<bool>& yields) {
    const std::size_t count = design.size();
    std::vector<int> widths(count);
    if (count == 0) return widths;
    std::int64_t designSum = 0;
    std::int64_t wantedSum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        widths[i] = std::max(design[i], i < content.size() ? content[i] : 0);
        designSum += design[i];
        wantedSum += widths[i];
    }
    if (wantedSum <= room) {
        widths.back() += static_cast<int>(room - wantedSum);
        return widths;
    }
    if (designSum >= room) return design;
    std::vector<std::size_t> first, then, spare;
    std::vector<int> texts(count);  // the floor of a column wider than its text
    for (std::size_t i = 0; i < count; ++i) {
        (yields.empty() || (i < yields.size() && yields[i]) ? first : then).push_back(i);
        texts[i] = std::min(design[i], i < content.size() ? std::max(content[i], 0) : design[i]);
        if (texts[i] < design[i]) spare.push_back(i);
    }
    std::int64_t shortBy = wantedSum - room;
    // Blank design room goes before any text is cut.
    shortBy -= GiveBack(widths, texts, spare, shortBy);
    shortBy -= GiveBack(widths, design, first, shortBy);
    GiveBack(widths, design, then, shortBy);
    return widths;
}

}  // namespace tovanu
