/*
 * Checks by simulated typing and clicks how the slide-show dialog keeps its delay and rate fields
 * in step, what it stores on OK, and how the frame then plays. An edit in one field recomputes the
 * other as 1000 divided by the value. OK carries the delay to the frame's playback state and to
 * the settings, while Cancel or a bad value leaves both untouched. The later tests start the show
 * through its command and call the timer handler directly, so the image steps they check need no
 * waiting.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/CtavloView.h"
#include "ui/slideshowDlg.h"

namespace tavlo::test {
namespace {

// Replaces the whole text of `edit` by typing, as a user selecting all and typing would.
void TypeInto(QLineEdit* edit, const QString& text) {
    // Moving the focus can itself change text: the rate field is rewritten from the delay when it
    // loses the focus.
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        // Typing an empty string would send no key and leave the selected text in place, so Delete
        // removes it.
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        // The first key replaces the selection and the rest append, so the dialog sees the values
        // in between: "50" arrives as 5, then 50.
        QTest::keyClicks(edit, text);
    }
}

class SlideShowDialog : public GuiTest {
  protected:
    void SetUp() override {
        CreateFrame();
        dialog_ =
            std::make_unique<slideshowDlg>(frame_.get(), frame_->playback, Settings(), prompter_);
        dialog_->show();
        dialog_->activateWindow();
        // Keyboard focus needs an active window. If the dialog never becomes active, the test body
        // is not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    QString Delay() const { return dialog_->DelayEdit()->text(); }
    QString Fps() const { return dialog_->FpsEdit()->text(); }

    // Members of a derived class are destroyed before those of its base, so the dialog goes before
    // the fixture's frame and prompter that it was built with.
    std::unique_ptr<slideshowDlg> dialog_;
};

TEST_F(SlideShowDialog, OpensWithTheDelayAndItsRate) {
    EXPECT_EQ(dialog_->windowTitle(), QString("SlideShow FPS"));  // as the menu names it
    EXPECT_EQ(Delay(), QString("40"));
    EXPECT_EQ(Fps(), QString("25"));
}

TEST_F(SlideShowDialog, TypingADelayRewritesTheRate) {
    TypeInto(dialog_->DelayEdit(), "50");
    EXPECT_EQ(Fps(), QString("20"));
    TypeInto(dialog_->DelayEdit(), "0");
    EXPECT_EQ(Fps(), QString("20")) << "0 ms has no rate: the rate field stays";
    EXPECT_TRUE(prompter_.Messages().empty());
}

// The delay is in whole milliseconds, so a typed rate may come back changed: 1000 / 30 becomes 33,
// and 1000 / 33 shows as 30.303 once the field is left. Likewise 3 gives 333 and then 3.003.
TEST_F(SlideShowDialog, TypingARateDigitByDigit) {
    TypeInto(dialog_->FpsEdit(), "30");
    EXPECT_EQ(Delay(), QString("33"));
    EXPECT_EQ(Fps(), QString("30")) << "the field being typed in is left alone";
    dialog_->DelayEdit()->setFocus();  // leaving the field
    EXPECT_EQ(Fps(), QString("30.303"));

    TypeInto(dialog_->FpsEdit(), "3");
    QTest::keyClick(dialog_->FpsEdit(), Qt::Key_Tab);
    EXPECT_EQ(Delay(), QString("333"));
    EXPECT_EQ(Fps(), QString("3.003"));
}

TEST_F(SlideShowDialog, OkStoresTheDelay) {
    TypeInto(dialog_->FpsEdit(), "20");
    // Return confirms the dialog as OK does; 1000 / 20 gives the 50 ms expected below.
    QTest::keyClick(dialog_->FpsEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(frame_->playback.playDelay, 50u);
    EXPECT_EQ(Settings().value("Settings/SlideShowTime").toInt(), 50);
}

TEST_F(SlideShowDialog, ADelayOf0IsStored) {
    TypeInto(dialog_->DelayEdit(), "0");
    dialog_->OkButton()->click();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(frame_->playback.playDelay, 0u);
    EXPECT_EQ(Settings().value("Settings/SlideShowTime").toInt(), 0);
}

TEST_F(SlideShowDialog, OutOfRangeWarnsAndOkStoresNothing) {
    // The digits pass through 1, 10, 100 and 1000, all valid, which bring the rate down to 1. Only
    // the last 0 leaves the range, hence exactly one message.
    TypeInto(dialog_->DelayEdit(), "10000");
    ASSERT_EQ(prompter_.Messages().size(), 1u) << "the warning appears as the field changes";
    EXPECT_EQ(prompter_.Messages()[0],
              "Slide Show Delay [ms]: please enter a whole number from 0 to 9999.");
    EXPECT_EQ(Fps(), QString("1")) << "the rate of 1000 ms, the last valid delay typed";

    dialog_->OkButton()->click();
    // OK checks the field again and adds a second message to the one from typing.
    EXPECT_EQ(prompter_.Messages().size(), 2u);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_NE(dialog_->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog_->DelayEdit()->hasFocus()) << "the focus is back in the bad field";
    EXPECT_EQ(frame_->playback.playDelay, 40u);
    EXPECT_FALSE(Settings().contains("Settings/SlideShowTime"));
}

TEST_F(SlideShowDialog, ClearingAFieldIsOnlyReportedOnOk) {
    TypeInto(dialog_->FpsEdit(), "");
    EXPECT_TRUE(prompter_.Messages().empty());
    dialog_->OkButton()->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0], "Slide Show FPS: please enter a number from 0 to 999.");
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(SlideShowDialog, CancelChangesNothing) {
    TypeInto(dialog_->DelayEdit(), "75");
    dialog_->CancelButton()->click();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(frame_->playback.playDelay, 40u);
    EXPECT_FALSE(Settings().contains("Settings/SlideShowTime"));
}

// Confirms whichever slide-show dialog is open next, once the event loop runs it.
void ConfirmNextDialog(bool* seen) {
    // Queue this before the command that opens the dialog: the command returns only once the
    // dialog has closed, so the click has to come from the dialog's own event loop. `seen` must
    // stay alive until the timer has fired; it is left unchanged if no slide-show dialog is modal
    // then.
    QTimer::singleShot(0, [seen] {
        if (auto* dialog = qobject_cast<slideshowDlg*>(QApplication::activeModalWidget())) {
            *seen = true;
            dialog->OkButton()->click();
        }
    });
}

TEST_F(GuiTest, SlideShowNeedsTwoImages) {
    CreateFrame();
    TempDir one;
    WriteSequence(one, 1);
    ASSERT_TRUE(Open(ImagePath(one, 0)));
    EXPECT_FALSE(frame_->Action(ID_TOOLS_SLIDESHOW)->isEnabled());
    bool seen = false;
    ConfirmNextDialog(&seen);
    frame_->OnCommand(ID_TOOLS_SLIDESHOW);
    // Runs the queued callback while `seen` is still in scope; it finds no dialog to confirm.
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_FALSE(frame_->playback.playing);
}

TEST_F(GuiTest, SlideShowAlternatesBetweenTwoImagesUntilSpace) {
    CreateFrame();
    WriteSequence(sequenceDir_, 2);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    ShowAndActivate();
    ASSERT_TRUE(frame_->Action(ID_TOOLS_SLIDESHOW)->isEnabled());
    EXPECT_FALSE(frame_->Action(ID_TOOLS_STOPSLIDESHOW)->isEnabled());

    bool seen = false;
    ConfirmNextDialog(&seen);
    frame_->OnCommand(ID_TOOLS_SLIDESHOW);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(frame_->playback.playing);
    EXPECT_EQ(frame_->playback.playStep, 1);
    EXPECT_TRUE(frame_->PlaybackTimerActive());
    EXPECT_EQ(frame_->PlaybackTimerInterval(), 40);
    EXPECT_FALSE(frame_->Action(ID_TOOLS_SLIDESHOW)->isEnabled());
    EXPECT_TRUE(frame_->Action(ID_TOOLS_STOPSLIDESHOW)->isEnabled());

    // With two images and a step of 1, index 0 goes to 1, and the next tick passes the end and
    // wraps to 0.
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 1);
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 0) << "the last image is followed by the first";

    ShowAndActivate();
    QTest::keyClick(frame_->View(), Qt::Key_Space);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_FALSE(frame_->PlaybackTimerActive());
    EXPECT_TRUE(frame_->Action(ID_TOOLS_SLIDESHOW)->isEnabled());
}

// The steps stay inside the ten images, so nothing wraps: 5 + 3 = 8, 8 - 4 = 4, 4 + 0 = 4. The
// handler moves the image even though the test never starts playback.
TEST_F(GuiTest, TicksStepByThePlayStepInBothDirections) {
    CreateFrame();
    WriteSequence(sequenceDir_, 10);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 5)));
    frame_->playback.playStep = 3;
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 8);
    frame_->playback.playStep = -4;
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 4);
    frame_->playback.playStep = 0;
    frame_->OnTimer();
    EXPECT_EQ(doc_->sequence.currentIndex, 4) << "a step of 0 goes back by 0";
}

}  // namespace
}  // namespace tavlo::test
