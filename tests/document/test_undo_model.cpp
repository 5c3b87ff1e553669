// Random edits of every kind, with the annotation file text recorded after each; then every
// step undone and redone, and undo, redo and new edits interleaved. Each text must come back
// exactly, and an action that pushed no command must have left the text alone.

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "document/EditCommands.h"

namespace tavlo {
namespace {

// Keeps texts_ in step with the undo stack: texts_[i] is the file text belonging to stack index i.
// An action that pushes a command cuts texts_ at the new index and appends, just as the push
// discards the steps that could be redone. Undo and redo then only need to compare Text() with the
// entry at the index they land on.
class UndoModel : public test::UndoFixture {
  public:
    explicit UndoModel(unsigned seed) : random_(seed) {
        for (const char* name : {"anna", "ben"}) {
            doc.model.BuildPersons().AddEntry(name);
        }
        for (const char* name : {"point", "wave", "nod"}) {
            doc.model.BuildGestures().AddEntry(name);
        }
        // Two layers of each type, so picking from LayersOfType has something to pick: the actions
        // only add layers, and clearing the stack below puts these four out of reach of undo.
        doc.model.AddLayer(LayerType::Segmentation, "hand");
        doc.model.AddLayer(LayerType::Segmentation, "face");
        doc.model.AddLayer(LayerType::Gestures, "arm");
        doc.model.AddLayer(LayerType::Gestures, "head");
        // Clear the stack before recording, so that index 0 stands for this setup and texts_
        // starts with exactly one entry.
        doc.model.UndoStack().clear();
        texts_ = {Text()};
    }

    // The distribution includes both ends, so Pick(4) gives 0 to 3; n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Collected afresh for each action, because adding a layer, and undoing or redoing that,
    // changes the list.
    std::vector<const Layer*> LayersOfType(LayerType type) {
        std::vector<const Layer*> found;
        for (const Layer* layer : doc.model.Layers()) {
            if (layer->GetType() == type) {
                found.push_back(layer);
            }
        }
        return found;
    }

    FrameRange RandomRange() {
        const std::uint32_t a = std::uint32_t(Pick(4));
        const std::uint32_t b = std::uint32_t(Pick(4));
        // The two draws are put in order, so 3 and 1 become {1, 3}, and equal draws give a range
        // with both ends on one frame. The flag is false one time in eight.
        return {std::min(a, b), std::max(a, b), Pick(8) != 0};
    }

    // One random action; returns whether it may merge into the step before (arrow keys).
    bool Act() {
        // Kinds 0 to 12 go to the segmentation editor, 13 to 20 have cases below, and 21 falls to
        // the default. Kinds 13 and 14 share a case, which doubles its odds.
        const int kind = Pick(22);
        if (kind <= 12) {
            return SegAction(kind);
        }
        const std::vector<const Layer*> gestureLayers = LayersOfType(LayerType::Gestures);
        const Layer* gestures = gestureLayers[std::size_t(Pick(int(gestureLayers.size())))];
        const std::uint32_t cur = std::uint32_t(doc.sequence.currentIndex.load());
        switch (kind) {
            case 13:
            case 14:
                doc.model.Tag(*gestures, AnnotationModel::TagCommand(Pick(4)), RandomRange(), cur);
                break;
            case 15: {
                // ApplyGestureEntry takes no layer, so the random gesture layer has to be made
                // current first.
                doc.model.SetCurrentLayer(gestures);
                const FrameRange selection = RandomRange();
                doc.model.ApplyGestureEntry(&selection, Pick(doc.model.Gestures().Count()));
                break;
            }
            case 16:
                doc.model.Tag(*gestures, AnnotationModel::TagCommand::Delete, RandomRange(), cur);
                break;
            case 17:
                // Only fifty numbers, with a space and a suffix added one time in four, so a long
                // run tries names that are already in the list. An attempt that pushes no command
                // must leave the text alone, which Step checks.
                doc.model.AddListEntry(Pick(2) != 0 ? doc.model.Persons() : doc.model.Gestures(),
                                 "n" + std::to_string(Pick(50)) + (Pick(4) == 0 ? " x" : ""));
                break;
            case 18: {
                const NameList& list = Pick(2) != 0 ? doc.model.Persons() : doc.model.Gestures();
                // Gives -1 to Count() - 1: with two entries -1, 0 or 1, so a deletion with no
                // valid index is tried as well.
                doc.model.DeleteListEntry(list, Pick(list.Count() + 1) - 1);
                break;
            }
            case 19:
                doc.model.SetCurrentLayer(doc.model.Layers()[std::size_t(Pick(int(doc.model.Layers().size())))]);
                // Gives 0 to Count(), one value more than there are entries; the current layer set
                // above may be of either type.
                doc.model.ApplyPersonEntry(Pick(doc.model.Persons().Count() + 1));
                break;
            case 20:
                // A second draw keeps new layers rare: one step in 22 * 8 = 176, or about 11 in
                // 2000 steps.
                if (Pick(8) == 0) {
                    doc.model.UserAddLayer(Pick(2) != 0 ? LayerType::Segmentation : LayerType::Gestures, "added" + std::to_string(Pick(9)));
                }
                break;
            default:
                Show(Pick(4));
                break;
        }
        return false;
    }

    // A click on a point of the current object selects its contour and the point.
    void SelectRandomPoint(SegEditor& editor) {
        const SegObject* object = editor.Selection().CurrentObject();
        if (object == nullptr || object->contours.empty()) {
            return;
        }
        const Contour& contour = object->contours[std::size_t(Pick(int(object->contours.size())))];
        // Copied, not referenced, as the calls below work on the editor that owns the object. Pick
        // also relies on a contour having at least one point.
        const ContourPoint point = contour.points[std::size_t(Pick(int(contour.points.size())))];
        // Choose the mode before pressing, since what a press does depends on it.
        editor.SelIns();
        const DialogPoint at = At(editor, point.x, point.y);
        editor.LeftPress(at.x, at.y);
        editor.LeftRelease(at.x, at.y);
    }

    // Returns true for the arrow keys alone; for every other kind Step accepts either one new
    // command or an unchanged text.
    bool SegAction(int kind) {
        const std::vector<const Layer*> segLayers = LayersOfType(LayerType::Segmentation);
        const Layer* layer = segLayers[std::size_t(Pick(int(segLayers.size())))];
        SegEditor& editor = Editor(layer);
        switch (kind) {
            case 0: {
                editor.SelIns();
                // Any pixel from 0 to kW - 1 and 0 to kH - 1, converted to the dialog coordinates
                // the mouse calls take.
                const DialogPoint at = At(editor, Pick(kW), Pick(kH));
                editor.LeftPress(at.x, at.y);
                editor.LeftRelease(at.x, at.y);
                break;
            }
            case 1:
                SelectRandomPoint(editor);
                break;
            case 2:
                editor.Add();
                break;
            case 3: {
                const SegObject* object = editor.Selection().CurrentObject();
                if (object == nullptr || object->contours.empty()) {
                    break;
                }
                const Contour& contour =
                    object->contours[std::size_t(Pick(int(object->contours.size())))];
                const ContourPoint point =
                    contour.points[std::size_t(Pick(int(contour.points.size())))];
                // Press, move and release together may push one command at most: Step fails if the
                // index rises by two.
                editor.Modify();
                const DialogPoint from = At(editor, point.x, point.y);
                editor.LeftPress(from.x, from.y);
                // The move is off by -3 to 3 and the release by -4 to 4 on each axis, so the
                // release can land somewhere other than the last move, or back on the starting
                // point.
                editor.MouseMove(from.x + Pick(7) - 3, from.y + Pick(7) - 3);
                editor.LeftRelease(from.x + Pick(9) - 4, from.y + Pick(9) - 4);
                // Leave Modify again, so that the mode does not carry over into the next action.
                editor.SelIns();
                break;
            }
            case 4: {
                const SegKey keys[] = {SegKey::Left, SegKey::Up, SegKey::Right, SegKey::Down};
                editor.KeyDown(keys[Pick(4)]);
                return true;
            }
            case 5:
                editor.DeletePoint();
                break;
            case 6:
                editor.DeleteContour();
                break;
            case 7:
                // Each answer is true two times in three. They are cleared after the copy so that
                // an unused one cannot answer a later prompt.
                prompter.answers = {Pick(3) != 0, Pick(3) != 0};
                editor.Copy();
                prompter.answers.clear();
                break;
            case 8:
                editor.FitClicked();
                break;
            case 9:
                editor.UndoClicked();
                break;
            case 10:
                editor.MainPoint(1 + Pick(2));
                break;
            case 11:
                // Select first, so that the inner or outer mark is tried on contours other than
                // the one last edited.
                SelectRandomPoint(editor);
                if (Pick(2) != 0) {
                    editor.InnerClicked();
                } else {
                    editor.OuterClicked();
                }
                break;
            default:
                if (Pick(3) != 0) {
                    editor.SetTipsClicked(true);
                } else {
                    editor.DeleteTipsClicked(true);
                }
                editor.FingerClicked(Pick(kFingerCount));
                break;
        }
        return false;
    }

    // A drag interrupted by Undo or Redo with the button still held: press, maybe a move, the
    // undo or redo, another move, release. Every state on the way must be one the history
    // holds, and the rest of the drag must change nothing.
    void InterruptedDrag(int step) {
        const std::vector<const Layer*> segLayers = LayersOfType(LayerType::Segmentation);
        const Layer* layer = segLayers[std::size_t(Pick(int(segLayers.size())))];
        SegEditor& editor = Editor(layer);
        const SegObject* object = editor.Selection().CurrentObject();
        if (object == nullptr || object->contours.empty()) {
            return;
        }
        const Contour& contour = object->contours[std::size_t(Pick(int(object->contours.size())))];
        const ContourPoint point = contour.points[std::size_t(Pick(int(contour.points.size())))];
        editor.Modify();
        const DialogPoint from = At(editor, point.x, point.y);
        editor.LeftPress(from.x, from.y);
        if (Pick(2) != 0) {
            // The first move may push a command. Its text must be recorded at once, as the undo or
            // redo below is compared with texts_. With before at 5, the resize keeps entries 0 to
            // 5 and the new text becomes entry 6.
            const int before = doc.model.UndoStack().index();
            editor.MouseMove(from.x + 1 + Pick(5), from.y - Pick(5));
            if (doc.model.UndoStack().index() == before + 1) {
                texts_.resize(std::size_t(before + 1));
                texts_.push_back(Text());
            }
            ASSERT_EQ(Text(), texts_[std::size_t(doc.model.UndoStack().index())]) << "step " << step;
        }
        // Undo at the bottom of the stack and redo at its top do nothing, so comparing the index
        // with this one tells whether the history really moved.
        const int pressed = doc.model.UndoStack().index();
        if (Pick(2) != 0) {
            doc.model.UndoStack().undo();
        } else {
            doc.model.UndoStack().redo();
        }
        const int index = doc.model.UndoStack().index();
        ASSERT_EQ(Text(), texts_[std::size_t(index)]) << "undo or redo mid-drag, step " << step;
        // The first move went 1 to 5 right and 0 to 4 up, so these positions differ from it and a
        // drag still alive would shift the point again.
        editor.MouseMove(from.x + 7, from.y + 3);
        editor.LeftRelease(from.x + 9, from.y + 4);
        const int now = doc.model.UndoStack().index();
        // The history moved, so the rest of the drag must not push anything.
        if (index != pressed) {
            ASSERT_EQ(now, index) << "the drag went on, step " << step;
        } else if (now >= index) {
            // Nothing to undo or redo: the drag went on, as a step of its own or merged into
            // the step its first move made.
            texts_.resize(std::size_t(now));
            texts_.push_back(Text());
        }
        ASSERT_EQ(Text(), texts_[std::size_t(doc.model.UndoStack().index())]) << "step " << step;
        editor.SelIns();
    }

    // One action, with the text it leaves recorded under the stack index it leaves.
    void Step(int step) {
        // One action may raise the index by one or leave it; any other change fails the test.
        const int before = doc.model.UndoStack().index();
        const bool mayMerge = Act();
        const int after = doc.model.UndoStack().index();
        const std::string text = Text();
        if (after == before + 1) {
            // Drops the texts of undone steps that the push discarded. After undoing from 5 to 3,
            // a new command gives index 4: entries 0 to 3 stay and the new text becomes entry 4.
            texts_.resize(std::size_t(after));
            texts_.push_back(text);
        } else {
            ASSERT_EQ(after, before) << "step " << step;
            // A merged arrow key changes the text without changing the index, so the entry is
            // replaced. This is allowed only if the last command is a shift; after > 0 keeps
            // command() from being asked for index -1.
            if (mayMerge && after > 0 &&
                doc.model.UndoStack().command(after - 1)->id() == kShiftObjectCommandId) {
                texts_[std::size_t(after)] = text;
            } else {
                ASSERT_EQ(text, texts_[std::size_t(after)])
                    << "an edit without a command, step " << step;
            }
        }
    }

    // Goes one step at a time, so each state in between is compared too. The target must not be
    // negative: undo stops at 0 and the loop would never end.
    void UndoTo(int index) {
        while (doc.model.UndoStack().index() > index) {
            doc.model.UndoStack().undo();
            ASSERT_EQ(Text(), texts_[std::size_t(doc.model.UndoStack().index())])
                << "undo to " << doc.model.UndoStack().index();
        }
    }
    // The target must not exceed the stack's count(), as redo stops there and the loop would not
    // end.
    void RedoTo(int index) {
        while (doc.model.UndoStack().index() < index) {
            doc.model.UndoStack().redo();
            ASSERT_EQ(Text(), texts_[std::size_t(doc.model.UndoStack().index())])
                << "redo to " << doc.model.UndoStack().index();
        }
    }

    // The actions and the tests draw from this one generator, so an added or removed Pick changes
    // every later choice of a run.
    std::mt19937 random_;
    std::vector<std::string> texts_;  // by stack index
};

TEST(UndoModel, EveryEditUndoesAndRedoesToTheRecordedText) {
    UndoModel model(20261215);
    for (int step = 0; step < 2000; ++step) {
        // A fatal failure only leaves the function it occurs in; the wrapper stops the test as
        // well, before later steps build on a wrong record.
        ASSERT_NO_FATAL_FAILURE(model.Step(step));
    }
    const int top = model.doc.model.UndoStack().index();
    // The edits must have been of every kind.
    std::set<std::string> kinds;
    // Step never lets the index fall, so top is also the number of commands and the loop sees them
    // all.
    for (int i = 0; i < top; ++i) {
        kinds.insert(model.doc.model.UndoStack().command(i)->text().toStdString());
    }
    // Compared both ways: a kind the random run never reached fails, and so does a command text
    // not listed here. A changed seed, action mix or command text may therefore need a change
    // here.
    EXPECT_EQ(kinds,
              (std::set<std::string>{"Add Contour",   "Add Entry",      "Add Event",
                                     "Add Layer",     "Copy",           "Delete Contour",
                                     "Delete Entry",  "Delete Event",   "Delete Point",
                                     "Fit Contour",   "Gesture Start",  "Gesture Stop",
                                     "Inner Contour", "Insert Point",   "Move Object",
                                     "Move Point",    "Outer Contour",  "Restore Object",
                                     "Set Fingertip", "Set Main Point", "Set Person/Modality",
                                     "Stroke Start",  "Stroke Stop"}));
    ASSERT_NO_FATAL_FAILURE(model.UndoTo(0));
    ASSERT_NO_FATAL_FAILURE(model.RedoTo(top));

    for (int round = 0; round < 600; ++round) {
        const int choice = model.Pick(3);
        const int index = model.doc.model.UndoStack().index();
        if (choice == 0) {
            // Up to four steps back, stopped at 0: from index 2 with a draw of 4, the target is 0,
            // not -2.
            ASSERT_NO_FATAL_FAILURE(model.UndoTo(std::max(0, index - model.Pick(5))));
        } else if (choice == 1) {
            ASSERT_NO_FATAL_FAILURE(
                model.RedoTo(std::min(model.doc.model.UndoStack().count(), index + model.Pick(5))));
        } else {
            // A new edit after some undos discards the steps ahead, the case the first loop never
            // meets. Counting on from 2000 keeps step numbers in messages distinct.
            ASSERT_NO_FATAL_FAILURE(model.Step(2000 + round));
        }
    }
    ASSERT_NO_FATAL_FAILURE(model.UndoTo(0));
}

TEST(UndoModel, UndoAndRedoInTheMiddleOfADragLeaveOnlyStatesTheHistoryHolds) {
    UndoModel model(20261218);
    for (int step = 0; step < 1500; ++step) {
        if (model.Pick(4) == 0) {
            ASSERT_NO_FATAL_FAILURE(model.InterruptedDrag(step));
        } else {
            ASSERT_NO_FATAL_FAILURE(model.Step(step));
        }
        // Now and then go back up to three steps, so that a later interrupted drag can find
        // something to redo.
        if (model.Pick(10) == 0) {
            const int index = model.doc.model.UndoStack().index();
            ASSERT_NO_FATAL_FAILURE(model.UndoTo(std::max(0, index - model.Pick(4))));
        }
    }
    const int top = model.doc.model.UndoStack().index();
    ASSERT_NO_FATAL_FAILURE(model.UndoTo(0));
    ASSERT_NO_FATAL_FAILURE(model.RedoTo(top));
}

}  // namespace
}  // namespace tavlo
