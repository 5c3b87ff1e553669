#pragma once

#include <optional>
#include <string>

#include "layers/GestureEvent.h"
#include "lists/NameList.h"
#include "segmentation/SegRecords.h"

namespace tavlo {

// The two kinds of layer, numbered as the annotation file and the window titles number them
// (there is no type 2).
enum class LayerType { Segmentation = 1, Gestures = 3 };
// The type an annotation file's number names; none for a number that names no type.
std::optional<LayerType> LayerTypeFromNumber(int number);
inline int LayerTypeNumber(LayerType type) {
    return int(type);
}

// Window title of a layer of `type` named `name`: "Annotation Layer 1 - hand".
std::string LayerTitle(LayerType type, const std::string& name);
// The title once a person/modality is applied: "Annotation Layer 1 - hand - subject1".
std::string LayerTitle(LayerType type, const std::string& name, const std::string& modalityName);

// An annotation layer as the document holds it: what the annotation file stores of it (type,
// name, person/modality, visibility) and its records, a segmentation store for a Layer 1/2 and
// an event list for a Layer 3. A window shows a layer; it does not hold it, so the document,
// the file formats, the command-line tool and the undo commands all reach the same records
// with or without windows.
class Layer {
  public:
    explicit Layer(LayerType type) : type_(type) {}

    LayerType GetType() const { return type_; }
    const std::string& GetName() const { return name_; }
    // Stores the name; the title becomes "Annotation Layer <type> - <name>".
    void SetName(const std::string& name);
    int GetModality() const { return modality_; }
    // Stores the person/modality position; the title gains the entry's name from `persons`.
    void SetModality(int index, const NameList& persons);
    // The same person/modality entry at its new position after the list changed around it: the
    // entry, and so the title, stay what they were.
    void RenumberModality(int index) { modality_ = index; }
    // What a window showing the layer has as its title.
    const std::string& Title() const { return title_; }

    // Id of the layer's Windows menu entry.
    int GetCommandId() const { return commandId_; }
    void SetCommandId(int id) { commandId_ = id; }

    // Whether the layer's window is shown; the file stores it.
    bool IsLayerVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // The records: segmentation layers have a store, gesture layers events.
    SegStore* Segmentation() { return type_ == LayerType::Segmentation ? &store_ : nullptr; }
    const SegStore* Segmentation() const {
        return type_ == LayerType::Segmentation ? &store_ : nullptr;
    }
    EventList* Events() { return type_ == LayerType::Gestures ? &events_ : nullptr; }
    const EventList* Events() const { return type_ == LayerType::Gestures ? &events_ : nullptr; }

  private:
    LayerType type_;
    std::string name_;
    std::string title_;
    int modality_ = 0;
    int commandId_ = 0;
    bool visible_ = true;
    SegStore store_;
    EventList events_;
};

// A double-click on entry `index` of the gesture/action list. It applies only to a current
// Layer 3 whose selection (`selection`, none for other layers) is active: that layer gets an
// event with both ranges equal to the selection, naming the entry; the list locks, since the
// event now refers to the entry by its position. Returns whether it applied.
bool ApplyGestureEntry(Layer* currentLayer, const FrameRange* selection, int index,
                       NameList& gestures);

// A double-click on entry `index` of the person/modality list: any current layer takes it as
// its modality, and the list locks. Returns whether it applied (not without a current layer).
bool ApplyPersonEntry(Layer* currentLayer, int index, NameList& persons);

}  // namespace tavlo
