#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layers/GestureEvent.h"

namespace tavlo {

// What a tagging command asks of its window: a repaint, and a message to show (empty: none).
struct TagResult {
    bool repaint = false;
    std::string message;
    bool operator==(const TagResult&) const = default;
};

inline constexpr const char* kSelectionOutOfRange = "Selection out of range!";
inline constexpr const char* kSelectEventFirst =
    "Select event by doubleclicking in Gesture/Action List.";

// What a tagging command changed: the position of the one event it altered and that event as
// it was before (index -1: nothing changed). Filled only when asked for.
struct TagChange {
    int index = -1;
    GestureEvent before;
};

// The "Change Tag:" commands, on the events containing the current image `cur`. They keep
// gesture start <= stroke start <= stroke end <= gesture end.
TagResult GestureStart(EventList& events, const FrameRange& selection, std::uint32_t cur,
                       TagChange* change = nullptr);
TagResult GestureStop(EventList& events, const FrameRange& selection, std::uint32_t cur,
                      TagChange* change = nullptr);
TagResult StrokeStart(EventList& events, const FrameRange& selection, std::uint32_t cur,
                      TagChange* change = nullptr);
TagResult StrokeStop(EventList& events, const FrameRange& selection, std::uint32_t cur,
                     TagChange* change = nullptr);

// "Sel. Gesture" / "Sel. Stroke": the selection becomes a range of the event at `cur`.
TagResult SelectGesture(const EventList& events, FrameRange& selection, std::uint32_t cur);
TagResult SelectStroke(const EventList& events, FrameRange& selection, std::uint32_t cur);

// "Delete": armed by an active selection, removes every event containing `cur`.
// `removed`, when given, receives each removed event with the position it had.
TagResult DeleteEventsAt(EventList& events, const FrameRange& selection, std::uint32_t cur,
                         std::vector<std::pair<int, GestureEvent>>* removed = nullptr);

}  // namespace tavlo
