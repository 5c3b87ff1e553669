/*
 * Checks how gesture events are looked up, removed and added in an EventList, and how
 * EnumerateEvents walks several such lists as one. The list keeps insertion order, while the walk
 * sorts by start frame and hands each event to a callback whose answer decides the numbering. Each
 * test builds its own lists, so none depends on another.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "layers/GestureEvent.h"

using namespace tavlo;

namespace {

// Stroke and gesture get the same range, so a test that needs them to differ overwrites one
// afterwards.
GestureEvent Event(std::uint32_t gs, std::uint32_t ge, std::int32_t gesture = 0) {
    return GestureEvent{{gs, ge, true}, {gs, ge, true}, gesture};
}

TEST(EventList, EventAtTakesTheFirstContainingByGestureRange) {
    EventList list;
    list.Append(Event(10, 30, 1));
    list.Append(Event(15, 20, 2));
    GestureEvent strokeOnly = Event(40, 50, 3);
    strokeOnly.stroke = {60, 70, true};  // the stroke never finds an event
    list.Append(strokeOnly);
    // Frame 18 lies in both 10-30 and 15-20; the earlier index wins, not the tighter range. Both
    // ends belong to the range: 10 and 30 match, 31 does not.
    EXPECT_EQ(list.EventAt(18), 0);
    EXPECT_EQ(list.EventAt(10), 0);
    EXPECT_EQ(list.EventAt(30), 0);
    EXPECT_EQ(list.EventAt(31), -1);
    EXPECT_EQ(list.EventAt(65), -1);
    EXPECT_EQ(list.EventAt(45), 2);
}

TEST(EventList, RemoveAtKeepsTheOrderOfTheRest) {
    EventList list;
    list.Append(Event(10, 30, 1));
    list.Append(Event(20, 25, 2));
    list.Append(Event(40, 50, 3));
    list.Append(Event(0, 5, 4));
    // Both 10-30 and 20-25 contain 22, so one call removes two events and returns that count.
    EXPECT_EQ(list.RemoveEventsAt(22), 2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].gestureIndex, 3);
    EXPECT_EQ(list[1].gestureIndex, 4);
    EXPECT_EQ(list.RemoveEventsAt(100), 0);
}

TEST(EventList, AddFromSelectionCopiesTheSelectionIntoBothRanges) {
    EventList list;
    list.AddFromSelection(7, FrameRange{12, 40, true});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], (GestureEvent{{12, 40, true}, {12, 40, true}, 7}));
}

TEST(EventEnumeration, OrdersByStartThenLayerThenInsertion) {
    EventList layer0;
    layer0.Append(Event(5, 9, 50));
    layer0.Append(Event(3, 4, 30));
    EventList layer2;
    layer2.Append(Event(5, 6, 52));
    layer2.Append(Event(10, 12, 100));  // start == image count: never visited
    // The null entry is passed over but keeps its place, so the last list reports layer 2, not 1.
    const std::vector<const EventList*> layers{&layer0, nullptr, &layer2};

    std::vector<std::tuple<int, int, int>> seen;  // gesture, layer, number
    EnumerateEvents(10, layers, [&](const GestureEvent& e, int layer, int number) {
        seen.emplace_back(e.gestureIndex, layer, number);
        return true;
    });
    // Gesture 30 starts at 3 and comes first although it was appended second; 50 and 52 both start
    // at 5, so the lower layer goes first.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{30, 0, 0}, {50, 0, 1}, {52, 2, 2}}));

    // Skipped events take no number.
    seen.clear();
    // Returning false rejects one event without ending the walk.
    EnumerateEvents(10, layers, [&](const GestureEvent& e, int layer, int number) {
        if (e.gestureIndex == 30) {
            return false;
        }
        seen.emplace_back(e.gestureIndex, layer, number);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{50, 0, 0}, {52, 2, 1}}));

    int visits = 0;
    EnumerateEvents(0, layers, [&](const GestureEvent&, int, int) { return ++visits > 0; });
    EXPECT_EQ(visits, 0);
}

}  // namespace
