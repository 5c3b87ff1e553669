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
#include "document/AnnotationModel.h"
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
// As the model's observer it also hears of every change of the annotations.
class DocumentHost : public ModelObserver {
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

    void SetHost(DocumentHost* host) {
        host_.store(host);
        model.SetObserver(host);
    }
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

    // The document as the file writer and the exports read it, for a file at `fileName`.
    AnnotationSource Source(const std::string& fileName) const;

    // Whether the annotations differ from what was last saved or opened.
    bool IsModified() const { return model.IsModified(); }

    // The image sequence: its listing, current image, decoding options and image buffer.
    Sequence sequence;

    // The annotations, with their history and the only ways to change them.
    AnnotationModel model;
    std::string annotationFileName;

    // Tests: a step of the annotation file and PETS writes made to fail.
    std::optional<WriteFault> writeFault;

    static constexpr int kFirstLayerCommand = AnnotationModel::kFirstLayerCommand;

  protected:
    // AnnotationSink: "#PATH"/"#TYPE" list the sequence directory. The fuzz target replaces the
    // listing with a fixed one, so that no input makes it walk the disk.
    bool LoadSequence(const std::string& path, const std::string& type) override;

  private:
    void StepTo(int newIndex);
    // Asks `question` about saving; false when the user cancelled, or wanted a save and it
    // failed: the caller then stops and changes nothing.
    bool OfferToSave(const std::string& question);
    bool WriteText(const std::string& path, const std::string& text);
    // AnnotationSink
    const std::vector<std::string>& FileNames() const override { return sequence.fileNames; }
    NameList& Persons() override { return model.BuildPersons(); }
    NameList& Gestures() override { return model.BuildGestures(); }
    Layer* AddLayer(LayerType type, const std::string& name) override {
        return model.AddLayer(type, name);
    }
    Prompter& prompter_;
    // Read by the loader thread when it asks for a repaint.
    std::atomic<DocumentHost*> host_{nullptr};
};

// The name Save As writes under: `name`, with ".txt" added when its last component has no
// extension.
std::string WithAnnotationExtension(const std::string& name);

}  // namespace tavlo
