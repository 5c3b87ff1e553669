// A video opened in the main window and stepped with real key events: the title, the status
// bar's time and the frame the picture shows (its number is drawn into its pixels).
#include <algorithm>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "GuiFixture.h"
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

}  // namespace
}  // namespace tavlo::test
