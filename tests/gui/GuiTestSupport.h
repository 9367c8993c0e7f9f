// Helpers shared by the GUI tests: a temporary run directory, a notifier
// that records, file helpers and a ZIP writer.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/Notifier.h"

namespace tovanu::test {

class TempRunDirectory {
public:
    TempRunDirectory();
    ~TempRunDirectory();
    TempRunDirectory(const TempRunDirectory&) = delete;
    TempRunDirectory& operator=(const TempRunDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Records every message and question; `onShow` and `onAsk` (when set) run
// inside Show and Ask, as a user would act while the box is open. Questions
// get `answer`.
class RecordingNotifier : public Notifier {
public:
    void Show(std::string_view gbkText) override {
        messages.emplace_back(gbkText);
        if (onShow) onShow();
    }
    bool Ask(std::string_view gbkText) override {
        questions.emplace_back(gbkText);
        if (onAsk) onAsk();
        return answer;
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::function<void()> onShow;
    std::function<void()> onAsk;
    bool answer = false;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A ZIP archive of (name, contents) members, deflated.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members);

// Posts a left click at the middle of `widget` (or at `at`, in its
// coordinates) to the event queue, where a person's click waits, and lets
// the queue run until it is handled.
void ClickThroughQueue(QWidget* widget, std::optional<QPoint> at = std::nullopt);
// Posts a key press and release to `widget` and lets the queue run.
void KeyThroughQueue(QWidget* widget, Qt::Key key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Posts a right click's context-menu request at `at` of `widget`, then
// picks the `item`-th (0-based) entry of the menu that pops up by keyboard.
void ChooseFromContextMenu(QWidget* widget, QPoint at, int item);

// Queues a left click at the middle of `widget` in the window system's
// queue (asynchronous delivery), as a person's click arrives, and returns
// at once: the click is handled when the program next processes events.
void QueueClick(QWidget* widget);
// The same with the right button at `at` (in `widget`'s coordinates), which
// asks for the context menu.
void QueueRightClick(QWidget* widget, QPoint at);

// Queues a key press and release in the window system's queue for the
// window of `widget`, as a person's key arrives (shortcuts see it first),
// and lets the queue run.
void KeyThroughWindowSystem(QWidget* widget, Qt::Key key);

// Queues the window system's request to close `window` (its close box).
void QueueCloseRequest(QWidget* window);

// Runs `action` once the next modal window (a QDialog::exec) is up: `action`
// receives the active modal widget.
void WhenModalShown(std::function<void(QWidget*)> action);

// While the returned timer lives, a modal window that shows is a test
// failure (`what` says what it means) and is closed at once, so a test that
// expects none fails with that text instead of hanging in the window.
std::unique_ptr<QTimer> FailOnModal(std::string what);

}  // namespace tovanu::test
