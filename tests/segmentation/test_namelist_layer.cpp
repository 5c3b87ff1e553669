/*
 * Checks the sorted name list and the layer titles that take a person's name from it. UserAdd
 * cleans the text first, while AddEntry keeps it as given; both insert in order without regard to
 * case, so an insertion can shift the index of later names. A layer finds its person by such an
 * index, which is why an index outside the list has to give an empty name.
 */
#include <gtest/gtest.h>

#include "annotation/Layer.h"
#include "lists/NameList.h"

namespace tavlo {
namespace {

TEST(NameList, UserAddSortsWithoutRegardToCaseAndReplacesBlanks) {
    NameList list;
    list.UserAdd("b");
    list.UserAdd("A");
    list.UserAdd("c");
    list.UserAdd("Wave Hand");
    list.UserAdd("tab\there");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"A", "b", "c", "tab_here", "Wave_Hand"}));
    EXPECT_EQ(list.EntryName(1), "b");
    // An empty text is allowed and sorts first.
    list.UserAdd("");
    EXPECT_EQ(list.EntryName(0), "");
    EXPECT_EQ(list.Count(), 6);
}

// Underscore (95) lies between the capitals and the small letters, so this order holds only if
// names are compared in lower case; in upper case "waveb" would come before "wave_b".
TEST(NameList, EqualNamesKeepTheirOrderAndUnderscoreSortsBeforeLetters) {
    NameList list;
    list.AddEntry("wave");
    list.AddEntry("Wave");
    list.AddEntry("wave_b");
    list.AddEntry("waveb");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"wave", "Wave", "wave_b", "waveb"}));
}

// Many entries at once land where AddEntry one by one puts them: sorted without regard to
// case, equal names in the order they came, after the equal names already held.
TEST(NameList, EntriesAddedTogetherLandWhereOneByOneTheyWould) {
    const std::vector<std::string> held = {"b", "Wave", "x"};
    const std::vector<std::string> texts = {"wave", "a", "B", "WAVE", "", "c", "b", "_", "zz", "A"};
    NameList together;
    NameList oneByOne;
    for (const std::string& text : held) {
        together.AddEntry(text);
        oneByOne.AddEntry(text);
    }
    together.AddEntries(texts);
    for (const std::string& text : texts) {
        oneByOne.AddEntry(text);
    }
    // The held "b" and "Wave" stay ahead of the equal names added later, which follow in the order
    // of `texts`.
    EXPECT_EQ(together.Entries(), (std::vector<std::string>{"", "_", "a", "A", "b", "B", "b", "c",
                                                            "Wave", "wave", "WAVE", "x", "zz"}));
    EXPECT_EQ(together.Entries(), oneByOne.Entries());
}

TEST(NameList, LockKeepsTheEntriesButLetsNewNamesIn) {
    NameList list;
    list.UserAdd("a");
    list.UserAdd("b");
    // With two entries, -1 and 2 are just outside either end, and both are ignored.
    list.UserDelete(-1);
    list.UserDelete(2);
    EXPECT_EQ(list.Count(), 2);
    list.UserDelete(0);
    EXPECT_EQ(list.Entries(), std::vector<std::string>{"b"});

    list.Lock();
    EXPECT_TRUE(list.IsLocked());
    // The result is the index where the name landed: "A_c" sorts before "b", so 0.
    EXPECT_EQ(list.UserAdd("A c"), 0);
    EXPECT_FALSE(list.UserDelete(0));
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"A_c", "b"}));
    // AddEntry leaves the blank in place, and a blank sorts before an underscore, so "a b"
    // precedes "A_c".
    list.AddEntry("a b");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a b", "A_c", "b"}));
}

TEST(NameList, AnIndexThatNamesNoEntryGivesTheEmptyName) {
    NameList list;
    EXPECT_EQ(list.EntryName(0), "");
    list.UserAdd("x");
    EXPECT_EQ(list.EntryName(1), "");
    EXPECT_EQ(list.EntryName(-1), "");
}

TEST(AnnotationLayer, TitlesFollowNameAndModality) {
    NameList persons;
    persons.UserAdd("a");
    persons.UserAdd("b");
    Layer gestures(LayerType::Gestures);
    gestures.SetName("walk");
    EXPECT_EQ(gestures.Title(), "Annotation Layer 3 - walk");
    // The modality reads 0 before one is set, yet the title names no person until SetModality is
    // called.
    EXPECT_EQ(gestures.GetModality(), 0);
    gestures.SetModality(1, persons);
    EXPECT_EQ(gestures.Title(), "Annotation Layer 3 - walk - b");
    EXPECT_EQ(gestures.GetModality(), 1);
    EXPECT_EQ(gestures.GetName(), "walk");

    Layer segmentation(LayerType::Segmentation);
    segmentation.SetName("hand");
    EXPECT_EQ(segmentation.Title(), "Annotation Layer 1 - hand");
    // The list has no entry 7, so the name is empty but its separator still appears.
    segmentation.SetModality(7, persons);
    EXPECT_EQ(segmentation.Title(), "Annotation Layer 1 - hand - ");
    segmentation.SetCommandId(40002);
    EXPECT_EQ(segmentation.GetCommandId(), 40002);

    // The file's numbers name the types; any other number names none.
    EXPECT_EQ(LayerTypeFromNumber(1), LayerType::Segmentation);
    EXPECT_EQ(LayerTypeFromNumber(3), LayerType::Gestures);
    // 2 lies between the two valid numbers, so a plain range check would not do.
    for (int other : {0, 2, 4, -1}) {
        EXPECT_EQ(LayerTypeFromNumber(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace tavlo
