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
    : sequence(prompter), prompter_(prompter), host_(host) {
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
        DeleteAllLayers();
        // New listers start with empty, unlocked lists.
        persons = NameList();
        gestures = NameList();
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

    if (host != nullptr) {
        host->CreateToolWindows();
    }

    if (sequence.imageType == "txt") {
        if (!ReadAnnotationFile(path)) {
            return false;
        }
    } else if (video) {
        sequence.UseVideo(std::move(video));
    } else {
        sequence.UseFolder();
        sequence.fileNames.clear();
        if (!sequence.Build(sequence.fileNames, sequence.sequenceDir, "*." + sequence.imageType)) {
            return false;
        }
    }

    sequence.currentIndex = sequence.FindFileIndex(fileName);
    if (!sequence.fileNames.empty()) {
        sequence.sequenceLoaded = true;
    }
    // What was opened is the saved state; the reader's layers and entries are no edits.
    undoStack_.clear();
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

std::vector<const Layer*> CtavloDoc::LayerViews() const {
    std::vector<const Layer*> views;
    for (const auto& layer : layers) {
        views.push_back(layer.get());
    }
    return views;
}

AnnotationSource CtavloDoc::Source(const std::string& fileName) const {
    AnnotationSource source;
    source.annotationFileName = fileName;
    source.sequenceDir = sequence.sequenceDir;
    source.fileNames = &sequence.fileNames;
    source.sequenceType = sequence.Source().SavedType();
    source.persons = &persons;
    source.gestures = &gestures;
    source.layers = LayerViews();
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
    undoStack_.setClean();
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
    return WriteText(path, FormatPetsFile(persons, gestures, LayerViews(), sequence.fileNames));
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
    std::optional<CocoPictures> pictures;
    if (!imagesDir.empty()) {
        const std::size_t slash = path.rfind('/');
        pictures = CocoPictures{imagesDir, slash == std::string::npos ? "." : path.substr(0, slash + 1),
                                CocoAnnotatedImages(LayerViews(), onlyLayer, ImageCount()), writeFault};
    }
    // Every image is decoded for its size: on a long sequence that takes a while, and the user
    // may stop it (nothing is written then).
    const std::unique_ptr<ProgressReport> progress = prompter_.StartProgress(
        "Reading the size of every image for the COCO file...", sequence.fileNames.size());
    if (!CocoImagesOf(sequence, input.images, error, progress.get(),
                      pictures ? &*pictures : nullptr)) {
        if (!error.empty()) {
            prompter_.Message("Cannot save \"" + path + "\": " + error + ".");
        }
        return false;
    }
    input.layers = LayerViews();
    input.persons = &persons;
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
    ReportReadLayers();
    return ok;
}

void CtavloDoc::ReportReadLayers() {
    DocumentHost* host = host_.load();
    if (host == nullptr) {
        return;
    }
    // The reader gives each layer its person/modality and visibility after creating it: the
    // windows made on creation take them now.
    for (const std::unique_ptr<Layer>& layer : layers) {
        host->LayerChanged(*layer);
    }
    host->ListsChanged();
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
    DeleteAllLayers();
    persons = NameList();
    gestures = NameList();
    const bool ok = ParseAnnotations(text);
    annotationFileName = fileName;
    // A recovered state is not what the annotation file holds until it is saved.
    undoStack_.clear();
    undoStack_.resetClean();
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

Layer* CtavloDoc::AddLayer(LayerType type, const std::string& name) {
    return AddLayerOfType(type, name);
}

Layer* CtavloDoc::AddSegmentationLayer(const std::string& name) {
    return AddLayerOfType(LayerType::Segmentation, name);
}

Layer* CtavloDoc::AddGestureLayer(const std::string& name) {
    return AddLayerOfType(LayerType::Gestures, name);
}

Layer* CtavloDoc::AddLayerOfType(LayerType type, const std::string& name) {
    auto layer = std::make_unique<Layer>(type);
    layer->SetName(name);
    return Attach(std::move(layer));
}

Layer* CtavloDoc::Attach(std::unique_ptr<Layer> layer) {
    Layer* raw = layer.get();
    {
        // The loader walks the layers to repaint them.
        std::lock_guard lock(sequence.buffer.BufferLock());
        layers.push_back(std::move(layer));
    }
    raw->SetVisible(true);
    raw->SetCommandId(kFirstLayerCommand + int(layers.size()));
    currentLayer = raw;
    if (DocumentHost* host = host_.load()) {
        host->LayerAdded(*raw);
        host->AppendLayerMenuEntry(
            raw->GetCommandId(),
            (raw->GetType() == LayerType::Segmentation ? "Anno1_" : "Anno3_") + raw->GetName());
    }
    return raw;
}

Layer& CtavloDoc::NewLayer(LayerType type, const std::string& name, int modality) {
    Layer* layer = AddLayerOfType(type, name);
    layer->SetModality(modality, persons);
    return *layer;
}

void CtavloDoc::ShowLayer(Layer& layer, bool visible) {
    if (layer.IsLayerVisible() == visible) {
        return;
    }
    layer.SetVisible(visible);
    if (DocumentHost* host = host_.load()) {
        host->LayerChanged(layer);
    }
}

void CtavloDoc::DeleteAllLayers() {
    // The commands name layers; they go first, with any layer an undo left in their keeping.
    undoStack_.clear();
    currentLayer = nullptr;
    while (!layers.empty()) {
        // The window goes first, outside the lock, while the layer it shows still exists.
        if (DocumentHost* host = host_.load()) {
            host->LayerRemoved(*layers.front());
        }
        std::lock_guard lock(sequence.buffer.BufferLock());
        layers.erase(layers.begin());
    }
}

Layer* CtavloDoc::FindLayerByCommand(int commandId) const {
    for (const auto& layer : layers) {
        if (layer->GetCommandId() == commandId) {
            return layer.get();
        }
    }
    return nullptr;
}

int CtavloDoc::AddListEntry(NameList& list, const std::string& text) {
    std::vector<std::string> before = list.Entries();
    const int position = list.UserAdd(text);
    if (position >= 0) {
        RenumberAfterInsert(list, position);
        PushEdit(new ChangeListCommand(*this, "Add Entry", list, std::move(before), list.Entries(),
                                       position, true));
    }
    return position;
}

bool CtavloDoc::DeleteListEntry(NameList& list, int index) {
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

void CtavloDoc::RenumberAfterInsert(const NameList& list, int position) {
    ForEachListReference(list, [position](int& index) {
        if (index >= position) {
            ++index;
        }
    });
}

void CtavloDoc::RenumberAfterRemove(const NameList& list, int position) {
    ForEachListReference(list, [position](int& index) {
        if (index > position) {
            --index;
        }
    });
}

bool CtavloDoc::ListEntryInUse(const NameList& list, int index) const {
    for (const auto& layer : layers) {
        if (&list == &persons && layer->GetModality() == index) {
            return true;
        }
        const EventList* events = layer->Events();
        if (&list == &gestures && events != nullptr) {
            for (const GestureEvent& event : events->Events()) {
                if (event.gestureIndex == index) {
                    return true;
                }
            }
        }
    }
    return false;
}

void CtavloDoc::ForEachListReference(const NameList& list, const std::function<void(int&)>& visit) {
    for (const auto& layer : layers) {
        if (&list == &persons) {
            int modality = layer->GetModality();
            visit(modality);
            layer->RenumberModality(modality);
        }
        EventList* events = layer->Events();
        if (&list == &gestures && events != nullptr) {
            for (int i = 0; i < events->Count(); ++i) {
                visit((*events)[i].gestureIndex);
            }
        }
    }
}

}  // namespace tavlo

namespace tavlo {

void CtavloDoc::PushEdit(QUndoCommand* command) {
    undoStack_.push(command);
}

void CtavloDoc::LayerEdited(Layer& layer) {
    if (DocumentHost* host = host_.load()) {
        host->LayerChanged(layer);
    }
}

void CtavloDoc::ListsEdited() {
    if (DocumentHost* host = host_.load()) {
        host->ListsChanged();
    }
}

std::unique_ptr<Layer> CtavloDoc::DetachLayer(Layer& layer) {
    std::unique_ptr<Layer> taken;
    if (layers.empty() || layers.back().get() != &layer) {
        return taken;
    }
    if (DocumentHost* host = host_.load()) {
        host->LayerRemoved(layer);
        host->RemoveLayerMenuEntry(layer.GetCommandId());
    }
    {
        std::lock_guard lock(sequence.buffer.BufferLock());
        taken = std::move(layers.back());
        layers.pop_back();
    }
    if (currentLayer == &layer) {
        currentLayer = layers.empty() ? nullptr : layers.back().get();
    }
    return taken;
}

void CtavloDoc::ReattachLayer(std::unique_ptr<Layer> layer) {
    if (layer) {
        Attach(std::move(layer));
    }
}

Layer* CtavloDoc::UserAddLayer(LayerType type, const std::string& name) {
    Layer* layer = AddLayerOfType(type, name);
    PushEdit(new AddLayerCommand(*this, *layer));
    return layer;
}

bool CtavloDoc::ApplyGestureEntry(const FrameRange* selection, int index) {
    Layer* layer = currentLayer;
    const bool locked = gestures.IsLocked();
    if (!tavlo::ApplyGestureEntry(layer, selection, index, gestures)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, gestures, index, selection, locked, 0));
    return true;
}

bool CtavloDoc::ApplyPersonEntry(int index) {
    Layer* layer = currentLayer;
    const bool locked = persons.IsLocked();
    const int modality = layer != nullptr ? layer->GetModality() : 0;
    if (!tavlo::ApplyPersonEntry(layer, index, persons)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, persons, index, nullptr, locked, modality));
    return true;
}

TagResult CtavloDoc::Tag(Layer& layer, TagCommand command, const FrameRange& selection,
                         std::uint32_t cur) {
    EventList* events = layer.Events();
    if (events == nullptr) {
        return {};
    }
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
        case TagCommand::Delete:
            break;
    }
    if (change.index >= 0 && (*events)[change.index] != change.before) {
        PushEdit(new ChangeEventCommand(*this, layer, text, change.index, change.before,
                                        (*events)[change.index]));
    }
    return result;
}

}  // namespace tavlo
