#pragma once

#include <optional>

namespace tavlo {

struct LockKeyState {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// The keyboard's lock indicators, where the windowing system tells them (X11); nothing on
// platforms that do not (then the status bar shows them as off).
std::optional<LockKeyState> QueryLockKeys();

}  // namespace tavlo
