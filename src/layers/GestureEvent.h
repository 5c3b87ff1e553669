#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavlo {

// A range of image indices. Indices are unsigned: positions before the first image of the
// timeline wrap to huge values and so fall outside every range and the sequence.
struct FrameRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool active = false;

    bool Contains(std::uint32_t index) const { return start <= index && index <= end; }
    bool IsSingle() const { return start == end; }
    bool operator==(const FrameRange&) const = default;
};

// One performance of a gesture or action: the whole gesture and its stroke nested inside it,
// naming an entry of the gesture/action list.
struct GestureEvent {
    FrameRange gesture;
    FrameRange stroke;
    std::int32_t gestureIndex = 0;

    bool operator==(const GestureEvent&) const = default;
};

// A Layer 3's events by value, in insertion order.
class EventList {
  public:
    void Append(const GestureEvent& event) { events_.push_back(event); }
    // The same, built in place: a file's reader appends tens of thousands, and an event built
    // aside and copied in was stored byte by byte and then read back whole, which the
    // processor could not pass on without waiting.
    void Append(FrameRange gesture, FrameRange stroke, std::int32_t gestureIndex) {
        GestureEvent& event = events_.emplace_back();
        event.gesture = gesture;
        event.stroke = stroke;
        event.gestureIndex = gestureIndex;
    }
    // Both ranges equal to the selection.
    void AddFromSelection(std::int32_t gestureIndex, const FrameRange& selection);
    // The first event, in insertion order, whose gesture range contains `image`; -1 if none.
    int EventAt(std::uint32_t image) const;
    // Removes every event whose gesture range contains `image`; returns how many went.
    // `removed`, when given, receives each removed event with the position it had.
    int RemoveEventsAt(std::uint32_t image,
                       std::vector<std::pair<int, GestureEvent>>* removed = nullptr);
    // Puts events back where they were, `events` in ascending order of position (the undo of
    // a removal), and takes them out again.
    void Reinsert(const std::vector<std::pair<int, GestureEvent>>& events);
    void RemovePositions(const std::vector<std::pair<int, GestureEvent>>& events);
    void RemoveLast() { events_.pop_back(); }

    int Count() const { return int(events_.size()); }
    const GestureEvent& operator[](int i) const { return events_[std::size_t(i)]; }
    GestureEvent& operator[](int i) { return events_[std::size_t(i)]; }
    const std::vector<GestureEvent>& Events() const { return events_; }
    void Clear() { events_.clear(); }

  private:
    std::vector<GestureEvent> events_;
};

// Visits every event of the document in the one order used by the file, the export and the
// event lister: by gesture start, then layer position, then insertion order. `layers` holds one
// entry per document layer, null for layers that hold no events. Events whose gesture start is
// not below `imageCount` are never visited. The visitor returns whether it took the event;
// only taken events are numbered, from 0.
using EventVisitor = std::function<bool(const GestureEvent& event, int layerPosition, int number)>;
void EnumerateEvents(int imageCount, const std::vector<const EventList*>& layers,
                     const EventVisitor& visit);

}  // namespace tavlo
