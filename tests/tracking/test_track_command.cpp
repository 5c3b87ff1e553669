#include <gtest/gtest.h>

#include "TrackAccuracy.h"
#include "annotation/Layer.h"
#include "control/SegEditor.h"
#include "control/TrackCommand.h"
#include "platform/Prompter.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

// Three images of the moving hand, opened as a sequence, with the hand outlined on image 0.
class TrackCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), 3));
        ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + tracksample::FrameName(0)));
        start =
            tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10));
        store.objects.push_back(start);
        FingerSet tips(0);
        tips.tips[kIndex] = {start.contours[0].points[9].x, start.contours[0].points[9].y};
        store.fingers.push_back(tips);
        editor.Repaint(700, 700);
    }

    double Median(const SegObject& object, int image) {
        double median = 0, p95 = 0;
        int count = 0;
        tracksample::DistanceFigures(
            object, tracksample::OutlineSamples(tracksample::MakeHand(image)), median, p95, count);
        return median;
    }

    test::TempDir dir;
    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    SegEditor editor{doc, prompter};
    SegStore& store = editor.OwnStore();
    SegObject start;
};

TEST_F(TrackCommandTest, TracksToTheNextImageStepsThereAndStopsAtTheEnd) {
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Tracked);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    ASSERT_EQ(store.objects.size(), 2u);
    EXPECT_EQ(editor.Selection().ObjectIndex(), 1);
    EXPECT_EQ(store.objects[1].imageIndex, 1);
    EXPECT_LE(Median(store.objects[1], 1), 1.5);
    ASSERT_EQ(store.fingers.size(), 2u);
    EXPECT_EQ(store.fingers[1].imageIndex, 1);
    EXPECT_TRUE(store.fingers[1].tips[kIndex].IsSet());

    editor.Repaint(700, 700);
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Tracked);
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    // The last image: nothing to track to, and no wrapping round to the first.
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Nothing);
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_EQ(store.objects.size(), 3u);
    EXPECT_TRUE(prompter.questions.empty());
}

TEST_F(TrackCommandTest, AnObjectOnTheNextImageIsReplacedOnlyAfterOk) {
    SegObject mine;
    mine.imageIndex = 1;
    mine.contours.push_back(Contour{{{5, 5, 0}, {9, 5, 0}, {9, 9, 0}}, false});
    store.objects.push_back(mine);
    prompter.answers = {false};
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Cancelled);
    EXPECT_EQ(prompter.questions, (std::vector<std::string>{"Current object will be deleted!"}));
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    ASSERT_EQ(store.objects.size(), 2u);
    EXPECT_EQ(store.objects[1], mine);

    prompter.answers = {true};
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Tracked);
    ASSERT_EQ(store.objects.size(), 2u);
    EXPECT_EQ(store.objects[1].imageIndex, 1);
    EXPECT_NE(store.objects[1], mine);
}

TEST_F(TrackCommandTest, NothingWithoutAnObjectAndTheBoxesAreCorrectedAsFitDoes) {
    editor.SetGradientText("15");  // more than half of Length 20
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Tracked);
    EXPECT_EQ(prompter.messages, (std::vector<std::string>{kGradientMessage}));
    EXPECT_EQ(editor.Controls().gradient, "1");

    store.objects.clear();
    editor.Repaint(700, 700);
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Nothing);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
}

// On a layer of the document each Track is one undo step that gives both images their records
// back, a replaced object included, and redo brings the tracked object back as it was.
TEST_F(TrackCommandTest, EachTrackIsOneUndoStep) {
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor onLayer{doc, prompter};
    onLayer.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    records.objects = {start};
    SegObject mine;
    mine.imageIndex = 1;
    mine.contours.push_back(Contour{{{5, 5, 0}, {9, 5, 0}, {9, 9, 0}}, false});
    records.objects.push_back(mine);
    const SegStore before = records;
    onLayer.Repaint(700, 700);

    prompter.answers = {true};
    ASSERT_EQ(TrackToNextImage(onLayer, doc, prompter), TrackOutcome::Tracked);
    const SegStore tracked = records;
    ASSERT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track");
    ASSERT_EQ(tracked.objects.size(), 2u);
    EXPECT_NE(tracked.objects[1], mine);

    doc.model.UndoStack().undo();
    EXPECT_EQ(records.objects, before.objects);
    EXPECT_EQ(records.fingers, before.fingers);
    doc.model.UndoStack().redo();
    EXPECT_EQ(records.objects, tracked.objects);
    EXPECT_EQ(records.fingers, tracked.fingers);
}

}  // namespace
}  // namespace tavlo
