// A drop-down whose entries are longer than the box shows the chosen entry
// whole in its tooltip (the opened list is as wide as its widest entry).
#pragma once

class QComboBox;

namespace tovanu {

// From now on, whenever the choice changes.
void ShowChoiceInToolTip(QComboBox* box);

}  // namespace tovanu
