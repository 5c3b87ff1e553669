#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QUndoStack>

#include "annotation/AnnotationFile.h"
#include "annotation/Layer.h"
#include "layers/Tagging.h"
#include "lists/NameList.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "sequence/DecodedImage.h"
#include "sequence/ImageBuffer.h"
#include "sequence/ImageDecoding.h"
#include "sequence/Sequence.h"

namespace tavlo {

// The windows around the document. The GUI implements it; tests use a recording fake. All
// calls come from the GUI thread except RepaintVisibleLayers, which the loader thread makes.
class DocumentHost {
  public:
    virtual ~DocumentHost() = default;
    // Creates the tool windows the document does not have yet (opening, before the scan).
    virtual void CreateToolWindows() {}
    // Marks the Video Viewer, if any, for repaint without erasing.
    virtual void RepaintViewer() {}
    virtual void SetMainTitle(const std::string& /*title*/) {}
    virtual void UpdateAllViews() {}
    // Loader thread: queue a repaint of every visible layer window onto the GUI thread.
    virtual void RepaintVisibleLayers() {}
    // Exit: store window placements, destroy the tool windows, end the program.
    virtual void StoreWindowPositions() {}
    virtual void DestroyToolWindows() {}
    virtual void EndProgram() {}
    // End of a successful open: move the tool windows to their stored places.
    virtual void PlaceToolWindows() {}

    // A layer joined the document (added by the user or the file reader, or put back by a
    // redo): the GUI makes a window showing it, shown while the layer is visible.
    virtual void LayerAdded(Layer& /*layer*/) {}
    // A layer is about to leave the document (all of them at a new open, the last one when an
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

    // The save-file dialog; none when the user cancels.
    enum class FileKind { Annotations, Pets, Elan, Coco };
    virtual std::optional<std::string> AskSaveFileName(FileKind /*kind*/,
                                                       const std::string& /*initial*/) {
        return std::nullopt;
    }
};

// The program's one document: the image sequence and the annotations made on it, with their
// undo stack, the open, save and export flows, and the windows' host.
class CtavloDoc : private AnnotationSink {
  public:
    static constexpr std::size_t kMaxPathLength = 255;

    // Starts the loader thread unless `startLoader` is false (tests of the fallback path);
    // a refused thread is reported with "Could not start load thread." and the document
    // carries on, decoding on the calling thread.
    CtavloDoc(Prompter& prompter, DocumentHost* host = nullptr, bool startLoader = true);
    ~CtavloDoc() override;
    CtavloDoc(const CtavloDoc&) = delete;
    CtavloDoc& operator=(const CtavloDoc&) = delete;

    void SetHost(DocumentHost* host) { host_.store(host); }
    Prompter& GetPrompter() { return prompter_; }

    int ImageCount() const { return sequence.ImageCount(); }

    // Moves the current index with wrap-around, waits for the picture, repaints the viewer,
    // retitles the main window and updates the views. Returns at once without a sequence.
    void NextImage(int step);
    void PreviousImage(int step);
    // "Tavlo - <name> - [<index>/<count - 1>]".
    std::string TitleText() const { return sequence.TitleText(); }

    // Makes the directory of the image at `path` the sequence and that image the current one.
    bool OnOpenDocument(const std::string& path);
    // Stops the loader thread and waits for it (exit procedure).
    void StopLoader() { sequence.buffer.Stop(); }
    // The exit procedure: ask about saving, stop the loader, store placements, destroy
    // windows, end. Returns false, leaving everything as it was, when the user cancelled or a
    // save the user asked for failed: closing then would lose the annotations.
    virtual bool CloseAndExit();

    // Saving. Failed: the file could not be written (the user has been told why).
    enum class SaveResult { Saved, Cancelled, Failed };
    SaveResult Save();
    SaveResult SaveAs();
    // Writes the annotation file to `annotationFileName`; false, with a message, on failure.
    bool WriteAnnotationFile();
    // Reads an annotation file into the document (open flow); false on failure.
    bool ReadAnnotationFile(const std::string& path);
    // "Export": the PETS file, asking for its name.
    void ExportPets();
    // Writes the PETS file to `path` as "Export" does once a name was chosen; false, with a
    // message, on failure.
    bool ExportPetsTo(const std::string& path);
    // "Export COCO...": the segmentation layers as a COCO object-detection file, asking for its
    // name. Every image is decoded (default options) for its size; an image that cannot be, or
    // a file that cannot be written, is reported and nothing is written.
    void ExportCoco();
    // Writes the COCO file to `path` as "Export COCO..." does once a name was chosen, with
    // only the segmentation layer named `onlyLayer` when that is not empty, and with
    // `imagesDir` every annotated image as PNG in that folder (see CocoPictures); false, with a
    // message, on failure.
    bool ExportCocoTo(const std::string& path, const std::string& onlyLayer = "",
                      const std::string& imagesDir = "");
    // The annotation state as the annotation file holds it, for a file at `fileName`
    // (by default the annotation file).
    std::string FormatAnnotations() const { return FormatAnnotationsFor(annotationFileName); }
    std::string FormatAnnotationsFor(const std::string& fileName) const;
    // Replaces the layers and lists by the annotation text `text` (a recovery file) over the
    // loaded sequence; the annotation file name and, where it still exists, the current image
    // stay. False on failure, with the reader's message.
    bool RestoreAnnotations(const std::string& text);

    // Reads the annotation file at `path` into this fresh document as the open does, without
    // windows and without decoding an image: what the command-line tool, the fuzz target and
    // the benchmarks read. The sequence directory is the file's own until its "#PATH" names
    // another. False on failure, with the message given to the prompter.
    bool ReadAnnotations(const std::string& path);

    // Reads annotation text into this document as the file reader does (the sequence listed by
    // its "#PATH"/"#TYPE", the lists and layers appended), then tells the windows; false, with
    // the reader's message, on failure.
    bool ParseAnnotations(std::string_view text);

    // Layers, in creation order. Each gets the Windows menu command 40000 + its position + 1.
    Layer* AddSegmentationLayer(const std::string& name);
    Layer* AddGestureLayer(const std::string& name);
    // Appends a layer of `type` with person/modality `modality`, as the file reader does: how
    // tools, tests and benchmarks build a document without windows.
    Layer& NewLayer(LayerType type, const std::string& name, int modality = 0);
    // Shows or hides a layer's window (the Windows menu, the window's close box).
    void ShowLayer(Layer& layer, bool visible);
    void DeleteAllLayers();
    Layer* FindLayerByCommand(int commandId) const;
    std::vector<const Layer*> LayerViews() const;
    // The document as the file writer and the exports read it, for a file at `fileName`.
    AnnotationSource Source(const std::string& fileName) const;

    // The listers' Add and Delete on `list` (`persons` or `gestures`). Layers keep their
    // person/modality and events their gesture/action as a position in the list, so every such
    // position is renumbered to name the entry it named before. Add returns the new entry's
    // position, -1 on a locked list. Delete refuses an entry a layer or an event refers to,
    // with "<name> is in use.", and returns whether the entry went.
    int AddListEntry(NameList& list, const std::string& text);
    bool DeleteListEntry(NameList& list, int index);
    // Every stored position into `list` at or after `position` moves up by one (an entry was
    // inserted there) or, after `position`, down by one (the entry there was removed).
    // Positions that name no entry move too, so they go on naming none.
    void RenumberAfterInsert(const NameList& list, int position);
    void RenumberAfterRemove(const NameList& list, int position);
    // Whether a layer's person/modality or an event's gesture/action is entry `index` of `list`.
    bool ListEntryInUse(const NameList& list, int index) const;

    // The edits of the annotations, each a command on the undo stack. The stack is emptied
    // whenever another sequence or annotation file is opened, and is clean while the document
    // holds what was last saved or opened.
    QUndoStack& UndoStack() { return undoStack_; }
    // Pushes `command` (the stack takes it); a command already applied does nothing now.
    void PushEdit(QUndoCommand* command);
    bool IsModified() const { return !undoStack_.isClean(); }
    // A layer's records, name, person/modality or visibility, or the lists, were changed by a
    // command or an undo: the windows showing them update.
    void LayerEdited(Layer& layer);
    void ListsEdited();
    // Taking a layer out of the document and putting it back (undo and redo of its creation).
    // Only the last layer is ever taken out: later layers would renumber otherwise.
    std::unique_ptr<Layer> DetachLayer(Layer& layer);
    void ReattachLayer(std::unique_ptr<Layer> layer);

    // The user's edits.
    Layer* UserAddLayer(LayerType type, const std::string& name);
    // A double-click on a gesture/action or person/modality entry (see ListerRules).
    bool ApplyGestureEntry(const FrameRange* selection, int index);
    bool ApplyPersonEntry(int index);
    // A "Change Tag:" command or "Delete" of a Layer 3 on the events at image `cur`.
    enum class TagCommand { GestureStart, GestureStop, StrokeStart, StrokeStop, Delete };
    TagResult Tag(Layer& layer, TagCommand command, const FrameRange& selection, std::uint32_t cur);

    // The image sequence: its listing, current image, decoding options and image buffer.
    Sequence sequence;

    // The annotations: the two vocabularies, the layers and the layer the listers act on.
    NameList persons;
    NameList gestures;
    std::vector<std::unique_ptr<Layer>> layers;
    Layer* currentLayer = nullptr;
    std::string annotationFileName;

    // Tests: a step of the annotation file and PETS writes made to fail.
    std::optional<WriteFault> writeFault;

    static constexpr int kFirstLayerCommand = 40000;

  protected:
    // AnnotationSink: "#PATH"/"#TYPE" list the sequence directory. The fuzz target replaces the
    // listing with a fixed one, so that no input makes it walk the disk.
    bool LoadSequence(const std::string& path, const std::string& type) override;

  private:
    void StepTo(int newIndex);
    Layer* AddLayerOfType(LayerType type, const std::string& name);
    // After the file reader: the windows take the layers' read state, the listers the lists.
    void ReportReadLayers();
    // Appends `layer`, visible and current, with its command id, window and menu entry.
    Layer* Attach(std::unique_ptr<Layer> layer);
    // Asks `question` about saving; false when the user cancelled, or wanted a save and it
    // failed: the caller then stops and changes nothing.
    bool OfferToSave(const std::string& question);
    bool WriteText(const std::string& path, const std::string& text);
    // Calls `visit` on every stored position into `list`, letting it change the position.
    void ForEachListReference(const NameList& list, const std::function<void(int&)>& visit);
    // AnnotationSink
    const std::vector<std::string>& FileNames() const override { return sequence.fileNames; }
    NameList& Persons() override { return persons; }
    NameList& Gestures() override { return gestures; }
    Layer* AddLayer(LayerType type, const std::string& name) override;
    Prompter& prompter_;
    QUndoStack undoStack_;
    // Read by the loader thread when it asks for a repaint.
    std::atomic<DocumentHost*> host_{nullptr};
};

// The name Save As writes under: `name`, with ".txt" added when its last component has no
// extension.
std::string WithAnnotationExtension(const std::string& name);

}  // namespace tavlo
