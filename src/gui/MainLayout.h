// Sizes of MainWindow's stretching controls for a given window size.
#pragma once

namespace tovanu {

struct LayoutSize {
    int width = 0;
    int height = 0;
    bool operator==(const LayoutSize&) const = default;
};

struct MainLayout {
    LayoutSize tab;          // 业务中心_选择夹
    LayoutSize background;   // 背景_分组框
    LayoutSize area;         // 分组框_收货信息区
    LayoutSize beforeGroup;  // 分组框_检测前地址
    LayoutSize afterGroup;   // 分组框_检测后地址
    int afterGroupTop = 0;   // top of 分组框_检测后地址
    LayoutSize beforeBox;    // 检测前地址_编辑框
    LayoutSize afterList;    // 检测后地址_超级列表框
    int browserWidth = 0;    // 会员中心网页; its height fills its page
};

// Halves are taken in floating point and truncated toward zero. Sizes may
// come out negative for a tiny window; the caller clamps them when applying.
MainLayout ComputeMainLayout(int windowWidth, int windowHeight);

}  // namespace tovanu
