// A video opened in the main window and stepped with real key events: the title, the status
// bar's time and the frame the picture shows (its number is drawn into its pixels).
#include <algorithm>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "GuiFixture.h"
#include "annotation/Recovery.h"
#include "app/RecoveryController.h"
#include "layers/GestureEvent.h"
#include "resources/CommandIds.h"
#include "ui/CAnnotateGestDlg.h"
#include "ui/CEventLister.h"
#include "ui/CGesturesDlg.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"
#include "video/NumberedVideo.h"

namespace tavlo::test {
namespace {

class VideoStepping : public GuiTest {
  protected:
    void SetUp() override {
        if (video_fixtures::FfmpegPath().empty()) {
            GTEST_SKIP() << "the ffmpeg program is not installed; it makes the test video";
        }
        CreateFrame();
        // 50 frames per second, B-frames and groups of 12: stepping back crosses groups.
        video_ = (sequenceDir_.Path() / "clip.mp4").string();
        const std::string error = video_fixtures::MakeNumberedVideo(
            video_, 128, 96, 30, "50",
            {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "3", "-g", "12"});
        ASSERT_EQ(error, "");
        ASSERT_TRUE(Open(video_)) << ::testing::PrintToString(prompter_.messages);
        ShowAndActivate();
    }
    int ShownNumber() const {
        return doc_->sequence.currentImage
                   ? video_fixtures::ReadFrameNumber(*doc_->sequence.currentImage)
                   : -2;
    }
    std::string Title() const { return frame_->windowTitle().toStdString(); }
    // One notch of the mouse wheel, where the view leaves it: to the frame.
    void Wheel(int delta) {
        const QPointF at(10, 10);
        QWheelEvent event(at, frame_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame_.get(), &event);
    }
    // Lets the loader finish reading ahead, so that the buffer holds still.
    void WaitForReadAhead() {
        int size = -1;
        while (size != doc_->sequence.buffer.Size()) {
            size = doc_->sequence.buffer.Size();
            QTest::qWait(200);
        }
    }
    std::string video_;
};

TEST_F(VideoStepping, PageKeysStepThroughTheFrames) {
    EXPECT_EQ(frame_->windowTitle(), QString("clip.mp4 - Tavlo"));
    EXPECT_EQ(doc_->ImageCount(), 30);
    EXPECT_EQ(ShownNumber(), 0);
    EXPECT_EQ(frame_->FrameTimeIndicator()->text(), QString("00:00.000"));

    struct Row {
        Qt::Key key;
        int frame;
        const char* time;
    };
    for (const Row& row : {Row{Qt::Key_PageUp, 1, "00:00.020"}, Row{Qt::Key_PageUp, 2, "00:00.040"},
                           Row{Qt::Key_PageDown, 1, "00:00.020"},
                           Row{Qt::Key_PageDown, 0, "00:00.000"},
                           Row{Qt::Key_PageDown, 29, "00:00.580"},
                           Row{Qt::Key_PageDown, 28, "00:00.560"},
                           Row{Qt::Key_PageUp, 29, "00:00.580"}, Row{Qt::Key_PageUp, 0, "00:00.000"}}) {
        QTest::keyClick(frame_->View(), row.key);
        char number[8];
        std::snprintf(number, sizeof number, "%06d", row.frame);
        EXPECT_EQ(frame_->windowTitle().toStdString(),
                  "Tavlo - clip.mp4#" + std::string(number) + " - [" + std::to_string(row.frame) +
                      "/29]");
        EXPECT_EQ(ShownNumber(), row.frame);
        EXPECT_EQ(frame_->FrameTimeIndicator()->text().toStdString(), row.time);
    }
    EXPECT_EQ(prompter_.messages, std::vector<std::string>{});
}

TEST_F(VideoStepping, TheViewerPlaysAtTheVideosRate) {
    CVideoViewDlg* viewer = frame_->VideoViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->Button(ViewerButton::Play)->click();
    EXPECT_TRUE(frame_->PlaybackTimerActive());
    EXPECT_EQ(frame_->PlaybackTimerInterval(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(doc_->sequence.currentIndex >= 12, 10000);
    viewer->Button(ViewerButton::Stop)->click();
    EXPECT_FALSE(frame_->PlaybackTimerActive());
    const int index = doc_->sequence.currentIndex;
    EXPECT_EQ(ShownNumber(), index);
    const std::vector<int> buffered = doc_->sequence.buffer.BufferedIndices();
    EXPECT_NE(std::find(buffered.begin(), buffered.end(), index - 1), buffered.end())
        << "the frame before is in the buffer: stepping back decodes nothing";
    QTest::keyClick(frame_->View(), Qt::Key_PageDown);
    EXPECT_EQ(ShownNumber(), index - 1) << "a step back after playing";
}

// The wheel steps frames as it steps images, and after Purge every frame is decoded again from
// its keyframe: each step still shows the frame its number names.
TEST_F(VideoStepping, TheWheelStepsFramesAndAPurgedBufferDecodesTheSameFrames) {
    for (int notch = 0; notch < 3; ++notch) {
        Wheel(120);
    }
    EXPECT_EQ(ShownNumber(), 3);
    Wheel(-120);
    EXPECT_EQ(ShownNumber(), 2);
    EXPECT_EQ(Title(), "Tavlo - clip.mp4#000002 - [2/29]");

    WaitForReadAhead();
    ASSERT_GT(doc_->sequence.buffer.Size(), 1);
    frame_->Action(ID_TOOLS_PURGEBUFFER)->trigger();
    EXPECT_EQ(doc_->sequence.buffer.BufferedIndices(), std::vector<int>{2});
    EXPECT_EQ(ShownNumber(), 2);
    // Forward over a group boundary (groups of 12) and back across it.
    for (int frame = 3; frame <= 13; ++frame) {
        Wheel(120);
        ASSERT_EQ(ShownNumber(), frame);
    }
    frame_->Action(ID_TOOLS_PURGEBUFFER)->trigger();
    for (int frame = 12; frame >= 9; --frame) {
        Wheel(-120);
        ASSERT_EQ(ShownNumber(), frame);
    }
    EXPECT_EQ(Title(), "Tavlo - clip.mp4#000009 - [9/29]");
    EXPECT_EQ(prompter_.messages, std::vector<std::string>{});
}

// A gesture given to frames selected on the timeline is listed by frame number, a double-click
// on its line shows that frame, and Ctrl+Z in the main window takes the tag back: the listers,
// the Layer 3 window and the Event Lister as the user drives them, on a video.
TEST_F(VideoStepping, EventsOnFramesAreListedJumpedToAndUndone) {
    // What the menu entry does once its name is entered.
    ASSERT_NE(doc_->model.UserAddLayer(LayerType::Gestures, "hands"), nullptr);
    ASSERT_EQ(doc_->model.Layers().size(), 1u);
    const Layer& layer = *doc_->model.Layers()[0];
    CAnnotateGestDlg* window = WindowOf<CAnnotateGestDlg>(&layer);
    ASSERT_NE(window, nullptr);

    CGesturesDlg* gestures = frame_->GestureLister();
    ASSERT_NE(gestures, nullptr);
    gestures->show();
    gestures->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gestures));
    gestures->Edit()->setFocus();
    QTest::keyClicks(gestures->Edit(), "wave");
    QTest::keyClick(gestures->Edit(), Qt::Key_Return);
    ASSERT_EQ(doc_->model.Gestures().Entries(), std::vector<std::string>{"wave"});

    ShowAndActivate();
    for (int step = 0; step < 14; ++step) {
        QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    }
    ASSERT_EQ(ShownNumber(), 14);
    // The strip shows the current frame fourth: frames 14 to 16 selected.
    const auto centre = [](const StripRect& r) {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();
    ASSERT_GE(window->ThumbnailRects().size(), 6u);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(window->ThumbnailRects()[3]));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier,
                      centre(window->ThumbnailRects()[5]));
    ASSERT_EQ(window->Selection(), (FrameRange{14, 16, true}));
    QListWidget* names = gestures->ListWidget();
    const QPoint wave = names->visualItemRect(names->item(0)).center();
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, wave);
    QTest::mouseDClick(names->viewport(), Qt::LeftButton, {}, wave);
    QTest::mouseRelease(names->viewport(), Qt::LeftButton, {}, wave);
    ASSERT_EQ(layer.Events()->Count(), 1);
    QTest::keyClick(frame_->View(), Qt::Key_PageDown);  // away from the gesture's start

    CEventLister* lister = frame_->EventLister();
    ASSERT_NE(lister, nullptr);
    lister->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lister));
    lister->RefreshButton()->click();
    QListWidget* list = lister->List();
    ASSERT_EQ(list->count(), 1);
    const std::string line = list->item(0)->text().toStdString();
    EXPECT_EQ(line.substr(0, 10), "0000    00");
    EXPECT_EQ(line.substr(line.size() - 12), "          16") << line;

    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(doc_->sequence.currentIndex, 14);
    EXPECT_EQ(ShownNumber(), 14);
    EXPECT_EQ(Title(), "Tavlo - clip.mp4#000014 - [14/29]");
    EXPECT_EQ(frame_->FrameTimeIndicator()->text(), QString("00:00.280"));

    ShowAndActivate();
    QTest::keyClick(frame_->View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer.Events()->Count(), 0);
    QTest::keyClick(frame_->View(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(layer.Events()->Count(), 1);
    EXPECT_EQ(prompter_.messages, std::vector<std::string>{});
}

// The unsaved annotations of a video are kept for a crash and offered back when the video is
// opened again, with the video's own name in the question.
TEST_F(VideoStepping, AfterACrashTheVideosUnsavedAnnotationsAreOfferedBack) {
    TempDir data;
    frame_->Recovery().SetDataDirectory(data.Path().string());
    frame_->Recovery().SetInterval(10);
    ASSERT_TRUE(Open(video_));  // again, now that recovery files go to the test's folder
    const std::string recovery =
        RecoveryFilePath(data.Path().string(), "", doc_->sequence.sequenceDir,
                         doc_->sequence.imageType);
    EXPECT_EQ(frame_->Recovery().TargetPath(), recovery);
    QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    ASSERT_EQ(doc_->model.AddListEntry(doc_->model.Persons(), "subject1"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(recovery); }, 10000));
    frame_->Recovery().Writer().Flush();
    const std::string unsaved = doc_->FormatAnnotationsFor(recovery);

    // The program ends without its exit: the frame and the document simply go.
    doc_->StopLoader();
    doc_->SetHost(nullptr);
    frame_.reset();
    doc_.reset();
    ASSERT_TRUE(std::filesystem::exists(recovery));
    CreateFrame();
    frame_->Recovery().SetDataDirectory(data.Path().string());
    prompter_.questions.clear();
    prompter_.answers = {true};
    ASSERT_TRUE(Open(video_));
    EXPECT_EQ(prompter_.questions,
              std::vector<std::string>{RestoreQuestion(sequenceDir_.DirWithSeparator() + "clip.mp4",
                                                       RecoveryTimeText(recovery))});
    EXPECT_EQ(doc_->model.Persons().Entries(), std::vector<std::string>{"subject1"});
    EXPECT_EQ(doc_->FormatAnnotationsFor(recovery), unsaved);
    EXPECT_TRUE(doc_->IsModified()) << "restored, not yet saved";
    EXPECT_EQ(ShownNumber(), 0);
}

}  // namespace
}  // namespace tavlo::test
