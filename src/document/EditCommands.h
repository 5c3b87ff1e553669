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

class CtavloDoc;
class Layer;

// Ids under which consecutive commands of one kind merge into one undo step.
enum EditCommandId { kShiftObjectCommandId = 1 };

// Every edit of what the annotation file holds is one of these commands on the document's undo
// stack. A command changes only what it names and then tells the document which layer or list
// changed. Edits made live by a window (a drag, a tagging rule) are pushed already applied:
// their first redo does nothing.
class EditCommand : public QUndoCommand {
  public:
    void redo() final;
    void undo() final;

  protected:
    EditCommand(CtavloDoc& doc, const std::string& text, bool applied);
    virtual void Apply(bool forward) = 0;
    virtual void Notify();
    CtavloDoc& doc_;

  private:
    bool skipRedo_;
};

// A layer's edit: repaints that layer's windows after each undo and redo.
class LayerCommand : public EditCommand {
  protected:
    LayerCommand(CtavloDoc& doc, Layer& layer, const std::string& text, bool applied)
        : EditCommand(doc, text, applied), layer_(layer) {}
    void Notify() override;
    SegStore& Store();
    EventList& Events();
    Layer& layer_;
};

// One point dragged from `from` to `to` (a whole mouse drag, pushed on release).
class MovePointCommand : public LayerCommand {
  public:
    MovePointCommand(CtavloDoc& doc, Layer& layer, int object, int contour, int point,
                     ImagePoint from, ImagePoint to);

  private:
    void Apply(bool forward) override;
    int object_, contour_, point_;
    ImagePoint from_, to_;
};

// An object moved by the arrow keys; consecutive moves of the same object merge.
class ShiftObjectCommand : public LayerCommand {
  public:
    ShiftObjectCommand(CtavloDoc& doc, Layer& layer, int object, int dx, int dy);
    int id() const override { return kShiftObjectCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    void Apply(bool forward) override;
    int object_;
    long long dx_, dy_;
};

// The segmentation records of a few images (one, or two while the current object belongs to
// another image than the current one): their objects and finger sets with their positions in
// the layer's lists.
struct SegImageState {
    std::vector<int> images;
    std::vector<std::pair<int, SegObject>> objects;
    std::vector<std::pair<int, FingerSet>> fingers;
    // Equal records.
    bool SameRecords(const SegImageState& other) const {
        return objects == other.objects && fingers == other.fingers;
    }
};
SegImageState CaptureImageState(const SegStore& store, std::vector<int> images);
void RestoreImageState(SegStore& store, const SegImageState& state);

// Any other segmentation edit (Add contour, a point inserted or deleted, FIT, Copy, the window's
// Undo, contour and object Delete, inner/outer, main points, fingertips): the records of the
// one image it touched, before and after.
class ChangeImageCommand : public LayerCommand {
  public:
    ChangeImageCommand(CtavloDoc& doc, Layer& layer, const std::string& text, SegImageState before,
                       SegImageState after);

  private:
    void Apply(bool forward) override;
    SegImageState before_, after_;
};

// A tagging command's change of one event.
class ChangeEventCommand : public LayerCommand {
  public:
    ChangeEventCommand(CtavloDoc& doc, Layer& layer, const std::string& text, int index,
                       const GestureEvent& before, const GestureEvent& after);

  private:
    void Apply(bool forward) override;
    int index_;
    GestureEvent before_, after_;
};

// "Delete": the events removed, with their positions.
class RemoveEventsCommand : public LayerCommand {
  public:
    RemoveEventsCommand(CtavloDoc& doc, Layer& layer,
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
    ApplyEntryCommand(CtavloDoc& doc, Layer& layer, NameList& list, int index,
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
    ChangeListCommand(CtavloDoc& doc, const std::string& text, NameList& list,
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
    AddLayerCommand(CtavloDoc& doc, Layer& layer);
    ~AddLayerCommand() override;

  private:
    void Apply(bool forward) override;
    void Notify() override {}
    Layer* layer_;
    std::unique_ptr<Layer> kept_;
};

}  // namespace tavlo
