#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QUndoStack>

#include "annotation/Layer.h"
#include "layers/Tagging.h"
#include "lists/NameList.h"
#include "platform/Prompter.h"

namespace tavlo {

class SharedBufferLock;

// Who is told when the annotations change: the windows (through the document's host), or
// nobody in the command-line tool and the benchmarks. Every call comes from the GUI thread.
class ModelObserver {
  public:
    virtual ~ModelObserver() = default;
    // A layer joined the model (added by the user or the file reader, or put back by a
    // redo): the GUI makes a window showing it, shown while the layer is visible.
    virtual void LayerAdded(const Layer& /*layer*/) {}
    // A layer is about to leave the model (all of them at a new open, the last one when an
    // undo takes its creation back): the window showing it goes.
    virtual void LayerRemoved(const Layer& /*layer*/) {}
    // The layer entries of the Windows menu.
    virtual void AppendLayerMenuEntry(int /*commandId*/, const std::string& /*text*/) {}
    virtual void RemoveLayerMenuEntries() {}
    // The entry of one layer, taken out when an undo removes the layer.
    virtual void RemoveLayerMenuEntry(int /*commandId*/) {}
    // The lists changed wholesale (emptied for a new sequence, filled by the file reader).
    virtual void ListsChanged() {}
    // What `layer` holds or how it is shown changed (an edit, an undo or redo, its name,
    // person/modality or visibility): the windows showing it update and repaint, and drop any
    // position into its records that no longer names one.
    virtual void LayerChanged(const Layer& /*layer*/) {}
};

// The layers in creation order, read-only: what windows, exports and tools iterate.
class LayerList {
  public:
    using Owned = std::vector<std::unique_ptr<Layer>>;
    class Iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = const Layer*;
        using difference_type = std::ptrdiff_t;
        using pointer = const Layer* const*;
        using reference = const Layer*;
        Iterator() = default;
        explicit Iterator(Owned::const_iterator at) : at_(at) {}
        const Layer* operator*() const { return at_->get(); }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }
        difference_type operator-(const Iterator& other) const { return at_ - other.at_; }

      private:
        Owned::const_iterator at_;
    };

    explicit LayerList(const Owned& layers) : layers_(&layers) {}
    std::size_t size() const { return layers_->size(); }
    bool empty() const { return layers_->empty(); }
    const Layer* operator[](std::size_t i) const { return (*layers_)[i].get(); }
    const Layer* front() const { return layers_->front().get(); }
    const Layer* back() const { return layers_->back().get(); }
    Iterator begin() const { return Iterator(layers_->cbegin()); }
    Iterator end() const { return Iterator(layers_->cend()); }

  private:
    const Owned* layers_;
};

// The annotations: the two vocabularies, the layers with their records, the layer the listers
// act on, and the undo stack that holds every edit. It owns the only ways to change them:
// windows read through const access and ask for an edit, which this model makes as a command
// on its stack; the commands, and only they, reach the records through `Writable`. Building a
// fresh model (the file reader, tools, tests) is the one other writer, before any history.
class AnnotationModel {
  public:
    static constexpr int kFirstLayerCommand = 40000;

    // `layerListLock` guards the layer list against the loader thread, which walks it to
    // repaint the layers' windows.
    AnnotationModel(Prompter& prompter, SharedBufferLock& layerListLock);
    ~AnnotationModel();
    AnnotationModel(const AnnotationModel&) = delete;
    AnnotationModel& operator=(const AnnotationModel&) = delete;

    void SetObserver(ModelObserver* observer) { observer_.store(observer); }

    // Reading.
    const NameList& Persons() const { return persons_; }
    const NameList& Gestures() const { return gestures_; }
    LayerList Layers() const { return LayerList(layers_); }
    std::vector<const Layer*> LayerViews() const;
    // The layer the listers act on; none before the first layer.
    const Layer* CurrentLayer() const { return currentLayer_; }
    void SetCurrentLayer(const Layer* layer);
    const Layer* FindLayerByCommand(int commandId) const;
    // Whether a layer's person/modality or an event's gesture/action is entry `index` of
    // `list`.
    bool ListEntryInUse(const NameList& list, int index) const;

    // Building a model before its history: appends a layer of `type` with person/modality
    // `modality`, as the file reader does, for tools, tests and benchmarks. The reader fills
    // the lists through `BuildPersons`/`BuildGestures`.
    Layer& NewLayer(LayerType type, const std::string& name, int modality = 0);
    Layer* AddLayer(LayerType type, const std::string& name);
    NameList& BuildPersons() { return persons_; }
    NameList& BuildGestures() { return gestures_; }
    // Empties the model: layers (their windows first), lists and history. The menu entries
    // are the document's to take out, with the rest of its windows.
    void Clear();
    // Takes every layer out (with the history, whose commands name them).
    void DeleteAllLayers();
    // After a build: tells the observer of every layer's read state and of the lists.
    void ReportBuilt();

    // The history. The stack is emptied whenever another sequence or annotation file is
    // opened, and is clean while the model holds what was last saved or opened.
    QUndoStack& UndoStack() { return undoStack_; }
    // Pushes `command` (the stack takes it); a command already applied does nothing now.
    void PushEdit(QUndoCommand* command);
    bool IsModified() const { return !undoStack_.isClean(); }

    // The user's edits, each one step of the history.
    const Layer* UserAddLayer(LayerType type, const std::string& name);
    // Shows or hides a layer's window (the Windows menu, the window's close box). How a
    // layer is shown is not an edit of the annotations: it is not in the history.
    void ShowLayer(const Layer& layer, bool visible);
    // The listers' Add and Delete on `list` (`Persons()` or `Gestures()`). Layers keep their
    // person/modality and events their gesture/action as a position in the list, so every
    // such position is renumbered to name the entry it named before. Add returns the new
    // entry's position, -1 on a locked list. Delete refuses an entry a layer or an event
    // refers to, with "<name> is in use.", and returns whether the entry went.
    int AddListEntry(const NameList& list, const std::string& text);
    bool DeleteListEntry(const NameList& list, int index);
    // A double-click on a gesture/action or person/modality entry (see ListerRules).
    bool ApplyGestureEntry(const FrameRange* selection, int index);
    bool ApplyPersonEntry(int index);
    // A "Change Tag:" command or "Delete" of a Layer 3 on the events at image `cur`.
    enum class TagCommand { GestureStart, GestureStop, StrokeStart, StrokeStop, Delete };
    TagResult Tag(const Layer& layer, TagCommand command, const FrameRange& selection,
                  std::uint32_t cur);

    // What only the commands use. The key can be made by `EditCommand` alone, so that a
    // window holding a const layer cannot write into it past the history.
    class EditKey {
        friend class AnnotationModel;
        friend class EditCommand;
        EditKey() = default;
    };
    Layer& Writable(const Layer& layer, EditKey) const;
    NameList& Writable(const NameList& list, EditKey);
    // A layer's records, name, person/modality or visibility, or the lists, were changed by a
    // command or an undo: the observer updates.
    void LayerEdited(const Layer& layer);
    void ListsEdited();
    // Every stored position into `list` at or after `position` moves up by one (an entry was
    // inserted there) or, after `position`, down by one (the entry there was removed).
    // Positions that name no entry move too, so they go on naming none.
    void RenumberAfterInsert(const NameList& list, int position);
    void RenumberAfterRemove(const NameList& list, int position);
    // Taking a layer out and putting it back (undo and redo of its creation). Only the last
    // layer is ever taken out: later layers would renumber otherwise.
    std::unique_ptr<Layer> DetachLayer(const Layer& layer);
    void ReattachLayer(std::unique_ptr<Layer> layer);

  private:
    // Appends `layer`, visible and current, with its command id, window and menu entry.
    Layer* Attach(std::unique_ptr<Layer> layer);
    ModelObserver* Observer() const { return observer_.load(); }
    // Calls `visit` on every stored position into `list`, letting it change the position.
    void ForEachListReference(const NameList& list, const std::function<void(int&)>& visit);

    Prompter& prompter_;
    SharedBufferLock& layerListLock_;
    std::atomic<ModelObserver*> observer_{nullptr};
    NameList persons_;
    NameList gestures_;
    std::vector<std::unique_ptr<Layer>> layers_;
    Layer* currentLayer_ = nullptr;
    // Last: its commands name the layers and lists above, so it goes first.
    QUndoStack undoStack_;
};

}  // namespace tavlo
