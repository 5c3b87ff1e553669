#include "document/CtavloDoc.h"

#include <QDate>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "annotation/CocoExport.h"
#include "annotation/CocoImages.h"
#include "annotation/PetsExport.h"
#include "document/EditCommands.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

namespace tavlo {

namespace {

// Can `path` be opened for reading? Gives the reason when not.
bool CheckReadable(const std::string& path, std::string& reason) {
    const int fd = OpenRegularFile(path, reason);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}
}  // namespace

CtavloDoc::CtavloDoc(Prompter& prompter, DocumentHost* host, bool startLoader)
    : sequence(prompter), model(prompter, sequence.buffer.BufferLock()), prompter_(prompter),
      host_(host) {
    model.SetObserver(host);
    sequence.SetRepaintLayers([this] {
        if (DocumentHost* current = host_.load()) {
            current->RepaintVisibleLayers();
        }
    });
    if (startLoader && !sequence.buffer.Start()) {
        prompter_.Message("Could not start load thread.");
    }
}

CtavloDoc::~CtavloDoc() {
    sequence.buffer.Stop();
}

void CtavloDoc::NextImage(int step) {
    if (!sequence.sequenceLoaded || sequence.fileNames.empty()) {
        return;
    }
    StepTo(sequence.StepIndex(step));
}

void CtavloDoc::PreviousImage(int step) {
    if (!sequence.sequenceLoaded || sequence.fileNames.empty()) {
        return;
    }
    StepTo(sequence.StepIndex(-static_cast<long long>(step)));
}

void CtavloDoc::StepTo(int newIndex) {
    sequence.currentIndex = newIndex;
    sequence.currentImage = sequence.buffer.WaitForImage(newIndex);
    if (DocumentHost* host = host_.load()) {
        host->RepaintViewer();
        host->SetMainTitle(TitleText());
        host->UpdateAllViews();
    }
}

bool CtavloDoc::OnOpenDocument(const std::string& path) {
    const bool wasLoaded = sequence.sequenceLoaded;
    sequence.sequenceLoaded = false;
    { sequence.ForgetReportedFiles(); }

    std::string reason;
    if (path.size() > kMaxPathLength) {
        reason = "the path is longer than " + std::to_string(kMaxPathLength) + " characters";
    } else {
        CheckReadable(path, reason);
    }
    // A video is opened (and indexed) before anything is emptied: one that cannot be read
    // leaves the sequence on screen as it was.
    std::unique_ptr<VideoFrameSource> video;
    if (reason.empty() && IsVideoFileName(path)) {
        video = VideoFrameSource::Open(path, reason);
    }
    if (!reason.empty()) {
        prompter_.Message("Cannot open \"" + path + "\": " + reason + ".");
        // Nothing has been emptied yet: the sequence on screen stays loaded, so that its
        // annotations are still offered for saving at exit.
        sequence.sequenceLoaded = wasLoaded;
        return false;
    }

    DocumentHost* host = host_.load();
    if (wasLoaded) {
        if (!OfferToSave("Save before loading new sequence?")) {
            sequence.sequenceLoaded = wasLoaded;
            return false;
        }
        if (host != nullptr) {
            host->RemoveLayerMenuEntries();
        }
        sequence.buffer.Empty();
        sequence.currentImage = nullptr;
        if (host != nullptr) {
            host->StoreWindowPositions();
            host->DestroyToolWindows();
        }
        // New listers start with empty, unlocked lists.
        model.Clear();
        if (host != nullptr) {
            host->ListsChanged();
        }
    }

    // The directory is everything up to the last separator; on this platform that is '/'
    // (a backslash is an ordinary character in a file name here).
    const std::size_t slash = path.rfind('/');
    sequence.sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = path.substr(sequence.sequenceDir.size());
    // The type is the file name's extension, so "*.tiff" and "*.jpeg" sequences work too; for
    // the usual three-letter extensions this is the last three characters of the path.
    const std::size_t dot = fileName.rfind('.');
    sequence.imageType = dot == std::string::npos
                             ? path.substr(path.size() >= 3 ? path.size() - 3 : 0)
                             : fileName.substr(dot + 1);

    // An image or a video is listed before the tool windows are made, and the loader set to
    // decode the image to show: the decode (about half of a start on the sample) then runs on
    // the loader thread while this one builds the windows, where it used to begin only after
    // them. An annotation file is read after them: its lists and layers fill the windows.
    bool listed = true;
    if (sequence.imageType != "txt") {
        if (video) {
            sequence.UseVideo(std::move(video));
        } else {
            sequence.UseFolder();
            sequence.fileNames.clear();
            listed =
                sequence.Build(sequence.fileNames, sequence.sequenceDir, "*." + sequence.imageType);
        }
        if (listed) {
            sequence.currentIndex = sequence.FindFileIndex(fileName);
            sequence.sequenceLoaded = !sequence.fileNames.empty();
            sequence.buffer.WakeLoader();
        }
    }

    if (host != nullptr) {
        host->CreateToolWindows();
    }

    if (!listed) {
        return false;
    }
    if (sequence.imageType == "txt") {
        if (!ReadAnnotationFile(path)) {
            return false;
        }
        sequence.currentIndex = sequence.FindFileIndex(fileName);
        if (!sequence.fileNames.empty()) {
            sequence.sequenceLoaded = true;
        }
    }
    // What was opened is the saved state; the reader's layers and entries are no edits.
    model.UndoStack().clear();
    sequence.currentImage = sequence.buffer.WaitForImage(sequence.currentIndex);
    if (host != nullptr) {
        host->PlaceToolWindows();
    }
    return true;
}

bool CtavloDoc::CloseAndExit() {
    if (sequence.sequenceLoaded && !OfferToSave("Save before exit?")) {
        return false;
    }
    sequence.buffer.Stop();
    if (DocumentHost* host = host_.load()) {
        host->RemoveLayerMenuEntries();
        host->StoreWindowPositions();
        host->DestroyToolWindows();
        host->EndProgram();
    }
    return true;
}

bool CtavloDoc::OfferToSave(const std::string& question) {
    // Asked only when there is something to lose: a question after every save would train the
    // answer "No", which is the one that loses work the day it matters.
    if (!IsModified()) {
        return true;
    }
    switch (prompter_.AskYesNoCancel(question)) {
        case Prompter::Answer::Cancel:
            return false;
        case Prompter::Answer::No:
            return true;
        case Prompter::Answer::Yes:
            break;
    }
    // Cancelling the file dialog is the user's choice to go on without saving; a save that
    // failed is not, so the caller stops.
    return Save() != SaveResult::Failed;
}

CtavloDoc::SaveResult CtavloDoc::Save() {
    if (annotationFileName.empty()) {
        return SaveAs();
    }
    return WriteAnnotationFile() ? SaveResult::Saved : SaveResult::Failed;
}

std::string WithAnnotationExtension(const std::string& name) {
    // Only a name ending in ".txt" opens as annotations again: "study1" would be taken for an
    // image of the type "study1" names.
    const std::size_t slash = name.rfind('/');
    const std::string_view base =
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name + ".txt" : name;
}

CtavloDoc::SaveResult CtavloDoc::SaveAs() {
    DocumentHost* host = host_.load();
    std::optional<std::string> name;
    if (host != nullptr) {
        name = host->AskSaveFileName(DocumentHost::FileKind::Annotations, annotationFileName);
    }
    if (!name || name->empty()) {
        annotationFileName.clear();
        return SaveResult::Cancelled;
    }
    const std::string previous = annotationFileName;
    annotationFileName = WithAnnotationExtension(*name);
    if (WriteAnnotationFile()) {
        return SaveResult::Saved;
    }
    // A file that could not be written is not the document's file: the next Save goes where
    // the last good one went, or asks again.
    annotationFileName = previous;
    return SaveResult::Failed;
}

AnnotationSource CtavloDoc::Source(const std::string& fileName) const {
    AnnotationSource source;
    source.annotationFileName = fileName;
    source.sequenceDir = sequence.sequenceDir;
    source.fileNames = &sequence.fileNames;
    source.sequenceType = sequence.Source().SavedType();
    source.persons = &model.Persons();
    source.gestures = &model.Gestures();
    source.layers = model.LayerViews();
    return source;
}

std::string CtavloDoc::FormatAnnotationsFor(const std::string& fileName) const {
    return FormatAnnotationFile(Source(fileName));
}

bool CtavloDoc::WriteText(const std::string& path, const std::string& text) {
    std::string error;
    if (path.size() > kMaxPathLength) {
        error = "the path is longer than " + std::to_string(kMaxPathLength) + " characters";
    } else if (WriteFileAtomically(path, text, error, WriteOptions{false, writeFault})) {
        return true;
    }
    prompter_.Message("Cannot save \"" + path + "\": " + error + ".");
    return false;
}

bool CtavloDoc::WriteAnnotationFile() {
    if (!WriteText(annotationFileName, FormatAnnotations())) {
        return false;
    }
    model.UndoStack().setClean();
    return true;
}

void CtavloDoc::ExportPets() {
    DocumentHost* host = host_.load();
    if (host == nullptr) {
        return;
    }
    const std::optional<std::string> name = host->AskSaveFileName(DocumentHost::FileKind::Pets, "");
    if (!name || name->empty()) {
        return;
    }
    ExportPetsTo(*name);
}

bool CtavloDoc::ExportPetsTo(const std::string& path) {
    return WriteText(path, FormatPetsFile(model.Persons(), model.Gestures(), model.LayerViews(), sequence.fileNames));
}

void CtavloDoc::ExportCoco() {
    DocumentHost* host = host_.load();
    if (host == nullptr) {
        return;
    }
    const std::optional<std::string> name = host->AskSaveFileName(DocumentHost::FileKind::Coco, "");
    if (!name || name->empty()) {
        return;
    }
    ExportCocoTo(*name);
}

bool CtavloDoc::ExportCocoTo(const std::string& path, const std::string& onlyLayer,
                             const std::string& imagesDir) {
    CocoInput input;
    std::string error;
    const std::vector<bool> annotated =
        CocoAnnotatedImages(model.LayerViews(), onlyLayer, ImageCount());
    std::optional<CocoPictures> pictures;
    if (!imagesDir.empty()) {
        const std::size_t slash = path.rfind('/');
        pictures = CocoPictures{imagesDir,
                                slash == std::string::npos ? "." : path.substr(0, slash + 1),
                                annotated, writeFault};
    }
    // Every image is decoded for its size: on a long sequence that takes a while, and the user
    // may stop it (nothing is written then).
    const std::unique_ptr<ProgressReport> progress = prompter_.StartProgress(
        "Reading the size of every image for the COCO file...", sequence.fileNames.size());
    if (!CocoImagesOf(sequence, annotated, input.images, error, progress.get(),
                      pictures ? &*pictures : nullptr)) {
        if (!error.empty()) {
            prompter_.Message("Cannot save \"" + path + "\": " + error + ".");
        }
        return false;
    }
    input.layers = model.LayerViews();
    input.persons = &model.Persons();
    input.onlyLayer = onlyLayer;
    input.dateCreated = QDate::currentDate().toString(Qt::ISODate).toStdString();
    return WriteText(path, FormatCocoFile(input));
}

bool CtavloDoc::ReadAnnotationFile(const std::string& path) {
    annotationFileName = path;
    FileBytes bytes;
    std::string error;
    if (!ReadFileBytes(path, bytes, error)) {
        prompter_.Message("Cannot open \"" + path + "\": " + error + ".");
        return false;
    }
    return ParseAnnotations(bytes.View());
}

bool CtavloDoc::ParseAnnotations(std::string_view text) {
    const bool ok = ParseAnnotationFile(text, *this, prompter_);
    model.ReportBuilt();
    return ok;
}

bool CtavloDoc::ReadAnnotations(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    sequence.sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return ReadAnnotationFile(path);
}

bool CtavloDoc::RestoreAnnotations(const std::string& text) {
    const int index = sequence.currentIndex;
    const std::string fileName = annotationFileName;
    sequence.sequenceLoaded = false;
    DocumentHost* host = host_.load();
    if (host != nullptr) {
        host->RemoveLayerMenuEntries();
    }
    sequence.buffer.Empty();
    sequence.currentImage = nullptr;
    model.Clear();
    const bool ok = ParseAnnotations(text);
    annotationFileName = fileName;
    // A recovered state is not what the annotation file holds until it is saved.
    model.UndoStack().clear();
    model.UndoStack().resetClean();
    if (!ok) {
        return false;
    }
    sequence.currentIndex = index >= 0 && index < ImageCount() ? index : 0;
    sequence.sequenceLoaded = !sequence.fileNames.empty();
    sequence.currentImage = sequence.buffer.WaitForImage(sequence.currentIndex);
    return true;
}

bool CtavloDoc::LoadSequence(const std::string& path, const std::string& type) {
    return sequence.Load(path, type);
}

}  // namespace tavlo
