/*
 * Checks the texts shown for the event at the current image, and the rules by which a double click
 * in a list names an event or a layer. The label tests feed an EventList and a NameList to lookup
 * functions that pick the first event containing the frame. The lister tests apply an entry to a
 * layer and then look at both sides: the layer takes the entry, and the name list becomes locked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "annotation/Layer.h"
#include "layers/GestureLabels.h"
#include "layers/ListerRules.h"

namespace tavlo {
namespace {

// Arguments run in time order, gesture start, stroke start, stroke end, gesture end, and are
// regrouped here into the gesture and stroke pairs.
GestureEvent Event(std::uint32_t gs, std::uint32_t ss, std::uint32_t se, std::uint32_t ge,
                   std::int32_t gesture) {
    return GestureEvent{{gs, ge, true}, {ss, se, true}, gesture};
}

// Events refer to names by index: 0 is "point" and 1 is "wave".
NameList Gestures() {
    NameList list;
    list.AddEntry("point");
    list.AddEntry("wave");
    return list;
}

TEST(EventLabels, ShowTheFirstEventContainingTheCurrentImage) {
    const NameList gestures = Gestures();
    EventList events;
    events.Append(Event(10, 15, 25, 30, 1));
    events.Append(Event(20, 20, 40, 40, 0));
    events.Append(Event(50, 50, 60, 60, 7));  // names no entry of the list

    // The labels are the name, then gesture start, stroke start, stroke end and gesture end. The
    // caption is optional because no event (nullopt) differs from an event whose name is empty: at
    // 55 the index 7 is outside the two-entry list and gives "".
    struct Case {
        std::uint32_t current;
        EventLabels labels;
        std::optional<std::string> caption;
    };
    const Case cases[] = {
        {9, {"None", "0", "0", "0", "0"}, std::nullopt},
        {10, {"wave", "10", "15", "25", "30"}, "wave"},
        {22, {"wave", "10", "15", "25", "30"}, "wave"},  // the second event is hidden
        {31, {"point", "20", "20", "40", "40"}, "point"},
        {55, {"", "50", "50", "60", "60"}, ""},
        {0xFFFFFFFFu, {"None", "0", "0", "0", "0"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(EventLabelsAt(events, c.current, gestures), c.labels);
        EXPECT_EQ(ViewerCaptionAt(events, c.current, gestures), c.caption);
    }
}

TEST(EventLabels, UnsignedFramesAreWrittenAsUnsignedNumbers) {
    EventList events;
    events.Append(Event(0, 1, 4000000000u, 4000000001u, 0));
    // Element 3 is the stroke end. 4000000000 exceeds the largest signed 32-bit value, 2147483647,
    // so formatting through a signed int would show a negative number.
    EXPECT_EQ(EventLabelsAt(events, 3000000000u, NameList())[3], "4000000000");
}

TEST(ViewerCaption, TwoBandsFifteenPixelsHighAtThePicturesEdges) {
    // The arguments are the picture's top and height: the upper band is 34 to 34 + 15 = 49, and
    // the lower one ends at 34 + 430 = 464 and starts 15 above, at 449.
    const auto bands = ViewerCaptionBands(34, 430);
    EXPECT_EQ(bands[0], (CaptionBand{34, 49}));
    EXPECT_EQ(bands[1], (CaptionBand{449, 464}));
}

TEST(ListerRules, AGestureDoubleClickNeedsALayer3WithAnActiveSelection) {
    Layer segmentation(LayerType::Segmentation);
    Layer gestureLayer(LayerType::Gestures);
    const FrameRange inactive{12, 40, false};
    const FrameRange active{12, 40, true};

    struct Case {
        const char* what;
        Layer* layer;
        const FrameRange* selection;
    };
    const Case refused[] = {
        {"no current layer", nullptr, nullptr},
        {"a Layer 1/2", &segmentation, &active},
        {"a Layer 3 without a selection", &gestureLayer, nullptr},
        {"a Layer 3 whose selection is cleared", &gestureLayer, &inactive},
    };
    // A fresh name list for each case keeps a lock set by one from hiding in the next; a refused
    // click must leave the list unlocked. The gesture layer is shared, so its count afterwards
    // covers all the refusals.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        NameList gestures = Gestures();
        EXPECT_FALSE(ApplyGestureEntry(c.layer, c.selection, 1, gestures));
        EXPECT_FALSE(gestures.IsLocked());
    }
    EXPECT_EQ(gestureLayer.Events()->Count(), 0);

    NameList gestures = Gestures();
    ASSERT_TRUE(ApplyGestureEntry(&gestureLayer, &active, 1, gestures));
    EXPECT_TRUE(gestures.IsLocked());
    ASSERT_EQ(gestureLayer.Events()->Count(), 1);
    // The new event takes the selection as both its gesture and its stroke range.
    EXPECT_EQ((*gestureLayer.Events())[0], (GestureEvent{active, active, 1}));
    // A locked list still names new events.
    ASSERT_TRUE(ApplyGestureEntry(&gestureLayer, &active, 0, gestures));
    EXPECT_EQ(gestureLayer.Events()->Count(), 2);
    EXPECT_EQ((*gestureLayer.Events())[1].gestureIndex, 0);
}

TEST(ListerRules, APersonDoubleClickSetsTheModalityOfAnyCurrentLayer) {
    NameList persons;
    persons.AddEntry("left_hand");
    persons.AddEntry("subject1");
    EXPECT_FALSE(ApplyPersonEntry(nullptr, 1, persons));
    EXPECT_FALSE(persons.IsLocked());

    Layer segmentation(LayerType::Segmentation);
    segmentation.SetName("hand");
    ASSERT_TRUE(ApplyPersonEntry(&segmentation, 1, persons));
    EXPECT_TRUE(persons.IsLocked());
    EXPECT_EQ(segmentation.GetModality(), 1);
    // Title() is given no list, so the person's name must have reached the layer through
    // ApplyPersonEntry.
    EXPECT_EQ(segmentation.Title(), "Annotation Layer 1 - hand - subject1");
}

TEST(ListerRules, TitlesTellWhetherTheListIsLocked) {
    EXPECT_EQ(GestureListerTitle(false), "Gesture/Action Lister");
    EXPECT_EQ(GestureListerTitle(true), "Gesture/Action Lister - Locked");
    EXPECT_EQ(PersonListerTitle(false), "Person/Modality Lister");
    EXPECT_EQ(PersonListerTitle(true), "Person/Modality Lister - Locked");
}

}  // namespace
}  // namespace tavlo
