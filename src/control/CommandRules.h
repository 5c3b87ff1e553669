#pragma once

#include <string>

#include "control/Playback.h"

namespace tavlo {

// What the enable and check rules of the menu and toolbar commands look at.
struct CommandContext {
    bool sequenceLoaded = false;
    int imageCount = 0;
    PlaybackState playback;
    bool bigEndian = true;
    int bayerPattern = 3;
    bool alwaysRotate = false;
    bool toolBarShown = true;
    bool statusBarShown = true;
    bool gestureListerVisible = false;
    bool personListerVisible = false;
    bool videoViewerVisible = false;
    bool eventListerExists = false;
    bool eventListerVisible = false;
    int personCount = 0;
    int gestureCount = 0;
    int recentFileCount = 0;
    // The document's undo stack has a step to undo / to redo.
    bool canUndo = false;
    bool canRedo = false;
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    friend bool operator==(const CommandState&, const CommandState&) = default;
};

// The state of command `id` (a CommandId). Commands without a rule are enabled and unchecked;
// commands that nothing in the program carries out (cut, copy, paste, pane switching,
// printing the blank client area) are disabled, and so is a recent-file id without an entry.
CommandState CommandUpdate(int id, const CommandContext& context);

// Why command `id` is disabled in `context`, for its status tip ("Type a person/modality
// first"); empty when it is enabled or nothing the user can do enables it.
std::string DisabledReason(int id, const CommandContext& context);

// Mouse wheel: each wheel message moves exactly one image, whatever its size; a delta of 0 or
// more moves forward.
bool WheelMovesForward(int delta);
// Whether a wheel event is a wheel movement at all: a purely sideways movement, or a scroll
// phase notice without any movement (touchpads send those), is not.
bool IsWheelStep(int verticalDelta, int horizontalDelta, bool phaseNotice);

}  // namespace tavlo
