#include "document/EditCommands.h"

#include <algorithm>
#include <map>

#include "annotation/Layer.h"
#include "document/CtavloDoc.h"
#include "layers/ListerRules.h"
#include "segmentation/Truncate.h"

namespace tavlo {

namespace {

// The few texts commands carry ("Move Point", "Add Event", ...), made once per thread: a
// QString is shared by reference, so ten thousand steps of one kind hold one copy of their
// text instead of ten thousand, a quarter of what a point move keeps on the stack.
const QString& SharedText(const std::string& text) {
    thread_local std::map<std::string, QString, std::less<>> texts;
    auto it = texts.find(text);
    if (it == texts.end()) {
        it = texts.emplace(text, QString::fromStdString(text)).first;
    }
    return it->second;
}

}  // namespace

EditCommand::EditCommand(CtavloDoc& doc, const std::string& text, bool applied)
    : doc_(doc), skipRedo_(applied) {
    setText(SharedText(text));
}

void EditCommand::redo() {
    if (skipRedo_) {
        skipRedo_ = false;
    } else {
        Apply(true);
    }
    Notify();
}

void EditCommand::undo() {
    Apply(false);
    Notify();
}

void EditCommand::Notify() {}

void LayerCommand::Notify() {
    doc_.LayerEdited(layer_);
}

SegStore& LayerCommand::Store() {
    // Only segmentation layers make segmentation commands.
    return *layer_.Segmentation();
}

EventList& LayerCommand::Events() {
    return *layer_.Events();
}

MovePointCommand::MovePointCommand(CtavloDoc& doc, Layer& layer, int object, int contour, int point,
                                   ImagePoint from, ImagePoint to)
    : LayerCommand(doc, layer, "Move Point", true),
      object_(object),
      contour_(contour),
      point_(point),
      from_(from),
      to_(to) {}

void MovePointCommand::Apply(bool forward) {
    // The stack replays commands in order, so the point is where the command left it; the
    // checks only keep a damaged history from reaching outside the records.
    SegStore& store = Store();
    if (std::size_t(object_) >= store.objects.size()) {
        return;
    }
    SegObject& object = store.objects[std::size_t(object_)];
    if (std::size_t(contour_) >= object.contours.size() ||
        std::size_t(point_) >= object.contours[std::size_t(contour_)].points.size()) {
        return;
    }
    ContourPoint& point = object.contours[std::size_t(contour_)].points[std::size_t(point_)];
    const ImagePoint& at = forward ? to_ : from_;
    point.x = at.x;
    point.y = at.y;
}

ShiftObjectCommand::ShiftObjectCommand(CtavloDoc& doc, Layer& layer, int object, int dx, int dy)
    : LayerCommand(doc, layer, "Move Object", false), object_(object), dx_(dx), dy_(dy) {}

bool ShiftObjectCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ShiftObjectCommand*>(other);
    if (&next->layer_ != &layer_ || next->object_ != object_) {
        return false;
    }
    dx_ += next->dx_;
    dy_ += next->dy_;
    return true;
}

void ShiftObjectCommand::Apply(bool forward) {
    if (std::size_t(object_) >= Store().objects.size()) {
        return;
    }
    SegObject& object = Store().objects[std::size_t(object_)];
    // Points are moved one step at a time by the keys, so the sums stay far inside int; the
    // points themselves saturate like every other move.
    const long long sign = forward ? 1 : -1;
    for (Contour& contour : object.contours) {
        for (ContourPoint& point : contour.points) {
            point.x = SaturateToInt(std::int64_t(point.x) + sign * dx_);
            point.y = SaturateToInt(std::int64_t(point.y) + sign * dy_);
        }
    }
}

namespace {

// Whether a record belongs to the images an edit touched. An edit touches one image, or two,
// compared directly: every capture and every undo and redo scans the whole layer with this, and
// a search through the list for each record made that scan cost more than the edit itself.
class TouchedImages {
  public:
    explicit TouchedImages(const std::vector<int>& images) : images_(images) {}
    bool Has(int image) const {
        switch (images_.size()) {
            case 0:
                return false;
            case 1:
                return image == images_[0];
            case 2:
                return image == images_[0] || image == images_[1];
            default:
                return std::find(images_.begin(), images_.end(), image) != images_.end();
        }
    }

  private:
    const std::vector<int>& images_;
};

// Takes the records of `images` out of `list` and puts `kept` back at their positions. Edits
// touch only those images' records, so every other record keeps its relative order and the
// list comes out exactly as it was when `kept` was taken.
template <class Record>
void Replace(std::vector<Record>& list, const std::vector<int>& images,
             const std::vector<std::pair<int, Record>>& kept) {
    const TouchedImages touched(images);
    std::erase_if(list, [&](const Record& r) { return touched.Has(r.imageIndex); });
    for (const auto& [index, record] : kept) {
        const std::size_t at = std::min(std::size_t(index), list.size());
        list.insert(list.begin() + std::ptrdiff_t(at), record);
    }
}

template <class Record>
std::vector<std::pair<int, Record>> Take(const std::vector<Record>& list,
                                         const std::vector<int>& images) {
    std::vector<std::pair<int, Record>> kept;
    const TouchedImages touched(images);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (touched.Has(list[i].imageIndex)) {
            kept.emplace_back(int(i), list[i]);
        }
    }
    return kept;
}

}  // namespace

SegImageState CaptureImageState(const SegStore& store, std::vector<int> images) {
    SegImageState state;
    state.images = std::move(images);
    state.objects = Take(store.objects, state.images);
    state.fingers = Take(store.fingers, state.images);
    return state;
}

void RestoreImageState(SegStore& store, const SegImageState& state) {
    Replace(store.objects, state.images, state.objects);
    Replace(store.fingers, state.images, state.fingers);
}

ChangeImageCommand::ChangeImageCommand(CtavloDoc& doc, Layer& layer, const std::string& text,
                                       SegImageState before, SegImageState after)
    : LayerCommand(doc, layer, text, true), before_(std::move(before)), after_(std::move(after)) {}

void ChangeImageCommand::Apply(bool forward) {
    RestoreImageState(Store(), forward ? after_ : before_);
}

ChangeEventCommand::ChangeEventCommand(CtavloDoc& doc, Layer& layer, const std::string& text,
                                       int index, const GestureEvent& before,
                                       const GestureEvent& after)
    : LayerCommand(doc, layer, text, true), index_(index), before_(before), after_(after) {}

void ChangeEventCommand::Apply(bool forward) {
    if (index_ < Events().Count()) {
        Events()[index_] = forward ? after_ : before_;
    }
}

RemoveEventsCommand::RemoveEventsCommand(CtavloDoc& doc, Layer& layer,
                                         std::vector<std::pair<int, GestureEvent>> removed)
    : LayerCommand(doc, layer, "Delete Event", true), removed_(std::move(removed)) {}

void RemoveEventsCommand::Apply(bool forward) {
    if (forward) {
        Events().RemovePositions(removed_);
    } else {
        Events().Reinsert(removed_);
    }
}

ApplyEntryCommand::ApplyEntryCommand(CtavloDoc& doc, Layer& layer, NameList& list, int index,
                                     const FrameRange* selection, bool lockedBefore,
                                     int modalityBefore)
    : LayerCommand(doc, layer, selection != nullptr ? "Add Event" : "Set Person/Modality", true),
      list_(list),
      index_(index),
      lockedBefore_(lockedBefore),
      modalityBefore_(modalityBefore) {
    if (selection != nullptr) {
        selection_ = *selection;
    }
}

void ApplyEntryCommand::Apply(bool forward) {
    if (forward) {
        if (selection_) {
            ApplyGestureEntry(&layer_, &*selection_, index_, list_);
        } else {
            ApplyPersonEntry(&layer_, index_, list_);
        }
        return;
    }
    if (selection_) {
        Events().RemoveLast();
    } else {
        layer_.SetModality(modalityBefore_, doc_.persons);
    }
    list_.Restore(list_.Entries(), lockedBefore_);
}

void ApplyEntryCommand::Notify() {
    LayerCommand::Notify();
    doc_.ListsEdited();
}

ChangeListCommand::ChangeListCommand(CtavloDoc& doc, const std::string& text, NameList& list,
                                     std::vector<std::string> before,
                                     std::vector<std::string> after, int position, bool inserted)
    : EditCommand(doc, text, true),
      list_(list),
      before_(std::move(before)),
      after_(std::move(after)),
      position_(position),
      inserted_(inserted) {}

void ChangeListCommand::Apply(bool forward) {
    list_.Restore(forward ? after_ : before_, list_.IsLocked());
    // A deleted entry was named by nobody, so inserting and removing renumber exactly back.
    if (forward == inserted_) {
        doc_.RenumberAfterInsert(list_, position_);
    } else {
        doc_.RenumberAfterRemove(list_, position_);
    }
}

void ChangeListCommand::Notify() {
    doc_.ListsEdited();
}

AddLayerCommand::AddLayerCommand(CtavloDoc& doc, Layer& layer)
    : EditCommand(doc, "Add Layer", true), layer_(&layer) {}

AddLayerCommand::~AddLayerCommand() = default;

void AddLayerCommand::Apply(bool forward) {
    if (forward) {
        doc_.ReattachLayer(std::move(kept_));
    } else {
        kept_ = doc_.DetachLayer(*layer_);
    }
}

}  // namespace tavlo
