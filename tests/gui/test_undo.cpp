// Undo and Redo through the real windows: the Edit menu, the keys in the layer windows, and
// the windows that show what an undo changed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "support/Arrange.h"
#include "GuiFixture.h"
#include "resources/CommandIds.h"
#include "ui/AnnotateLayer1.h"
#include "ui/CAnnotateGestDlg.h"

namespace tavlo::test {
namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    // Passing the event on to the base class, which doesn't filter it out, lets the watched widget
    // still paint itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

// A 200 x 160 sequence of three images with one person and one gesture. In the Layer 1
// window at zoom 1, image position (x, y) is at dialog position (124 + x, 207 - y).
class UndoGui : public GuiTest {
  protected:
    void SetUp() override {
        CreateFrame();
        WriteSequence(sequenceDir_, 3, 200, 160, 40, 200);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
        // Entries added through the Build calls leave no undo step: the Edit menu test finds Undo
        // disabled and the indicator empty right after this setup.
        doc_->model.BuildPersons().AddEntry("anna");
        doc_->model.BuildGestures().AddEntry("wave");
    }

    // The layer is added as a user's step, so "Add Layer" is at the bottom of the undo stack in
    // the tests that call this. The returned window lives only as long as its layer is in the
    // document; undoing that step destroys it.
    AnnotateLayer1& AddSegLayer() {
        auto* layer = WindowOf<AnnotateLayer1>(doc_->model.UserAddLayer(LayerType::Segmentation, "hand"));
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_NE(layer, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(layer));
        layer->repaint();
        return *layer;
    }
    // Image y grows upward and dialog y downward, hence the subtraction: (30, 30) becomes (154,
    // 177).
    static QPoint At(int x, int y) { return QPoint(124 + x, 207 - y); }
    // The held argument is the button state after the event, so a press and a drag's move pass
    // LeftButton and a release passes NoButton.
    static void Mouse(AnnotateLayer1& layer, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), layer.mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&layer, &event);
    }
    // Two clicks and Add: a contour through (30, 30) and (90, 30), snapped.
    void DrawContour(AnnotateLayer1& layer) {
        for (int x : {30, 90}) {
            Mouse(layer, QEvent::MouseButtonPress, At(x, 30), Qt::LeftButton);
            Mouse(layer, QEvent::MouseButtonRelease, At(x, 30), Qt::NoButton);
            layer.repaint();
        }
        // The click goes to the window at the middle of the Add control, so Qt finds the control
        // under it as it would for a user's click.
        QTest::mouseClick(layer.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          layer.Control(IDC_SEG_ADD)->geometry().center());
        layer.repaint();
    }
    // Drags the contour's first point by (dx, dy) in Modify mode, one press-move-release.
    void DragFirstPoint(AnnotateLayer1& layer, int dx, int dy) {
        layer.Editor().Modify();
        // Read from the data because snapping may have put the point somewhere other than where it
        // was clicked; the press has to hit its real position.
        const ContourPoint p = FirstPoint(layer);
        Mouse(layer, QEvent::MouseButtonPress, At(p.x, p.y), Qt::LeftButton);
        // Integer division gives a halfway stop: a drag by (12, -7) passes through (6, -3). The
        // two moves together still make one undo step.
        Mouse(layer, QEvent::MouseMove, At(p.x + dx / 2, p.y + dy / 2), Qt::LeftButton);
        Mouse(layer, QEvent::MouseMove, At(p.x + dx, p.y + dy), Qt::LeftButton);
        Mouse(layer, QEvent::MouseButtonRelease, At(p.x + dx, p.y + dy), Qt::NoButton);
        layer.repaint();
    }
    // Returns a copy, so a test can keep a position from before an edit and compare it later. The
    // at() calls throw if no contour has been drawn.
    static ContourPoint FirstPoint(AnnotateLayer1& layer) {
        return test::Arrange(layer.GetLayer()).Segmentation()->objects.at(0).contours.at(0).points.at(0);
    }
    // The key goes to the window, not to a chosen control, so whichever widget has the focus gets
    // it first. The Length box test relies on this.
    static void CtrlKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers more = {}) {
        QTest::keyClick(window.windowHandle(), key, Qt::ControlModifier | more);
    }
    QString ActionText(int id) { return frame_->Action(id)->text(); }
};

TEST_F(UndoGui, DraggedPointComesBackWithCtrlZInTheLayerWindowAndGoesAgainWithCtrlY) {
    AnnotateLayer1& layer = AddSegLayer();
    DrawContour(layer);
    const ContourPoint before = FirstPoint(layer);
    DragFirstPoint(layer, 12, -7);
    EXPECT_EQ(FirstPoint(layer), (ContourPoint{before.x + 12, before.y - 7, 0}));
    // Refreshes the command texts before they are read. The Redo text further down is read without
    // this call, so it must already be up to date after Ctrl+Z.
    frame_->UpdateCommandUI();
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo Move Point");
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), "Modified");

    CtrlKey(layer, Qt::Key_Z);
    EXPECT_EQ(FirstPoint(layer), before);
    EXPECT_EQ(ActionText(ID_EDIT_REDO), "&Redo Move Point");
    CtrlKey(layer, Qt::Key_Y);
    EXPECT_EQ(FirstPoint(layer), (ContourPoint{before.x + 12, before.y - 7, 0}));
    CtrlKey(layer, Qt::Key_Z);
    // Ctrl+Shift+Z is a second key for Redo: the point, just taken back, moves again.
    CtrlKey(layer, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_EQ(FirstPoint(layer), (ContourPoint{before.x + 12, before.y - 7, 0}));
}

// Ctrl+Z with the button still held in the middle of a drag: the drag's move is taken back and
// the drag ends there, so the rest of the gesture moves nothing and the next Ctrl+Z takes the
// inserted point back to the very file saved before it.
TEST_F(UndoGui, CtrlZInTheMiddleOfADragEndsItAndLeavesOnlyStatesThatExisted) {
    AnnotateLayer1& layer = AddSegLayer();
    DrawContour(layer);
    // The formatted annotations serve as a snapshot of the document, so comparing the strings
    // catches a change anywhere in it, not just in the dragged point.
    const std::string beforeInsert = doc_->FormatAnnotations();
    const ContourPoint first = FirstPoint(layer);
    // Sel/Ins: the first point, then a click beside it inserts a point after it.
    Mouse(layer, QEvent::MouseButtonPress, At(first.x, first.y), Qt::LeftButton);
    Mouse(layer, QEvent::MouseButtonRelease, At(first.x, first.y), Qt::NoButton);
    Mouse(layer, QEvent::MouseButtonPress, At(60, 45), Qt::LeftButton);
    Mouse(layer, QEvent::MouseButtonRelease, At(60, 45), Qt::NoButton);
    layer.repaint();
    const std::vector<ContourPoint> inserted =
        test::Arrange(layer.GetLayer()).Segmentation()->objects.at(0).contours.at(0).points;
    // The two clicked points and the inserted one. The new point follows the first, so index 2 is
    // the contour's old end point, which is the one dragged below.
    ASSERT_EQ(inserted.size(), 3u);
    const std::string afterInsert = doc_->FormatAnnotations();

    layer.Editor().Modify();
    const ContourPoint last = inserted[2];
    Mouse(layer, QEvent::MouseButtonPress, At(last.x, last.y), Qt::LeftButton);
    Mouse(layer, QEvent::MouseMove, At(last.x + 10, last.y), Qt::LeftButton);
    // The move is in the document while the button is still down, which is why Ctrl+Z has
    // something to take back before the release.
    EXPECT_EQ(test::Arrange(layer.GetLayer()).Segmentation()->objects.at(0).contours.at(0).points[2],
              (ContourPoint{last.x + 10, last.y, 0}));
    CtrlKey(layer, Qt::Key_Z);
    EXPECT_EQ(doc_->FormatAnnotations(), afterInsert) << "the drag's move is taken back";
    // These events belong to a drag that has already ended. Were it still alive, the point would
    // go to x + 20 and a new step would be recorded.
    Mouse(layer, QEvent::MouseMove, At(last.x + 20, last.y), Qt::LeftButton);
    Mouse(layer, QEvent::MouseButtonRelease, At(last.x + 20, last.y), Qt::NoButton);
    layer.repaint();
    EXPECT_EQ(doc_->FormatAnnotations(), afterInsert) << "the rest of the drag moves nothing";
    frame_->UpdateCommandUI();
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo Insert Point");

    CtrlKey(layer, Qt::Key_Z);
    EXPECT_EQ(doc_->FormatAnnotations(), beforeInsert);
    frame_->UpdateCommandUI();
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo Add Contour");
    // Redo goes forward through the same states: the insert, then the move as far as it went
    // before the Ctrl+Z, and no further.
    CtrlKey(layer, Qt::Key_Y);
    EXPECT_EQ(doc_->FormatAnnotations(), afterInsert);
    CtrlKey(layer, Qt::Key_Y);
    // The redone move ends at x + 10, where the drag stood at the Ctrl+Z, and not at x + 20, where
    // the button was released.
    EXPECT_EQ(test::Arrange(layer.GetLayer()).Segmentation()->objects.at(0).contours.at(0).points[2],
              (ContourPoint{last.x + 10, last.y, 0}));
    EXPECT_FALSE(doc_->model.UndoStack().canRedo());
}

// With the focus in the Length box, Ctrl+Z first takes back what was typed there; once the box
// has nothing of its own to undo, Ctrl+Z reaches the document.
TEST_F(UndoGui, CtrlZInTheLengthBoxUndoesTheTypingThenTheDocument) {
    AnnotateLayer1& layer = AddSegLayer();
    DrawContour(layer);
    const ContourPoint before = FirstPoint(layer);
    // Gives the document a step of its own, so the second Ctrl+Z has something to undo once the
    // box has nothing left.
    DragFirstPoint(layer, 12, -7);
    // The cast is unchecked, so the control with this id has to remain a QLineEdit.
    auto* length = static_cast<QLineEdit*>(layer.Control(IDC_SEG_LENGTH));
    length->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(length->hasFocus());
    const QString typedOver = length->text();
    // End puts the cursor behind the existing text, so the 5 is appended and nothing is replaced.
    QTest::keyClick(length, Qt::Key_End);
    QTest::keyClick(length, Qt::Key_5);
    EXPECT_EQ(length->text(), typedOver + "5");

    CtrlKey(layer, Qt::Key_Z);
    EXPECT_EQ(length->text(), typedOver) << "the typing went first";
    // The first Ctrl+Z must stop at the box: the point is still where the drag left it.
    EXPECT_EQ(FirstPoint(layer), (ContourPoint{before.x + 12, before.y - 7, 0}));
    CtrlKey(layer, Qt::Key_Z);
    EXPECT_EQ(FirstPoint(layer), before) << "then the document's step";
    EXPECT_EQ(length->text(), typedOver);
    EXPECT_TRUE(length->hasFocus());
}

TEST_F(UndoGui, UndoingALayerRemovesItsWindowAndMenuEntryAndRedoBringsThemBack) {
    AnnotateLayer1& layer = AddSegLayer();
    // Reads the live menu bar at each call, so the same lambda shows the entries before the undo,
    // after it and after the redo.
    const auto layerEntries = [this] {
        QStringList texts;
        for (QAction* menu : frame_->menuBar()->actions()) {
            if (menu->text() != "Windows") {
                continue;
            }
            for (QAction* action : menu->menu()->actions()) {
                if (action->text().startsWith("Anno")) {
                    texts << action->text();
                }
            }
        }
        return texts;
    };
    EXPECT_EQ(layerEntries(), QStringList{"Anno1_hand"});
    frame_->UpdateCommandUI();
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo Add Layer");

    // The address is kept to recognise the layer after the undo. Redo must bring back the same
    // object, not a copy, for the comparison below to hold.
    const Layer* data = &layer.GetLayer();
    // A QPointer becomes null when its widget is destroyed. From the undo on, the reference to the
    // old window must not be used.
    const QPointer<QWidget> window = &layer;
    frame_->OnCommand(ID_EDIT_UNDO);
    EXPECT_TRUE(doc_->model.Layers().empty());
    EXPECT_TRUE(window.isNull()) << "the window went with the layer";
    EXPECT_EQ(frame_->LayerWindowOf(data), nullptr);
    EXPECT_EQ(layerEntries(), QStringList{});
    // Adding the layer was the only step, so the undo stack is now at its beginning.
    EXPECT_FALSE(frame_->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_TRUE(frame_->Action(ID_EDIT_REDO)->isEnabled());

    frame_->OnCommand(ID_EDIT_REDO);
    ASSERT_EQ(doc_->model.Layers().size(), 1u);
    EXPECT_EQ(doc_->model.Layers()[0], data) << "the same layer, records and all, comes back";
    // The window has to be looked up again, since the redo made a new one for the same layer.
    auto* again = WindowOf<AnnotateLayer1>(data);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->windowTitle(), QString("Annotation Layer 1 - hand"));
    EXPECT_EQ(layerEntries(), QStringList{"Anno1_hand"});
}

TEST_F(UndoGui, UndoFromAnotherLayerWindowRepaintsTheWindowShowingTheChange) {
    AnnotateLayer1& seg = AddSegLayer();
    DrawContour(seg);
    // Added before the drag, so that the drag and not this layer is the step on top when Ctrl+Z
    // comes.
    auto* gestures = WindowOf<CAnnotateGestDlg>(doc_->model.UserAddLayer(LayerType::Gestures, "arm"));
    ASSERT_NE(gestures, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gestures));
    const ContourPoint before = FirstPoint(seg);
    DragFirstPoint(seg, 10, 0);
    // Handles the paints still pending from the drag. Otherwise one of them could be counted below
    // and the test would pass without the undo repainting anything.
    QApplication::processEvents();

    PaintCounter counter;
    seg.installEventFilter(&counter);
    CtrlKey(*gestures, Qt::Key_Z);
    EXPECT_EQ(FirstPoint(seg), before);
    // A repaint may only be scheduled by the undo and arrive in a later turn of the event loop,
    // hence the wait instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));
    seg.removeEventFilter(&counter);
}

TEST_F(UndoGui, EditMenuSitsBetweenFileAndViewAndFollowsTheStack) {
    QStringList menus;
    for (QAction* action : frame_->menuBar()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus.mid(0, 3), (QStringList{"&File", "&Edit", "&View"}));
    frame_->UpdateCommandUI();
    // With nothing to undo or redo the texts carry no step name, and both actions are disabled.
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo");
    EXPECT_EQ(ActionText(ID_EDIT_REDO), "&Redo");
    EXPECT_FALSE(frame_->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(frame_->Action(ID_EDIT_REDO)->isEnabled());
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), "");

    // Unlike the Build calls in SetUp, this goes through the undo stack, so the Undo text, the
    // enabled state and the indicator all have to follow.
    doc_->model.AddListEntry(doc_->model.Gestures(), "nod");
    EXPECT_EQ(ActionText(ID_EDIT_UNDO), "&Undo Add Entry");
    EXPECT_TRUE(frame_->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(frame_->Action(ID_EDIT_REDO)->isEnabled());
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), "Modified");

    // Ctrl+Z in the main window, as the accelerator table always had it.
    ShowAndActivate();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    // Only "nod" goes. "wave" was put in without a step, so no undo can reach it.
    EXPECT_EQ(doc_->model.Gestures().Entries(), std::vector<std::string>{"wave"});
    EXPECT_EQ(ActionText(ID_EDIT_REDO), "&Redo Add Entry");
    EXPECT_TRUE(frame_->Action(ID_EDIT_REDO)->isEnabled());
    // Taking back the only step returns the document to its unmodified state, and the indicator
    // empties again.
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), "");
}

}  // namespace
}  // namespace tavlo::test
