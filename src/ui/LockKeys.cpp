/*
 * Reads the three lock lights from the X server through Xkb, or gives no state when built without
 * X11 or running without an X11 display.
 */
#include "ui/LockKeys.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#ifdef TAVLO_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace tavlo {

#ifdef TAVLO_HAVE_X11

namespace {

bool IndicatorOn(Display* display, const char* name) {
    // True means look up only: a name the server does not know gives None, and that light counts
    // as off.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return false;
    }
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
        return false;
    }
    return on == True;
}

}  // namespace

std::optional<LockKeyState> QueryLockKeys() {
    // The interface is null when Qt runs on another platform, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) {
        return std::nullopt;
    }
    LockKeyState state;
    state.capsLock = IndicatorOn(display, "Caps Lock");
    state.numLock = IndicatorOn(display, "Num Lock");
    state.scrollLock = IndicatorOn(display, "Scroll Lock");
    return state;
}

#else

std::optional<LockKeyState> QueryLockKeys() {
    return std::nullopt;
}

#endif

}  // namespace tavlo
