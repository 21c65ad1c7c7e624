/*
 * Asks an X11 window manager for a frame with a title but no buttons, and reads such a request
 * back. titleOnly sets the Qt flags, the event filter writes the hints property when its window is
 * shown, and askedFunctions reads that property. Both directions share the connection and atom
 * helpers, and do nothing to the window where there is no X11 connection.
 */
#include "app/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The motif window manager hints: flags, functions, decorations, input
// mode, status.
constexpr uint32_t kHasFunctions = 1u << 0;
constexpr uint32_t kHasDecorations = 1u << 1;
constexpr uint32_t kResize = 1u << 1;
constexpr uint32_t kMove = 1u << 2;
constexpr uint32_t kBorder = 1u << 1;
constexpr uint32_t kResizeHandle = 1u << 2;
constexpr uint32_t kTitle = 1u << 3;
constexpr char kAtomName[] = "_MOTIF_WM_HINTS";

// Null on other platforms, such as Wayland, or before the application object exists. Qt owns the
// connection, so callers must not close it.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for a server round trip and creates the atom if it is new. xcb replies are allocated with
// malloc, hence free(), which also accepts the null of a failed request.
xcb_atom_t hintsAtom(xcb_connection_t* connection) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(kAtomName)), kAtomName);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Qt writes its own hints when the native window is made; these replace
// them on every show, which comes before the window is mapped.
class TitleOnlyHints : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            apply(static_cast<QWidget*>(watched));
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

private:
    static void apply(QWidget* window) {
        xcb_connection_t* connection = x11Connection();
        if (!connection || !window->isWindow())
            return;
        const xcb_atom_t atom = hintsAtom(connection);
        if (atom == XCB_ATOM_NONE)
            return;
        // The words come to 3, 6 and 14: both fields are valid, move and resize are offered, and
        // border, resize handle and title are drawn.
        const uint32_t hints[5] = {kHasFunctions | kHasDecorations, kMove | kResize,
                                   kBorder | kResizeHandle | kTitle, 0, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32, 5,
                            hints);
        // xcb buffers requests, so the change is pushed out now.
        xcb_flush(connection);
    }
};

}  // namespace

namespace WindowFrame {

void titleOnly(QWidget* window, Qt::WindowType type) {
    // This replaces all earlier flags and hides a visible window, so it belongs before the show.
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    if (!window->findChild<TitleOnlyHints*>(QString(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new TitleOnlyHints(window));
}

long askedFunctions(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    // winId() would create a missing native window, so a window without one is answered with -1
    // first.
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return -1;
    const xcb_atom_t atom = hintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return -1;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom, atom, 0, 5);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    long functions = -1;
    // Eight bytes are the two words read below, the flags and the functions.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 8) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        functions = (values[0] & kHasFunctions) ? long(values[1]) : -1;
    }
    // The values lie inside the reply, so it is freed only after they are read.
    std::free(reply);
    return functions;
}

}  // namespace WindowFrame
