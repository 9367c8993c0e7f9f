/*
 * Derives every size from one computed before it by subtracting fixed margins, so the order of the
 * assignments matters.
 */
#include "gui/MainLayout.h"

namespace tovanu {

MainLayout ComputeMainLayout(int windowWidth, int windowHeight) {
    MainLayout layout;
    layout.tab = {windowWidth, windowHeight};
    layout.background = {layout.tab.width, layout.tab.height - 40};
    layout.area = {layout.tab.width - 440, layout.tab.height - 65};
    // Conversion to int truncates toward zero.
    const int halfHeight = static_cast<int>(layout.area.height / 2.0 - 15.0);
    layout.beforeGroup = {layout.area.width - 10, halfHeight};
    layout.afterGroup = {layout.area.width - 10, halfHeight};
    // A window 602 high gives an area of 537, groups of 253 (cut from 253.5) and a second group
    // starting at 293.
    layout.afterGroupTop = layout.beforeGroup.height + 40;
    layout.beforeBox = {layout.beforeGroup.width - 10, layout.beforeGroup.height - 25};
    layout.afterList = {layout.afterGroup.width - 10, layout.afterGroup.height - 25};
    layout.browserWidth = layout.tab.width - 20;
    return layout;
}

}  // namespace tovanu
