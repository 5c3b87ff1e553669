/*
 * Tests the video viewer window from outside: each test opens a numbered image sequence, works the
 * viewer by button clicks, keys or a resize, then reads back the frame's playback state, the
 * sequence index, the window title or the painted pixels. The viewer belongs to the main frame, so
 * the frame and an opened sequence must exist before the viewer can be used. Buttons change the
 * playback state in the frame, timer ticks move the index, and the viewer's title catches up only
 * when it paints. Ticks are made by calling the timer handler directly, which keeps the results
 * independent of real time.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"

namespace tavlo::test {
namespace {

class Viewer : public GuiTest {
  protected:
    // The settings go in while the frame is created, and the Bayer pattern is set before the first
    // image is read, so both orders matter. top and bottom are the greys of the two halves of each
    // picture. The return type is void because the ASSERT macros need it.
    void OpenSequence(int count, int index, const std::string& settings = "", int width = 8,
                      int height = 6, int top = 128, int bottom = 128) {
        CreateFrame(settings);
        doc_->sequence.bayerPattern = 0;  // plain grey pictures: what is written is what is shown
        WriteSequence(sequenceDir_, count, width, height, top, bottom);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, index)));
        viewer_ = frame_->VideoViewer();
        ASSERT_NE(viewer_, nullptr);
    }
    // click() runs the connected slots before it returns, so the state can be checked on the next
    // line.
    void Press(ViewerButton button) { viewer_->Button(button)->click(); }
    // The title as the next paint sets it.
    QString PaintedTitle() {
        // Painting into a pixmap forces the paint at once; without it the title would still be the
        // one from the last paint.
        viewer_->grab();
        return viewer_->windowTitle();
    }

    // Borrowed from the frame, not owned; null until OpenSequence has run.
    CVideoViewDlg* viewer_ = nullptr;
};

TEST_F(Viewer, IsCreatedShownAndPlacedFromTheDefaults) {
    OpenSequence(3, 0);
    EXPECT_TRUE(viewer_->isVisible());
    EXPECT_EQ(viewer_->size(), QSize(450, 350));
    // Without a stored place it goes beside the main window, wholly on the screen (the
    // placement itself is tested on a screen of full size).
    EXPECT_TRUE(viewer_->screen()->availableGeometry().contains(viewer_->frameGeometry()));
    EXPECT_NE(viewer_->pos(), QPoint(0, 0)) << "not on the main window's corner";
}

TEST_F(Viewer, IsPlacedFromTheSettings) {
    OpenSequence(3, 0, "[Windows]\nVV1=10\nVV2=20\nVV3=300\nVV4=500\n");
    EXPECT_EQ(viewer_->pos(), QPoint(10, 20));
    EXPECT_EQ(viewer_->size(), QSize(500, 300)) << "VV3 is the height, VV4 the width";
}

TEST_F(Viewer, ReopeningKeepsTheViewerWhereTheUserLeftIt) {
    OpenSequence(3, 0);
    viewer_->move(70, 80);
    viewer_->resize(400, 320);
    // Opening again, here at another image of the same sequence, must not put back the default
    // place; it also writes the place to the settings, as the stored x of 70 shows.
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 2)));
    EXPECT_EQ(frame_->VideoViewer()->pos(), QPoint(70, 80));
    EXPECT_EQ(frame_->VideoViewer()->size(), QSize(400, 320));
    EXPECT_EQ(Settings().value("Windows/VV1").toInt(), 70);
}

TEST_F(Viewer, ButtonsStandInARowAbovetheBottom) {
    OpenSequence(3, 0);
    viewer_->resize(640, 480);
    // Both arrays follow the order of ViewerButton, since k indexes them and is cast to it. A new
    // button needs an entry at the same position in each.
    const char* captions[] = {"|--", "S.B.", "Rew", "Stop", "Play", "F.F.", "S.F."};
    const int ids[] = {IDC_FIRST, IDC_SB, IDC_REW, IDC_STOP, IDC_PLAY, IDC_FF, IDC_SF};
    for (int k = 0; k < kViewerButtonCount; ++k) {
        SCOPED_TRACE(k);
        const QPushButton* button = viewer_->Button(ViewerButton(k));
        EXPECT_EQ(button->text(), QString(captions[k]));
        EXPECT_EQ(button->objectName(), QString::number(ids[k]));
        // Seven buttons of 45 take 315, and (640 - 315) / 2 gives 162 as the left end; the row
        // starts 48 above the bottom, 480 - 48 = 432.
        EXPECT_EQ(button->geometry(), QRect(162 + k * 45, 432, 45, 18));
    }
}

TEST_F(Viewer, FastForwardThreeTimesShowsSpeedSix) {
    OpenSequence(5, 0);
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Stopped"));
    Press(ViewerButton::FastForward);
    Press(ViewerButton::FastForward);
    Press(ViewerButton::FastForward);
    EXPECT_EQ(frame_->playback.playStep, 6);
    EXPECT_TRUE(frame_->playback.playing);
    EXPECT_TRUE(frame_->PlaybackTimerActive());
    // 1000 ms / 25 FPS = 40 ms: a higher speed skips more images per tick and leaves the interval
    // alone.
    EXPECT_EQ(frame_->PlaybackTimerInterval(), 40);
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Playback 6:1"));
    // One tick adds the step and wraps: (0 + 6) mod 5 = 1.
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 1) << "6 images on in a sequence of 5";
}

TEST_F(Viewer, RewindPlaysBackward) {
    OpenSequence(10, 5);
    Press(ViewerButton::Rewind);
    Press(ViewerButton::Rewind);
    EXPECT_EQ(frame_->playback.playStep, -3);
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Playback -3:1"));
    // A negative step goes back: 5 - 3 = 2, with no wrap.
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 2);
}

TEST_F(Viewer, FirstImageButtonStopsAndShowsImageZero) {
    OpenSequence(10, 4);
    Press(ViewerButton::Play);
    frame_->OnTimer();
    // Makes sure playback has really moved on from 4, so that the 0 below comes from the button.
    ASSERT_EQ(doc_->sequence.currentIndex, 5);
    Press(ViewerButton::First);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_FALSE(frame_->PlaybackTimerActive());
    EXPECT_EQ(frame_->playback.playStep, 1);
    EXPECT_EQ(doc_->sequence.currentIndex, 0);
    // The second number is the last index, not the count: 9 for ten images.
    EXPECT_EQ(frame_->windowTitle(), QString("Tavlo - img0000.pgm - [0/9]"));
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Stopped"));
}

TEST_F(Viewer, StopResetsTheSpeedAndSingleStepsWrap) {
    OpenSequence(4, 0);
    Press(ViewerButton::FastForward);
    Press(ViewerButton::Stop);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_EQ(frame_->playback.playStep, 1);
    EXPECT_FALSE(frame_->PlaybackTimerActive());
    // One back from 0 wraps to 3; two forward then go 3, 0, 1.
    Press(ViewerButton::StepBack);
    EXPECT_EQ(doc_->sequence.currentIndex, 3);
    Press(ViewerButton::StepForward);
    Press(ViewerButton::StepForward);
    EXPECT_EQ(doc_->sequence.currentIndex, 1);
}

TEST_F(Viewer, SpaceInTheMainWindowStopsViewerPlaybackAndTheTitleFollows) {
    OpenSequence(4, 0);
    ShowAndActivate();
    Press(ViewerButton::Play);
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Playback 1:1"));
    // The button hands the keyboard back to the main window, so Space reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    EXPECT_TRUE(frame_->View()->hasFocus());
    // The key goes to whichever widget holds the focus, so the test depends on the focus really
    // having moved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_EQ(PaintedTitle(), QString("Video Viewer - FPS: 25.00 - Stopped"));
}

TEST_F(Viewer, EscapeHidesEnterDoesNothing) {
    OpenSequence(4, 1);
    viewer_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer_));
    // With the focus on this button, an Enter that pressed it would move the index from 1 to 2.
    viewer_->Button(ViewerButton::StepForward)->setFocus();
    QTest::keyClick(viewer_, Qt::Key_Return);
    QTest::keyClick(viewer_, Qt::Key_Enter);
    EXPECT_TRUE(viewer_->isVisible());
    EXPECT_EQ(doc_->sequence.currentIndex, 1) << "Enter presses no button";
    QTest::keyClick(viewer_, Qt::Key_Escape);
    EXPECT_FALSE(viewer_->isVisible());
    EXPECT_EQ(doc_->closeAndExitCalls, 0) << "Escape in the viewer is not the main window's";
    EXPECT_FALSE(frame_->Action(ID_WINDOWS_VIDEOVIEWER)->isChecked());
}

TEST_F(Viewer, ThePictureIsFittedCentredAndUpright) {
    // 320 x 240: top half bright, bottom half dark. In 640 x 480 it is drawn 573 x 430 at (34, 0).
    OpenSequence(2, 0, "", 320, 240, 250, 10);
    // The height left for the picture is 430, so the width is 430 * 320 / 240 = 573, and half of
    // the remaining 67 puts the left edge at 34.
    viewer_->resize(640, 480);
    const QImage shot = viewer_->grab().toImage();
    // Taken from the margin left of the picture rather than fixed as a colour; the two checks
    // below make sure it can be told from both greys.
    const QRgb background = shot.pixel(5, 200);
    EXPECT_NE(qGray(background), 250);
    EXPECT_NE(qGray(background), 10);
    EXPECT_EQ(qGray(shot.pixel(320, 50)), 250) << "the top of the picture is at the top";
    EXPECT_EQ(qGray(shot.pixel(320, 400)), 10);
    // The samples lie a few pixels inside or outside the edges at 34 and 607, so that rounding or
    // smoothing there does not matter.
    EXPECT_EQ(qGray(shot.pixel(36, 100)), 250) << "left edge at 34";
    EXPECT_EQ(qGray(shot.pixel(604, 100)), 250) << "right edge at 34 + 573";
    EXPECT_EQ(shot.pixel(30, 100), background);
    EXPECT_EQ(shot.pixel(611, 100), background);
    // x = 100 is left of the button row, which starts at 162 at this width.
    EXPECT_EQ(shot.pixel(100, 440), background) << "below the picture only the buttons";
}

TEST_F(Viewer, PaintWaitsForTheBufferLock) {
    OpenSequence(3, 0);
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::lock_guard lock(doc_->sequence.buffer.BufferLock());
        // Tells the main thread that the lock is held; painting before that could get the lock
        // first and prove nothing.
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set while the lock is still held, as the guard goes only at the end of the lambda. A
        // paint that waited for the lock must therefore see true.
        released = true;
    });
    while (!locked) {
        std::this_thread::yield();
    }
    viewer_->grab();
    // EXPECT rather than ASSERT, so that a failure still reaches the join; destroying a joinable
    // thread ends the program.
    EXPECT_TRUE(released) << "the paint ran while another thread held the buffer lock";
    holder.join();
}

}  // namespace
}  // namespace tavlo::test
