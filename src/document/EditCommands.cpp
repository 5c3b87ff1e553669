/*
 * Carries out undo and redo for edits of segmentation records, gesture events, name lists and
 * layers. The undo stack calls redo or undo, which run the command's Apply with a direction and
 * then Notify, so the model hears of a change once it has been made. Existing objects and contours
 * are found by id, while points and events are found by position. Positions and kept values fit
 * only the state the command was made for, so the code depends on the stack replaying in strict
 * order. Several commands hold the opposite state themselves and exchange it with the records,
 * which lets one Apply serve both directions.
 */
#include "document/EditCommands.h"

#include <algorithm>
#include <map>

#include "annotation/Layer.h"
#include "document/AnnotationModel.h"
#include "layers/ListerRules.h"
#include "segmentation/Truncate.h"

namespace tavlo {

namespace {

// The few texts commands carry ("Move Point", "Add Event", ...), made once per thread: a
// QString is shared by reference, so ten thousand steps of one kind hold one copy of their
// text instead of ten thousand, a quarter of what a point move keeps on the stack.
const QString& SharedText(const std::string& text) {
    // Map nodes stay put when other texts are added and nothing is erased, so a returned reference
    // holds for as long as the thread lives.
    thread_local std::map<std::string, QString, std::less<>> texts;
    auto it = texts.find(text);
    if (it == texts.end()) {
        it = texts.emplace(text, QString::fromStdString(text)).first;
    }
    return it->second;
}

}  // namespace

// The stack calls redo as soon as a command is pushed. With `applied` true that first redo skips
// Apply, otherwise the change would be made twice. A non-null `parent` owns this command and runs
// it as one of its children.
EditCommand::EditCommand(AnnotationModel& model, const std::string& text, bool applied,
                         QUndoCommand* parent)
    : QUndoCommand(parent), model_(model), skipRedo_(applied) {
    setText(SharedText(text));
}

// The step has to be a plain QUndoCommand, whose redo and undo run its children. EditCommand
// overrides both without calling the base, so commands parented to an EditCommand would not run.
QUndoCommand* NewEditStep(const std::string& text) {
    return new QUndoCommand(SharedText(text));
}

void EditCommand::redo() {
    if (skipRedo_) {
        skipRedo_ = false;
    } else {
        Apply(true);
    }
    // Runs even when Apply was skipped, so pushing an already applied command still tells the
    // model.
    Notify();
}

void EditCommand::undo() {
    Apply(false);
    Notify();
}

void EditCommand::Notify() {}

Layer& EditCommand::Writable(const Layer& layer) {
    return model_.Writable(layer, AnnotationModel::EditKey());
}

void LayerCommand::Notify() {
    model_.LayerEdited(layer_);
}

EventList& LayerCommand::Events() {
    return *layer_.Events();
}

// The base is built first, so StoreOf can already reach model_ through Writable. The store is
// bound once, here, and must outlive the command.
SegCommand::SegCommand(const SegTarget& target, const std::string& text, QUndoCommand* parent)
    : EditCommand(target.model, text, false, parent),
      layer_(target.layer),
      store_(StoreOf(target)) {}

SegStore& SegCommand::StoreOf(const SegTarget& target) {
    // `own` is dereferenced when there is no layer or the layer has no segmentation records, so it
    // must not be null then.
    SegStore* store = target.layer != nullptr ? Writable(*target.layer).Segmentation() : nullptr;
    return store != nullptr ? *store : *target.own;
}

void SegCommand::Notify() {
    if (layer_ != nullptr) {
        model_.LayerEdited(*layer_);
    }
}

// The index found last time is handed to the next search. The returned pointer aims into the
// objects vector and holds only until that vector changes.
SegObject* SegCommand::Object(std::uint64_t id) {
    objectAt_ = store_.FindObject(id, objectAt_);
    return objectAt_ >= 0 ? &store_.objects[std::size_t(objectAt_)] : nullptr;
}

Contour* SegCommand::ContourOf(std::uint64_t object, std::uint64_t contour) {
    SegObject* found = Object(object);
    const int at = found != nullptr ? FindContour(*found, contour) : -1;
    return at >= 0 ? &found->contours[std::size_t(at)] : nullptr;
}

ContourPoint* SegCommand::Point(const PointAddress& address) {
    Contour* contour = ContourOf(address.object, address.contour);
    // A default PointAddress has index -1 and yields null here.
    if (contour == nullptr || address.index < 0 ||
        std::size_t(address.index) >= contour->points.size()) {
        return nullptr;
    }
    return &contour->points[std::size_t(address.index)];
}

MovePointCommand::MovePointCommand(const SegTarget& target, const PointAddress& point,
                                   ImagePoint from, ImagePoint to, int drag)
    : SegCommand(target, "Move Point", nullptr), point_(point), from_(from), to_(to), drag_(drag) {}

// The stack offers only commands with the same id(), so the cast holds. It does so after the newer
// command's redo, so the records already contain the new position. from_ stays and to_ advances:
// 10 to 12 followed by 12 to 15 becomes 10 to 15.
bool MovePointCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const MovePointCommand*>(other);
    if (next->drag_ != drag_ || &next->store_ != &store_ || next->point_.object != point_.object ||
        next->point_.contour != point_.contour || next->point_.index != point_.index) {
        return false;
    }
    to_ = next->to_;
    // A drag that came back to where it began changed nothing: the step goes.
    setObsolete(to_ == from_);
    return true;
}

void MovePointCommand::Apply(bool forward) {
    if (ContourPoint* point = Point(point_)) {
        // Absolute coordinates are written, not an offset, and only x and y, so the point's other
        // data stays as it is.
        const ImagePoint& at = forward ? to_ : from_;
        point->x = at.x;
        point->y = at.y;
    }
}

ShiftObjectCommand::ShiftObjectCommand(const SegTarget& target, std::uint64_t object, int dx,
                                       int dy)
    : SegCommand(target, "Move Object", nullptr), object_(object), dx_(dx), dy_(dy) {}

bool ShiftObjectCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const ShiftObjectCommand*>(other);
    if (&next->store_ != &store_ || next->object_ != object_) {
        return false;
    }
    // Offsets add up, so shifts of (1, 0) and (1, -1) leave one step of (2, -1).
    dx_ += next->dx_;
    dy_ += next->dy_;
    return true;
}

void ShiftObjectCommand::Apply(bool forward) {
    SegObject* object = Object(object_);
    if (object == nullptr) {
        return;
    }
    // Points are moved one step at a time by the keys, so the sums stay far inside int; the
    // points themselves saturate like every other move.
    const long long sign = forward ? 1 : -1;
    for (Contour& contour : object->contours) {
        for (ContourPoint& point : contour.points) {
            // The sum is formed in 64 bits, so 2147483647 + 1 reaches SaturateToInt as 2147483648
            // instead of overflowing int first.
            point.x = SaturateToInt(std::int64_t(point.x) + sign * dx_);
            point.y = SaturateToInt(std::int64_t(point.y) + sign * dy_);
        }
    }
}

InsertPointCommand::InsertPointCommand(const SegTarget& target, const std::string& text,
                                       const PointAddress& point, const ContourPoint& value,
                                       bool insert, QUndoCommand* parent)
    : SegCommand(target, text, parent), point_(point), value_(value), insert_(insert) {}

void InsertPointCommand::Apply(bool forward) {
    Contour* contour = ContourOf(point_.object, point_.contour);
    if (contour == nullptr || point_.index < 0) {
        return;
    }
    const auto at = std::size_t(point_.index);
    // Redoing an insertion and undoing a removal both put the point in; the other two cases take
    // it out. In a contour of 4 points, index 4 is valid for inserting and appends, while erasing
    // accepts 3 at most. value_ is copied in, so the command can insert it again later.
    if (forward == insert_) {
        if (at <= contour->points.size()) {
            contour->points.insert(contour->points.begin() + std::ptrdiff_t(at), value_);
        }
    } else if (at < contour->points.size()) {
        contour->points.erase(contour->points.begin() + std::ptrdiff_t(at));
    }
}

SwapPointsCommand::SwapPointsCommand(const SegTarget& target, const std::string& text,
                                     std::uint64_t object, std::uint64_t contour,
                                     std::vector<ContourPoint> points)
    : SegCommand(target, text, nullptr),
      object_(object),
      contour_(contour),
      points_(std::move(points)) {}

// A swap is its own inverse: after redo points_ holds the old points, after undo the new ones. The
// direction can be ignored because redo and undo alternate.
void SwapPointsCommand::Apply(bool /*forward*/) {
    if (Contour* contour = ContourOf(object_, contour_)) {
        contour->points.swap(points_);
    }
}

ContourFlagCommand::ContourFlagCommand(const SegTarget& target, const std::string& text,
                                       std::uint64_t object, std::uint64_t contour, bool inner)
    : SegCommand(target, text, nullptr), object_(object), contour_(contour), inner_(inner) {}

void ContourFlagCommand::Apply(bool /*forward*/) {
    if (Contour* contour = ContourOf(object_, contour_)) {
        // inner_ is the flag value to set next, so after the exchange it holds the one to go back
        // to.
        std::swap(contour->inner, inner_);
    }
}

// contourId_ is declared before contour_ in the class, so the id is read before the contour is
// moved away. Members are initialized in declaration order, and swapping the two would read a
// moved-from contour.
InsertContourCommand::InsertContourCommand(const SegTarget& target, const std::string& text,
                                           std::uint64_t object, int index, Contour contour,
                                           QUndoCommand* parent)
    : SegCommand(target, text, parent),
      object_(object),
      index_(index),
      contourId_(contour.id.Value()),
      contour_(std::move(contour)),
      insert_(true) {}

// Only the id is given; contour_ starts out default and is filled when the first redo takes the
// contour out of the object.
InsertContourCommand::InsertContourCommand(const SegTarget& target, const std::string& text,
                                           std::uint64_t object, int index, std::uint64_t removed,
                                           QUndoCommand* parent)
    : SegCommand(target, text, parent),
      object_(object),
      index_(index),
      contourId_(removed),
      insert_(false) {}

void InsertContourCommand::Apply(bool forward) {
    SegObject* object = Object(object_);
    if (object == nullptr) {
        return;
    }
    if (forward == insert_) {
        // The position is clamped into the list: with 3 contours, 7 becomes 3 and appends, and a
        // negative index becomes 0.
        const std::size_t at = std::min(std::size_t(std::max(index_, 0)), object->contours.size());
        object->contours.insert(object->contours.begin() + std::ptrdiff_t(at), std::move(contour_));
    } else if (const int at = FindContour(*object, contourId_, index_); at >= 0) {
        // Remembers where the contour really stood, so putting it back restores its place even if
        // the index passed in was off.
        index_ = at;
        contour_ = std::move(object->contours[std::size_t(at)]);
        object->contours.erase(object->contours.begin() + at);
    }
}

InsertObjectCommand::InsertObjectCommand(const SegTarget& target, const std::string& text,
                                         int index, SegObject object, QUndoCommand* parent)
    : SegCommand(target, text, parent),
      index_(index),
      objectId_(object.id.Value()),
      object_(std::move(object)),
      insert_(true) {}

// The object stays in the store until the first redo moves it into object_, so creating the
// command changes nothing.
InsertObjectCommand::InsertObjectCommand(const SegTarget& target, const std::string& text,
                                         int index, std::uint64_t removed, QUndoCommand* parent)
    : SegCommand(target, text, parent), index_(index), objectId_(removed), insert_(false) {}

void InsertObjectCommand::Apply(bool forward) {
    std::vector<SegObject>& objects = store_.objects;
    // Inserting moves object_ away and leaves it moved-from until the opposite run fills it again.
    // That is why objectId_ is kept apart from the object: it must still name the record while the
    // store holds it.
    if (forward == insert_) {
        const std::size_t at = std::min(std::size_t(std::max(index_, 0)), objects.size());
        objects.insert(objects.begin() + std::ptrdiff_t(at), std::move(object_));
    } else if (const int at = store_.FindObject(objectId_, index_); at >= 0) {
        index_ = at;
        object_ = std::move(objects[std::size_t(at)]);
        objects.erase(objects.begin() + at);
    }
}

SwapContoursCommand::SwapContoursCommand(const SegTarget& target, const std::string& text,
                                         std::uint64_t object, std::vector<Contour> contours)
    : SegCommand(target, text, nullptr), object_(object), contours_(std::move(contours)) {}

void SwapContoursCommand::Apply(bool /*forward*/) {
    if (SegObject* object = Object(object_)) {
        object->contours.swap(contours_);
    }
}

FingerSetCommand::FingerSetCommand(const SegTarget& target, const std::string& text, int image,
                                   int index, std::optional<FingerSet> set, QUndoCommand* parent)
    : SegCommand(target, text, parent), image_(image), index_(index), set_(std::move(set)) {}

// After a run, set_ holds what the image had before it, so the same code undoes itself. Adding a
// set to an image without one inserts it and empties set_; the next run then finds a set but no
// replacement, takes it out again and notes its position. With a set on both sides the two are
// exchanged, and with none nothing happens.
void FingerSetCommand::Apply(bool /*forward*/) {
    std::vector<FingerSet>& fingers = store_.fingers;
    const int at = store_.FindFingerSet(image_);
    if (at >= 0 && set_) {
        std::swap(fingers[std::size_t(at)], *set_);
    } else if (at >= 0) {
        index_ = at;
        set_ = fingers[std::size_t(at)];
        fingers.erase(fingers.begin() + at);
    } else if (set_) {
        const std::size_t to = std::min(std::size_t(std::max(index_, 0)), fingers.size());
        fingers.insert(fingers.begin() + std::ptrdiff_t(to), *set_);
        set_.reset();
    }
}

// The event already holds `after` when this is pushed, so the first Apply that does anything is an
// undo.
ChangeEventCommand::ChangeEventCommand(AnnotationModel& model, Layer& layer, const std::string& text,
                                       int index, const GestureEvent& before,
                                       const GestureEvent& after)
    : LayerCommand(model, layer, text, true), index_(index), before_(before), after_(after) {}

void ChangeEventCommand::Apply(bool forward) {
    if (index_ < Events().Count()) {
        Events()[index_] = forward ? after_ : before_;
    }
}

RemoveEventsCommand::RemoveEventsCommand(AnnotationModel& model, Layer& layer,
                                         std::vector<std::pair<int, GestureEvent>> removed)
    : LayerCommand(model, layer, "Delete Event", true), removed_(std::move(removed)) {}

// removed_ must be in ascending order of position, the order in which RemoveEventsAt collects it,
// because both calls depend on it.
void RemoveEventsCommand::Apply(bool forward) {
    if (forward) {
        Events().RemovePositions(removed_);
    } else {
        Events().Reinsert(removed_);
    }
}

ApplyEntryCommand::ApplyEntryCommand(AnnotationModel& model, Layer& layer, NameList& list, int index,
                                     const FrameRange* selection, bool lockedBefore,
                                     int modalityBefore)
    : LayerCommand(model, layer, selection != nullptr ? "Add Event" : "Set Person/Modality", true),
      list_(list),
      index_(index),
      lockedBefore_(lockedBefore),
      modalityBefore_(modalityBefore) {
    // The range is copied, so the caller's selection may change or vanish afterwards. Whether
    // selection_ is set also decides which of the two rules redo and undo follow.
    if (selection != nullptr) {
        selection_ = *selection;
    }
}

void ApplyEntryCommand::Apply(bool forward) {
    if (forward) {
        // Redo runs the rule again instead of replaying a stored result.
        if (selection_) {
            ApplyGestureEntry(&layer_, &*selection_, index_, list_);
        } else {
            ApplyPersonEntry(&layer_, index_, list_);
        }
        return;
    }
    if (selection_) {
        // Commands pushed later have been undone by now, so the event this one added is the last
        // in the list again.
        Events().RemoveLast();
    } else {
        layer_.SetModality(modalityBefore_, model_.Persons());
    }
    // The entries go back unchanged; only the lock returns to its earlier state.
    list_.Restore(list_.Entries(), lockedBefore_);
}

// The edit touches the list's lock as well as the layer, so both are reported.
void ApplyEntryCommand::Notify() {
    LayerCommand::Notify();
    model_.ListsEdited();
}

ChangeListCommand::ChangeListCommand(AnnotationModel& model, const std::string& text, NameList& list,
                                     std::vector<std::string> before,
                                     std::vector<std::string> after, int position, bool inserted)
    : EditCommand(model, text, true),
      list_(list),
      before_(std::move(before)),
      after_(std::move(after)),
      position_(position),
      inserted_(inserted) {}

void ChangeListCommand::Apply(bool forward) {
    // The entries are replaced before the renumbering, and the lock keeps its current state.
    list_.Restore(forward ? after_ : before_, list_.IsLocked());
    // A deleted entry was named by nobody, so inserting and removing renumber exactly back.
    if (forward == inserted_) {
        model_.RenumberAfterInsert(list_, position_);
    } else {
        model_.RenumberAfterRemove(list_, position_);
    }
}

void ChangeListCommand::Notify() {
    model_.ListsEdited();
}

// kept_ is empty while the document owns the layer, and layer_ only points to it.
AddLayerCommand::AddLayerCommand(AnnotationModel& model, Layer& layer)
    : EditCommand(model, "Add Layer", true), layer_(&layer) {}

// Defined here because destroying kept_ needs the complete Layer type, which the header only
// declares.
AddLayerCommand::~AddLayerCommand() = default;

// Ownership passes between the document and kept_. The same object has to come back, since later
// commands on the stack may refer to this layer by address. If the command is destroyed while
// undone, the layer goes with it.
void AddLayerCommand::Apply(bool forward) {
    if (forward) {
        model_.ReattachLayer(std::move(kept_));
    } else {
        kept_ = model_.DetachLayer(*layer_);
    }
}

}  // namespace tavlo
