/*
 * Checks the commands that move the ends of an event's gesture and stroke, select those ranges or
 * delete events. Each command takes the event list, the selection and the current frame: the
 * current frame finds the event, and the selection supplies the new ends. The rule behind the
 * expected values is that the stroke stays inside the gesture. The result tells whether to repaint
 * and what message to show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layers/Tagging.h"

using namespace tavlo;

namespace {

// Arguments run in time order; the gesture index is fixed at 0 because these tests look only at
// ranges.
GestureEvent Event(std::uint32_t gs, std::uint32_t ss, std::uint32_t se, std::uint32_t ge) {
    return GestureEvent{{gs, ge, true}, {ss, se, true}, 0};
}

using Command = std::function<TagResult(EventList&, FrameRange&, std::uint32_t)>;

// The wrappers bring the commands to one signature, so that a table row can hold any of them.
const Command kGestureStart = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return GestureStart(e, s, c);
};
const Command kGestureStop = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return GestureStop(e, s, c);
};
const Command kStrokeStart = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return StrokeStart(e, s, c);
};
const Command kStrokeStop = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return StrokeStop(e, s, c);
};
const Command kSelGesture = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return SelectGesture(e, s, c);
};
const Command kDelete = [](EventList& e, FrameRange& s, std::uint32_t c) {
    return DeleteEventsAt(e, s, c);
};

// One row is one command run on a fresh copy of the starting event. A refused command can still
// ask for a repaint, so message and repaint are checked separately.
struct TagCase {
    const char* what;
    FrameRange selection;
    std::uint32_t cur;
    Command command;
    GestureEvent expected;  // the event afterwards (started as gesture 10-30, stroke 15-25)
    std::string message;
    bool repaint;
};

// The active flag is what makes this an empty selection; frame 0 by itself is a valid frame.
const FrameRange kNone{0, 0, false};
FrameRange Single(std::uint32_t f) {
    return {f, f, true};
}
FrameRange Range(std::uint32_t s, std::uint32_t e) {
    return {s, e, true};
}

TEST(Tagging, OneEventTable) {
    const GestureEvent start = Event(10, 15, 25, 30);
    // A single frame moves one end: gesture start may go to 12 but not to 18, past the stroke
    // start at 15. A range sets both ends whichever of start or stop is called, so 5-40 is taken
    // because it covers the stroke 15-25, while 16-40 is refused. Strokes are bounded the other
    // way: 11-29 fits inside the gesture 10-30 and 9-29 does not. A single frame that fails gives
    // a message for strokes but none for gestures.
    const TagCase cases[] = {
        {"single 12 gesture start", Single(12), 20, kGestureStart, Event(12, 15, 25, 30), "", true},
        {"single 18 gesture start", Single(18), 20, kGestureStart, start, "", true},
        {"single 27 gesture stop", Single(27), 20, kGestureStop, Event(10, 15, 25, 27), "", true},
        {"single 22 gesture stop", Single(22), 20, kGestureStop, start, "", true},
        {"range 5-40 gesture start", Range(5, 40), 20, kGestureStart, Event(5, 15, 25, 40), "",
         true},
        {"range 5-40 gesture stop", Range(5, 40), 20, kGestureStop, Event(5, 15, 25, 40), "", true},
        {"range 16-40 gesture start", Range(16, 40), 20, kGestureStart, start,
         "Selection out of range!", true},
        {"single 12 stroke start", Single(12), 20, kStrokeStart, Event(10, 12, 25, 30), "", true},
        {"single 26 stroke start", Single(26), 20, kStrokeStart, start, "Selection out of range!",
         true},
        {"single 28 stroke stop", Single(28), 20, kStrokeStop, Event(10, 15, 28, 30), "", true},
        {"single 31 stroke stop", Single(31), 20, kStrokeStop, start, "Selection out of range!",
         true},
        {"range 11-29 stroke start", Range(11, 29), 20, kStrokeStart, Event(10, 11, 29, 30), "",
         true},
        {"range 11-29 stroke stop", Range(11, 29), 20, kStrokeStop, Event(10, 11, 29, 30), "",
         true},
        {"range 9-29 stroke start", Range(9, 29), 20, kStrokeStart, start,
         "Selection out of range!", true},
        {"no event at 35 gesture start", Single(12), 35, kGestureStart, start,
         "Select event by doubleclicking in Gesture/Action List.", false},
        {"no event at 35 stroke start", Single(12), 35, kStrokeStart, start, "", false},
        {"inactive gesture start", kNone, 20, kGestureStart, start, "", false},
        {"inactive gesture stop", kNone, 20, kGestureStop, start, "", false},
        {"inactive stroke start", kNone, 20, kStrokeStart, start, "", false},
        {"inactive stroke stop", kNone, 20, kStrokeStop, start, "", false},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.what);
        EventList events;
        events.Append(start);
        FrameRange selection = c.selection;
        const TagResult result = c.command(events, selection, c.cur);
        ASSERT_EQ(events.Count(), 1);
        EXPECT_EQ(events[0], c.expected);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.repaint, c.repaint);
        // Commands get the selection by reference, yet tagging must leave it as it was, even when
        // refused.
        EXPECT_EQ(selection, c.selection);
    }
}

TEST(Tagging, SelectionCommandsNeedNoActiveSelection) {
    EventList events;
    events.Append(Event(10, 15, 25, 30));
    FrameRange selection = kNone;
    EXPECT_TRUE(kSelGesture(events, selection, 20).repaint);
    EXPECT_EQ(selection, Range(10, 30));
    EXPECT_TRUE(SelectStroke(events, selection, 20).repaint);
    EXPECT_EQ(selection, Range(15, 25));
    // Frame 35 is outside the gesture 10-30, so the selection made by the previous call stays.
    EXPECT_FALSE(SelectStroke(events, selection, 35).repaint);
    EXPECT_EQ(selection, Range(15, 25));
}

TEST(Tagging, GestureRuleGoesOnToTheNextContainingEventStrokeRuleDoesNot) {
    EventList events;
    events.Append(Event(10, 15, 25, 30));
    events.Append(Event(5, 19, 21, 40));
    FrameRange selection = Single(18);
    // Frame 20 lies in both events. The first cannot start at 18 because its stroke starts at 15,
    // so the command tries the second, whose stroke starts at 19, and moves its start from 5 to
    // 18.
    EXPECT_EQ(kGestureStart(events, selection, 20), (TagResult{true, ""}));
    EXPECT_EQ(events[0], Event(10, 15, 25, 30));
    EXPECT_EQ(events[1], Event(18, 19, 21, 40));

    // Only the first containing event counts for strokes: 35 is beyond its gesture end.
    selection = Single(35);
    // The second event, now 18-40, could take a stroke end at 35, but the first ends at 30 and the
    // search stops there.
    EXPECT_EQ(kStrokeStop(events, selection, 20), (TagResult{true, "Selection out of range!"}));
    EXPECT_EQ(events[1], Event(18, 19, 21, 40));
}

TEST(Tagging, DeleteRemovesEveryContainingEventWhenArmed) {
    EventList events;
    events.Append(Event(10, 15, 25, 30));
    events.Append(Event(18, 19, 21, 22));
    events.Append(Event(40, 41, 42, 43));
    FrameRange selection = kNone;
    EXPECT_FALSE(kDelete(events, selection, 20).repaint);
    EXPECT_EQ(events.Count(), 3);
    selection = Single(99);  // arms the command; its images play no part
    // The current frame 20 chooses what goes: 10-30 and 18-22 contain it, 40-43 does not.
    EXPECT_TRUE(kDelete(events, selection, 20).repaint);
    ASSERT_EQ(events.Count(), 1);
    EXPECT_EQ(events[0], Event(40, 41, 42, 43));
    EXPECT_FALSE(kDelete(events, selection, 20).repaint);
}

}  // namespace
