// The product's notifier: a task-modal message box captioned "信息：" with
// one OK button, no icon and no owner window; questions, captioned "请确认",
// get "是" and "否", "否" the default. Every box is wide enough for its
// caption to read whole in the title bar.
#pragma once

#include <filesystem>

#include "gui/Notifier.h"

namespace tovanu {

class MessageBoxNotifier : public Notifier {
public:
    void Show(std::string_view gbkText) override;
    bool Ask(std::string_view gbkText) override;

    // From now on each text is also appended to `file` as its box opens
    // ("show: " or "ask: ", the GBK text, a line break), for a test that
    // drives the real program from outside.
    void SetLogFile(std::filesystem::path file) { logFile_ = std::move(file); }

private:
    void Log(std::string_view kind, std::string_view gbkText) const;

    std::filesystem::path logFile_;
};

}  // namespace tovanu
