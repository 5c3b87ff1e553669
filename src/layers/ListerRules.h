#pragma once

#include <string>

#include "layers/GestureEvent.h"
#include "layers/IAnnotationLayer.h"
#include "lists/NameList.h"

namespace tavlo {

// The two listers' titles, with " - Locked" once their list is locked.
std::string GestureListerTitle(bool locked);
std::string PersonListerTitle(bool locked);
inline constexpr const char* kGestureListerHint =
    "Type all actions before annotating your sequence";
inline constexpr const char* kPersonListerHint =
    "Type all modalities before annotating your sequence";

// A double-click on entry `index` of the gesture/action list. It applies only to a current
// Layer 3 whose selection (`selection`, none for other layers) is active: that layer gets an
// event with both ranges equal to the selection, naming the entry, and is repainted; the list
// locks, since the event now refers to the entry by its position. Returns whether it applied.
bool ApplyGestureEntry(IAnnotationLayer* currentLayer, const FrameRange* selection, int index,
                       NameList& gestures);

// A double-click on entry `index` of the person/modality list: any current layer takes it as
// its modality, and the list locks. Returns whether it applied (not without a current layer).
bool ApplyPersonEntry(IAnnotationLayer* currentLayer, int index, NameList& persons);

}  // namespace tavlo
