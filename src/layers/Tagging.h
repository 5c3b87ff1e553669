#pragma once

#include <cstdint>
#include <string>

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

// The "Change Tag:" commands, on the events containing the current image `cur`. They keep
// gesture start <= stroke start <= stroke end <= gesture end.
TagResult GestureStart(EventList& events, const FrameRange& selection, std::uint32_t cur);
TagResult GestureStop(EventList& events, const FrameRange& selection, std::uint32_t cur);
TagResult StrokeStart(EventList& events, const FrameRange& selection, std::uint32_t cur);
TagResult StrokeStop(EventList& events, const FrameRange& selection, std::uint32_t cur);

// "Sel. Gesture" / "Sel. Stroke": the selection becomes a range of the event at `cur`.
TagResult SelectGesture(const EventList& events, FrameRange& selection, std::uint32_t cur);
TagResult SelectStroke(const EventList& events, FrameRange& selection, std::uint32_t cur);

// "Delete": armed by an active selection, removes every event containing `cur`.
TagResult DeleteEventsAt(EventList& events, const FrameRange& selection, std::uint32_t cur);

}  // namespace tavlo
