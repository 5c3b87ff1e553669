/*
 * Keeps gesture events in a vector in order of insertion and walks the events of several layers in
 * one common order. A removal can report what it took and from where, and Reinsert and
 * RemovePositions use that list to undo and redo it. Lookups by image test the gesture range, not
 * the stroke.
 */
#include "layers/GestureEvent.h"

#include <algorithm>

namespace tavlo {

void EventList::AddFromSelection(std::int32_t gestureIndex, const FrameRange& selection) {
    events_.push_back(GestureEvent{selection, selection, gestureIndex});
}

int EventList::EventAt(std::uint32_t image) const {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].gesture.Contains(image)) {
            return int(i);
        }
    }
    return -1;
}

int EventList::RemoveEventsAt(std::uint32_t image,
                              std::vector<std::pair<int, GestureEvent>>* removed) {
    if (removed != nullptr) {
        // Positions are noted before remove_if shifts anything, so they refer to the full list and
        // come out ascending.
        for (int i = 0; i < Count(); ++i) {
            if (events_[std::size_t(i)].gesture.Contains(image)) {
                removed->emplace_back(i, events_[std::size_t(i)]);
            }
        }
    }
    const auto gone = std::remove_if(events_.begin(), events_.end(), [&](const GestureEvent& e) {
        return e.gesture.Contains(image);
    });
    const int count = int(events_.end() - gone);
    events_.erase(gone, events_.end());
    return count;
}

void EventList::Reinsert(const std::vector<std::pair<int, GestureEvent>>& events) {
    for (const auto& [index, event] : events) {
        // Ascending order makes each position valid in turn: with A and C left of A B C D, B goes
        // in at 1 and then D at 3. A position past the end appends.
        events_.insert(events_.begin() + std::min<std::ptrdiff_t>(index, Count()), event);
    }
}

void EventList::RemovePositions(const std::vector<std::pair<int, GestureEvent>>& events) {
    // Goes from the back, so an erase does not shift the positions still to come.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->first < Count()) {
            events_.erase(events_.begin() + it->first);
        }
    }
}

void EnumerateEvents(int imageCount, const std::vector<const EventList*>& layers,
                     const EventVisitor& visit) {
    if (imageCount <= 0) {
        return;
    }
    // Equivalent to walking every image index and every layer at each one, without the
    // image-count × layers cost: sort the events by (start, layer, insertion).
    struct Ref {
        std::uint32_t start;
        int layer;
        int position;
    };
    std::vector<Ref> refs;
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        const EventList* list = layers[layer];
        if (list == nullptr) {
            continue;
        }
        for (int i = 0; i < list->Count(); ++i) {
            const std::uint32_t start = (*list)[i].gesture.start;
            if (start < std::uint32_t(imageCount)) {
                refs.push_back(Ref{start, int(layer), i});
            }
        }
    }
    // Refs were gathered in insertion order within a layer, and the stable sort keeps that order
    // when start and layer are equal.
    std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
        return a.start != b.start ? a.start < b.start : a.layer < b.layer;
    });
    int number = 0;
    for (const Ref& ref : refs) {
        if (visit((*layers[std::size_t(ref.layer)])[ref.position], ref.layer, number)) {
            ++number;
        }
    }
}

}  // namespace tavlo
