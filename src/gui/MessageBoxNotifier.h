// The product's notifier: a task-modal message box captioned "信息：" with
// one OK button, no icon and no owner window; questions, captioned "请确认",
// get "是" and "否", "否" the default. Every box is wide enough for its
// caption to read whole in the title bar.
#pragma once

#include "gui/Notifier.h"

namespace tovanu {

class MessageBoxNotifier : public Notifier {
public:
    void Show(std::string_view gbkText) override;
    bool Ask(std::string_view gbkText) override;
};

}  // namespace tovanu
