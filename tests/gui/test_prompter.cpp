/*
 * Drives `QtPrompter` with real Qt widgets and checks both what appears on screen and what the
 * calls return. A question blocks its caller, so each test queues a zero-delay timer before
 * asking; the timer fires inside the dialog's own event loop, looks at the active modal widget and
 * presses a button or key, which lets the call return. Messages sent from another thread take a
 * different path: they appear once the GUI thread runs its event loop, so the test polls for them.
 * All of this needs a `QApplication` that exists before the tests start.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/QtPrompter.h"

namespace tavlo::test {
namespace {

// Visibility is checked because a closed box can stay among the top-level widgets until it is
// deleted.
int OpenBoxes(const QString& text) {
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->text() == text) {
            ++open;
        }
    }
    return open;
}

TEST(QtPrompter, AMessageFromAnotherThreadNeitherBlocksNorPilesUp) {
    QtPrompter prompter;
    const QString text = QStringLiteral("[readpgm] sorry pgm type not implemented\n");
    // The loader thread reports twice and goes on at once; the GUI thread shows one box.
    std::thread loader([&prompter] {
        prompter.Message("[readpgm] sorry pgm type not implemented\n");
        prompter.Message("[readpgm] sorry pgm type not implemented\n");
    });
    // The GUI thread runs no events while it waits here. If `Message` waited for the GUI thread,
    // this join would never return.
    loader.join();
    EXPECT_EQ(OpenBoxes(text), 0) << "nothing is shown from the other thread itself";
    QTRY_COMPARE(OpenBoxes(text), 1);
    // Gives the second report a last chance to open a box of its own, so that the count of 1 is
    // not just a matter of timing.
    QApplication::processEvents();
    EXPECT_EQ(OpenBoxes(text), 1);

    // Once the box is closed, the next report opens one again.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text() == text) {
            box->close();
        }
    }
    QTRY_COMPARE(OpenBoxes(text), 0);
    std::thread again(
        [&prompter] { prompter.Message("[readpgm] sorry pgm type not implemented\n"); });
    again.join();
    QTRY_COMPARE(OpenBoxes(text), 1);
    // Closes the last box so that it does not stay open for the tests that follow.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            box->close();
        }
    }
}

TEST(QtPrompter, QuestionsCountEveryAnswerButNoAsYes) {
    QtPrompter prompter;
    // Must be called before the question, which does not return until a button is pressed. The
    // button is captured by value because the timer fires after this lambda has returned.
    const auto answerWith = [](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString("Save before exit?"));
            box->button(button)->click();
        });
    };
    answerWith(QMessageBox::No);
    EXPECT_FALSE(prompter.AskYesNo("Save before exit?"));
    answerWith(QMessageBox::Yes);
    EXPECT_TRUE(prompter.AskYesNo("Save before exit?"));
}

// The question before an object is replaced offers OK and Cancel, and only OK goes on.
TEST(QtPrompter, AnOkCancelQuestionHasOkAndCancel) {
    QtPrompter prompter;
    const auto answerWith = [](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString("Current object will be deleted!"));
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
            // `Escape` is a flag of the enum and no button in the box, so it serves here only as a
            // marker for the key press; looking it up with `button()` would find nothing to click.
            if (button == QMessageBox::Escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(button)->click();
            }
        });
    };
    answerWith(QMessageBox::Cancel);
    EXPECT_FALSE(prompter.AskOkCancel("Current object will be deleted!"));
    answerWith(QMessageBox::Escape);
    EXPECT_FALSE(prompter.AskOkCancel("Current object will be deleted!"));
    answerWith(QMessageBox::Ok);
    EXPECT_TRUE(prompter.AskOkCancel("Current object will be deleted!"));
}

TEST(QtPrompter, ASuccessReportCarriesTheInformationIcon) {
    QtPrompter prompter;
    // The timer writes to these locals by reference, which works because `Inform` returns only
    // after the click. The box is read before the click, while it is still open.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    prompter.Inform("All Segmentation Masks Saved...\n/data/a.pgm");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(text, QString("All Segmentation Masks Saved...\n/data/a.pgm"));
}

TEST(QtPrompter, TheSaveQuestionOffersAWayBack) {
    QtPrompter prompter;
    // The parameter is generic because each answer is a lambda of its own type: three click a
    // button and one presses a key.
    const auto answerWith = [](auto answer) {
        QTimer::singleShot(0, [answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString("Save before loading new sequence?"));
            EXPECT_EQ(box->standardButtons(),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            answer(box);
        });
    };
    const std::string question = "Save before loading new sequence?";
    using Answer = Prompter::Answer;
    answerWith([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(prompter.AskYesNoCancel(question), Answer::Yes);
    answerWith([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(prompter.AskYesNoCancel(question), Answer::No);
    answerWith([](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
    EXPECT_EQ(prompter.AskYesNoCancel(question), Answer::Cancel);
    // A reflex Escape goes back too.
    answerWith([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(prompter.AskYesNoCancel(question), Answer::Cancel);
}

TEST(QtPrompter, ALongTaskShowsHowFarItHasComeAndCancelStopsIt) {
    QtPrompter prompter;
    const std::unique_ptr<ProgressReport> progress = prompter.StartProgress("Reading images", 4);
    EXPECT_TRUE(progress->Step(0));
    // A task that ends within half a second shows nothing; this one goes on.
    QTest::qWait(600);
    EXPECT_TRUE(progress->Step(1));
    // One step of four is done, so the bar must read 1/4 = 25%. The dialog is looked up only after
    // the wait and the second step, once it has had time to appear.
    auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->labelText(), QString("Reading images"));
    EXPECT_EQ(box->findChild<QProgressBar*>()->text(), QString("25%"));
    QPushButton* cancel = box->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QString("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(progress->Step(2));
    // Cancelling is lasting: a later step must be refused as well, not only the first one after
    // the click.
    EXPECT_FALSE(progress->Step(3));
}

}  // namespace
}  // namespace tavlo::test
