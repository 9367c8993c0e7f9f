/*
 * Tracks the innermost running work in one static pointer: the constructor puts the new work there
 * and the destructor puts the previous one back, so works must end in the reverse order of their
 * start. IsUserInput sorts out the events that matter, and Lets judges whether a receiver may have
 * one. ShowWait borrows the progress label and returns its text. Widgets are held in QPointers, so
 * one destroyed meanwhile reads as null.
 */
#include "gui/RunningWork.h"

#include <QKeyEvent>
#include <QLabel>

#include "data/NetworkWait.h"
#include "gui/QtText.h"

namespace tovanu {

namespace {
RunningWork*& CurrentWork() {
    static RunningWork* work = nullptr;
    return work;
}
}  // namespace

RunningWork::RunningWork(std::vector<QWidget*> live, QWidget* window, QLabel* notice)
    : scope_(token_), window_(window), notice_(notice), previous_(CurrentWork()) {
    for (QWidget* widget : live)
        live_.emplace_back(widget);
    CurrentWork() = this;
}

RunningWork::~RunningWork() {
    CurrentWork() = previous_;
}

RunningWork* RunningWork::Current() {
    return CurrentWork();
}

bool RunningWork::IsUserInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        case QEvent::Close:
            // Only the window system's request; the program's own close() passes.
            return event->spontaneous();
        default:
            return false;
    }
}

// Climbs the parent chain from `receiver`, counting `root` itself; a dialog parented to a live
// panel is therefore within it too.
bool RunningWork::Within(const QObject* receiver, const QWidget* root) const {
    if (root == nullptr) return false;
    for (const QObject* object = receiver; object != nullptr; object = object->parent()) {
        if (object == root) return true;
    }
    return false;
}

// Meant for events that IsUserInput accepts: a live control takes them all, the window only its
// close and Escape.
bool RunningWork::Lets(const QObject* receiver, const QEvent* event) const {
    // A native window passes its input on to its widgets, which are judged
    // one by one.
    if (!receiver->isWidgetType()) return true;
    for (const QPointer<QWidget>& widget : live_) {
        if (widget && Within(receiver, widget)) return true;
    }
    if (!window_) return false;
    if (event->type() == QEvent::Close) return receiver == window_.data();
    // Escape, which the window takes as its close.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride) &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The key goes to the focused child first and climbs to the window from there, so
        // descendants must get it too.
        return Within(receiver, window_);
    }
    return false;
}

void RunningWork::ShowWait(const NetworkWait* wait) {
    if (!notice_) return;
    const QString text = wait ? FromGbk(wait->NoticeText()) : QString();
    if (!text.isEmpty()) {
        // The owner's own text, unless the label still shows an earlier notice.
        if (noticeShown_.isEmpty() || notice_->text() != noticeShown_) {
            // Over "3/10", a first notice saves "3/10"; a second finds the first still showing and
            // keeps that saved text.
            textBeforeNotice_ = notice_->text();
        }
        noticeShown_ = text;
        notice_->setText(text);
        return;
    }
    // If the owner has set "4/10" meanwhile, the label no longer matches the notice and its newer
    // text stays.
    if (!noticeShown_.isEmpty() && notice_->text() == noticeShown_) {
        notice_->setText(textBeforeNotice_);
    }
    noticeShown_.clear();
}

}  // namespace tovanu
