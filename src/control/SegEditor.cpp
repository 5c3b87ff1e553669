/*
 * Turns mouse, key and button input into changes of points, contours, objects and finger tips, and
 * answers each call with the redraw it needs. The records are read through a const pointer and
 * changed by commands handed to Edit, which pushes them onto the document's undo stack or, without
 * a layer, runs them at once. Handlers find their target through the selection and work out new
 * points on a copy, so that a result equal to the old one leaves no step. A command may move or
 * free what the records hold, so ids, indices and flags needed after Edit are taken before it. A
 * drag starts in Press, goes on in MouseMove and ends in LeftRelease, or earlier when the history
 * changes from elsewhere.
 */
#include "control/SegEditor.h"

#include <cstdlib>
#include <utility>

#include "segmentation/Truncate.h"

namespace tavlo {

SegEditor::SegEditor(CtavloDoc& document, Prompter& prompter)
    : document_(document), prompter_(prompter) {
    // Any step of the history that is not the editor's own (an undo or redo from any window,
    // an edit of another layer) ends a drag: the rest of the gesture then moves nothing, and
    // what the stack holds is what the user saw happen.
    historyWatch_ =
        QObject::connect(&document_.model.UndoStack(), &QUndoStack::indexChanged, [this](int) {
            // The signal arrives while PushEdit is still running, so without this test the first
            // move of a drag would end the drag itself.
            if (!ownEdit_) {
                dragging_ = false;
            }
        });
}

SegEditor::~SegEditor() {
    // The connection is to a lambda without a context object, so Qt does not drop it when the
    // editor goes. Left in place, it would use a dangling `this` at the next step of the history.
    QObject::disconnect(historyWatch_);
}

void SegEditor::SetLayer(const Layer* layer) {
    layer_ = layer;
    const SegStore* store = layer != nullptr ? layer->Segmentation() : nullptr;
    // A null layer and a layer without a segmentation both fall back to the editor's own store.
    // The selection is attached to the same store, as its indices mean nothing in another one.
    store_ = store != nullptr ? store : &ownStore_;
    sel_.Attach(*store_);
}

Redraw SegEditor::RecordsChanged() {
    // The editor's own edits report back too; they leave the selection as the edit set it.
    if (ownEdit_) {
        return Redraw::None;
    }
    // An undo, a redo or an edit from elsewhere in the middle of a drag: the dragged point may
    // be gone or stand elsewhere, so the drag ends here and the rest of it moves nothing.
    dragging_ = false;
    sel_.DropStale();
    return Redraw::Erase;
}

SegTarget SegEditor::Target() {
    return {document_.model, layer_, &ownStore_};
}

// Either way the command is out of the caller's hands afterwards: it is deleted here, or belongs
// to the undo stack, which may delete it on merging. Callers must not touch it after this call.
void SegEditor::Edit(QUndoCommand* command) {
    if (layer_ == nullptr) {
        command->redo();
        delete command;
        return;
    }
    // The flag spans the whole push because the stack runs the command inside it, and the reports
    // of the change come back before it returns.
    ownEdit_ = true;
    document_.model.PushEdit(command);
    ownEdit_ = false;
}

// Works on any contour, in the records or not. The callers here pass a copy or a contour not yet
// inserted, so that the snapped position enters the records through a command. A single point has
// no neighbour to take a direction from and stays where it is.
void SegEditor::SnapPoint(Contour& contour, int index) {
    if (contour.points.size() < 2) {
        return;
    }
    const SnapParameters parameters =
        ReadSnapParameters(controls_.length, controls_.gradient, prompter_);
    SnapPointToEdge(contour, index, view_.Working(), parameters);
}

void SegEditor::SetInnerOuter(bool inner) {
    controls_.inner = inner;
    controls_.outer = !inner;
}

// Returns the index of the first point within two image pixels of the click on both axes, or -1. A
// point at (10, 10) is hit from (12, 8) but not from (13, 10). This is more than a query: a hit
// also selects the point's contour and sets the Inner and Outer boxes, while a miss leaves both
// alone.
int SegEditor::HitTest(int px, int py) {
    const ImagePoint at = view_.DisplayToImage(px, py);
    const SegObject* object = sel_.CurrentObject();
    if (object == nullptr) {
        return -1;
    }
    for (std::size_t c = 0; c < object->contours.size(); ++c) {
        const Contour& contour = object->contours[c];
        for (std::size_t i = 0; i < contour.points.size(); ++i) {
            const ContourPoint& point = contour.points[i];
            // The difference is taken in 64 bits, since two coordinates far apart could overflow
            // an int.
            if (std::llabs(std::int64_t(point.x) - at.x) <= 2 &&
                std::llabs(std::int64_t(point.y) - at.y) <= 2) {
                sel_.SelectContour(int(c));
                SetInnerOuter(contour.inner);
                return int(i);
            }
        }
    }
    return -1;
}

Redraw SegEditor::LeftPress(int px, int py) {
    if (!view_.IsInsideImageArea(px, py) || mode_ == MouseMode::Box) {
        return Redraw::None;
    }
    return Press(px, py);
}

// In Sel/Ins mode a hit only selects; a miss inserts a point into the current contour or, without
// a contour, collects the first segment that Add needs. In Modify mode a hit starts a drag and a
// miss just clears the current point.
Redraw SegEditor::Press(int px, int py) {
    Redraw redraw = Redraw::None;
    // Must be read before HitTest, which may switch to another contour, and before SelectPoint,
    // which replaces the index.
    const int previous = sel_.PointIndex();
    const int hit = HitTest(px, py);
    if (hit >= 0) {
        redraw = Redraw::Erase;
    }
    sel_.SelectPoint(hit);
    const ImagePoint at = view_.DisplayToImage(px, py);

    if (mode_ == MouseMode::SelIns) {
        if (sel_.CurrentContour() == nullptr && hit < 0) {
            // A third click begins a new first segment.
            if (sel_.firstSegment.size() >= 2) {
                sel_.firstSegment.clear();
            }
            sel_.firstSegment.push_back(at);
            redraw = Redraw::Erase;
        }
        const Contour* contour = sel_.CurrentContour();
        // Insertion after the point that was current before the click; a point that is no
        // longer selected (its contour changed under it) inserts nothing.
        if (contour != nullptr && hit < 0 && previous >= 0 &&
            std::size_t(previous) < contour->points.size()) {
            // The new point is snapped among its neighbours before it is inserted: the step
            // records the point as it lands.
            Contour probe;
            probe.points = contour->points;
            // With points A B C and B current (previous = 1), the new point goes to index 2,
            // giving A B new C. With C current it goes to index 3, the end.
            probe.points.insert(probe.points.begin() + previous + 1, ContourPoint{at.x, at.y, 0});
            SnapPoint(probe, previous + 1);
            const PointAddress address{sel_.ObjectId(), sel_.ContourId(), previous + 1};
            Edit(new InsertPointCommand(Target(), "Insert Point", address,
                                        probe.points[std::size_t(previous + 1)], true));
            // The new point becomes the current one, so a run of clicks extends the contour in the
            // order of the clicks.
            sel_.SelectPoint(previous + 1);
            redraw = Redraw::Erase;
        }
    } else if (sel_.CurrentContour() != nullptr && hit >= 0) {
        dragging_ = true;
        dragLast_ = {px, py};
        dragPoint_ = {sel_.ObjectId(), sel_.ContourId(), hit};
        // One counter serves all editors, so drags in two windows get different numbers and their
        // moves are not merged into one step.
        static int drags = 0;
        dragSerial_ = ++drags;
    }
    return redraw;
}

// Moves the point by the difference between two mouse positions in image coordinates, so it keeps
// its distance from the pointer instead of jumping under it. A point at x = 50 gripped at 51 goes
// to 53 when the pointer reaches 54. Both positions are converted whole, so while the view stays
// the same, rounding does not add up over the drag.
void SegEditor::MoveDraggedPoint(int px, int py) {
    const ImagePoint now = view_.DialogToImage(px, py, 0, 0);
    const ImagePoint last = view_.DialogToImage(dragLast_.x, dragLast_.y, 0, 0);
    dragLast_ = {px, py};
    // The drag remembers ids, so the point's place is looked up again on every move. If the
    // object, contour or index is gone, the drag ends without an edit.
    const int object = store_->FindObject(dragPoint_.object, sel_.ObjectIndex());
    const int contour = object >= 0 ? FindContour(store_->objects[std::size_t(object)],
                                                  dragPoint_.contour, sel_.ContourIndex())
                                    : -1;
    if (contour < 0) {
        dragging_ = false;
        return;
    }
    const std::vector<ContourPoint>& points =
        store_->objects[std::size_t(object)].contours[std::size_t(contour)].points;
    if (std::size_t(dragPoint_.index) >= points.size()) {
        dragging_ = false;
        return;
    }
    const ContourPoint& point = points[std::size_t(dragPoint_.index)];
    const ImagePoint from{point.x, point.y};
    const ImagePoint to{SaturateToInt(std::int64_t(point.x) + now.x - last.x),
                        SaturateToInt(std::int64_t(point.y) + now.y - last.y)};
    // A press and release on the same spot ends here and leaves no step in the history.
    if (to != from) {
        // Every move is a step on the stack that merges into the drag's first: the records
        // never hold a position the history does not know.
        Edit(new MovePointCommand(Target(), dragPoint_, from, to, dragSerial_));
    }
}

Redraw SegEditor::MouseMove(int px, int py) {
    if (!dragging_) {
        return Redraw::None;
    }
    MoveDraggedPoint(px, py);
    return Redraw::NoErase;
}

// The final position is applied before the flag falls, so the point ends where the button was
// released even if no move event reported that spot.
Redraw SegEditor::LeftRelease(int px, int py) {
    if (!dragging_) {
        return Redraw::None;
    }
    MoveDraggedPoint(px, py);
    dragging_ = false;
    return Redraw::Erase;
}

// Besides starting the pan, this drops the current contour and any half-made first segment. The
// next Sel/Ins click that hits no point then begins a new first segment instead of inserting into
// the old contour.
Redraw SegEditor::RightPress(int px, int py) {
    view_.RightPress(px, py);
    sel_.SelectContour(-1);
    sel_.firstSegment.clear();
    return Redraw::None;
}

Redraw SegEditor::RightMove(int px, int py) {
    const int panX = view_.panX;
    const int panY = view_.panY;
    view_.RightMove(px, py);
    // A move that leaves the picture where it was costs no repaint.
    return panX != view_.panX || panY != view_.panY ? Redraw::NoErase : Redraw::None;
}

Redraw SegEditor::RightRelease(int px, int py) {
    view_.RightRelease(px, py);
    return Redraw::Erase;
}

Redraw SegEditor::Wheel(int delta) {
    return delta >= 0 ? Next() : Previous();
}

Redraw SegEditor::ZoomWheel(int delta, int px, int py) {
    return view_.ZoomAt(delta >= 0, px, py) ? Redraw::Erase : Redraw::None;
}

Redraw SegEditor::ZoomIn() {
    return view_.ZoomIn() ? Redraw::Erase : Redraw::None;
}

Redraw SegEditor::ZoomOut() {
    return view_.ZoomOut() ? Redraw::Erase : Redraw::None;
}

// Space and the arrows are used up here, the arrows even when no object is selected; the other
// keys act and are then passed on to the dialog. The arrows shift the whole object, not the
// current point.
SegKeyResult SegEditor::KeyDown(SegKey key) {
    const auto shift = [this](int dx, int dy) {
        if (sel_.CurrentObject() != nullptr) {
            Edit(new ShiftObjectCommand(Target(), sel_.ObjectId(), dx, dy));
            return SegKeyResult{false, Redraw::Erase};
        }
        return SegKeyResult{false, Redraw::None};
    };
    switch (key) {
        case SegKey::Space:
            // From Box mode, Space leads to Sel/Ins, not to Modify.
            return {false, mode_ == MouseMode::SelIns ? Modify() : SelIns()};
        case SegKey::PageUp:
            return {true, Next()};
        case SegKey::PageDown:
            return {true, Previous()};
        case SegKey::Left:
            return shift(-1, 0);
        case SegKey::Up:
            // y counts upwards, so Up moves the object up on screen.
            return shift(0, 1);
        case SegKey::Right:
            return shift(1, 0);
        case SegKey::Down:
            return shift(0, -1);
        case SegKey::Delete:
            return {true, DeletePoint()};
        case SegKey::Other:
            break;
    }
    return {true, Redraw::None};
}

Redraw SegEditor::SelIns() {
    mode_ = MouseMode::SelIns;
    controls_.modeLabel = "Mouse: Sel/Ins";
    return Redraw::None;
}

Redraw SegEditor::Modify() {
    mode_ = MouseMode::Modify;
    controls_.modeLabel = "Mouse: Modify";
    return Redraw::None;
}

Redraw SegEditor::Box() {
    mode_ = MouseMode::Box;
    controls_.modeLabel = "Mouse: Box";
    return Redraw::None;
}

// The check box works as a button: it is switched off again after each click. A second click
// filters the already filtered working copy once more. The records are not touched, so there is no
// step to undo.
Redraw SegEditor::MedianClicked(bool checked) {
    if (checked) {
        view_.ReplaceWorking(MedianFiltered(view_.Working()));
    }
    controls_.median = false;
    return Redraw::Erase;
}

Redraw SegEditor::FitClicked() {
    if (sel_.CurrentObject() != nullptr) {
        if (const Contour* contour = sel_.CurrentContour()) {
            // Taken before the fit, so that the Undo box can bring back the contours as they were.
            sel_.TakeSnapshot();
            // One pass in order: each point's tangent sees its predecessor already moved.
            Contour probe;
            probe.points = contour->points;
            for (std::size_t i = 0; i < probe.points.size(); ++i) {
                SnapPoint(probe, int(i));
            }
            if (probe.points != contour->points) {
                Edit(new SwapPointsCommand(Target(), "Fit Contour", sel_.ObjectId(),
                                           sel_.ContourId(), std::move(probe.points)));
            }
        }
    }
    controls_.fit = false;
    return Redraw::Erase;
}

// This is the dialog's Undo box, not the undo of the history: it puts the snapshot back as a new
// step, which can itself be undone. A snapshot from another image, or one equal to the present
// contours, changes nothing.
Redraw SegEditor::UndoClicked() {
    const SegObject* object = sel_.CurrentObject();
    if (object != nullptr && sel_.snapshot.imageIndex == object->imageIndex &&
        object->contours != sel_.snapshot.contours) {
        // The snapshot is copied rather than moved from, so it stays available for another click.
        SegObject restored;
        CopyContoursFrom(restored, sel_.snapshot);
        Edit(new SwapContoursCommand(Target(), "Restore Object", sel_.ObjectId(),
                                     std::move(restored.contours)));
    }
    sel_.SelectContour(-1);
    controls_.undo = false;
    return Redraw::Erase;
}

// Needs exactly two collected points; otherwise it reports the problem and discards what was
// collected. The contour, and the object if the image has none selected, go in as one step.
Redraw SegEditor::Add() {
    if (sel_.firstSegment.size() != 2) {
        prompter_.Message(kCreateFirstSegmentMessage);
        sel_.firstSegment.clear();
        return Redraw::None;
    }
    QUndoCommand* step = nullptr;
    std::uint64_t objectId = sel_.ObjectId();
    int index = 0;
    if (const SegObject* current = sel_.CurrentObject()) {
        index = int(current->contours.size());
    } else {
        // The first contour of an image makes its object: both are one step.
        SegObject object;
        object.imageIndex = CurrentIndex();
        objectId = object.id.Value();
        // Children given a parent step belong to it and run in the order they were made. The
        // object's insertion is therefore made before the contour's, which looks for that object
        // by id.
        step = NewEditStep("Add Contour");
        new InsertObjectCommand(Target(), "Add Contour", int(store_->objects.size()),
                                std::move(object), step);
    }
    Contour contour;
    for (const ImagePoint& p : sel_.firstSegment) {
        contour.points.push_back({p.x, p.y, 0});
    }
    SnapPoint(contour, 0);
    SnapPoint(contour, 1);
    // The first contour of an object is its outline, every later one a hole.
    contour.inner = index != 0;
    // The flag and the id are read now because the contour is moved into the command below.
    const bool inner = contour.inner;
    const std::uint64_t contourId = contour.id.Value();
    auto* add = new InsertContourCommand(Target(), "Add Contour", objectId, index,
                                         std::move(contour), step);
    // When there is a parent step, `add` is already its child, so only the parent is run; running
    // both would insert the contour twice.
    Edit(step != nullptr ? step : add);
    sel_.SelectById(objectId, contourId);
    // The second end becomes current, so the next Sel/Ins click that misses adds a third point at
    // index 2.
    sel_.SelectPoint(1);
    SetInnerOuter(inner);
    sel_.firstSegment.clear();
    return Redraw::Erase;
}

Redraw SegEditor::DeleteContour() {
    const SegObject* object = sel_.CurrentObject();
    if (object == nullptr) {
        // With nothing selected Delete leaves an empty object for the image, as it always did:
        // a file written since may hold one, and reads back the same.
        SegObject empty;
        empty.imageIndex = CurrentIndex();
        const std::uint64_t id = empty.id.Value();
        Edit(new InsertObjectCommand(Target(), "Delete Contour", int(store_->objects.size()),
                                     std::move(empty)));
        sel_.SelectById(id, 0);
        return Redraw::Erase;
    }
    const int contour = sel_.ContourIndex();
    // An object without a current contour keeps all its contours.
    if (contour < 0) {
        return Redraw::Erase;
    }
    if (object->contours.size() == 1) {
        // The last contour takes its object with it.
        Edit(new InsertObjectCommand(Target(), "Delete Contour", sel_.ObjectIndex(),
                                     sel_.ObjectId()));
        return Redraw::Erase;
    }
    const int remaining = int(object->contours.size()) - 1;
    // Given an id in place of a contour, this command takes the contour out, so undoing it inserts
    // the contour again. InsertObjectCommand above works the same way for a whole object.
    Edit(new InsertContourCommand(Target(), "Delete Contour", sel_.ObjectId(), contour,
                                  sel_.ContourId()));
    // The next contour moves into the gap and is selected. Of three contours, deleting index 0
    // selects the new 0, while deleting index 2 leaves two and selects 1.
    sel_.SelectContour(contour < remaining ? contour : contour - 1);
    return Redraw::Erase;
}

Redraw SegEditor::DeletePoint() {
    const Contour* contour = sel_.CurrentContour();
    const int point = sel_.PointIndex();
    // The order of the tests matters: a point index of 0 or more implies a current contour, so the
    // pointer is only followed after that check. At least two points stay in the contour.
    if (point < 0 || contour->points.size() < 3) {
        return Redraw::None;
    }
    const int remaining = int(contour->points.size()) - 1;
    Edit(new InsertPointCommand(Target(), "Delete Point",
                                {sel_.ObjectId(), sel_.ContourId(), point},
                                contour->points[std::size_t(point)], false));
    // As with contours, the selection stays at the same index, or moves back by one if the last
    // point went.
    sel_.SelectPoint(point < remaining ? point : point - 1);
    return Redraw::Erase;
}

Redraw SegEditor::MainPoint(int mark) {
    const Contour* contour = sel_.CurrentContour();
    const int index = sel_.PointIndex();
    if (index >= 0) {
        Contour probe;
        probe.points = contour->points;
        SetMainPoint(probe, index, mark);
        // The whole list is compared and swapped, so whatever SetMainPoint changes, in this point
        // or in others, becomes a single step.
        if (probe.points != contour->points) {
            Edit(new SwapPointsCommand(Target(), "Set Main Point", sel_.ObjectId(),
                                       sel_.ContourId(), std::move(probe.points)));
            sel_.SelectPoint(index);
        }
    }
    return Redraw::Erase;
}

void SegEditor::SetInner(const char* text, bool inner) {
    const Contour* contour = sel_.CurrentContour();
    if (contour != nullptr && contour->inner != inner) {
        Edit(new ContourFlagCommand(Target(), text, sel_.ObjectId(), sel_.ContourId(), inner));
    }
}

// Clicking sets the flag rather than toggling it: on a contour that is already inner it makes no
// step and leaves the box on. Without a contour both boxes go off.
Redraw SegEditor::InnerClicked() {
    if (sel_.CurrentContour() != nullptr) {
        SetInner("Inner Contour", true);
        controls_.inner = true;
    } else {
        controls_.inner = false;
    }
    controls_.outer = false;
    return Redraw::None;
}

Redraw SegEditor::OuterClicked() {
    controls_.inner = false;
    if (sel_.CurrentContour() != nullptr) {
        SetInner("Outer Contour", false);
        controls_.outer = true;
    } else {
        controls_.outer = false;
    }
    return Redraw::None;
}

// Puts the contours of the previous image's object on the current image: on image 5 they come from
// image 4. One Cancel stops the whole copy, and an object already here is removed only when there
// is a source to replace it.
Redraw SegEditor::Copy() {
    sel_.TakeSnapshot();
    const int current = CurrentIndex();
    int source = -1;
    bool confirmed = false;
    bool cancelled = false;
    for (std::size_t i = 0; i < store_->objects.size(); ++i) {
        const int image = store_->objects[i].imageIndex;
        if (image == current - 1) {
            // If the previous image has several objects, the last one in the store is used.
            source = int(i);
        }
        if (image == current) {
            // Every object of this image is asked about, even after a Cancel.
            if (prompter_.AskOkCancel(kObjectWillBeDeletedQuestion)) {
                confirmed = true;
            } else {
                cancelled = true;
            }
        }
    }
    if (cancelled) {
        return Redraw::None;
    }
    if (source >= 0) {
        SegObject copy;
        copy.imageIndex = current;
        CopyContoursFrom(copy, store_->objects[std::size_t(source)]);
        const std::uint64_t copyId = copy.id.Value();
        int end = int(store_->objects.size());
        QUndoCommand* step = nullptr;
        if (confirmed && sel_.CurrentObject() != nullptr) {
            // The object it replaces goes and the copy comes, in one step.
            step = NewEditStep("Copy");
            new InsertObjectCommand(Target(), "Copy", sel_.ObjectIndex(), sel_.ObjectId(), step);
            // The removal runs before the insertion, so the index must fit the shortened list:
            // with four objects, the copy goes in at 3, not 4.
            --end;
        }
        auto* add = new InsertObjectCommand(Target(), "Copy", end, std::move(copy), step);
        Edit(step != nullptr ? step : add);
        sel_.SelectById(copyId, 0);
    }
    sel_.SelectContour(-1);
    return Redraw::Erase;
}

Redraw SegEditor::Next() {
    document_.NextImage(1);
    return Redraw::None;
}

Redraw SegEditor::Previous() {
    document_.PreviousImage(1);
    return Redraw::None;
}

Redraw SegEditor::ShowClicked(bool checked) {
    controls_.show = checked;
    return Redraw::Erase;
}

// This box and the delete box exclude each other: switching one off switches the other on, so
// after the first click on either, these handlers leave exactly one set.
Redraw SegEditor::SetTipsClicked(bool checked) {
    controls_.setTips = checked;
    controls_.deleteTips = !checked;
    return Redraw::None;
}

Redraw SegEditor::DeleteTipsClicked(bool checked) {
    controls_.deleteTips = checked;
    controls_.setTips = !checked;
    return Redraw::None;
}

// Clears or sets one finger's tip on the current image, depending on which of the two tip boxes is
// on. With neither on, the tip is unchanged and the finger's box is just set to match it.
Redraw SegEditor::FingerClicked(int finger) {
    if (finger < 0 || finger >= kFingerCount) {
        return Redraw::None;
    }
    Redraw redraw = Redraw::None;
    const int image = CurrentIndex();
    const int existing = store_->FindFingerSet(image);
    // The image's finger set is made even when no tip changes.
    FingerSet set = existing >= 0 ? store_->fingers[std::size_t(existing)] : FingerSet(image);
    FingerTip& tip = set.tips[std::size_t(finger)];
    if (controls_.deleteTips) {
        tip = FingerTip{};
        redraw = Redraw::Erase;
    }
    if (controls_.setTips) {
        bool found = false;
        ImagePoint position;
        // The current point has precedence. Without one, a first segment holding a single point
        // supplies the position, and the segment is cleared whether it was used or not.
        if (const ContourPoint* point = sel_.CurrentPoint()) {
            position = {point->x, point->y};
            found = true;
        } else {
            if (sel_.firstSegment.size() == 1) {
                position = sel_.firstSegment.front();
                found = true;
            }
            sel_.firstSegment.clear();
        }
        if (found) {
            tip = FingerTip{position.x, position.y};
            redraw = Redraw::Erase;
        }
    }
    // The box shows whether the tip is set, not what the click toggled. It is read before the move
    // below, because `tip` refers into `set`.
    controls_.fingers[std::size_t(finger)] = tip.IsSet();
    // The test for a missing set comes first, since the comparison would otherwise index with -1.
    // A new set is appended at the end.
    if (existing < 0 || set != store_->fingers[std::size_t(existing)]) {
        const int at = existing >= 0 ? existing : int(store_->fingers.size());
        Edit(new FingerSetCommand(Target(), "Set Fingertip", image, at, std::move(set)));
    }
    return redraw;
}

MaskSaveTarget SegEditor::MaskTarget(const std::string& layerName,
                                     const std::string& personName) const {
    MaskSaveTarget target;
    target.sequenceDir = document_.sequence.sequenceDir;
    target.fileNames = document_.sequence.fileNames;
    target.layerName = layerName;
    target.personName = personName;
    target.width = document_.sequence.imageWidth.load();
    target.height = document_.sequence.imageHeight.load();
    return target;
}

Redraw SegEditor::SaveMask(const std::string& layerName, const std::string& personName) {
    SaveMasks(store_->objects, CurrentIndex(), MaskTarget(layerName, personName), prompter_);
    return Redraw::None;
}

Redraw SegEditor::SaveAll(const std::string& layerName, const std::string& personName) {
    // With no index given, the objects are not narrowed down to the current image as they are in
    // SaveMask.
    SaveMasks(store_->objects, std::nullopt, MaskTarget(layerName, personName), prompter_);
    return Redraw::None;
}

}  // namespace tavlo
