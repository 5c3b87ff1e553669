/*
 * Moves the gesture and stroke boundaries of events at the current image, copies such a range into
 * the selection, and deletes events. The public commands are thin wrappers: the four boundary
 * commands pass a Boundary to ChangeGesture or ChangeStroke, the two selecting ones a flag to
 * SelectRange. Each function checks its preconditions first and returns an empty TagResult, or a
 * message, without touching the events when they fail.
 */
#include "layers/Tagging.h"

namespace tavlo {

namespace {

enum class Boundary { Start, Stop };

// Copies the event as it was, so it needs either a call before the event is altered or a copy
// taken earlier.
void Record(TagChange* change, int index, const GestureEvent& before) {
    if (change != nullptr) {
        change->index = index;
        change->before = before;
    }
}

TagResult ChangeGesture(EventList& events, const FrameRange& sel, std::uint32_t cur, Boundary which,
                        TagChange* change) {
    if (!sel.active) {
        return {};
    }
    bool anyContained = false;
    for (int i = 0; i < events.Count(); ++i) {
        GestureEvent& event = events[i];
        if (!event.gesture.Contains(cur)) {
            continue;
        }
        anyContained = true;
        // A range sets both ends whichever boundary was asked for, and the first containing event
        // alone decides. With stroke 20 to 30, selection 15 to 35 becomes the gesture; 25 to 40 is
        // refused because it would cut off the stroke's start.
        if (!sel.IsSingle()) {
            if (sel.start <= event.stroke.start && event.stroke.end <= sel.end) {
                Record(change, i, event);
                event.gesture.start = sel.start;
                event.gesture.end = sel.end;
                return {true, ""};
            }
            return {true, kSelectionOutOfRange};
        }
        // A single image that does not fit this event may still fit a later one.
        if (which == Boundary::Start && sel.start <= event.stroke.start) {
            Record(change, i, event);
            event.gesture.start = sel.start;
            return {true, ""};
        }
        if (which == Boundary::Stop && sel.start >= event.stroke.end) {
            Record(change, i, event);
            event.gesture.end = sel.start;
            return {true, ""};
        }
    }
    // Reached when a single image fitted none of the containing events: nothing changed, and no
    // message is given.
    if (anyContained) {
        return {true, ""};
    }
    return {false, kSelectEventFirst};
}

TagResult ChangeStroke(EventList& events, const FrameRange& sel, std::uint32_t cur, Boundary which,
                       TagChange* change) {
    if (!sel.active) {
        return {};
    }
    const int at = events.EventAt(cur);
    if (at < 0) {
        return {};
    }
    GestureEvent& event = events[at];
    // Copied up front because the branches below write to the event before Record is called.
    const GestureEvent before = event;
    const std::uint32_t s = sel.start;
    bool fits = false;
    if (sel.IsSingle()) {
        // The stroke may shrink to one image but not invert: with gesture 10 to 50 and stroke 20
        // to 30, a start of 30 is accepted and 31 is refused.
        if (which == Boundary::Start && event.gesture.start <= s && s <= event.stroke.end) {
            event.stroke.start = s;
            fits = true;
        } else if (which == Boundary::Stop && event.stroke.start <= s && s <= event.gesture.end) {
            event.stroke.end = s;
            fits = true;
        }
    } else if (event.gesture.start <= s && sel.end <= event.gesture.end) {
        event.stroke.start = s;
        event.stroke.end = sel.end;
        fits = true;
    }
    if (fits) {
        Record(change, at, before);
    }
    return {true, fits ? "" : kSelectionOutOfRange};
}

TagResult SelectRange(const EventList& events, FrameRange& selection, std::uint32_t cur,
                      bool stroke) {
    // Without an event here the caller's selection stays as it was.
    const int at = events.EventAt(cur);
    if (at < 0) {
        return {};
    }
    const GestureEvent& event = events[at];
    const FrameRange& range = stroke ? event.stroke : event.gesture;
    selection = FrameRange{range.start, range.end, true};
    return {true, ""};
}

}  // namespace

TagResult GestureStart(EventList& events, const FrameRange& selection, std::uint32_t cur,
                       TagChange* change) {
    return ChangeGesture(events, selection, cur, Boundary::Start, change);
}

TagResult GestureStop(EventList& events, const FrameRange& selection, std::uint32_t cur,
                      TagChange* change) {
    return ChangeGesture(events, selection, cur, Boundary::Stop, change);
}

TagResult StrokeStart(EventList& events, const FrameRange& selection, std::uint32_t cur,
                      TagChange* change) {
    return ChangeStroke(events, selection, cur, Boundary::Start, change);
}

TagResult StrokeStop(EventList& events, const FrameRange& selection, std::uint32_t cur,
                     TagChange* change) {
    return ChangeStroke(events, selection, cur, Boundary::Stop, change);
}

TagResult SelectGesture(const EventList& events, FrameRange& selection, std::uint32_t cur) {
    return SelectRange(events, selection, cur, false);
}

TagResult SelectStroke(const EventList& events, FrameRange& selection, std::uint32_t cur) {
    return SelectRange(events, selection, cur, true);
}

TagResult DeleteEventsAt(EventList& events, const FrameRange& selection, std::uint32_t cur,
                         std::vector<std::pair<int, GestureEvent>>* removed) {
    if (!selection.active) {
        return {};
    }
    // The selection only arms the command; its range plays no part, since `cur` alone picks the
    // events. A repaint is asked for only if something was removed.
    return {events.RemoveEventsAt(cur, removed) > 0, ""};
}

}  // namespace tavlo
