// Which marketplace order numbers a recipient box already holds.
//
// A number counts as present only as a whole: not inside a longer run of
// digits, so 123 is not found in 91234. The index keeps the box text and a
// table of its runs of digits, so a check costs the same however long the
// box has grown.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tovanu {

class OrderNumberIndex {
public:
    explicit OrderNumberIndex(std::string boxText = {});

    // True when `number` occurs in the text with no digit right before or
    // after it. The empty number is never present.
    bool Contains(std::string_view number) const;
    // Records text appended to the box.
    void Append(std::string_view text);
    // Takes the box as it is now: text added at its end is indexed on top,
    // any other change indexes the whole text anew.
    void Update(std::string boxText);

private:
    void IndexDigits(std::size_t from);

    std::string text_;
    // Each run of digits with the number of times it occurs.
    std::unordered_map<std::string, int> digitRuns_;
};

}  // namespace tovanu
