#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/Arrange.h"
#include "Layer3Fixture.h"
#include "resources/CommandIds.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CTextDlg.h"

namespace tavlo::test {
namespace {

std::vector<std::string> Shown(const CNameListerDlg& lister) {
    std::vector<std::string> entries;
    for (int row = 0; row < lister.ListWidget()->count(); ++row) {
        entries.push_back(lister.ListWidget()->item(row)->text().toStdString());
    }
    return entries;
}

class Listers : public Layer3Test {
  protected:
    void SetUp() override {
        OpenSequence(50, 20);
        // As the main window does: the selection of the window showing the current layer.
        gestures_ = std::make_unique<CGesturesDlg>(*doc_, nullptr, [this]() -> const FrameRange* {
            for (const std::unique_ptr<CAnnotateGestDlg>& window : layers_) {
                if (&window->GetLayer() == doc_->model.CurrentLayer()) {
                    return &window->Selection();
                }
            }
            return nullptr;
        });
        persons_ = std::make_unique<CPersonDlg>(*doc_, nullptr);
        listsChanged_ = [this] {
            gestures_->Refresh();
            persons_->Refresh();
        };
        for (CNameListerDlg* lister : {static_cast<CNameListerDlg*>(gestures_.get()),
                                       static_cast<CNameListerDlg*>(persons_.get())}) {
            lister->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(lister));
        }
    }
    void TearDown() override {
        listsChanged_ = nullptr;
        gestures_.reset();
        persons_.reset();
    }
    // Typed into the edit field, then Enter: the default button Add.
    static void Type(CNameListerDlg& lister, const QString& text) {
        lister.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lister));
        lister.Edit()->setFocus();
        QTest::keyClicks(lister.Edit(), text);
        QTest::keyClick(lister.Edit(), Qt::Key_Return);
    }
    // Typed into an emptied field: coming back to the window after a double-click puts the
    // chosen name into the field, which the user erases first.
    static void TypeAnew(CNameListerDlg& lister, const QString& text) {
        lister.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lister));
        lister.Edit()->setFocus();
        lister.Edit()->selectAll();
        QTest::keyClick(lister.Edit(), Qt::Key_Backspace);
        QTest::keyClicks(lister.Edit(), text);
        QTest::keyClick(lister.Edit(), Qt::Key_Return);
    }
    static void SelectRow(CNameListerDlg& lister, int row) {
        QListWidget* list = lister.ListWidget();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // A real double-click: press and release, then the second press that the system reports
    // as the double-click (QTest's double-click alone skips the first press).
    static void DoubleClickRow(CNameListerDlg& lister, int row) {
        QListWidget* list = lister.ListWidget();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    // A key with Ctrl, where the keyboard sends it: to the control that has the focus.
    static void CtrlKey(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }

    std::unique_ptr<CGesturesDlg> gestures_;
    std::unique_ptr<CPersonDlg> persons_;
};

TEST_F(Listers, HaveTheirTemplatesTitlesAndHints) {
    struct Case {
        CNameListerDlg* lister;
        int templateId;
        const char* title;
        const char* hint;
    };
    const Case cases[] = {
        {gestures_.get(), 134, "Gesture/Action Lister",
         "Type all actions before annotating your sequence"},
        {persons_.get(), 145, "Person/Modality Lister",
         "Type all modalities before annotating your sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.lister->objectName(), QString::number(c.templateId));
        EXPECT_EQ(c.lister->windowTitle(), QString(c.title));
        QStringList texts;
        for (const QLabel* label : c.lister->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(texts.contains(QString(c.hint)));
        EXPECT_EQ(c.lister->AddButton()->text(), QString("Add"));
        EXPECT_EQ(c.lister->AddButton()->objectName(), QString("1012"));
        EXPECT_TRUE(c.lister->AddButton()->isDefault());
        EXPECT_EQ(c.lister->DeleteButton()->text(), QString("Delete"));
        EXPECT_EQ(c.lister->DeleteButton()->objectName(), QString("1013"));
        EXPECT_FALSE(c.lister->DeleteButton()->isEnabled());
        EXPECT_NE(c.lister->findChild<QWidget*>(QString("1011")), nullptr);
    }
}

TEST_F(Listers, AddKeepsTheListSortedAndClearsTheField) {
    Type(*gestures_, "b");
    Type(*gestures_, "A");
    Type(*gestures_, "Wave Hand");
    Type(*gestures_, "c");
    const std::vector<std::string> expected{"A", "b", "c", "Wave_Hand"};
    EXPECT_EQ(doc_->model.Gestures().Entries(), expected);
    EXPECT_EQ(Shown(*gestures_), expected);
    EXPECT_TRUE(gestures_->Edit()->text().isEmpty());

    // Add with an empty field puts an empty entry at the top.
    gestures_->AddButton()->click();
    EXPECT_EQ(Shown(*gestures_), (std::vector<std::string>{"", "A", "b", "c", "Wave_Hand"}));
    EXPECT_EQ(doc_->model.Persons().Count(), 0) << "each lister has its own list";
}

TEST_F(Listers, SelectingEnablesDeleteAndTypingDisablesIt) {
    Type(*persons_, "subject1");
    Type(*persons_, "left_hand");
    Type(*persons_, "subject2");
    SelectRow(*persons_, 1);
    EXPECT_TRUE(persons_->DeleteButton()->isEnabled());
    EXPECT_FALSE(persons_->AddButton()->isEnabled());
    EXPECT_TRUE(persons_->DeleteButton()->hasFocus());

    QTest::keyClicks(persons_->Edit(), "x");
    EXPECT_FALSE(persons_->DeleteButton()->isEnabled());
    EXPECT_TRUE(persons_->AddButton()->isEnabled());

    SelectRow(*persons_, 1);
    persons_->DeleteButton()->click();
    EXPECT_EQ(doc_->model.Persons().Entries(), (std::vector<std::string>{"left_hand", "subject2"}));
    EXPECT_EQ(Shown(*persons_), doc_->model.Persons().Entries());
    // Nothing selected any more: a second Delete removes nothing.
    persons_->DeleteButton()->click();
    EXPECT_EQ(doc_->model.Persons().Count(), 2);
}

TEST_F(Listers, AGestureDoubleClickNeedsALayer3WithASelection) {
    Type(*gestures_, "point");
    Type(*gestures_, "wave");

    DoubleClickRow(*gestures_, 1);  // no layer at all
    EXPECT_FALSE(doc_->model.Gestures().IsLocked());

    Layer segmentation(LayerType::Segmentation);
    doc_->model.SetCurrentLayer(&segmentation);
    DoubleClickRow(*gestures_, 1);
    EXPECT_FALSE(doc_->model.Gestures().IsLocked());

    CAnnotateGestDlg& layer = AddLayer();
    DoubleClickRow(*gestures_, 1);  // no selection yet
    EXPECT_FALSE(doc_->model.Gestures().IsLocked());
    EXPECT_EQ(layer.GetLayer().Events()->Count(), 0);
    EXPECT_EQ(gestures_->windowTitle(), QString("Gesture/Action Lister"));

    QTest::mouseClick(
        &layer, Qt::LeftButton, {},
        QPoint((layer.ThumbnailRects()[1].left + layer.ThumbnailRects()[1].right) / 2, 60));
    DoubleClickRow(*gestures_, 1);
    ASSERT_EQ(layer.GetLayer().Events()->Count(), 1);
    EXPECT_EQ((*layer.GetLayer().Events())[0], (GestureEvent{{18, 18, true}, {18, 18, true}, 1}));
    EXPECT_TRUE(doc_->model.Gestures().IsLocked());
    EXPECT_EQ(gestures_->windowTitle(), QString("Gesture/Action Lister - Locked"));

    // Locked: names still come in, and the event keeps its name as the positions move; no
    // entry is deleted any more; double-clicks still create events.
    TypeAnew(*gestures_, "zoom");
    EXPECT_TRUE(gestures_->Edit()->text().isEmpty());
    TypeAnew(*gestures_, "arm up");
    EXPECT_EQ(Shown(*gestures_), (std::vector<std::string>{"arm_up", "point", "wave", "zoom"}));
    EXPECT_EQ((*layer.GetLayer().Events())[0].gestureIndex, 2);
    EXPECT_EQ(doc_->model.Gestures().EntryName((*layer.GetLayer().Events())[0].gestureIndex), "wave");
    EXPECT_EQ(gestures_->windowTitle(), QString("Gesture/Action Lister - Locked"));
    SelectRow(*gestures_, 1);
    gestures_->DeleteButton()->click();
    EXPECT_EQ(doc_->model.Gestures().Entries(),
              (std::vector<std::string>{"arm_up", "point", "wave", "zoom"}));
    DoubleClickRow(*gestures_, 3);
    ASSERT_EQ(layer.GetLayer().Events()->Count(), 2);
    EXPECT_EQ((*layer.GetLayer().Events())[1].gestureIndex, 3);
    // Undo takes the late name back and the event's position with it.
    doc_->model.UndoStack().undo();  // the event of "zoom"
    doc_->model.UndoStack().undo();  // the Add of "arm up"
    EXPECT_EQ(doc_->model.Gestures().Entries(), (std::vector<std::string>{"point", "wave", "zoom"}));
    EXPECT_EQ((*layer.GetLayer().Events())[0].gestureIndex, 1);
    doc_->model.SetCurrentLayer(nullptr);
}

// A name added after the list's first use is saved as if it had been typed before it: the file
// lists the names in order and the events by their positions, nothing else.
TEST_F(Listers, ANameAddedAfterFirstUseSavesAsIfTypedFirst) {
    Type(*gestures_, "wave");
    CAnnotateGestDlg& layer = AddLayer();
    QTest::mouseClick(
        &layer, Qt::LeftButton, {},
        QPoint((layer.ThumbnailRects()[1].left + layer.ThumbnailRects()[1].right) / 2, 60));
    DoubleClickRow(*gestures_, 0);
    ASSERT_TRUE(doc_->model.Gestures().IsLocked());
    TypeAnew(*gestures_, "clap");
    const std::string late = doc_->FormatAnnotations();

    // The same annotation with both names typed first.
    doc_->model.UndoStack().setIndex(0);
    ASSERT_EQ(doc_->model.Gestures().Count(), 0);
    Type(*gestures_, "clap");
    Type(*gestures_, "wave");
    QTest::mouseClick(
        &layer, Qt::LeftButton, {},
        QPoint((layer.ThumbnailRects()[1].left + layer.ThumbnailRects()[1].right) / 2, 60));
    DoubleClickRow(*gestures_, 1);
    EXPECT_EQ(doc_->FormatAnnotations(), late);
    EXPECT_NE(late.find("clap"), std::string::npos);
    doc_->model.SetCurrentLayer(nullptr);
}

TEST_F(Listers, APersonDoubleClickSetsTheCurrentLayersModality) {
    Type(*persons_, "subject1");
    Type(*persons_, "left_hand");
    DoubleClickRow(*persons_, 1);
    EXPECT_FALSE(doc_->model.Persons().IsLocked()) << "no layer exists";
    EXPECT_EQ(persons_->windowTitle(), QString("Person/Modality Lister"));

    CAnnotateGestDlg& layer = AddLayer();
    test::Arrange(layer.GetLayer()).SetName("hands");
    DoubleClickRow(*persons_, 1);
    EXPECT_TRUE(doc_->model.Persons().IsLocked());
    EXPECT_EQ(layer.GetLayer().GetModality(), 1);
    EXPECT_EQ(layer.windowTitle(), QString("Annotation Layer 3 - hands - subject1"));
    EXPECT_EQ(persons_->windowTitle(), QString("Person/Modality Lister - Locked"));
}

// Add and Delete go through the document, which renumbers what the layers and events hold and
// refuses to delete an entry in use.
TEST_F(Listers, AddAndDeleteKeepWhatRecordsName) {
    Type(*gestures_, "wave");
    Layer* layer = doc_->model.AddLayer(LayerType::Gestures, "hands");
    layer->Events()->Append(GestureEvent{{1, 2, true}, {1, 2, true}, 0});
    Type(*gestures_, "attack");
    EXPECT_EQ(Shown(*gestures_), (std::vector<std::string>{"attack", "wave"}));
    EXPECT_EQ((*layer->Events())[0].gestureIndex, 1);

    SelectRow(*gestures_, 1);
    gestures_->DeleteButton()->click();
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{"wave is in use."});
    EXPECT_EQ(Shown(*gestures_), (std::vector<std::string>{"attack", "wave"}));

    SelectRow(*gestures_, 0);
    gestures_->DeleteButton()->click();
    EXPECT_EQ(Shown(*gestures_), std::vector<std::string>{"wave"});
    EXPECT_EQ((*layer->Events())[0].gestureIndex, 0);

    // The layer's default person names no one, before and after a name is typed.
    Type(*persons_, "left_hand");
    EXPECT_EQ(layer->GetModality(), 1);
    EXPECT_EQ(doc_->model.Persons().EntryName(layer->GetModality()), "");
    EXPECT_EQ(prompter_.Messages().size(), 1u);
    doc_->model.SetCurrentLayer(nullptr);
}

// After Add the field holds nothing of its own to undo: Ctrl+Z takes the Add back in the
// document. Typing not yet added is the field's, and its Ctrl+Z undoes that first.
TEST_F(Listers, CtrlZAfterAddUndoesTheAddNotTheField) {
    using Names = std::vector<std::string>;
    Type(*persons_, "anna");
    Type(*persons_, "bob");
    QLineEdit* edit = persons_->Edit();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(doc_->model.Persons().Entries(), (Names{"anna", "bob"}));

    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(doc_->model.Persons().Entries(), Names{"anna"});
    EXPECT_EQ(Shown(*persons_), Names{"anna"});
    EXPECT_EQ(edit->text().toStdString(), "");
    CtrlKey(Qt::Key_Y);
    EXPECT_EQ(doc_->model.Persons().Entries(), (Names{"anna", "bob"}));
    EXPECT_EQ(edit->text().toStdString(), "");
    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(doc_->model.Persons().Entries(), Names{"anna"});

    QTest::keyClicks(edit, "cy");
    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(doc_->model.Persons().Entries(), Names{"anna"});
    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(doc_->model.Persons().Entries(), Names{});
    EXPECT_EQ(Shown(*persons_), Names{});
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(doc_->model.Gestures().Count(), 0);
}

// Delete, refused or done, leaves the field empty with Add enabled and the focus in the field:
// the next name can be typed at once, and Ctrl+Z from there takes a deletion back.
TEST_F(Listers, AfterDeleteTheFieldIsReadyForTheNextName) {
    using Names = std::vector<std::string>;
    Type(*gestures_, "wave");
    Type(*gestures_, "attack");
    Layer* layer = doc_->model.AddLayer(LayerType::Gestures, "hands");
    layer->Events()->Append(GestureEvent{{1, 2, true}, {1, 2, true}, 1});
    QLineEdit* edit = gestures_->Edit();
    const auto expectReady = [&] {
        EXPECT_EQ(edit->text().toStdString(), "");
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_TRUE(gestures_->AddButton()->isEnabled());
        EXPECT_FALSE(gestures_->DeleteButton()->isEnabled());
    };

    SelectRow(*gestures_, 1);
    gestures_->DeleteButton()->click();
    EXPECT_EQ(prompter_.Messages(), Names{"wave is in use."});
    expectReady();
    QTest::keyClicks(edit, "zoom");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(doc_->model.Gestures().Entries(), (Names{"attack", "wave", "zoom"}));

    SelectRow(*gestures_, 0);
    gestures_->DeleteButton()->click();
    EXPECT_EQ(doc_->model.Gestures().Entries(), (Names{"wave", "zoom"}));
    EXPECT_EQ((*layer->Events())[0].gestureIndex, 0);
    expectReady();
    CtrlKey(Qt::Key_Z);
    EXPECT_EQ(doc_->model.Gestures().Entries(), (Names{"attack", "wave", "zoom"}));
    EXPECT_EQ(Shown(*gestures_), (Names{"attack", "wave", "zoom"}));
    EXPECT_EQ((*layer->Events())[0].gestureIndex, 1);
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(prompter_.Messages().size(), 1u);
    doc_->model.SetCurrentLayer(nullptr);
}

TEST_F(Listers, EscapeAndOkDoNothingAndTheCloseBoxHides) {
    persons_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(persons_.get()));
    persons_->Edit()->setFocus();
    QTest::keyClick(persons_->Edit(), Qt::Key_Escape);
    EXPECT_TRUE(persons_->isVisible());
    persons_->accept();
    persons_->reject();
    EXPECT_TRUE(persons_->isVisible());
    EXPECT_EQ(persons_->result(), 0);
    EXPECT_TRUE(persons_->close());
    EXPECT_FALSE(persons_->isVisible());
    persons_->show();
    EXPECT_TRUE(persons_->isVisible());
}

TEST_F(Listers, RefreshShowsAListChangedOutside) {
    doc_->model.BuildGestures().AddEntry("b");
    doc_->model.BuildGestures().AddEntry("a");
    doc_->model.BuildGestures().Lock();
    gestures_->Refresh();
    EXPECT_EQ(Shown(*gestures_), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gestures_->windowTitle(), QString("Gesture/Action Lister - Locked"));
}

// The name dialog ends only with OK.
TEST(TextDlg, EndsOnlyWithOkAndHandsBackTheField) {
    std::string name;
    CTextDlg dialog(name, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString("Enter Name"));
    EXPECT_EQ(dialog.objectName(), QString("148"));
    QPushButton* ok = dialog.findChild<QPushButton*>(QString("1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1) << "no Cancel";

    QLineEdit* edit = dialog.findChild<QLineEdit*>(QString("1030"));
    ASSERT_NE(edit, nullptr);
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(edit, "right hand");
        QTest::keyClick(edit, Qt::Key_Escape);
        dialog.close();
        stillOpen = dialog.isVisible();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(name, "right hand");

    // An empty field gives an empty name.
    std::string empty = "x";
    CTextDlg second(empty, nullptr);
    second.findChild<QLineEdit*>(QString("1030"))->clear();
    QTimer::singleShot(0, &second, [&] { second.findChild<QPushButton*>(QString("1"))->click(); });
    EXPECT_EQ(second.exec(), QDialog::Accepted);
    EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace tavlo::test
