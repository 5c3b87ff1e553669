/*
 * Drives the main window through a numbered image sequence with real key clicks, menu actions and
 * hand-built wheel events, then compares the document's current index and the window title. The
 * stepping tests share a fixture that has already opened image 42 of 100, so each expected index
 * is counted from there. The remaining tests start from the bare GUI fixture and open bad,
 * undecodable or deleted files to check what is reported and what state is left behind.
 */
#include <filesystem>
#include <string>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"

namespace tavlo::test {
namespace {

// sendEvent delivers the event before it returns, so a caller can check the index on its next
// line. The pixel delta is left empty, so only the angle and the phase carry the movement.
void SendWheel(QWidget* target, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(target, &wheel);
}

class Stepping : public GuiTest {
  protected:
    void SetUp() override {
        CreateFrame();
        // The files must exist before Open, because opening one of them takes in the whole
        // directory. Image 42 lies far from both ends, so a few steps either way don't wrap.
        WriteSequence(sequenceDir_, 100);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, 42)));
        ShowAndActivate();
    }
    QString Title() const { return frame_->windowTitle(); }
};

TEST_F(Stepping, OpeningMakesTheDirectoryTheSequence) {
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->ImageCount(), 100);
    EXPECT_EQ(doc_->sequence.currentIndex, 42);
    EXPECT_NE(doc_->sequence.currentImage, nullptr);
    EXPECT_EQ(Title(), QString("img0042.pgm - Tavlo")) << "the title changes at the first step";
}

TEST_F(Stepping, PageUpAndPageDownStepAndRetitle) {
    QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    EXPECT_EQ(doc_->sequence.currentIndex, 43);
    // The brackets hold the zero-based index and the last index, not the count: image 43 of 100
    // gives [43/99].
    EXPECT_EQ(Title(), QString("Tavlo - img0043.pgm - [43/99]"));
    QTest::keyClick(frame_->View(), Qt::Key_PageDown);
    QTest::keyClick(frame_->View(), Qt::Key_PageDown);
    EXPECT_EQ(doc_->sequence.currentIndex, 41);
    EXPECT_EQ(Title(), QString("Tavlo - img0041.pgm - [41/99]"));
}

TEST_F(Stepping, KeysWrapAtBothEnds) {
    // 57 steps forward from 42 land on 99, the last image, so the next Page Up has to wrap to 0.
    doc_->NextImage(99 - 42);
    QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    EXPECT_EQ(doc_->sequence.currentIndex, 0);
    EXPECT_EQ(Title(), QString("Tavlo - img0000.pgm - [0/99]"));
    QTest::keyClick(frame_->View(), Qt::Key_PageDown);
    EXPECT_EQ(doc_->sequence.currentIndex, 99);
    EXPECT_EQ(Title(), QString("Tavlo - img0099.pgm - [99/99]"));
}

TEST_F(Stepping, MenuCommandsStepByOne) {
    frame_->Action(ID_VIEW_NEXTIMAGE)->trigger();
    EXPECT_EQ(doc_->sequence.currentIndex, 43);
    frame_->Action(ID_VIEW_PREVIOUSIMAGE)->trigger();
    frame_->Action(ID_VIEW_PREVIOUSIMAGE)->trigger();
    EXPECT_EQ(doc_->sequence.currentIndex, 41);
}

TEST_F(Stepping, EveryWheelMessageMovesExactlyOneImage) {
    struct Row {
        QPoint angle;
        Qt::ScrollPhase phase;
        // Index expected after this row. The rows build on each other, so changing or moving one
        // shifts those that follow.
        int index;
    };
    // From 42: three notches in one message, one notch back, a zero delta, sideways, a
    // touchpad's end-of-scroll notice.
    // Sent to the frame: a wheel event the view ignores travels there (the view's part is
    // checked below); a synthetic event would not travel.
    for (const Row& row :
         {Row{{0, 360}, Qt::NoScrollPhase, 43}, Row{{0, -120}, Qt::NoScrollPhase, 42},
          Row{{0, -1}, Qt::ScrollUpdate, 41}, Row{{0, 0}, Qt::NoScrollPhase, 42},
          Row{{120, 0}, Qt::NoScrollPhase, 42}, Row{{0, 0}, Qt::ScrollEnd, 42}}) {
        // The size of the delta doesn't matter: 360 goes from 42 to 43, and -1 still goes from 42
        // to 41. A plain zero delta counts as forward, 41 to 42, while the sideways row and the
        // ScrollEnd row leave 42 as it is.
        SendWheel(frame_.get(), row.angle, row.phase);
        EXPECT_EQ(doc_->sequence.currentIndex, row.index) << row.angle.x() << "," << row.angle.y();
    }
}

TEST_F(Stepping, TheViewLeavesTheWheelToTheFrame) {
    const QPointF at(10, 10);
    // Built here instead of through SendWheel because the accepted flag has to be read after
    // delivery.
    QWheelEvent wheel(at, frame_->View()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame_->View(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(doc_->sequence.currentIndex, 42);
}

TEST_F(Stepping, WheelOverTheViewerStepsToo) {
    SendWheel(frame_->VideoViewer(), {0, 120});
    EXPECT_EQ(doc_->sequence.currentIndex, 43);
    // Two notches in one event still go back one image, from 43 to 42.
    SendWheel(frame_->VideoViewer(), {0, -240});
    EXPECT_EQ(doc_->sequence.currentIndex, 42);
}

TEST_F(Stepping, TheViewStaysBlank) {
    QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    const QImage view = frame_->View()->grab().toImage();
    ASSERT_FALSE(view.isNull());
    // The corner pixel stands for the background. Every seventh pixel in both directions is
    // compared with it, and the first difference ends the test.
    const QRgb background = view.pixel(0, 0);
    for (int y = 0; y < view.height(); y += 7) {
        for (int x = 0; x < view.width(); x += 7) {
            ASSERT_EQ(view.pixel(x, y), background) << x << "," << y;
        }
    }
}

TEST_F(GuiTest, ADirectoryWithoutImagesOfTheTypeIsReported) {
    CreateFrame();
    WriteSequence(sequenceDir_, 2);
    // Without an extension the type is the name's last three characters, which no file has.
    const std::string path = sequenceDir_.Write("snapshot", "x");
    EXPECT_FALSE(Open(path));
    // "snapshot" ends in "hot", which is where the type in the message comes from.
    EXPECT_EQ(prompter_.Messages(),
              (std::vector<std::string>{"No files of type *.hot in directory " +
                                        sequenceDir_.DirWithSeparator()}));
    EXPECT_FALSE(doc_->sequence.sequenceLoaded);
    EXPECT_TRUE(recentFiles_.Empty());
}

TEST_F(GuiTest, BadFilesAreReportedNotLoaded) {
    CreateFrame();
    WriteSequence(sequenceDir_, 2);
    // A directory given as the file.
    EXPECT_FALSE(Open(sequenceDir_.Path().string()));
    EXPECT_FALSE(doc_->sequence.sequenceLoaded);
    // A path longer than 255 characters.
    EXPECT_FALSE(Open("/" + std::string(300, 'a') + ".pgm"));
    EXPECT_FALSE(doc_->sequence.sequenceLoaded);
    // One message for each of the two failed opens.
    EXPECT_EQ(prompter_.Messages().size(), 2u);
    EXPECT_TRUE(recentFiles_.Empty());
}

TEST_F(GuiTest, AnUndecodableImageOpensAndShowsNothingButTheButtons) {
    CreateFrame();
    // The header promises 8 x 6 = 48 bytes of pixels, but only the five of "short" follow.
    const std::string bad = sequenceDir_.Write("a.pgm", "P5\n8 6\n255\nshort");
    sequenceDir_.Write("b.pgm", "not a picture at all");
    ASSERT_TRUE(Open(bad));
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->sequence.currentImage, nullptr);
    CVideoViewDlg* viewer = frame_->VideoViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->resize(640, 480);
    const QImage shot = viewer->grab().toImage();
    EXPECT_EQ(shot.pixel(320, 200), shot.pixel(5, 5)) << "no picture, only the background";
    EXPECT_EQ(viewer->windowTitle(), QString("Video Viewer - FPS: 25.00 - Stopped"));
    // Stepping still works between files that can't be decoded: b.pgm becomes image 1, again
    // without a picture.
    frame_->OnCommand(ID_VIEW_NEXTIMAGE);
    EXPECT_EQ(doc_->sequence.currentIndex, 1);
    EXPECT_EQ(doc_->sequence.currentImage, nullptr);
}

TEST_F(GuiTest, AFileDeletedAfterListingGivesNoPicture) {
    CreateFrame();
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    doc_->StopLoader();  // nothing is read ahead from here on
    // The buffer is emptied after the loader has stopped, since a running loader could fill it
    // again. Image 1 then has to come from the disk, where it no longer exists.
    doc_->sequence.buffer.Empty();
    std::filesystem::remove(ImagePath(sequenceDir_, 1));
    frame_->OnCommand(ID_VIEW_NEXTIMAGE);
    EXPECT_EQ(doc_->sequence.currentIndex, 1);
    EXPECT_EQ(doc_->sequence.currentImage, nullptr);
    // The deleted file keeps its place in the listing, so the title still names it and the last
    // index stays 2.
    EXPECT_EQ(frame_->windowTitle(), QString("Tavlo - img0001.pgm - [1/2]"));
    frame_->VideoViewer()->grab();
}

}  // namespace
}  // namespace tavlo::test
