#include "GuiTestSupport.h"

#include <qpa/qwindowsysteminterface.h>
#include <QWindow>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>
#include <zip.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <fstream>
#include <sstream>

namespace tovanu::test {

namespace fs = std::filesystem;

TempRunDirectory::TempRunDirectory() {
    // A random 64-bit number keeps tests that run at the same time out of each other's
    // directories.
    const auto name = "tovanu-run-" + std::to_string(QRandomGenerator::global()->generate64());
    path_ = fs::temp_directory_path() / name;
    fs::create_directories(path_);
}

TempRunDirectory::~TempRunDirectory() {
    // The overload with an error code does not throw on a file that cannot be removed, which
    // matters inside a destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps CR LF pairs as they are. A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members) {
    const fs::path path =
        fs::temp_directory_path() /
        ("tovanu-zip-" + std::to_string(QRandomGenerator::global()->generate64()) + ".zip");
    // The archive is built in a temporary file, read back as bytes and then removed.
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, contents] : members) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's central directory, so the file may be read only after this.
    zipClose(zip, nullptr);
    std::string bytes = ReadFile(path);
    fs::remove(path);
    return bytes;
}

void ClickThroughQueue(QWidget* widget, std::optional<QPoint> point) {
    // The middle is taken in floating point: a button of 80 by 32 is clicked at (40, 16).
    const QPointF at = point ? QPointF(*point) : QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    // On release the left button is the one that changed but is no longer held, hence NoButton for
    // the state.
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
    // Handles only this widget's posted events. A slot connected to the click runs inside this
    // call, so it returns when that work is done.
    QCoreApplication::sendPostedEvents(widget);
}

void KeyThroughQueue(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // These events carry a key but no text, so they suit navigation and shortcuts rather than
    // typing letters.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
    QCoreApplication::sendPostedEvents(widget);
}

void ChooseFromContextMenu(QWidget* widget, QPoint at, int item) {
    QCoreApplication::postEvent(
        widget, new QContextMenuEvent(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at)));
    // Opens the menu, which must be a popup that does not block: one run with exec would keep this
    // call from returning.
    QCoreApplication::processEvents();
    QWidget* menu = QApplication::activePopupWidget();
    if (menu == nullptr) return;
    // The menu opens with nothing selected, so item 0 takes one Down and item 2 takes three.
    // Separators are passed over and do not count.
    for (int i = 0; i <= item; ++i)
        KeyThroughQueue(menu, Qt::Key_Down);
    KeyThroughQueue(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void QueueClick(QWidget* widget) {
    QWidget* top = widget->window();
    // The native window belongs to the top-level widget and exists once that has been shown, so
    // the position is given in its coordinates.
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, QRectF(widget->rect()).center().toPoint());
    const QPointF global = top->mapToGlobal(local.toPoint());
    // Asynchronous delivery leaves the click in the queue, so a test can place it before a wait
    // begins and see what the wait does with it.
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void QueueRightClick(QWidget* widget, QPoint at) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, at);
    const QPointF global = top->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::RightButton, Qt::RightButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::RightButton, QEvent::MouseButtonRelease);
}

void KeyThroughWindowSystem(QWidget* widget, Qt::Key key) {
    QWindow* window = widget->window()->windowHandle();
    // Addressed to the window, so the key goes to whichever widget has the focus there, not
    // necessarily to `widget`.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::processEvents();
}

void QueueCloseRequest(QWidget* window) {
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window->windowHandle());
}

void WhenModalShown(std::function<void(QWidget*)> action) {
    // Call this before the dialog's exec, which blocks the caller; the timer then ticks in the
    // dialog's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before the action runs, since an action that spins an event loop would otherwise
        // be started again by the next tick.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

std::unique_ptr<QTimer> FailOnModal(std::string what) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QObject::connect(timer.get(), &QTimer::timeout, [what = std::move(what)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        ADD_FAILURE() << what << " (" << modal->objectName().toStdString() << " "
                      << modal->metaObject()->className() << " opened)";
        modal->close();
    });
    timer->start();
    return timer;
}

}  // namespace tovanu::test
