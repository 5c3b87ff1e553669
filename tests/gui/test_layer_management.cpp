/*
 * Drives the annotation layers, their lister windows and the Windows menu through a real main
 * frame, mostly by simulated keys, clicks and menu triggers. The fixture's helpers open a picture
 * sequence, look menu entries up by text or position, and answer the name dialog that adding a
 * layer brings up. The tests then compare three views of the same state: the document's model, the
 * layer windows and the menu entries. Order matters throughout: a sequence must be open and the
 * person or gesture list filled before a layer can be added, and the menu is refreshed before its
 * entries are read.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/AnnotateLayer1.h"
#include "ui/CAnnotateGestDlg.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CTextDlg.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"

namespace tavlo::test {
namespace {

class LayerManagement : public GuiTest {
  protected:
    // The settings text goes in when the frame is created, so window places stored in it are known
    // before the sequence opens. `index` counts from 0 and picks the picture that becomes current.
    void OpenSequence(int count, int index, const std::string& settings = "") {
        CreateFrame(settings);
        doc_->sequence.bayerPattern = 0;  // plain grey pictures
        WriteSequence(sequenceDir_, count, 8, 6, 128, 128);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, index)));
    }

    // Finds the submenu by its exact text among the entries that own a menu, and returns null when
    // there is none.
    QMenu* AddLayerMenu() const {
        for (QAction* action : frame_->WindowsMenu()->actions()) {
            if (action->menu() != nullptr && action->text() == QString("Add Annotation Layer")) {
                return action->menu();
            }
        }
        return nullptr;
    }
    // A missing item is recorded as a test failure here and null is returned. The text has to
    // match exactly, and the enabled state is whatever the last UpdateCommandUI left.
    QAction* AddLayerItem(const char* text) const {
        QMenu* menu = AddLayerMenu();
        EXPECT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == QString(text)) {
                return action;
            }
        }
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    // The Windows menu as the user opens it: the update rules run first.
    QStringList WindowsEntries() const {
        frame_->UpdateCommandUI();
        QStringList texts;
        for (const QAction* action : frame_->WindowsMenu()->actions()) {
            // Separators become "-" so that a position in this list equals the position
            // WindowsEntry takes.
            texts << (action->isSeparator() ? QString("-") : action->text());
        }
        return texts;
    }
    // Positions count separators too. Seven fixed entries fill 0 to 6, so layer k sits at 7 + k. A
    // position past the end gives null, since QList::value returns a default value there.
    QAction* WindowsEntry(int position) const {
        frame_->UpdateCommandUI();
        return frame_->WindowsMenu()->actions().value(position);
    }

    // Chooses the item of "Add Annotation Layer" and types `name` into "Enter Name".
    void AddLayerFromMenu(const char* item, const QString& name) {
        bool asked = false;
        // Queued before the item is triggered, because the modal dialog keeps trigger() from
        // returning. The zero timer fires inside the dialog's own event loop, finds the dialog as
        // the active modal widget and closes it with Return. Capturing `asked` by reference works
        // since the helper is still waiting in trigger() at that moment. An empty name types
        // nothing and Return still confirms it.
        QTimer::singleShot(0, frame_.get(), [&] {
            auto* dialog = qobject_cast<CTextDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            asked = true;
            QTest::keyClicks(dialog->Edit(), name);
            QTest::keyClick(dialog->Edit(), Qt::Key_Return);
        });
        // The item's enabled state depends on the lists in the model, which tests change directly,
        // so it is brought up to date first.
        frame_->UpdateCommandUI();
        AddLayerItem(item)->trigger();
        // Stays false if the dialog never opened or was of another type, as the assertion in the
        // lambda leaves only the lambda.
        EXPECT_TRUE(asked);
    }
    // Gives null for a position past the last layer, so a test can assert on the window without
    // checking the count first.
    CAnnotateGestDlg* GestureLayer(std::size_t position) const {
        return position < doc_->model.Layers().size()
                   ? WindowOf<CAnnotateGestDlg>(doc_->model.Layers()[position])
                   : nullptr;
    }

    static void TypeInto(CNameListerDlg& lister, const QString& text) {
        lister.activateWindow();
        // Activation is asynchronous in the window system, so focus and keys wait until the window
        // is really active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lister));
        lister.Edit()->setFocus();
        QTest::keyClicks(lister.Edit(), text);
        QTest::keyClick(lister.Edit(), Qt::Key_Return);
    }
    // The entry must occur exactly once, otherwise the clicked row would be ambiguous.
    // visualItemRect is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    static void DoubleClickEntry(CNameListerDlg& lister, const QString& text) {
        QListWidget* list = lister.ListWidget();
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QPoint at = list->visualItemRect(found.front()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Clicks the centre of a thumbnail, counted from 0. The rectangles belong to the strip's
    // present layout, so after a change of the sliders the layer is repainted before this is
    // called.
    static void ClickThumbnail(CAnnotateGestDlg& layer, int position,
                               Qt::KeyboardModifiers modifiers = {}) {
        const StripRect r = layer.ThumbnailRects().at(std::size_t(position));
        QTest::mouseClick(&layer, Qt::LeftButton, modifiers,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // Controls in the layer carry their command id, written in decimal, as object name. Sliders,
    // buttons and the check box are found the same way.
    static QString Label(CAnnotateGestDlg& layer, int id) {
        return layer.findChild<QLabel*>(QString::number(id))->text();
    }
    // Rows of the viewer, along its middle column, that hold the caption's white box.
    static int CaptionRows(CVideoViewDlg& viewer) {
        // RGB32 makes each pixel read back fully opaque, so it can be compared with qRgb, which
        // also sets full alpha.
        const QImage painted = viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int rows = 0;
        for (int y = 0; y < painted.height(); ++y) {
            // The comparison adds 1 for a white pixel and 0 otherwise. The grey pictures
            // contribute nothing, so the count is 0 without a caption.
            rows += painted.pixel(painted.width() / 2, y) == qRgb(255, 255, 255);
        }
        return rows;
    }
};

// Walks one event from empty lists to the line in the annotation text, entirely through the
// windows. Later steps build on earlier ones: the image index, the slider values and the order of
// the gesture list all enter the numbers expected further down.
TEST_F(LayerManagement, TheTypicalRoadToAnEventAndItsStroke) {
    OpenSequence(48, 0);
    ShowAndActivate();
    CGesturesDlg* gestures = frame_->GestureLister();
    CPersonDlg* persons = frame_->PersonLister();
    ASSERT_NE(gestures, nullptr);
    ASSERT_NE(persons, nullptr);
    EXPECT_TRUE(gestures->isVisible());
    EXPECT_TRUE(persons->isVisible());

    TypeInto(*persons, "subject 1");
    TypeInto(*persons, "left_hand");
    TypeInto(*gestures, "wave");
    TypeInto(*gestures, "point");
    // The space typed in "subject 1" is stored as an underscore, and entries are kept sorted
    // rather than in typing order: "left_hand" was typed second but comes first.
    EXPECT_EQ(doc_->model.Persons().Entries(), (std::vector<std::string>{"left_hand", "subject_1"}));
    EXPECT_EQ(doc_->model.Gestures().Entries(), (std::vector<std::string>{"point", "wave"}));

    AddLayerFromMenu("Layer 3 - Gestures/Actions", "hands");
    CAnnotateGestDlg* layer = GestureLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(doc_->model.CurrentLayer(), &layer->GetLayer());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->windowTitle(), QString("Annotation Layer 3 - hands"));
    EXPECT_EQ(layer->GetLayer().GetCommandId(), 40001);
    // Seven fixed entries plus the one layer.
    ASSERT_EQ(WindowsEntries().size(), 8);
    EXPECT_EQ(WindowsEntries()[7], QString("Anno3_hands"));
    EXPECT_TRUE(WindowsEntry(7)->isChecked());

    // To image 20 with the main window's Page Up.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->FocusView();
    // Each Page Up moves one image forward, so 20 presses lead from image 0 to image 20.
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(frame_->View(), Qt::Key_PageUp);
    }
    ASSERT_EQ(doc_->sequence.currentIndex, 20);

    // 25 thumbnails two images apart: position i shows image 20 + (i - 12) x 2.
    layer->grab();
    layer->findChild<QSlider*>(QString::number(IDC_GEST_THUMBS))->setValue(25);
    layer->findChild<QSlider*>(QString::number(IDC_GEST_STEPS))->setValue(2);
    // grab() renders at once, so the new slider values have gone through a paint before the
    // rectangles are read.
    layer->grab();
    ASSERT_EQ(layer->ThumbnailRects().size(), 25u);
    // Position 8 is image 20 + (8 - 12) x 2 = 12, and position 22 is 20 + (22 - 12) x 2 = 40. The
    // click with Shift extends the selection from the first to the second.
    ClickThumbnail(*layer, 8);
    ClickThumbnail(*layer, 22, Qt::ShiftModifier);
    EXPECT_EQ(layer->Selection(), (FrameRange{12, 40, true}));

    DoubleClickEntry(*gestures, "wave");
    ASSERT_EQ(layer->GetLayer().Events()->Count(), 1);
    // A new event takes the selection for both the gesture and its stroke. The last number is the
    // gesture's index in the sorted list, where "point" is 0 and "wave" is 1.
    EXPECT_EQ((*layer->GetLayer().Events())[0], (GestureEvent{{12, 40, true}, {12, 40, true}, 1}));
    // The list is locked from its first use on, as events refer to gestures by position.
    EXPECT_EQ(gestures->windowTitle(), QString("Gesture/Action Lister - Locked"));

    ClickThumbnail(*layer, 11);  // image 18
    layer->findChild<QPushButton*>(QString::number(IDC_GEST_STROKESTART))->click();
    // Still computed from image 20 in the middle: 20 + (17 - 12) x 2 = 30. Clicking a thumbnail
    // has therefore not moved the strip.
    ClickThumbnail(*layer, 17);  // image 30
    layer->findChild<QPushButton*>(QString::number(IDC_GEST_STROKESTOP))->click();
    // Only the stroke has narrowed, to 18 to 30; the gesture keeps 12 to 40 although the selection
    // has changed since.
    EXPECT_EQ((*layer->GetLayer().Events())[0], (GestureEvent{{12, 40, true}, {18, 30, true}, 1}));
    EXPECT_TRUE(prompter_.Messages().empty());

    layer->grab();
    const std::pair<int, const char*> labels[] = {
        {IDC_GEST_NAME, "wave"},
        {IDC_GEST_GESTURE_START_VALUE, "12"},
        {IDC_GEST_STROKE_START_VALUE, "18"},
        {IDC_GEST_STROKE_END_VALUE, "30"},
        {IDC_GEST_GESTURE_END_VALUE, "40"},
    };
    for (const auto& [id, text] : labels) {
        EXPECT_EQ(Label(*layer, id), QString(text)) << id;
    }

    // The person/modality of the layer.
    DoubleClickEntry(*persons, "subject_1");
    // The person is appended to the title, and using it locks the person list just as the event
    // locked the gestures.
    EXPECT_EQ(layer->windowTitle(), QString("Annotation Layer 3 - hands - subject_1"));
    EXPECT_EQ(persons->windowTitle(), QString("Person/Modality Lister - Locked"));

    // The viewer writes the event's name once "Show on Viewer" is checked.
    CVideoViewDlg* viewer = frame_->VideoViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(CaptionRows(*viewer), 0);
    layer->findChild<QCheckBox*>(QString::number(IDC_GEST_SHOWONVIEWER))->click();
    EXPECT_GT(CaptionRows(*viewer), 10);
    // Steps from 20 to 41, the first image after the event's end at 40.
    doc_->NextImage(21);  // image 41: no event
    EXPECT_EQ(CaptionRows(*viewer), 0);

    // What a save would write: one event line naming the four images.
    const std::string annotations = doc_->FormatAnnotations();
    // The order is gesture start, stroke start, stroke end, gesture end. The file numbers equal
    // the image indices.
    EXPECT_NE(annotations.find("img0012.pgm img0018.pgm img0030.pgm img0040.pgm"),
              std::string::npos)
        << annotations;
}

// Segmentation needs an open sequence and a person; gestures need a gesture entry as well.
TEST_F(LayerManagement, AddItemsNeedASequenceAndTheirLists) {
    CreateFrame();
    EXPECT_FALSE(frame_->CommandStatus(ID_ADDLAYER_SEGMENTATION).enabled);
    EXPECT_FALSE(frame_->CommandStatus(ID_ADDLAYER_GESTURES).enabled);
    WriteSequence(sequenceDir_, 5);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));

    struct Case {
        const char* person;
        const char* gesture;
        bool segmentation;
        bool gestures;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, false},
        {nullptr, "wave", false, false},
        {"subject1", nullptr, true, true},  // the gesture added in the row before stays
    };
    // The rows are cumulative, as each adds to the same model. A null adds nothing, so the order
    // of the rows is part of the test.
    for (const Case& c : cases) {
        if (c.person != nullptr) {
            doc_->model.BuildPersons().UserAdd(c.person);
        }
        if (c.gesture != nullptr) {
            doc_->model.BuildGestures().UserAdd(c.gesture);
        }
        frame_->UpdateCommandUI();
        EXPECT_EQ(AddLayerItem("Layer 1/2 - Segmentation")->isEnabled(), c.segmentation);
        EXPECT_EQ(AddLayerItem("Layer 3 - Gestures/Actions")->isEnabled(), c.gestures);
    }
    // Emptying the gestures while the person stays shows that only the gesture item depends on
    // that list.
    doc_->model.BuildGestures() = NameList();
    frame_->UpdateCommandUI();
    EXPECT_TRUE(AddLayerItem("Layer 1/2 - Segmentation")->isEnabled());
    EXPECT_FALSE(AddLayerItem("Layer 3 - Gestures/Actions")->isEnabled());
}

TEST_F(LayerManagement, EntriesFollowTheLayersAndToggleThem) {
    OpenSequence(10, 0);
    doc_->model.BuildPersons().UserAdd("subject1");
    doc_->model.BuildGestures().UserAdd("wave");

    // An empty name is allowed and leaves the bare prefix, "Anno3_" in the menu and "Annotation
    // Layer 3 - " in the title.
    AddLayerFromMenu("Layer 3 - Gestures/Actions", "");
    AddLayerFromMenu("Layer 1/2 - Segmentation", "hand");
    // Shares its name with the segmentation layer, so entries have to be tied to layers by command
    // id and not by name.
    AddLayerFromMenu("Layer 3 - Gestures/Actions", "hand");
    ASSERT_EQ(doc_->model.Layers().size(), 3u);
    EXPECT_NE(GestureLayer(0), nullptr);
    auto* segmentation = WindowOf<AnnotateLayer1>(doc_->model.Layers()[1]);
    ASSERT_NE(segmentation, nullptr);
    EXPECT_EQ(segmentation->windowTitle(), QString("Annotation Layer 1 - hand"));
    EXPECT_EQ(GestureLayer(0)->windowTitle(), QString("Annotation Layer 3 - "));
    // The layer added last becomes the current one.
    EXPECT_EQ(doc_->model.CurrentLayer(), &GestureLayer(2)->GetLayer());

    const QStringList entries = WindowsEntries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.mid(0, 7),
              (QStringList{"Gesture Lister", "Person/Modality Lister", "Video Viewer",
                           "EventLister", "-", "Add Annotation Layer", "-"}));
    EXPECT_EQ(entries.mid(7), (QStringList{"Anno3_", "Anno1_hand", "Anno3_hand"}));
    // The id is held by both the layer and its menu action. For k = 2 the entry at position 9
    // carries 40003.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(doc_->model.Layers()[std::size_t(k)]->GetCommandId(), 40001 + k);
        EXPECT_EQ(WindowsEntry(7 + k)->data().toInt(), 40001 + k);
        EXPECT_TRUE(WindowsEntry(7 + k)->isChecked());
    }

    // Choosing an entry hides its shown layer and clears the check; choosing it again shows it.
    WindowsEntry(9)->trigger();
    EXPECT_FALSE(GestureLayer(2)->isVisible());
    EXPECT_FALSE(WindowsEntry(9)->isChecked());
    EXPECT_TRUE(GestureLayer(0)->isVisible()) << "same name, other layer";
    WindowsEntry(9)->trigger();
    EXPECT_TRUE(GestureLayer(2)->isVisible());
    EXPECT_TRUE(WindowsEntry(9)->isChecked());
    // Escape in the layer only hides it; the entry shows it again.
    GestureLayer(2)->reject();
    EXPECT_FALSE(WindowsEntry(9)->isChecked());
    EXPECT_EQ(doc_->model.Layers().size(), 3u);

    // A new sequence over the loaded one: the fixed entries alone, numbering from 40001 again,
    // new empty and unlocked listers.
    prompter_.answers = {false};  // no saving
    // Locked beforehand so that the unlocked state expected after opening proves the list was
    // replaced.
    doc_->model.BuildGestures().Lock();
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 3)));
    EXPECT_TRUE(doc_->model.Layers().empty());
    EXPECT_EQ(doc_->model.CurrentLayer(), nullptr);
    EXPECT_EQ(WindowsEntries().size(), 7);
    EXPECT_EQ(frame_->GestureLister()->ListWidget()->count(), 0);
    EXPECT_EQ(frame_->GestureLister()->windowTitle(), QString("Gesture/Action Lister"));
    EXPECT_FALSE(doc_->model.Gestures().IsLocked());
    // The new lists are empty, so both need an entry again before the gesture item can be chosen.
    doc_->model.BuildPersons().UserAdd("subject1");
    doc_->model.BuildGestures().UserAdd("wave");
    AddLayerFromMenu("Layer 3 - Gestures/Actions", "again");
    EXPECT_EQ(doc_->model.Layers().front()->GetCommandId(), 40001);
    EXPECT_EQ(WindowsEntries().mid(7), QStringList{"Anno3_again"});
}

// Only the person lister has a stored place here, so one test covers both the stored and the
// default placement.
TEST_F(LayerManagement, ListersArePlacedStoredAndToggled) {
    OpenSequence(5, 0, "[Windows]\nPM1=300\nPM2=40\nPM3=150\nPM4=260\n");
    CGesturesDlg* gestures = frame_->GestureLister();
    CPersonDlg* persons = frame_->PersonLister();
    ASSERT_NE(gestures, nullptr);
    ASSERT_NE(persons, nullptr);
    // Without a stored place the gesture lister goes beside the windows already there.
    EXPECT_NE(gestures->pos(), QPoint(0, 0));
    EXPECT_TRUE(gestures->screen()->availableGeometry().contains(gestures->frameGeometry()));
    // 280 by 280 is the size used when nothing is stored.
    EXPECT_EQ(gestures->size(), QSize(280, 280));
    EXPECT_EQ(persons->pos(), QPoint(300, 40));
    EXPECT_EQ(persons->size(), QSize(260, 150)) << "PM3 is the height, PM4 the width";

    frame_->UpdateCommandUI();
    EXPECT_TRUE(frame_->Action(ID_WINDOWS_GESTURELISTER)->isChecked());
    frame_->Action(ID_WINDOWS_GESTURELISTER)->trigger();
    EXPECT_FALSE(gestures->isVisible());
    EXPECT_FALSE(frame_->Action(ID_WINDOWS_GESTURELISTER)->isChecked());
    frame_->Action(ID_WINDOWS_PERSONLISTER)->trigger();
    EXPECT_FALSE(persons->isVisible());
    frame_->Action(ID_WINDOWS_PERSONLISTER)->trigger();
    EXPECT_TRUE(persons->isVisible());
    EXPECT_TRUE(frame_->Action(ID_WINDOWS_PERSONLISTER)->isChecked());
    // The close box hides a lister as well.
    persons->close();
    // close() does not run the menu action, so the check mark is read after a refresh.
    frame_->UpdateCommandUI();
    EXPECT_FALSE(frame_->Action(ID_WINDOWS_PERSONLISTER)->isChecked());

    // Width and height differ on purpose: 300 wide and 320 high must come back as GW4 = 300 and
    // GW3 = 320, which would reveal a swap.
    gestures->move(70, 80);
    gestures->resize(300, 320);
    prompter_.answers = {false};
    // Opening another sequence stores the place of the old lister before a new one is created from
    // it.
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    EXPECT_EQ(Settings().value("Windows/GW1").toInt(), 70);
    EXPECT_EQ(Settings().value("Windows/GW2").toInt(), 80);
    EXPECT_EQ(Settings().value("Windows/GW3").toInt(), 320);
    EXPECT_EQ(Settings().value("Windows/GW4").toInt(), 300);
    // The old pointer is only compared from here on, not dereferenced, since its window has been
    // replaced.
    EXPECT_NE(frame_->GestureLister(), gestures) << "a new lister";
    EXPECT_EQ(frame_->GestureLister()->pos(), QPoint(70, 80));
    // Both listers were hidden before the sequence was opened, and both are shown again with the
    // new one.
    EXPECT_TRUE(frame_->GestureLister()->isVisible());
    EXPECT_TRUE(frame_->PersonLister()->isVisible());
}

TEST_F(LayerManagement, TheLayerStopsPlaybackAndIsRepaintedByTheLoader) {
    OpenSequence(30, 5);
    doc_->model.BuildPersons().UserAdd("subject1");
    doc_->model.BuildGestures().UserAdd("wave");
    AddLayerFromMenu("Layer 3 - Gestures/Actions", "hands");
    CAnnotateGestDlg* layer = GestureLayer(0);
    ASSERT_NE(layer, nullptr);

    struct PaintCounter : QObject {
        // Returns false so that the layer still receives the event and paints as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
        int paints = 0;
    } counter;
    layer->installEventFilter(&counter);
    // Lets paints left over from creating the window run out before the counter is reset, so a
    // later paint can be put down to the image change.
    QTest::qWait(50);
    counter.paints = 0;
    doc_->NextImage(10);  // the loader notices the new image and asks for a repaint
    // Waits up to 5 seconds while events are processed, as the repaint is requested
    // asynchronously.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));

    frame_->ApplyViewerButton(ViewerButton::Play);
    ASSERT_TRUE(frame_->playback.playing);
    layer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(layer));
    QPushButton* button = layer->findChild<QPushButton*>(QString::number(IDC_GEST_DELETE));
    button->setFocus();
    // The key goes to a focused button, which handles Space itself, and playback must stop all the
    // same.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_FALSE(frame_->PlaybackTimerActive());
}

// Opening an annotation file gives every layer read from it a window showing it: the title
// names the layer and its person/modality, a Layer 1/2 comes back hidden and a Layer 3 as it
// was saved, and the Windows menu entries follow.
TEST_F(LayerManagement, OpeningAnAnnotationFileGivesEachLayerItsWindow) {
    OpenSequence(12, 0);
    // Persons are referred to by index: "anna" is 0 and "ben" is 1, the numbers passed to NewLayer
    // below.
    doc_->model.BuildPersons().AddEntry("anna");
    doc_->model.BuildPersons().AddEntry("ben");
    doc_->model.BuildGestures().AddEntry("wave");
    Layer& hand = doc_->model.NewLayer(LayerType::Segmentation, "hand", 1);
    SegObject object;
    object.imageIndex = 2;
    object.contours.push_back(Contour{{{1, 1, 0}, {5, 1, 0}, {5, 4, 0}}, false});
    hand.Segmentation()->objects.push_back(object);
    Layer& shown = doc_->model.NewLayer(LayerType::Gestures, "arms", 0);
    shown.Events()->AddFromSelection(0, FrameRange{3, 6, true});
    Layer& hidden = doc_->model.NewLayer(LayerType::Gestures, "legs", 1);
    doc_->model.ShowLayer(hidden, false);
    const std::string path = (sequenceDir_.Path() / "ann.txt").string();
    // The file is written to this name, and the same path is opened again below.
    doc_->annotationFileName = path;
    ASSERT_TRUE(doc_->WriteAnnotationFile());

    // Any question about saving is answered with No, so the file stays as just written.
    prompter_.choices = {Prompter::Answer::No};
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(doc_->model.Layers().size(), 3u);
    struct Expected {
        const char* title;
        bool visible;
    };
    const Expected expected[] = {{"Annotation Layer 1 - hand - ben", false},
                                 {"Annotation Layer 3 - arms - anna", true},
                                 {"Annotation Layer 3 - legs - ben", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Layer* layer = doc_->model.Layers()[i];
        // Asked for as a plain QWidget because the layers' windows are of different classes.
        auto* window = WindowOf<QWidget>(layer);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), expected[i].title);
        EXPECT_EQ(window->isVisible(), expected[i].visible);
        EXPECT_EQ(layer->IsLayerVisible(), expected[i].visible);
        // The window, the layer's own flag and the menu check have to agree for each layer.
        EXPECT_EQ(WindowsEntry(7 + int(i))->isChecked(), expected[i].visible);
    }
    EXPECT_EQ(WindowsEntries().mid(7), (QStringList{"Anno1_hand", "Anno3_arms", "Anno3_legs"}));
    ASSERT_EQ(doc_->model.Layers()[1]->Events()->Count(), 1);
    // Reading the file and creating the windows must not count as a change to the document.
    EXPECT_FALSE(doc_->IsModified());

    // The Windows menu shows a hidden layer, and the file keeps what the menu did.
    WindowsEntry(7)->trigger();
    // The menu has to change the layer's flag along with the window, as the flag is the model's
    // record of visibility.
    EXPECT_TRUE(WindowOf<QWidget>(doc_->model.Layers()[0])->isVisible());
    EXPECT_TRUE(doc_->model.Layers()[0]->IsLayerVisible());
}

}  // namespace
}  // namespace tavlo::test
