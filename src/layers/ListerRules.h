#pragma once

#include <string>

#include "layers/GestureEvent.h"
#include "lists/NameList.h"

namespace tavlo {

// The two listers' titles, with " - Locked" once their list is locked.
std::string GestureListerTitle(bool locked);
std::string PersonListerTitle(bool locked);
inline constexpr const char* kGestureListerHint =
    "Type all actions before annotating your sequence";
inline constexpr const char* kPersonListerHint =
    "Type all modalities before annotating your sequence";

}  // namespace tavlo
