#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QUndoCommand>

#include "layers/GestureEvent.h"
#include "lists/NameList.h"
#include "segmentation/SegRecords.h"

namespace tavlo {

class AnnotationModel;
class Layer;

// Ids under which consecutive commands of one kind merge into one undo step.
enum EditCommandId { kShiftObjectCommandId = 1, kMovePointCommandId = 2 };

// Every edit of what the annotation file holds is one of these commands on the document's undo
// stack. A command records the change itself (what it inserts or removes, the values it swaps)
// and names the records it changes by identity, so that undo and redo touch only those records
// and cost what the change costs, not what the layer holds. It then tells the document which
// layer or list changed. Edits made live by a window (a tagging rule) are pushed already
// applied: their first redo does nothing.
class EditCommand : public QUndoCommand {
  public:
    void redo() final;
    void undo() final;

  protected:
    EditCommand(AnnotationModel& model, const std::string& text, bool applied,
                QUndoCommand* parent = nullptr);
    virtual void Apply(bool forward) = 0;
    virtual void Notify();
    // The records of `layer`, to change: only commands reach them.
    Layer& Writable(const Layer& layer);
    AnnotationModel& model_;

  private:
    bool skipRedo_;
};

// One step made of several commands, created as their parent: redo runs them in order, undo
// in reverse. The text is shared as every command's is.
QUndoCommand* NewEditStep(const std::string& text);

// A layer's edit: repaints that layer's windows after each undo and redo.
class LayerCommand : public EditCommand {
  protected:
    LayerCommand(AnnotationModel& model, Layer& layer, const std::string& text, bool applied)
        : EditCommand(model, text, applied), layer_(layer) {}
    void Notify() override;
    EventList& Events();
    Layer& layer_;
};

// Where a segmentation command acts: the records of a layer, whose windows it tells of each
// change, or the records of an editor without a layer (which keeps no history and runs each
// command once). Commands are made before they run: the first redo makes the change.
struct SegTarget {
    AnnotationModel& model;
    const Layer* layer;
    // The editor's own records, when there is no layer.
    SegStore* own;
};

// A contour point named by identity: the object, its contour and the point's position in it.
// The stack replays commands in order, so the contour holds then exactly the points it held
// when the command was made, and the position names the same point.
struct PointAddress {
    std::uint64_t object = 0;
    std::uint64_t contour = 0;
    int index = -1;
};

class SegCommand : public EditCommand {
  protected:
    SegCommand(const SegTarget& target, const std::string& text, QUndoCommand* parent);
    void Notify() override;
    // The record with that identity, or null when a damaged history would reach outside the
    // records (the checks keep it from doing so; they never fire on a sound history).
    SegObject* Object(std::uint64_t id);
    Contour* ContourOf(std::uint64_t object, std::uint64_t contour);
    ContourPoint* Point(const PointAddress& address);
    const Layer* layer_;
    SegStore& store_;

  private:
    SegStore& StoreOf(const SegTarget& target);
    int objectAt_ = -1;
};

// One point moved from `from` to `to`. A drag pushes one per mouse move; the moves of one drag
// (`drag` numbers it) merge into one step, so the records always hold what the stack's top
// says, also in the middle of a drag.
class MovePointCommand : public SegCommand {
  public:
    MovePointCommand(const SegTarget& target, const PointAddress& point, ImagePoint from,
                     ImagePoint to, int drag);
    int id() const override { return kMovePointCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    void Apply(bool forward) override;
    PointAddress point_;
    ImagePoint from_, to_;
    int drag_;
};

// An object moved by the arrow keys; consecutive moves of the same object merge.
class ShiftObjectCommand : public SegCommand {
  public:
    ShiftObjectCommand(const SegTarget& target, std::uint64_t object, int dx, int dy);
    int id() const override { return kShiftObjectCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    void Apply(bool forward) override;
    std::uint64_t object_;
    long long dx_, dy_;
};

// A point inserted into a contour at `point.index` (or, with `insert` false, the point there
// removed; `value` is then the point removed).
class InsertPointCommand : public SegCommand {
  public:
    InsertPointCommand(const SegTarget& target, const std::string& text, const PointAddress& point,
                       const ContourPoint& value, bool insert, QUndoCommand* parent = nullptr);

  private:
    void Apply(bool forward) override;
    PointAddress point_;
    ContourPoint value_;
    bool insert_;
};

// A contour's points replaced by `points` (FIT, a main point set): the two versions are
// swapped on every undo and redo.
class SwapPointsCommand : public SegCommand {
  public:
    SwapPointsCommand(const SegTarget& target, const std::string& text, std::uint64_t object,
                      std::uint64_t contour, std::vector<ContourPoint> points);

  private:
    void Apply(bool forward) override;
    std::uint64_t object_, contour_;
    std::vector<ContourPoint> points_;
};

// A contour made inner or outer.
class ContourFlagCommand : public SegCommand {
  public:
    ContourFlagCommand(const SegTarget& target, const std::string& text, std::uint64_t object,
                       std::uint64_t contour, bool inner);

  private:
    void Apply(bool forward) override;
    std::uint64_t object_, contour_;
    bool inner_;
};

// A contour added to an object at `index`, or the contour with identity `removed` taken out of
// it (found at `index` when the list has not changed). The contour is moved between the object
// and the command, never copied.
class InsertContourCommand : public SegCommand {
  public:
    InsertContourCommand(const SegTarget& target, const std::string& text, std::uint64_t object,
                         int index, Contour contour, QUndoCommand* parent = nullptr);
    InsertContourCommand(const SegTarget& target, const std::string& text, std::uint64_t object,
                         int index, std::uint64_t removed, QUndoCommand* parent = nullptr);

  private:
    void Apply(bool forward) override;
    std::uint64_t object_;
    int index_;
    std::uint64_t contourId_;
    Contour contour_;
    bool insert_;
};

// An object added to the layer at `index`, or the object with identity `removed` taken out
// from where it stands (`index`, when the list has not changed). Moved, never copied.
class InsertObjectCommand : public SegCommand {
  public:
    InsertObjectCommand(const SegTarget& target, const std::string& text, int index,
                        SegObject object, QUndoCommand* parent = nullptr);
    InsertObjectCommand(const SegTarget& target, const std::string& text, int index,
                        std::uint64_t removed, QUndoCommand* parent = nullptr);

  private:
    void Apply(bool forward) override;
    int index_;
    std::uint64_t objectId_;
    SegObject object_;
    bool insert_;
};

// An object's contours replaced by `contours` (the window's Undo box): swapped on every undo
// and redo.
class SwapContoursCommand : public SegCommand {
  public:
    SwapContoursCommand(const SegTarget& target, const std::string& text, std::uint64_t object,
                        std::vector<Contour> contours);

  private:
    void Apply(bool forward) override;
    std::uint64_t object_;
    std::vector<Contour> contours_;
};

// The finger set of image `image` becomes `set` (none: the image's set is removed). A set that
// is added goes to `index` of the list, where it is taken from again by the undo.
class FingerSetCommand : public SegCommand {
  public:
    FingerSetCommand(const SegTarget& target, const std::string& text, int image, int index,
                     std::optional<FingerSet> set, QUndoCommand* parent = nullptr);

  private:
    void Apply(bool forward) override;
    int image_;
    int index_;
    std::optional<FingerSet> set_;
};

// A tagging command's change of one event.
class ChangeEventCommand : public LayerCommand {
  public:
    ChangeEventCommand(AnnotationModel& model, Layer& layer, const std::string& text, int index,
                       const GestureEvent& before, const GestureEvent& after);

  private:
    void Apply(bool forward) override;
    int index_;
    GestureEvent before_, after_;
};

// "Delete": the events removed, with their positions.
class RemoveEventsCommand : public LayerCommand {
  public:
    RemoveEventsCommand(AnnotationModel& model, Layer& layer,
                        std::vector<std::pair<int, GestureEvent>> removed);

  private:
    void Apply(bool forward) override;
    std::vector<std::pair<int, GestureEvent>> removed_;
};

// A list entry applied to the current layer: a new event from the selection (gesture/action
// list) or the layer's person/modality (person/modality list); either locks the list.
class ApplyEntryCommand : public LayerCommand {
  public:
    // Pushed after the rule applied: `lockedBefore` and `modalityBefore` are the list's lock
    // and the layer's modality from before. `selection` is null for the person/modality list.
    ApplyEntryCommand(AnnotationModel& model, Layer& layer, NameList& list, int index,
                      const FrameRange* selection, bool lockedBefore, int modalityBefore);

  private:
    void Apply(bool forward) override;
    void Notify() override;
    NameList& list_;
    int index_;
    std::optional<FrameRange> selection_;
    bool lockedBefore_;
    int modalityBefore_;
};

// An entry added to (`inserted`) or deleted from a list at `position`, with the positions
// that layers and events hold into the list renumbered as the edit renumbered them.
class ChangeListCommand : public EditCommand {
  public:
    ChangeListCommand(AnnotationModel& model, const std::string& text, NameList& list,
                      std::vector<std::string> before, std::vector<std::string> after, int position,
                      bool inserted);

  private:
    void Apply(bool forward) override;
    void Notify() override;
    NameList& list_;
    std::vector<std::string> before_, after_;
    int position_;
    bool inserted_;
};

// A layer added by the user. Undo takes it (with its window and menu entry) out of the
// document and keeps it here; redo puts the same layer back.
class AddLayerCommand : public EditCommand {
  public:
    AddLayerCommand(AnnotationModel& model, Layer& layer);
    ~AddLayerCommand() override;

  private:
    void Apply(bool forward) override;
    void Notify() override {}
    Layer* layer_;
    std::unique_ptr<Layer> kept_;
};

}  // namespace tavlo
