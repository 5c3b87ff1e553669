#include <gtest/gtest.h>

#include "layers/IAnnotationLayer.h"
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

TEST(NameList, EqualNamesKeepTheirOrderAndUnderscoreSortsBeforeLetters) {
    NameList list;
    list.AddEntry("wave");
    list.AddEntry("Wave");
    list.AddEntry("wave_b");
    list.AddEntry("waveb");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"wave", "Wave", "wave_b", "waveb"}));
}

TEST(NameList, LockStopsTheUserButNotTheFileReader) {
    NameList list;
    list.UserAdd("a");
    list.UserAdd("b");
    list.UserDelete(-1);
    list.UserDelete(2);
    EXPECT_EQ(list.Count(), 2);
    list.UserDelete(0);
    EXPECT_EQ(list.Entries(), std::vector<std::string>{"b"});

    list.Lock();
    EXPECT_TRUE(list.IsLocked());
    list.UserAdd("c");
    list.UserDelete(0);
    EXPECT_EQ(list.Entries(), std::vector<std::string>{"b"});
    list.AddEntry("a b");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a b", "b"}));
}

TEST(NameList, AnIndexThatNamesNoEntryGivesTheEmptyName) {
    NameList list;
    EXPECT_EQ(list.EntryName(0), "");
    list.UserAdd("x");
    EXPECT_EQ(list.EntryName(1), "");
    EXPECT_EQ(list.EntryName(-1), "");
}

// A layer without a window, as the widget classes implement the interface.
class TitledLayer : public IAnnotationLayer {
  public:
    TitledLayer(int type, const NameList& persons) : type_(type), persons_(persons) {}
    void SetName(const std::string& name) override { title = StoreName(name); }
    void SetModality(int index) override { title = StoreModality(index, persons_); }
    int GetType() const override { return type_; }
    void ShowLayer(bool) override {}
    bool IsLayerVisible() const override { return true; }
    void RequestRepaint() override {}
    std::string title;

  private:
    int type_;
    const NameList& persons_;
};

TEST(AnnotationLayer, TitlesFollowNameAndModality) {
    NameList persons;
    persons.UserAdd("a");
    persons.UserAdd("b");
    TitledLayer gestures(3, persons);
    gestures.SetName("walk");
    EXPECT_EQ(gestures.title, "Annotation Layer 3 - walk");
    EXPECT_EQ(gestures.GetModality(), 0);
    gestures.SetModality(1);
    EXPECT_EQ(gestures.title, "Annotation Layer 3 - walk - b");
    EXPECT_EQ(gestures.GetModality(), 1);
    EXPECT_EQ(gestures.GetName(), "walk");

    TitledLayer segmentation(1, persons);
    segmentation.SetName("hand");
    EXPECT_EQ(segmentation.title, "Annotation Layer 1 - hand");
    segmentation.SetModality(7);
    EXPECT_EQ(segmentation.title, "Annotation Layer 1 - hand - ");
    segmentation.SetCommandId(40002);
    EXPECT_EQ(segmentation.GetCommandId(), 40002);
}

}  // namespace
}  // namespace tavlo
