#include "control/SegEditor.h"

#include <cstdlib>

#include "segmentation/Truncate.h"

namespace tavlo {

SegEditor::SegEditor(CtavloDoc& document, Prompter& prompter)
    : document_(document), prompter_(prompter) {}

void SegEditor::SetLayer(Layer* layer) {
    layer_ = layer;
    SegStore* store = layer != nullptr ? layer->Segmentation() : nullptr;
    store_ = store != nullptr ? store : &ownStore_;
    sel_.Attach(*store_);
}

Redraw SegEditor::RecordsChanged() {
    sel_.DropStale();
    return Redraw::Erase;
}

template <class Edit>
Redraw SegEditor::Recorded(const char* text, Edit&& edit) {
    if (layer_ == nullptr) {
        return edit();
    }
    std::vector<int> images{CurrentIndex()};
    if (const SegObject* object = sel_.CurrentObject();
        object != nullptr && object->imageIndex != images.front()) {
        images.push_back(object->imageIndex);
    }
    SegImageState before = CaptureImageState(*store_, images);
    const Redraw redraw = edit();
    SegImageState after = CaptureImageState(*store_, std::move(images));
    if (!before.SameRecords(after)) {
        document_.PushEdit(
            new ChangeImageCommand(document_, *layer_, text, std::move(before), std::move(after)));
    }
    return redraw;
}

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

int SegEditor::HitTest(int px, int py) {
    const ImagePoint at = view_.DisplayToImage(px, py);
    SegObject* object = sel_.CurrentObject();
    if (object == nullptr) {
        return -1;
    }
    for (std::size_t c = 0; c < object->contours.size(); ++c) {
        const Contour& contour = object->contours[c];
        for (std::size_t i = 0; i < contour.points.size(); ++i) {
            const ContourPoint& point = contour.points[i];
            if (std::llabs(std::int64_t(point.x) - at.x) <= 2 &&
                std::llabs(std::int64_t(point.y) - at.y) <= 2) {
                sel_.currentContour = int(c);
                SetInnerOuter(contour.inner);
                return int(i);
            }
        }
    }
    return -1;
}

Redraw SegEditor::LeftPress(int px, int py) {
    if (!view_.IsInsideImageArea(px, py)) {
        return Redraw::None;
    }
    // In Modify a press only picks the point a drag will move, and the drag is recorded as
    // one step on release: nothing to record here, and no copy of the image's records to make
    // on every press.
    if (mode_ == MouseMode::Modify) {
        return Press(px, py);
    }
    return Recorded("Insert Point", [&] { return Press(px, py); });
}

Redraw SegEditor::Press(int px, int py) {
    Redraw redraw = Redraw::None;
    const int previous = sel_.currentPoint;
    const int hit = HitTest(px, py);
    if (hit >= 0) {
        redraw = Redraw::Erase;
    }
    sel_.currentPoint = hit;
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
        Contour* contour = sel_.CurrentContour();
        // Insertion after the point that was current before the click; a stale index (the
        // contour changed under it) inserts nothing.
        if (contour != nullptr && hit < 0 && previous >= 0 &&
            std::size_t(previous) < contour->points.size()) {
            contour->points.insert(contour->points.begin() + previous + 1,
                                   ContourPoint{at.x, at.y, 0});
            sel_.currentPoint = previous + 1;
            SnapPoint(*contour, previous + 1);
            redraw = Redraw::Erase;
        }
    } else if (sel_.CurrentContour() != nullptr && hit >= 0) {
        dragging_ = true;
        dragLast_ = {px, py};
        const ContourPoint& point = *sel_.CurrentPoint();
        dragObject_ = sel_.currentObject;
        dragContour_ = sel_.currentContour;
        dragPoint_ = sel_.currentPoint;
        dragFrom_ = {point.x, point.y};
    }
    return redraw;
}

void SegEditor::MoveDraggedPoint(int px, int py) {
    const ImagePoint now = view_.DialogToImage(px, py, 0, 0);
    const ImagePoint last = view_.DialogToImage(dragLast_.x, dragLast_.y, 0, 0);
    if (ContourPoint* point = sel_.CurrentPoint()) {
        point->x = SaturateToInt(std::int64_t(point->x) + now.x - last.x);
        point->y = SaturateToInt(std::int64_t(point->y) + now.y - last.y);
    }
    dragLast_ = {px, py};
}

Redraw SegEditor::MouseMove(int px, int py) {
    if (!dragging_) {
        return Redraw::None;
    }
    MoveDraggedPoint(px, py);
    return Redraw::NoErase;
}

Redraw SegEditor::LeftRelease(int px, int py) {
    if (!dragging_) {
        return Redraw::None;
    }
    MoveDraggedPoint(px, py);
    dragging_ = false;
    const ContourPoint* point = sel_.CurrentPoint();
    if (layer_ != nullptr && point != nullptr && sel_.currentObject == dragObject_ &&
        sel_.currentContour == dragContour_ && sel_.currentPoint == dragPoint_ &&
        ImagePoint{point->x, point->y} != dragFrom_) {
        document_.PushEdit(new MovePointCommand(document_, *layer_, dragObject_, dragContour_,
                                                dragPoint_, dragFrom_, {point->x, point->y}));
    }
    return Redraw::Erase;
}

Redraw SegEditor::RightPress(int px, int py) {
    view_.RightPress(px, py);
    sel_.currentContour = -1;
    sel_.currentPoint = -1;
    sel_.firstSegment.clear();
    return Redraw::None;
}

Redraw SegEditor::RightMove(int px, int py) {
    const int panX = view_.panX;
    const int panY = view_.panY;
    view_.RightMove(px, py);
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

SegKeyResult SegEditor::KeyDown(SegKey key) {
    const auto shift = [this](int dx, int dy) {
        if (SegObject* object = sel_.CurrentObject()) {
            if (layer_ != nullptr) {
                document_.PushEdit(
                    new ShiftObjectCommand(document_, *layer_, sel_.currentObject, dx, dy));
            } else {
                ShiftObject(*object, dx, dy);
            }
            return SegKeyResult{false, Redraw::Erase};
        }
        return SegKeyResult{false, Redraw::None};
    };
    switch (key) {
        case SegKey::Space:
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

Redraw SegEditor::MedianClicked(bool checked) {
    if (checked) {
        view_.ReplaceWorking(MedianFiltered(view_.Working()));
    }
    controls_.median = false;
    return Redraw::Erase;
}

Redraw SegEditor::FitClicked() {
    return Recorded("Fit Contour", [this] { return Fit(); });
}

Redraw SegEditor::Fit() {
    if (sel_.CurrentObject() != nullptr) {
        if (Contour* contour = sel_.CurrentContour()) {
            sel_.TakeSnapshot();
            // One pass in order: each point's tangent sees its predecessor already moved.
            for (std::size_t i = 0; i < contour->points.size(); ++i) {
                SnapPoint(*contour, int(i));
            }
        }
    }
    controls_.fit = false;
    return Redraw::Erase;
}

Redraw SegEditor::UndoClicked() {
    return Recorded("Restore Object", [&]() -> Redraw {
        sel_.RestoreSnapshot();
        controls_.undo = false;
        return Redraw::Erase;
    });
}

Redraw SegEditor::Add() {
    return Recorded("Add Contour", [&]() -> Redraw {
        if (sel_.firstSegment.size() != 2) {
            prompter_.Message(kCreateFirstSegmentMessage);
            sel_.firstSegment.clear();
            return Redraw::None;
        }
        sel_.EnsureCurrentObject(CurrentIndex());
        SegObject& object = *sel_.CurrentObject();
        const int index = int(object.contours.size());
        sel_.currentContour = index;
        Contour contour;
        for (const ImagePoint& p : sel_.firstSegment) {
            contour.points.push_back({p.x, p.y, 0});
        }
        object.contours.push_back(std::move(contour));
        Contour& added = object.contours.back();
        SnapPoint(added, 0);
        SnapPoint(added, 1);
        sel_.currentPoint = 1;
        // The first contour of an object is its outline, every later one a hole.
        added.inner = index != 0;
        SetInnerOuter(added.inner);
        sel_.firstSegment.clear();
        return Redraw::Erase;
    });
}

Redraw SegEditor::DeleteContour() {
    return Recorded("Delete Contour", [&]() -> Redraw {
        sel_.EnsureCurrentObject(CurrentIndex());
        SegObject& object = *sel_.CurrentObject();
        if (sel_.CurrentContour() != nullptr) {
            object.contours.erase(object.contours.begin() + sel_.currentContour);
            if (sel_.currentContour >= int(object.contours.size())) {
                --sel_.currentContour;
            }
            if (object.contours.empty()) {
                store_->objects.erase(store_->objects.begin() + sel_.currentObject);
                sel_.currentObject = -1;
            }
        }
        // The current point stays only while it names a point of the contour now current; an index
        // left over from the deleted contour would otherwise reach the point commands.
        if (sel_.CurrentPoint() == nullptr) {
            sel_.currentPoint = -1;
        }
        return Redraw::Erase;
    });
}

Redraw SegEditor::DeletePoint() {
    return Recorded("Delete Point", [&]() -> Redraw {
        Contour* contour = sel_.CurrentContour();
        if (sel_.CurrentPoint() == nullptr || contour->points.size() < 3) {
            return Redraw::None;
        }
        contour->points.erase(contour->points.begin() + sel_.currentPoint);
        if (sel_.currentPoint >= int(contour->points.size())) {
            --sel_.currentPoint;
        }
        return Redraw::Erase;
    });
}

Redraw SegEditor::MainPoint(int mark) {
    return Recorded("Set Main Point", [&]() -> Redraw {
        if (sel_.CurrentPoint() != nullptr) {
            SetMainPoint(*sel_.CurrentContour(), sel_.currentPoint, mark);
        }
        return Redraw::Erase;
    });
}

Redraw SegEditor::InnerClicked() {
    return Recorded("Inner Contour", [&]() -> Redraw {
        if (Contour* contour = sel_.CurrentContour()) {
            contour->inner = true;
            controls_.inner = true;
        } else {
            controls_.inner = false;
        }
        controls_.outer = false;
        return Redraw::None;
    });
}

Redraw SegEditor::OuterClicked() {
    return Recorded("Outer Contour", [&]() -> Redraw {
        controls_.inner = false;
        if (Contour* contour = sel_.CurrentContour()) {
            contour->inner = false;
            controls_.outer = true;
        } else {
            controls_.outer = false;
        }
        return Redraw::None;
    });
}

Redraw SegEditor::Copy() {
    return Recorded("Copy", [&]() -> Redraw {
        sel_.TakeSnapshot();
        const int current = CurrentIndex();
        int source = -1;
        bool confirmed = false;
        bool cancelled = false;
        for (std::size_t i = 0; i < store_->objects.size(); ++i) {
            const int image = store_->objects[i].imageIndex;
            if (image == current - 1) {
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
            // Copied before anything is removed: the source may stand anywhere in the list.
            const SegObject sourceObject = store_->objects[std::size_t(source)];
            if (confirmed && sel_.CurrentObject() != nullptr) {
                store_->objects.erase(store_->objects.begin() + sel_.currentObject);
            }
            SegObject copy;
            copy.imageIndex = current;
            CopyContoursFrom(copy, sourceObject);
            store_->objects.push_back(std::move(copy));
            sel_.currentObject = int(store_->objects.size()) - 1;
        }
        sel_.currentContour = -1;
        sel_.currentPoint = -1;
        return Redraw::Erase;
    });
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

Redraw SegEditor::FingerClicked(int finger) {
    return Recorded("Set Fingertip", [&]() -> Redraw {
        if (finger < 0 || finger >= kFingerCount) {
            return Redraw::None;
        }
        Redraw redraw = Redraw::None;
        // Creates the image's finger set even when no tip changes.
        FingerTip& tip = store_->FingerSetFor(CurrentIndex()).tips[std::size_t(finger)];
        if (controls_.deleteTips) {
            tip = FingerTip{};
            redraw = Redraw::Erase;
        }
        if (controls_.setTips) {
            bool found = false;
            ImagePoint position;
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
        controls_.fingers[std::size_t(finger)] = tip.IsSet();
        return redraw;
    });
}

MaskSaveTarget SegEditor::MaskTarget(const std::string& layerName,
                                     const std::string& personName) const {
    MaskSaveTarget target;
    target.sequenceDir = document_.sequenceDir;
    target.fileNames = document_.fileNames;
    target.layerName = layerName;
    target.personName = personName;
    target.width = document_.imageWidth.load();
    target.height = document_.imageHeight.load();
    return target;
}

Redraw SegEditor::SaveMask(const std::string& layerName, const std::string& personName) {
    SaveMasks(store_->objects, CurrentIndex(), MaskTarget(layerName, personName), prompter_);
    return Redraw::None;
}

Redraw SegEditor::SaveAll(const std::string& layerName, const std::string& personName) {
    SaveMasks(store_->objects, std::nullopt, MaskTarget(layerName, personName), prompter_);
    return Redraw::None;
}

}  // namespace tavlo
