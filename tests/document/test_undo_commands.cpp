/*
 * Drives edits through the segmentation editor and the annotation model and checks what the
 * document's undo stack makes of them. The fixture keeps one editor per layer, and its host passes
 * change reports on to that editor, so an undo reaches the selection too. Stack positions, step
 * names and the annotation text are compared before and after undo and redo. Further tests cover
 * merged arrow keys, the saved state, the life of an undone layer and the emptying of the stack.
 * Steps inside a test build on each other, so their order matters.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

class UndoCommandsTest : public ::testing::Test, public test::UndoFixture {
  public:
    void SetUp() override {
        doc.model.BuildPersons().AddEntry("anna");
        doc.model.BuildGestures().AddEntry("wave");
        seg = doc.model.AddLayer(LayerType::Segmentation, "hand");
        gest = doc.model.AddLayer(LayerType::Gestures, "arm");
        // Starts each test from an empty, unmodified stack, so that the positions and counts below
        // include only the test's own edits.
        doc.model.UndoStack().clear();
    }
    // A contour through (10,10) and (40,10), snapped, as the user makes it.
    SegEditor& Contour2() {
        SegEditor& editor = Editor(seg);
        for (const auto& [x, y] : {std::pair{10, 10}, {40, 10}}) {
            const DialogPoint at = At(editor, x, y);
            editor.LeftPress(at.x, at.y);
        }
        // The two presses only set the first segment; Add turns it into a contour, and the whole
        // helper makes one undo step.
        editor.Add();
        return editor;
    }
    // A third point inserted after the second, near (40, 40).
    SegEditor& InsertThird() {
        SegEditor& editor = Editor(seg);
        const DialogPoint at = At(editor, 40, 40);
        editor.LeftPress(at.x, at.y);
        return editor;
    }
    // Leaves two steps on the stack, Add Contour and Insert Point, which the counts and undos in
    // the tests rely on.
    SegEditor& Contour3() {
        Contour2();
        return InsertThird();
    }
    // Returns a copy, so a list taken before an undo can be compared with the state after it. The
    // contour must exist: at() throws when there is none.
    std::vector<ContourPoint> Points() {
        return seg->Segmentation()->objects.at(0).contours.at(0).points;
    }

    Layer* seg = nullptr;
    Layer* gest = nullptr;
};

// The selection is the window's, not the layer's: two editors of one layer select apart, an
// undo leaves the selection alone, and the change report drops what the undo took away.
TEST_F(UndoCommandsTest, ASelectionIsTheWindowsAndADroppedRecordIsDeselected) {
    SegEditor& editor = Contour3();
    ASSERT_EQ(editor.Selection().ContourIndex(), 0);
    ASSERT_EQ(editor.Selection().PointIndex(), 2);
    // Not entered in the fixture's editors, so the host sends it no change reports.
    SegEditor other{doc, prompter};
    other.SetLayer(seg);
    other.Repaint(300, 260);
    EXPECT_EQ(other.Selection().ObjectIndex(), 0);
    EXPECT_EQ(other.Selection().ContourIndex(), -1) << "nothing selected in the other window";

    doc.model.UndoStack().undo();  // the third point goes
    EXPECT_EQ(Points().size(), 2u);
    // The selection holds the contour by identity: still selected. The point at position 2
    // is gone, and no other point takes its place.
    EXPECT_EQ(editor.Selection().ContourIndex(), 0);
    EXPECT_EQ(editor.Selection().PointIndex(), -1);
    EXPECT_EQ(editor.Selection().CurrentPoint(), nullptr);

    doc.model.UndoStack().undo();  // the contour goes
    editor.RecordsChanged();
    EXPECT_EQ(editor.Selection().ContourIndex(), -1);
    EXPECT_EQ(editor.Selection().PointIndex(), -1);
}

TEST_F(UndoCommandsTest, EachEditIsOneStepNamedForWhatItDid) {
    struct Case {
        const char* text;
        std::function<void(UndoCommandsTest&)> edit;
    };
    // The cases run in this order on one document, each starting from what the earlier ones left:
    // Delete Entry, for example, removes the carl that the Add Entry before it put at index 1.
    // Moving or dropping a case can leave a later one with nothing to do.
    const std::vector<Case> cases = {
        {"Add Contour", [](UndoCommandsTest& t) { t.Contour2(); }},
        {"Insert Point", [](UndoCommandsTest& t) { t.InsertThird(); }},
        {"Move Object", [](UndoCommandsTest& t) { t.Editor(t.seg).KeyDown(SegKey::Left); }},
        {"Fit Contour", [](UndoCommandsTest& t) { t.Editor(t.seg).FitClicked(); }},
        {"Delete Point", [](UndoCommandsTest& t) { t.Editor(t.seg).DeletePoint(); }},
        {"Set Main Point", [](UndoCommandsTest& t) { t.Editor(t.seg).MainPoint(1); }},
        {"Inner Contour", [](UndoCommandsTest& t) { t.Editor(t.seg).InnerClicked(); }},
        {"Set Fingertip",
         [](UndoCommandsTest& t) {
             SegEditor& editor = t.Editor(t.seg);
             editor.SetTipsClicked(true);
             editor.FingerClicked(kIndex);
         }},
        {"Restore Object", [](UndoCommandsTest& t) { t.Editor(t.seg).UndoClicked(); }},
        {"Delete Contour",
         [](UndoCommandsTest& t) {
             // A click on the contour's first point selects the contour again.
             SegEditor& editor = t.Editor(t.seg);
             const ContourPoint point = t.Points()[0];
             const DialogPoint at = t.At(editor, point.x, point.y);
             editor.LeftPress(at.x, at.y);
             editor.DeleteContour();
         }},
        {"Add Event",
         [](UndoCommandsTest& t) {
             t.doc.model.SetCurrentLayer(t.gest);
             const FrameRange selection{0, 2, true};
             t.doc.model.ApplyGestureEntry(&selection, 0);
         }},
        {"Gesture Stop",
         [](UndoCommandsTest& t) {
             t.doc.model.Tag(*t.gest, AnnotationModel::TagCommand::GestureStop, {3, 3, true}, 0);
         }},
        {"Stroke Start",
         [](UndoCommandsTest& t) {
             t.doc.model.Tag(*t.gest, AnnotationModel::TagCommand::StrokeStart, {1, 1, true}, 0);
         }},
        {"Delete Event",
         [](UndoCommandsTest& t) {
             t.doc.model.Tag(*t.gest, AnnotationModel::TagCommand::Delete, {0, 0, true}, 1);
         }},
        {"Add Entry", [](UndoCommandsTest& t) { t.doc.model.AddListEntry(t.doc.model.Persons(), "carl"); }},
        {"Delete Entry", [](UndoCommandsTest& t) { t.doc.model.DeleteListEntry(t.doc.model.Persons(), 1); }},
        {"Add Entry", [](UndoCommandsTest& t) { t.doc.model.AddListEntry(t.doc.model.Persons(), "dora"); }},
        {"Set Person/Modality",
         [](UndoCommandsTest& t) {
             // The gesture cases left gest current, so the segmentation layer is chosen again.
             // Entry 1 is dora: anna is 0, and carl was deleted.
             t.doc.model.SetCurrentLayer(t.seg);
             t.doc.model.ApplyPersonEntry(1);
         }},
        {"Add Layer", [](UndoCommandsTest& t) { t.doc.model.UserAddLayer(LayerType::Gestures, "leg"); }},
    };
    // texts[i] is the document after i edits, so cases[i - 1] leads from texts[i - 1] to texts[i];
    // both loops at the end rest on this.
    std::vector<std::string> texts = {Text()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int index = doc.model.UndoStack().index();
        c.edit(*this);
        ASSERT_EQ(doc.model.UndoStack().index(), index + 1);
        EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), c.text);
        EXPECT_NE(Text(), texts.back());
        texts.push_back(Text());
    }
    // Back to the start and forward again, text by text.
    for (std::size_t i = texts.size() - 1; i > 0; --i) {
        doc.model.UndoStack().undo();
        ASSERT_EQ(Text(), texts[i - 1]) << cases[i - 1].text;
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        doc.model.UndoStack().redo();
        ASSERT_EQ(Text(), texts[i]) << cases[i - 1].text;
    }
}

TEST_F(UndoCommandsTest, ADragIsOneStepAndArrowKeysMergeUntilAnotherEdit) {
    SegEditor& editor = Contour3();
    const std::vector<ContourPoint> start = Points();
    const int base = doc.model.UndoStack().index();
    // Without this a press would insert a point, as it does in InsertThird, instead of taking hold
    // of one.
    editor.Modify();
    const DialogPoint from = At(editor, 40, 10);
    editor.LeftPress(from.x, from.y);
    for (int step = 1; step <= 5; ++step) {
        editor.MouseMove(from.x + step, from.y);
    }
    editor.LeftRelease(from.x + 6, from.y - 2);
    EXPECT_EQ(doc.model.UndoStack().index(), base + 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Move Point");
    // At zoom 1, two dialog pixels up are two image rows up.
    const ContourPoint dragged{start[1].x + 6, start[1].y + 2, 0};
    EXPECT_EQ(Points()[1], dragged);

    for (SegKey key : {SegKey::Left, SegKey::Left, SegKey::Up, SegKey::Left}) {
        Editor(seg).KeyDown(key);
    }
    EXPECT_EQ(doc.model.UndoStack().index(), base + 2);
    // Three Lefts and one Up add up to -3 and +1 in a single step, although Editor attaches the
    // layer anew before each key.
    const ContourPoint shifted{start[0].x - 3, start[0].y + 1, 0};
    EXPECT_EQ(Points()[0], shifted);
    doc.model.UndoStack().undo();
    EXPECT_EQ(Points()[0], start[0]);
    EXPECT_EQ(Points()[1], dragged);
    doc.model.UndoStack().undo();
    EXPECT_EQ(Points(), start);
    doc.model.UndoStack().redo();
    doc.model.UndoStack().redo();
    EXPECT_EQ(Points()[0], shifted);
    // After another edit, the next arrow key is a step of its own.
    Editor(seg).MainPoint(2);
    Editor(seg).KeyDown(SegKey::Right);
    // Two steps more than before: Set Main Point, then a new Move Object that does not join the
    // earlier keys.
    EXPECT_EQ(doc.model.UndoStack().index(), base + 4);
}

TEST_F(UndoCommandsTest, SavedStateFollowsTheStack) {
    test::TempDir dir;
    doc.annotationFileName = (dir.Path() / "notes.txt").string();
    EXPECT_FALSE(doc.IsModified());
    Contour3();
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(doc.Save(), CtavloDoc::SaveResult::Saved);
    EXPECT_FALSE(doc.IsModified());
    Editor(seg).DeletePoint();
    EXPECT_TRUE(doc.IsModified());
    // The save was made at position 2 and DeletePoint led to 3. Going back to 2 meets the saved
    // state, and going on to 1 leaves it again, so an undo can also make the document modified.
    doc.model.UndoStack().undo();
    EXPECT_FALSE(doc.IsModified());
    doc.model.UndoStack().undo();
    EXPECT_TRUE(doc.IsModified());

    // A save that fails leaves the document modified.
    std::filesystem::create_directory(dir.Path() / "taken");
    // A directory of that name stands in the way, so the file cannot be opened for writing.
    doc.annotationFileName = (dir.Path() / "taken").string();
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Failed);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(UndoCommandsTest, UndoingALayerTakesItOutAndRedoPutsTheSameLayerBack) {
    const Layer* added = doc.model.UserAddLayer(LayerType::Segmentation, "leg");
    ASSERT_EQ(doc.model.Layers().size(), 3u);
    EXPECT_EQ(added->GetCommandId(), AnnotationModel::kFirstLayerCommand + 3);
    EXPECT_EQ(doc.model.CurrentLayer(), added);
    Editor(added).Add();  // no first segment: nothing to record
    EXPECT_EQ(doc.model.UndoStack().index(), 1);
    doc.model.UndoStack().undo();
    ASSERT_EQ(doc.model.Layers().size(), 2u);
    EXPECT_EQ(doc.model.FindLayerByCommand(AnnotationModel::kFirstLayerCommand + 3), nullptr);
    EXPECT_EQ(doc.model.CurrentLayer(), gest);
    doc.model.UndoStack().redo();
    ASSERT_EQ(doc.model.Layers().size(), 3u);
    // Compares addresses: the layer object stayed alive while it was undone, and redo puts back
    // that object, not a copy.
    EXPECT_EQ(doc.model.Layers()[2], added);
    EXPECT_TRUE(added->IsLayerVisible());
    // Undone and then replaced by a new edit: the layer goes with its command.
    doc.model.UndoStack().undo();
    // Pushing a new edit discards what could still be redone, which leaves one step; the pointer
    // added must not be used from here on.
    doc.model.AddListEntry(doc.model.Gestures(), "nod");
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.Layers().size(), 2u);
}

TEST_F(UndoCommandsTest, OpeningAnotherSequenceEmptiesTheStack) {
    test::TempDir dir;
    dir.Write("a.pgm", test::MakePGM(4, 3, 255, std::vector<int>(12, 9)));
    Contour3();
    doc.model.AddListEntry(doc.model.Gestures(), "nod");
    ASSERT_EQ(doc.model.UndoStack().count(), 3);
    // The fixture filled in the sequence by hand without loading one, so the flag is set here.
    doc.sequence.sequenceLoaded = true;
    prompter.answers = {false};  // no save
    ASSERT_TRUE(doc.OnOpenDocument((dir.Path() / "a.pgm").string()));
    EXPECT_EQ(doc.model.UndoStack().count(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.model.Layers().empty());
}

}  // namespace
}  // namespace tavlo
