#include <gtest/gtest.h>

#include "SampleAccuracy.h"
#include "SampleSequence.h"
#include "TrackAccuracy.h"
#include "annotation/Layer.h"
#include "control/BoxCommand.h"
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

// Track to Keyframe fills the images between the current one and the next that holds an object,
// as one step, and leaves the current image current; without a keyframe ahead it does nothing.
TEST_F(TrackCommandTest, TrackToKeyframeFillsTheImagesBetweenAsOneStep) {
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor onLayer{doc, prompter};
    onLayer.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    SegObject key =
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(2), 10));
    key.imageIndex = 2;
    records.objects = {start};
    onLayer.Repaint(700, 700);
    EXPECT_EQ(TrackToKeyframe(onLayer, doc, prompter), TrackOutcome::Nothing);
    records.objects.push_back(key);
    EXPECT_EQ(TrackToKeyframe(onLayer, doc, prompter), TrackOutcome::Tracked);
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    ASSERT_EQ(records.objects.size(), 3u);
    EXPECT_EQ(records.objects[2].imageIndex, 1);
    EXPECT_LE(Median(records.objects[2], 1), 1.5);
    EXPECT_EQ(records.objects[1], key);
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track to Keyframe");
    doc.model.UndoStack().undo();
    EXPECT_EQ(records.objects.size(), 2u);
    EXPECT_TRUE(prompter.questions.empty());
}

// An image between that holds an object of its own is asked about: No leaves it as it was (and
// nothing else is left to fill), Yes replaces it with the blend in the run's one step.
TEST_F(TrackCommandTest, TrackToKeyframeReplacesAnObjectBetweenOnlyWhenTheUserAgrees) {
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor onLayer{doc, prompter};
    onLayer.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    SegObject between = start;  // image 0's outline where image 1's hand has moved on
    between.imageIndex = 1;
    SegObject key =
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(2), 10));
    key.imageIndex = 2;
    records.objects = {start, between, key};
    const std::vector<SegObject> before = records.objects;
    onLayer.Repaint(700, 700);

    prompter.answers = {false};
    EXPECT_EQ(TrackToKeyframe(onLayer, doc, prompter), TrackOutcome::Nothing);
    EXPECT_EQ(prompter.questions, std::vector<std::string>{kReplaceBetweenQuestion});
    EXPECT_EQ(records.objects, before);
    EXPECT_EQ(doc.model.UndoStack().count(), 0);

    prompter.answers = {true};
    EXPECT_EQ(TrackToKeyframe(onLayer, doc, prompter), TrackOutcome::Tracked);
    EXPECT_EQ(prompter.questions.size(), 2u);
    ASSERT_EQ(records.objects.size(), 3u);
    EXPECT_EQ(records.objects[0], start);
    EXPECT_EQ(records.objects[1], key);
    EXPECT_EQ(records.objects[2].imageIndex, 1);
    EXPECT_NE(records.objects[2], between);
    EXPECT_LE(Median(records.objects[2], 1), 1.5);
    EXPECT_GT(Median(between, 1), 2.0);
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track to Keyframe");
    doc.model.UndoStack().undo();
    EXPECT_EQ(records.objects, before);
}

// A run of Track steps is one step on the stack, named by the images it tracked, whether it
// ends at the last image or is stopped (Escape) after its first; a run that tracks nothing
// leaves no step. Undo gives every image its records back, redo the run's.
TEST_F(TrackCommandTest, ARunIsOneUndoStepNamedByItsImages) {
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor onLayer{doc, prompter};
    onLayer.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    records.objects = {start};
    const SegStore before = records;
    onLayer.Repaint(700, 700);
    SegStore tracked;
    {
        TrackRun run(onLayer, doc, prompter);
        EXPECT_EQ(run.Step(), TrackOutcome::Tracked);
        onLayer.Repaint(700, 700);
        EXPECT_EQ(run.Step(), TrackOutcome::Tracked);
        onLayer.Repaint(700, 700);
        EXPECT_EQ(run.Step(), TrackOutcome::Nothing);
        EXPECT_EQ(run.Tracked(), 2);
        run.Finish();
        tracked = records;
    }
    ASSERT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track 2 Images");
    ASSERT_EQ(records.objects.size(), 3u);
    doc.model.UndoStack().undo();
    EXPECT_EQ(records.objects, before.objects);
    doc.model.UndoStack().redo();
    EXPECT_EQ(records.objects, tracked.objects);

    // Stopped after one image: the one image is the step.
    doc.model.UndoStack().undo();
    doc.NextImage(-2);
    ASSERT_EQ(doc.sequence.currentIndex, 0);
    onLayer.Repaint(700, 700);
    {
        TrackRun run(onLayer, doc, prompter);
        EXPECT_EQ(run.Step(), TrackOutcome::Tracked);
    }
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track 1 Image");
    EXPECT_EQ(records.objects.size(), 2u);

    // From the last image nothing is tracked and no step is left.
    doc.NextImage(1);
    ASSERT_EQ(doc.sequence.currentIndex, 2);
    onLayer.Repaint(700, 700);
    {
        TrackRun run(onLayer, doc, prompter);
        EXPECT_EQ(run.Step(), TrackOutcome::Nothing);
    }
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
}

// An image where the flow finds nothing to follow (a flat grey picture) stops Track: the image
// becomes current and stays empty, and the message names it.
TEST(TrackLost, StopsAtAnImageWhereTheOutlineCannotBeFollowed) {
    test::TempDir dir;
    ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), 3));
    std::string flat = "P5\n640 480\n4095\n";
    for (int i = 0; i < 640 * 480; ++i) {
        flat += std::string("\x08\x00", 2);
    }
    dir.Write(tracksample::FrameName(1), flat);
    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + tracksample::FrameName(0)));
    SegEditor editor{doc, prompter};
    editor.OwnStore().objects.push_back(
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10)));
    editor.Repaint(700, 700);
    EXPECT_EQ(TrackToNextImage(editor, doc, prompter), TrackOutcome::Lost);
    EXPECT_EQ(prompter.messages,
              (std::vector<std::string>{
                  "Track stopped at track0001.pgm: the outline could not be followed."}));
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    EXPECT_EQ(editor.Store().objects.size(), 1u);
}

// A run over the sample where image 5 shows another moment of the scene (image 30's picture:
// the hand elsewhere, in another pose). Each step there still finds a hand to segment, so only
// the round trip far above the run's own (41 px against under 1) tells that the outline was
// not followed: Shift+T stops at image 5 with the message, leaves it empty, and keeps images
// 1-4 as the run's one step.
TEST(TrackLost, StopsWhereTheSceneChangesUnderTheRun) {
    test::TempDir dir;
    for (int frame = 0; frame < 8; ++frame) {
        dir.Write(sampleaccuracy::FrameName(frame), sample::FrameBytes(frame == 5 ? 30 : frame, 48));
    }
    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + sampleaccuracy::FrameName(0)));
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor editor{doc, prompter};
    editor.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    records.objects = {sampleaccuracy::SkinOutline(sampleaccuracy::Skin(*doc.sequence.currentImage), 0)};
    editor.Repaint(700, 700);
    std::vector<TrackOutcome> outcomes;
    {
        TrackRun run(editor, doc, prompter);
        for (int step = 0; step < 7; ++step) {
            outcomes.push_back(run.Step());
            editor.Repaint(700, 700);
            if (outcomes.back() != TrackOutcome::Tracked) {
                break;
            }
        }
    }
    EXPECT_EQ(outcomes, (std::vector<TrackOutcome>{TrackOutcome::Tracked, TrackOutcome::Tracked,
                                                   TrackOutcome::Tracked, TrackOutcome::Tracked,
                                                   TrackOutcome::Lost}));
    EXPECT_EQ(prompter.messages,
              (std::vector<std::string>{
                  "Track stopped at img0005.pgm: the outline could not be followed."}));
    EXPECT_EQ(doc.sequence.currentIndex, 5);
    std::vector<int> images;
    for (const SegObject& object : records.objects) {
        images.push_back(object.imageIndex);
    }
    EXPECT_EQ(images, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track 4 Images");
}

// Box on an image that holds an object asks first; the outline found is one undo step.
TEST_F(TrackCommandTest, AnOutlineFromABoxIsOneUndoStep) {
    Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand");
    SegEditor onLayer{doc, prompter};
    onLayer.SetLayer(layer);
    SegStore& records = *layer->Segmentation();
    records.objects = {start};
    onLayer.Repaint(700, 700);
    const tracksample::Hand hand = tracksample::MakeHand(0);
    PixelBox box{tracksample::kWidth, tracksample::kHeight, 0, 0};
    for (int row = 0; row < tracksample::kHeight; ++row) {
        for (int col = 0; col < tracksample::kWidth; ++col) {
            if (tracksample::Inside(hand, col, row)) {
                const int y = tracksample::kHeight - 1 - row;
                box = {std::min(box.x0, col - 10), std::min(box.y0, y - 10),
                       std::max(box.x1, col + 10), std::max(box.y1, y + 10)};
            }
        }
    }
    prompter.answers = {false};
    EXPECT_EQ(AddObjectFromBox(onLayer, doc, prompter, box), BoxOutcome::Cancelled);
    EXPECT_EQ(records.objects, std::vector<SegObject>{start});
    EXPECT_EQ(doc.model.UndoStack().count(), 0);

    prompter.answers = {true};
    EXPECT_EQ(AddObjectFromBox(onLayer, doc, prompter, box), BoxOutcome::Added);
    ASSERT_EQ(records.objects.size(), 1u);
    EXPECT_EQ(records.objects[0].imageIndex, 0);
    // At half resolution the narrow gaps between this hand's knuckles close (0.942 here); the
    // sample's hand, the reference for Box, holds 0.978 (test_tracking).
    EXPECT_GE(tracksample::MaskIoU(records.objects[0], hand), 0.93);
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Outline from Box");
    doc.model.UndoStack().undo();
    EXPECT_EQ(records.objects, std::vector<SegObject>{start});

    // A box too small to hold an outline changes nothing.
    EXPECT_EQ(AddObjectFromBox(onLayer, doc, prompter, PixelBox{5, 5, 8, 8}), BoxOutcome::Nothing);
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
}

}  // namespace
}  // namespace tavlo
