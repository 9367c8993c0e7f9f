// A label that stands for a drop-down button shows the style's drop-down
// arrow instead of a text.
#pragma once

class QLabel;

namespace tovanu {

// Clears the label's text and shows the arrow, centred, in the label's size.
void ShowDropDownArrow(QLabel* label);

}  // namespace tovanu
