#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotation/Layer.h"
#include "lists/NameList.h"

namespace tavlo {

// The column header, each word over its column: the names left-aligned over the names, the
// numbers' headings right-aligned over the numbers, which are as wide as their longest heading.
// The header and the lines share one layout, so a reader's eye can follow a column down.
inline constexpr const char* kEventListerHeader =
    "Event   Layer Person                  Gesture                 "
    "Action_Start    Stroke_Start      Stroke_End     Gesture_End";

// One line of the event lister. The gesture start travels with the line, so a double-click
// jumps to it whatever the text holds (an empty name would shift a re-read of the columns).
struct EventListerLine {
    std::string text;
    std::uint32_t gestureStart = 0;
};

// The lines of a refresh: every event in the document's event order, only those of visible
// layers when `filter` is set, numbered without gaps.
std::vector<EventListerLine> BuildEventListerLines(const std::vector<const Layer*>& layers,
                                                   const NameList& persons,
                                                   const NameList& gestures, int imageCount,
                                                   bool filter);

}  // namespace tavlo
