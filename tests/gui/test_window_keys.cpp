// The main keys from every window: Save, Open, Undo, Redo, Help and the page keys act from the
// layer windows, the listers, the Video Viewer and the Event Lister as from the main window.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/AnnotateLayer1.h"
#include "ui/CAnnotateGestDlg.h"
#include "ui/CEventLister.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CVideoViewDlg.h"
#include "ui/HelpWindow.h"

namespace tavlo::test {
namespace {

enum class KeyWindow { Main, Layer1, Layer3, GestureLister, PersonLister, VideoViewer, EventLister };

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Three 200 x 160 images with a person, a gesture, a Layer 1/2 and a Layer 3 window and every
// tool window shown.
class WindowKeys : public GuiTest, public testing::WithParamInterface<KeyWindow> {
  protected:
    void SetUp() override {
        CreateFrame();
        WriteSequence(sequenceDir_, 3, 200, 160, 40, 200);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
        doc_->model.AddListEntry(doc_->model.Persons(), "anna");
        doc_->model.AddListEntry(doc_->model.Gestures(), "wave");
        layer1_ = WindowOf<AnnotateLayer1>(doc_->model.UserAddLayer(LayerType::Segmentation, "hand"));
        layer3_ = WindowOf<CAnnotateGestDlg>(doc_->model.UserAddLayer(LayerType::Gestures, "talk"));
        ASSERT_NE(layer1_, nullptr);
        ASSERT_NE(layer3_, nullptr);
        frame_->OnCommand(ID_WINDOWS_EVENTLISTER);
        ShowAndActivate();
    }

    QWidget* Window() const {
        switch (GetParam()) {
            case KeyWindow::Main:
                return frame_.get();
            case KeyWindow::Layer1:
                return layer1_;
            case KeyWindow::Layer3:
                return layer3_;
            case KeyWindow::GestureLister:
                return frame_->GestureLister();
            case KeyWindow::PersonLister:
                return frame_->PersonLister();
            case KeyWindow::VideoViewer:
                return frame_->VideoViewer();
            case KeyWindow::EventLister:
                return frame_->EventLister();
        }
        return nullptr;
    }

    // Makes the window the active one, as a click on it would, and sends it the key.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* window = Window();
        ASSERT_NE(window, nullptr);
        window->show();
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    QString Title() const { return frame_->windowTitle(); }
    QString ActionText(int id) const { return frame_->Action(id)->text(); }

    AnnotateLayer1* layer1_ = nullptr;
    CAnnotateGestDlg* layer3_ = nullptr;
};

TEST_P(WindowKeys, PageKeysUndoRedoSaveHelpAndOpenActAsInTheMainWindow) {
    // The page keys step the sequence.
    EXPECT_EQ(Title(), QString("img0000.pgm - Tavlo"));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(doc_->sequence.currentIndex.load(), 1);
    EXPECT_EQ(Title(), QString("Tavlo - img0001.pgm - [1/2]"));
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(doc_->sequence.currentIndex.load(), 2) << "wraps around backwards";
    EXPECT_EQ(Title(), QString("Tavlo - img0002.pgm - [2/2]"));

    // Undo takes the Layer 3 layer back (its window goes with it), Redo brings it again.
    frame_->UpdateCommandUI();
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), QString("&Undo Add Layer"));
    if (GetParam() != KeyWindow::Layer3) {
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(doc_->model.Layers().size(), 1u);
        EXPECT_EQ(ActionText(ID_EDIT_UNDO), QString("&Undo Add Layer"));
        EXPECT_EQ(ActionText(ID_EDIT_REDO), QString("&Redo Add Layer"));
        Key(Qt::Key_Y, Qt::ControlModifier);
        ASSERT_EQ(doc_->model.Layers().size(), 2u);
        layer3_ = WindowOf<CAnnotateGestDlg>(doc_->model.Layers()[1]);
        EXPECT_EQ(ActionText(ID_EDIT_REDO), QString("&Redo"));
    }
    // A list edit, taken back and made again.
    doc_->model.AddListEntry(doc_->model.Gestures(), "nod");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc_->model.Gestures().Entries(), std::vector<std::string>{"wave"});
    EXPECT_EQ(ActionText(ID_EDIT_REDO), QString("&Redo Add Entry"));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc_->model.Gestures().Entries(), (std::vector<std::string>{"nod", "wave"}));
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), QString("&Undo Add Entry"));
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), QString("Modified"));

    // Save: the first one asks for a name; the file holds the document's annotations.
    const std::filesystem::path saved = sequenceDir_.Path() / "keys.txt";
    int asked = 0;
    frame_->SetSaveFileChooser([&](DocumentHost::FileKind, const std::string&) {
        ++asked;
        return std::optional<std::string>(saved.string());
    });
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadAll(saved), doc_->FormatAnnotations());
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), QString());
    // Again after an edit, to the same file without a question.
    doc_->model.AddListEntry(doc_->model.Gestures(), "clap");
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(ReadAll(saved).find("clap"), std::string::npos);
    EXPECT_EQ(ReadAll(saved), doc_->FormatAnnotations());

    // Help.
    Key(Qt::Key_F1);
    ASSERT_NE(frame_->Help(), nullptr);
    EXPECT_TRUE(frame_->Help()->isVisible());
    EXPECT_EQ(frame_->Help()->windowTitle(), QString("Tavlo User Manual"));
    frame_->Help()->close();

    // Open, last: a new sequence replaces the windows.
    TempDir other;
    WriteSequence(other, 2, 20, 16);
    int chosen = 0;
    frame_->SetOpenFileChooser([&] {
        ++chosen;
        return QString::fromStdString(ImagePath(other, 1));
    });
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(Title(), QString("img0001.pgm - Tavlo"));
    EXPECT_EQ(doc_->ImageCount(), 2);
    EXPECT_TRUE(prompter_.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowKeys,
                         testing::Values(KeyWindow::Main, KeyWindow::Layer1, KeyWindow::Layer3,
                                         KeyWindow::GestureLister, KeyWindow::PersonLister,
                                         KeyWindow::VideoViewer, KeyWindow::EventLister),
                         [](const testing::TestParamInfo<KeyWindow>& info) {
                             switch (info.param) {
                                 case KeyWindow::Main:
                                     return "Main";
                                 case KeyWindow::Layer1:
                                     return "Layer1";
                                 case KeyWindow::Layer3:
                                     return "Layer3";
                                 case KeyWindow::GestureLister:
                                     return "GestureLister";
                                 case KeyWindow::PersonLister:
                                     return "PersonLister";
                                 case KeyWindow::VideoViewer:
                                     return "VideoViewer";
                                 case KeyWindow::EventLister:
                                     return "EventLister";
                             }
                             return "";
                         });

// The page keys step the sequence before a focused slider of a Layer 3 sees them, so that the
// thumbnail count or the step never changes under the user.
TEST_F(GuiTest, ThePageKeysLeaveAFocusedLayer3SliderAlone) {
    CreateFrame();
    WriteSequence(sequenceDir_, 30);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 10)));
    ShowAndActivate();
    doc_->model.AddListEntry(doc_->model.Persons(), "anna");
    doc_->model.AddListEntry(doc_->model.Gestures(), "wave");
    auto* layer = WindowOf<CAnnotateGestDlg>(doc_->model.UserAddLayer(LayerType::Gestures, "talk"));
    ASSERT_NE(layer, nullptr);
    layer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(layer));
    for (const int id : {IDC_GEST_THUMBS, IDC_GEST_STEPS}) {
        SCOPED_TRACE(id);
        auto* slider = layer->findChild<QSlider*>(QString::number(id));
        ASSERT_NE(slider, nullptr);
        slider->setFocus();
        const int value = slider->value();
        QTest::keyClick(layer->windowHandle(), Qt::Key_PageDown);
        EXPECT_EQ(doc_->sequence.currentIndex.load(), 9);
        QTest::keyClick(layer->windowHandle(), Qt::Key_PageUp);
        QTest::keyClick(layer->windowHandle(), Qt::Key_PageUp);
        EXPECT_EQ(doc_->sequence.currentIndex.load(), 11);
        QTest::keyClick(layer->windowHandle(), Qt::Key_PageDown);
        EXPECT_EQ(slider->value(), value);
    }
    EXPECT_EQ(layer->ThumbnailCount(), 6);
    EXPECT_EQ(layer->Step(), 1);
}

// A text box keeps Undo while it has typing of its own to take back; with none, Ctrl+Z in it
// reaches the document.
TEST_F(GuiTest, ATextBoxInAListerKeepsItsOwnUndoThenPassesItOn) {
    CreateFrame();
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    ShowAndActivate();
    doc_->model.AddListEntry(doc_->model.Gestures(), "wave");
    CGesturesDlg* lister = frame_->GestureLister();
    lister->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lister));
    auto* edit = lister->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(lister->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString()) << "the typing is undone";
    EXPECT_EQ(doc_->model.Gestures().Entries(), std::vector<std::string>{"wave"});
    QTest::keyClick(lister->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc_->model.Gestures().Entries(), std::vector<std::string>{}) << "then the Add is";
    // Save from the text box too.
    const std::filesystem::path saved = sequenceDir_.Path() / "typed.txt";
    frame_->SetSaveFileChooser([&](DocumentHost::FileKind, const std::string&) {
        return std::optional<std::string>(saved.string());
    });
    QTest::keyClick(lister->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadAll(saved), doc_->FormatAnnotations());
}

}  // namespace
}  // namespace tavlo::test
