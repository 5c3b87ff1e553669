// A Shift+T run goes on one image per turn of the event loop, so the main window's commands can
// come in the middle of it. Each must find the run ended and its step closed: an open that let
// the old layers go under an open step crashed, and lost the tracked images without asking.
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>

#include "GuiFixture.h"
#include "TrackAccuracy.h"
#include "annotation/AnnotationFile.h"
#include "resources/CommandIds.h"
#include "support/Arrange.h"
#include "ui/AnnotateLayer1.h"

namespace tavlo::test {
namespace {

class TrackRunInFrame : public GuiTest {
  protected:
    void SetUp() override {
        CreateFrame();
        ASSERT_TRUE(tracksample::WriteSequence(trackDir_.Path().string(), 30));
        ASSERT_TRUE(Open(trackDir_.DirWithSeparator() + tracksample::FrameName(0)));
        layer_ = doc_->model.UserAddLayer(LayerType::Segmentation, "hand");
        ASSERT_NE(layer_, nullptr);
        test::Arrange(*layer_).Segmentation()->objects.push_back(tracksample::ObjectThrough(
            tracksample::OutlinePoints(tracksample::MakeHand(0), 10)));
        window_ = WindowOf<AnnotateLayer1>(layer_);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        ShowAndActivate();
    }
    // Shift+T straight to the active layer window, then turns of the event loop until a few
    // images are tracked: a run that is not at its end. The command then comes to the main
    // window, as when the user clicks there.
    void StartRun() {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::ShiftModifier);
        QApplication::sendEvent(window_->windowHandle(), &press);
        ASSERT_TRUE(QTest::qWaitFor([this] { return ObjectImages().size() >= 3; }, 20000));
        ASSERT_TRUE(Running()) << "the run ended before the command came";
    }
    bool Running() const {
        return !window_->Control(IDC_SEG_TRACK_PROGRESS)->isHidden();
    }
    std::vector<int> ObjectImages() const {
        std::vector<int> images;
        for (const SegObject& object : layer_->Segmentation()->objects) {
            images.push_back(object.imageIndex);
        }
        return images;
    }

    TempDir trackDir_;
    const Layer* layer_ = nullptr;
    AnnotateLayer1* window_ = nullptr;
};

TEST_F(TrackRunInFrame, AnOpenInTheMiddleAsksAboutTheTrackedImagesAndOpens) {
    TempDir other;
    WriteSequence(other, 3);
    frame_->SetOpenFileChooser([&] { return QString::fromStdString(ImagePath(other, 1)); });
    StartRun();
    prompter_.answers = {false};  // "Save before loading new sequence?": No
    QTest::keyClick(frame_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompter_.questions, std::vector<std::string>{"Save before loading new sequence?"});
    EXPECT_EQ(doc_->sequence.sequenceDir, other.DirWithSeparator());
    EXPECT_EQ(doc_->sequence.currentIndex, 1);
    EXPECT_EQ(doc_->model.Layers().size(), 0u);
    EXPECT_EQ(doc_->model.UndoStack().count(), 0);
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{});
}

TEST_F(TrackRunInFrame, CtrlZInTheMainWindowEndsTheRunAndTakesItBack) {
    StartRun();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Running());
    EXPECT_EQ(ObjectImages(), std::vector<int>{0});
    const int tracked = doc_->model.UndoStack().count();
    EXPECT_EQ(doc_->model.UndoStack().redoText().toStdString().rfind("Track ", 0), 0u)
        << doc_->model.UndoStack().redoText().toStdString();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_GE(ObjectImages().size(), 3u);
    EXPECT_EQ(doc_->model.UndoStack().count(), tracked);
    EXPECT_FALSE(Running()) << "a redone run does not go on";
}

TEST_F(TrackRunInFrame, ASaveInTheMiddleWritesTheRunAsOneClosedStep) {
    doc_->annotationFileName = trackDir_.DirWithSeparator() + "hands.txt";
    StartRun();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(doc_->IsModified()) << "the saved state is the history's clean state";
    std::string saved;
    std::string error;
    ASSERT_TRUE(ReadTextFile(doc_->annotationFileName, saved, error)) << error;
    EXPECT_EQ(saved, doc_->FormatAnnotationsFor(doc_->annotationFileName));
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavlo::test
