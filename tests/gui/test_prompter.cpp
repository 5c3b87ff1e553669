#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/QtPrompter.h"

namespace tavlo::test {
namespace {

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
    loader.join();
    EXPECT_EQ(OpenBoxes(text), 0) << "nothing is shown from the other thread itself";
    QTRY_COMPARE(OpenBoxes(text), 1);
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
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            box->close();
        }
    }
}

TEST(QtPrompter, QuestionsCountEveryAnswerButNoAsYes) {
    QtPrompter prompter;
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

}  // namespace
}  // namespace tavlo::test
