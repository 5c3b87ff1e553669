/*
 * Turns the event at the current image into display text and places the caption bands. Both
 * lookups go through EventAt, where a negative position means no event, and take the name from the
 * list by the event's gestureIndex.
 */
#include "layers/GestureLabels.h"

namespace tavlo {

EventLabels EventLabelsAt(const EventList& events, std::uint32_t current,
                          const NameList& gestures) {
    const int at = events.EventAt(current);
    if (at < 0) {
        return {"None", "0", "0", "0", "0"};
    }
    const GestureEvent& event = events[at];
    return {gestures.EntryName(event.gestureIndex), std::to_string(event.gesture.start),
            std::to_string(event.stroke.start), std::to_string(event.stroke.end),
            std::to_string(event.gesture.end)};
}

std::optional<std::string> ViewerCaptionAt(const EventList& events, std::uint32_t current,
                                           const NameList& gestures) {
    const int at = events.EventAt(current);
    if (at < 0) {
        return std::nullopt;
    }
    return gestures.EntryName(events[at].gestureIndex);
}

std::array<CaptionBand, 2> ViewerCaptionBands(int y, int cy) {
    // With y = 10 and cy = 100 the bands are 10 to 25 and 95 to 110; below cy = 30 they overlap.
    return {CaptionBand{y, y + kCaptionBandHeight},
            CaptionBand{y + cy - kCaptionBandHeight, y + cy}};
}

}  // namespace tavlo
