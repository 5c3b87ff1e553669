/*
 * Owns the layers, the person and gesture lists and the undo stack, and carries out the user's
 * edits on them. Most edits change the data first and then push a command holding what it takes to
 * reverse them; showing or hiding a layer is not recorded. Layers and events refer to list entries
 * by index, so inserting or removing an entry renumbers those references in the same step. Layers
 * enter and leave layers_ under layerListLock_, while the observer is called without it.
 */
#include "document/AnnotationModel.h"

#include <mutex>
#include <utility>

#include "document/EditCommands.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "sequence/ImageBuffer.h"

namespace tavlo {

AnnotationModel::AnnotationModel(Prompter& prompter, SharedBufferLock& layerListLock)
    : prompter_(prompter), layerListLock_(layerListLock) {}

AnnotationModel::~AnnotationModel() = default;

std::vector<const Layer*> AnnotationModel::LayerViews() const {
    std::vector<const Layer*> views;
    views.reserve(layers_.size());
    for (const auto& layer : layers_) {
        views.push_back(layer.get());
    }
    return views;
}

void AnnotationModel::SetCurrentLayer(const Layer* layer) {
    // Only a layer found in layers_ becomes current; null or a layer no longer listed leaves none.
    // The search also yields the mutable pointer without a cast.
    currentLayer_ = nullptr;
    for (const auto& owned : layers_) {
        if (owned.get() == layer) {
            currentLayer_ = owned.get();
        }
    }
}

const Layer* AnnotationModel::FindLayerByCommand(int commandId) const {
    for (const auto& layer : layers_) {
        if (layer->GetCommandId() == commandId) {
            return layer.get();
        }
    }
    return nullptr;
}

bool AnnotationModel::ListEntryInUse(const NameList& list, int index) const {
    for (const auto& layer : layers_) {
        // The lists are told apart by address, so the caller must pass the model's own list; a
        // copy would match neither and count as unused. A modality is an index into persons_.
        if (&list == &persons_ && layer->GetModality() == index) {
            return true;
        }
        const EventList* events = layer->Events();
        if (&list == &gestures_ && events != nullptr) {
            for (const GestureEvent& event : events->Events()) {
                if (event.gestureIndex == index) {
                    return true;
                }
            }
        }
    }
    return false;
}

Layer* AnnotationModel::AddLayer(LayerType type, const std::string& name) {
    auto layer = std::make_unique<Layer>(type);
    layer->SetName(name);
    return Attach(std::move(layer));
}

Layer& AnnotationModel::NewLayer(LayerType type, const std::string& name, int modality) {
    Layer* layer = AddLayer(type, name);
    layer->SetModality(modality, persons_);
    return *layer;
}

// Shared by new layers and those an undo or redo puts back: either way the layer becomes visible
// and current and gets its window and menu entry. The lock is released before the observer is
// called, so the observer may take it itself.
Layer* AnnotationModel::Attach(std::unique_ptr<Layer> layer) {
    Layer* raw = layer.get();
    {
        std::lock_guard lock(layerListLock_);
        layers_.push_back(std::move(layer));
    }
    raw->SetVisible(true);
    // The size already counts this layer: the first gets kFirstLayerCommand + 1, the third + 3.
    // Because DetachLayer takes only the last layer, no two listed layers share an id, and a layer
    // put back at its old position gets its old id again.
    raw->SetCommandId(kFirstLayerCommand + int(layers_.size()));
    currentLayer_ = raw;
    if (ModelObserver* observer = Observer()) {
        observer->LayerAdded(*raw);
        observer->AppendLayerMenuEntry(
            raw->GetCommandId(),
            (raw->GetType() == LayerType::Segmentation ? "Anno1_" : "Anno3_") + raw->GetName());
    }
    return raw;
}

void AnnotationModel::Clear() {
    DeleteAllLayers();
    // Assigning new contents keeps the addresses of the two lists, by which the rest of the model
    // tells them apart.
    persons_ = NameList();
    gestures_ = NameList();
}

void AnnotationModel::DeleteAllLayers() {
    // The commands name layers; they go first, with any layer an undo left in their keeping.
    undoStack_.clear();
    currentLayer_ = nullptr;
    while (!layers_.empty()) {
        // The window goes first, outside the lock, while the layer it shows still exists.
        if (ModelObserver* observer = Observer()) {
            observer->LayerRemoved(*layers_.front());
        }
        // The erase destroys the layer while the lock is held, so code going through the list
        // under the lock cannot lose a layer halfway.
        std::lock_guard lock(layerListLock_);
        layers_.erase(layers_.begin());
    }
}

void AnnotationModel::ReportBuilt() {
    ModelObserver* observer = Observer();
    if (observer == nullptr) {
        return;
    }
    // The reader gives each layer its person/modality and visibility after creating it: the
    // windows made on creation take them now.
    for (const auto& layer : layers_) {
        observer->LayerChanged(*layer);
    }
    observer->ListsChanged();
}

void AnnotationModel::PushEdit(QUndoCommand* command) {
    // QUndoStack::push takes ownership, discards any undone commands and calls the command's redo
    // at once. The edits here are made before pushing, so that first redo meets data already
    // changed.
    undoStack_.push(command);
}

const Layer* AnnotationModel::UserAddLayer(LayerType type, const std::string& name) {
    // AddLayer alone leaves no undo step; the command pushed after it is what makes the user's
    // addition reversible.
    Layer* layer = AddLayer(type, name);
    PushEdit(new AddLayerCommand(*this, *layer));
    return layer;
}

void AnnotationModel::ShowLayer(const Layer& layer, bool visible) {
    if (layer.IsLayerVisible() == visible) {
        return;
    }
    Writable(layer, EditKey()).SetVisible(visible);
    LayerEdited(layer);
}

int AnnotationModel::AddListEntry(const NameList& which, const std::string& text) {
    NameList& list = Writable(which, EditKey());
    // Copied before UserAdd changes the list, since the command needs the entries from both sides
    // of the edit. A negative position means there is nothing to renumber or undo.
    std::vector<std::string> before = list.Entries();
    const int position = list.UserAdd(text);
    if (position >= 0) {
        RenumberAfterInsert(list, position);
        PushEdit(new ChangeListCommand(*this, "Add Entry", list, std::move(before), list.Entries(),
                                       position, true));
    }
    return position;
}

bool AnnotationModel::DeleteListEntry(const NameList& which, int index) {
    NameList& list = Writable(which, EditKey());
    // A locked list or a bad index is refused silently; an entry in use is refused with a message,
    // as deleting it would leave references without a target.
    if (list.IsLocked() || index < 0 || index >= list.Count()) {
        return false;
    }
    if (ListEntryInUse(list, index)) {
        prompter_.Message(list.EntryName(index) + " is in use.");
        return false;
    }
    std::vector<std::string> before = list.Entries();
    list.UserDelete(index);
    RenumberAfterRemove(list, index);
    PushEdit(new ChangeListCommand(*this, "Delete Entry", list, std::move(before), list.Entries(),
                                   index, false));
    return true;
}

// Inserting at position 1 turns references 1 and 2 into 2 and 3, while 0 stays, so each still
// means the same entry.
void AnnotationModel::RenumberAfterInsert(const NameList& list, int position) {
    ForEachListReference(list, [position](int& index) {
        if (index >= position) {
            ++index;
        }
    });
}

// Removing position 2 turns reference 3 into 2 and leaves 1 alone. DeleteListEntry has refused
// entries in use, so on its way here no reference equals the position.
void AnnotationModel::RenumberAfterRemove(const NameList& list, int position) {
    ForEachListReference(list, [position](int& index) {
        if (index > position) {
            --index;
        }
    });
}

void AnnotationModel::ForEachListReference(const NameList& list,
                                           const std::function<void(int&)>& visit) {
    for (const auto& layer : layers_) {
        if (&list == &persons_) {
            // GetModality gives a value, so the visitor works on a copy that is then written back;
            // gesture indexes below are changed in place.
            int modality = layer->GetModality();
            visit(modality);
            layer->RenumberModality(modality);
        }
        EventList* events = layer->Events();
        if (&list == &gestures_ && events != nullptr) {
            for (int i = 0; i < events->Count(); ++i) {
                visit((*events)[i].gestureIndex);
            }
        }
    }
}

Layer& AnnotationModel::Writable(const Layer& layer, EditKey) const {
    // Every layer is made and owned as a mutable object by this model or, between an undo and
    // a redo of its creation, by the command keeping it: the const view handed to the windows
    // is the only const thing about it.
    return const_cast<Layer&>(layer);
}

NameList& AnnotationModel::Writable(const NameList& list, EditKey) {
    // Whatever is not persons_ is taken for gestures_, so callers must pass one of the model's own
    // two lists.
    return &list == &persons_ ? persons_ : gestures_;
}

void AnnotationModel::LayerEdited(const Layer& layer) {
    if (ModelObserver* observer = Observer()) {
        observer->LayerChanged(layer);
    }
}

void AnnotationModel::ListsEdited() {
    if (ModelObserver* observer = Observer()) {
        observer->ListsChanged();
    }
}

std::unique_ptr<Layer> AnnotationModel::DetachLayer(const Layer& layer) {
    std::unique_ptr<Layer> taken;
    // Only the last layer can be taken out, which suits undo running in reverse order and keeps
    // the command ids of the others valid. For another layer the result is null and nothing
    // changes.
    if (layers_.empty() || layers_.back().get() != &layer) {
        return taken;
    }
    // The observer is told while the layer is still owned by the list, so its window and menu
    // entry can go before ownership passes to the caller.
    if (ModelObserver* observer = Observer()) {
        observer->LayerRemoved(layer);
        observer->RemoveLayerMenuEntry(layer.GetCommandId());
    }
    {
        std::lock_guard lock(layerListLock_);
        taken = std::move(layers_.back());
        layers_.pop_back();
    }
    if (currentLayer_ == &layer) {
        // The layer now last takes over as current, so currentLayer_ does not point at one outside
        // the list.
        currentLayer_ = layers_.empty() ? nullptr : layers_.back().get();
    }
    return taken;
}

void AnnotationModel::ReattachLayer(std::unique_ptr<Layer> layer) {
    if (layer) {
        Attach(std::move(layer));
    }
}

bool AnnotationModel::ApplyGestureEntry(const FrameRange* selection, int index) {
    Layer* layer = currentLayer_;
    // Read before the edit, so that the command gets the lock state as it was beforehand.
    const bool locked = gestures_.IsLocked();
    // The qualifier is needed: inside the class the bare name finds this member and hides the free
    // function. Success is taken to mean that layer is not null, since it is dereferenced next.
    if (!tavlo::ApplyGestureEntry(layer, selection, index, gestures_)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, gestures_, index, selection, locked, 0));
    return true;
}

bool AnnotationModel::ApplyPersonEntry(int index) {
    Layer* layer = currentLayer_;
    const bool locked = persons_.IsLocked();
    // The old modality has to be saved before the call replaces it. The 0 only stands in when
    // there is no current layer.
    const int modality = layer != nullptr ? layer->GetModality() : 0;
    if (!tavlo::ApplyPersonEntry(layer, index, persons_)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, persons_, index, nullptr, locked, modality));
    return true;
}

TagResult AnnotationModel::Tag(const Layer& target, TagCommand command,
                               const FrameRange& selection, std::uint32_t cur) {
    Layer& layer = Writable(target, EditKey());
    EventList* events = layer.Events();
    if (events == nullptr) {
        return {};
    }
    // Deleting can remove several events, so it has a command of its own that keeps each one with
    // its index; the other tags report a single changed event through TagChange.
    if (command == TagCommand::Delete) {
        std::vector<std::pair<int, GestureEvent>> removed;
        const TagResult result = DeleteEventsAt(*events, selection, cur, &removed);
        if (!removed.empty()) {
            PushEdit(new RemoveEventsCommand(*this, layer, std::move(removed)));
        }
        return result;
    }
    TagChange change;
    TagResult result;
    const char* text = "";
    switch (command) {
        case TagCommand::GestureStart:
            result = GestureStart(*events, selection, cur, &change);
            text = "Gesture Start";
            break;
        case TagCommand::GestureStop:
            result = GestureStop(*events, selection, cur, &change);
            text = "Gesture Stop";
            break;
        case TagCommand::StrokeStart:
            result = StrokeStart(*events, selection, cur, &change);
            text = "Stroke Start";
            break;
        case TagCommand::StrokeStop:
            result = StrokeStop(*events, selection, cur, &change);
            text = "Stroke Stop";
            break;
        // Delete has returned above and does not get here.
        case TagCommand::Delete:
            break;
    }
    // An undo step is pushed only when an event was reported and really differs from its earlier
    // state, so a tag that alters nothing leaves the undo history alone.
    if (change.index >= 0 && (*events)[change.index] != change.before) {
        PushEdit(new ChangeEventCommand(*this, layer, text, change.index, change.before,
                                        (*events)[change.index]));
    }
    return result;
}

}  // namespace tavlo
