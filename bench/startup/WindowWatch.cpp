#include "WindowWatch.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cstring>
#include <memory>
#include <vector>

namespace tovanu::bench {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
    // when the request itself fails.
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

QString Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                 xcb_atom_t type) {
    // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut. A
    // property of another type than the one asked for arrives with no value and ends as an empty
    // string.
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QString Title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmName,
              xcb_atom_t utf8String) {
    QString title = Property(connection, window, netWmName, utf8String);
    if (title.isEmpty()) title = Property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    return title;
}

std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window) {
    auto cookie = xcb_query_tree(connection, window);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> reply(
        xcb_query_tree_reply(connection, cookie, nullptr), &free);
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    // The child list lies inside the reply, so it is copied into the vector before the reply is
    // freed.
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

void SendDelete(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data five 32-bit values: the protocol's atom, then a timestamp, the rest
    // left zero.
    event.format = 32;
    event.window = window;
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server hands the event to the client that created the window.
    // xcb only queues the request, so the flush is needed to get it out.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

QRect ClientGeometry(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
    if (!geometry) return {};
    // A window's own x and y are relative to its parent, which may be a window manager's frame, so
    // its corner (0, 0) is translated to the root instead. With a frame at (100, 50) and the
    // client area at (4, 24) inside it, the result is (104, 74).
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
        &free);
    if (!origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

}  // namespace

QRect WindowGeometry(quint32 window) {
    Connection connection(xcb_connect(nullptr, nullptr));
    // xcb_connect reports failure through the connection's error state, not through a null
    // pointer, and such a connection still has to be disconnected, which the unique_ptr does.
    if (!connection || xcb_connection_has_error(connection.get())) return {};
    return ClientGeometry(connection.get(), window);
}

std::vector<ShownWindow> ShownWindows() {
    std::vector<ShownWindow> shown;
    Connection connection(xcb_connect(nullptr, nullptr));
    if (!connection || xcb_connection_has_error(connection.get())) return shown;
    xcb_connection_t* x = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t netWmName = Atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8String = Atom(x, "UTF8_STRING");
    const auto viewable = [x](xcb_window_t window) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr),
            &free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    for (xcb_window_t top : Children(x, root)) {
        if (!viewable(top)) continue;
        // Under a window manager the client window sits inside a frame,
        // a level or two down.
        std::vector<xcb_window_t> candidates{top};
        for (std::size_t i = 0; i < candidates.size() && candidates.size() < 64; ++i) {
            for (xcb_window_t child : Children(x, candidates[i]))
                candidates.push_back(child);
        }
        for (xcb_window_t window : candidates) {
            const QString title = Title(x, window, netWmName, utf8String);
            if (title.isEmpty() || !viewable(window)) continue;
            shown.push_back({window, title, ClientGeometry(x, window)});
            break;
        }
    }
    return shown;
}

bool WaitForWindowManager(int timeoutMs) {
    Connection connection(xcb_connect(nullptr, nullptr));
    if (!connection || xcb_connection_has_error(connection.get())) return false;
    xcb_connection_t* x = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t check = Atom(x, "_NET_SUPPORTING_WM_CHECK");
    QElapsedTimer clock;
    clock.start();
    // The property is read before the clock is looked at, so a timeout of 0 still gets one check.
    // With 120 ms the checks fall at about 0, 50 and 100 ms.
    do {
        auto cookie = xcb_get_property(x, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(x, cookie, nullptr), &free);
        // A window id takes 4 bytes; a shorter value means the property is not set.
        if (reply && xcb_get_property_value_length(reply.get()) >= 4) return true;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

void Settle(int timeoutMs) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents returns at once when nothing is pending, so the pause keeps the loop from
        // using a full core. The loop has no early exit: it runs for the whole time given.
        QThread::msleep(20);
    }
}

WatchResult StartAndWatch(const WatchOptions& options) {
    WatchResult result;
    Connection connection(xcb_connect(nullptr, nullptr));
    if (!connection || xcb_connection_has_error(connection.get())) {
        result.error = QStringLiteral("no X display");
        return result;
    }
    xcb_connection_t* x = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asks for the map events of the root's children. The Atom() calls below wait for replies, and
    // the server handles one connection's requests in order, so this is in force before the
    // process starts and no early window is missed.
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmName = Atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8String = Atom(x, "UTF8_STRING");
    xcb_flush(x);

    QProcess process;
    process.setProgram(options.program);
    process.setArguments(options.arguments);
    if (!options.workingDirectory.isEmpty()) process.setWorkingDirectory(options.workingDirectory);
    if (options.errorOutput.isEmpty()) {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(options.errorOutput);
    }
    // Started ahead of the process so that creating it is counted; the same clock also runs
    // against timeoutMs.
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10000)) {
        result.error = QStringLiteral("cannot start ") + options.program;
        return result;
    }

    xcb_window_t found = XCB_WINDOW_NONE;
    auto matches = [&](xcb_window_t window) {
        const QString title = Title(x, window, netWmName, utf8String);
        if (!title.startsWith(options.titlePrefix)) return false;
        found = window;
        result.title = title;
        return true;
    };
    while (found == XCB_WINDOW_NONE && clock.elapsed() < options.timeoutMs) {
        std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(xcb_poll_for_event(x), &free);
        if (!event) {
            if (xcb_connection_has_error(x) || process.state() == QProcess::NotRunning) break;
            QThread::usleep(500);
            continue;
        }
        // The top bit only marks events sent by another client, so it is masked off: 0x93 and 0x13
        // both count as MapNotify (19).
        if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (matches(map->window)) break;
        // Under a window manager the client window sits inside a frame.
        for (xcb_window_t child : Children(x, map->window)) {
            // This leaves only the inner loop; the outer one then ends because `found` is set.
            if (matches(child)) break;
        }
    }
    if (found != XCB_WINDOW_NONE) {
        result.shown = true;
        // Read after the title lookup, so the round trips to the server and the last poll pause
        // are included.
        result.shownMs = clock.elapsed();
    } else {
        result.error = QStringLiteral("no window titled ") + options.titlePrefix;
    }

    if (result.shown && options.settleMs > 0) Settle(options.settleMs);
    if (result.shown) result.geometry = ClientGeometry(x, found);
    if (result.shown && !options.screenshot.isEmpty()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            result.screenshotSaved = screen->grabWindow(0).save(options.screenshot, "PNG");
        }
    }
    if (result.shown && options.whileShown) options.whileShown(found);
    if (result.shown && options.closeWindow) {
        SendDelete(x, found);
        result.exited = process.waitForFinished(20000);
        // After a crash `exited` is true but exitCode keeps its -1.
        if (result.exited && process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
    }
    // Reached with a live process when no window matched, closing was not asked for, or the close
    // request went unanswered. The program is therefore ended even with closeWindow false, and
    // whileShown is the caller's only chance to work with the window.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return result;
}

}  // namespace tovanu::bench
