#include "document/CtavloDoc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "annotation/PetsExport.h"
#include "document/AnnotationDocument.h"
#include "document/EditCommands.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

namespace tavlo {

namespace {

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Case-insensitive order, ties in plain byte order: the order a user of the original platform
// saw in a directory listing, so sequences keep their frame order whatever the file system.
bool ListingOrder(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

// Can `path` be opened for reading? Gives the reason when not.
bool CheckReadable(const std::string& path, std::string& reason) {
    const int fd = OpenRegularFile(path, reason);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Segmentation masks are written next to their images as "<image name>_<layer>_<person>_NN.pgm";
// one of the same type as the sequence would otherwise become an image of it when the sequence
// is opened again, shifting every later image index (and with it every event and ELAN time).
// A name that is another listed name followed by "_" is such a mask.
void LeaveOutMasks(std::vector<std::string>& names) {
    const std::unordered_set<std::string_view> listed(names.begin(), names.end());
    const auto isMask = [&](const std::string& name) {
        for (std::size_t at = name.find('_'); at != std::string::npos;
             at = name.find('_', at + 1)) {
            if (listed.count(std::string_view(name).substr(0, at)) != 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<bool> masks(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        masks[i] = isMask(names[i]);
    }
    std::vector<std::string> images;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!masks[i]) {
            images.push_back(std::move(names[i]));
        }
    }
    names = std::move(images);
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

CtavloDoc::CtavloDoc(Prompter& prompter, DocumentHost* host, bool startLoader)
    : prompter_(prompter), host_(host) {
    if (startLoader && !buffer.Start()) {
        prompter_.Message("Could not start load thread.");
    }
}

CtavloDoc::~CtavloDoc() {
    buffer.Stop();
}

std::vector<std::string> ListSequence(const std::string& directory, const std::string& pattern) {
    std::vector<std::string> matches;
    std::error_code ec;
    const std::filesystem::path dir =
        directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory);
    std::filesystem::directory_iterator it(dir, ec);
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            continue;
        }
        std::string name = it->path().filename().string();
        if (WildcardMatch(pattern, name)) {
            matches.push_back(std::move(name));
        }
    }
    LeaveOutMasks(matches);
    std::sort(matches.begin(), matches.end(), ListingOrder);
    return matches;
}

bool CtavloDoc::BuildSequence(std::vector<std::string>& list, const std::string& directory,
                              const std::string& pattern) {
    const std::vector<std::string> matches = ListSequence(directory, pattern);
    if (matches.empty()) {
        prompter_.Message(NoFilesMessage(directory, pattern));
        return false;
    }
    list.insert(list.end(), matches.begin(), matches.end());
    return true;
}

std::string NoFilesMessage(const std::string& directory, const std::string& pattern) {
    return "No files of type " + pattern + " in directory " + directory;
}

int CtavloDoc::FindFileIndex(const std::string& name) const {
    const auto it = std::find(fileNames.begin(), fileNames.end(), name);
    return it == fileNames.end() ? 0 : int(it - fileNames.begin());
}

void CtavloDoc::NextImage(int step) {
    if (!sequenceLoaded || fileNames.empty()) {
        return;
    }
    const long long n = static_cast<long long>(fileNames.size());
    StepTo(int(((currentIndex + static_cast<long long>(step)) % n + n) % n));
}

void CtavloDoc::PreviousImage(int step) {
    if (!sequenceLoaded || fileNames.empty()) {
        return;
    }
    const long long n = static_cast<long long>(fileNames.size());
    StepTo(int(((currentIndex - static_cast<long long>(step)) % n + n) % n));
}

void CtavloDoc::StepTo(int newIndex) {
    currentIndex = newIndex;
    currentImage = buffer.WaitForImage(newIndex);
    if (DocumentHost* host = host_.load()) {
        host->RepaintViewer();
        host->SetMainTitle(TitleText());
        host->UpdateAllViews();
    }
}

std::string CtavloDoc::TitleText() const {
    const int index = currentIndex;
    const std::string name =
        index >= 0 && std::size_t(index) < fileNames.size() ? fileNames[std::size_t(index)] : "";
    return "Tavlo - " + name + " - [" + std::to_string(index) + "/" +
           std::to_string(int(fileNames.size()) - 1) + "]";
}

bool CtavloDoc::OnOpenDocument(const std::string& path) {
    const bool wasLoaded = sequenceLoaded;
    sequenceLoaded = false;

    std::string reason;
    if (path.size() > kMaxPathLength) {
        reason = "the path is longer than " + std::to_string(kMaxPathLength) + " characters";
    } else {
        CheckReadable(path, reason);
    }
    if (!reason.empty()) {
        prompter_.Message("Cannot open \"" + path + "\": " + reason + ".");
        // Nothing has been emptied yet: the sequence on screen stays loaded, so that its
        // annotations are still offered for saving at exit.
        sequenceLoaded = wasLoaded;
        return false;
    }

    DocumentHost* host = host_.load();
    if (wasLoaded) {
        if (!OfferToSave("Save before loading new sequence?")) {
            sequenceLoaded = wasLoaded;
            return false;
        }
        if (host != nullptr) {
            host->RemoveLayerMenuEntries();
        }
        buffer.Empty();
        currentImage = nullptr;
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
    sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = path.substr(sequenceDir.size());
    // The type is the file name's extension, so "*.tiff" and "*.jpeg" sequences work too; for
    // the usual three-letter extensions this is the last three characters of the path.
    const std::size_t dot = fileName.rfind('.');
    imageType = dot == std::string::npos ? path.substr(path.size() >= 3 ? path.size() - 3 : 0)
                                         : fileName.substr(dot + 1);

    if (host != nullptr) {
        host->CreateToolWindows();
    }

    if (imageType == "txt") {
        if (!ReadAnnotationFile(path)) {
            return false;
        }
    } else {
        fileNames.clear();
        if (!BuildSequence(fileNames, sequenceDir, "*." + imageType)) {
            return false;
        }
    }

    currentIndex = FindFileIndex(fileName);
    if (!fileNames.empty()) {
        sequenceLoaded = true;
    }
    // What was opened is the saved state; the reader's layers and entries are no edits.
    undoStack_.clear();
    currentImage = buffer.WaitForImage(currentIndex);
    if (host != nullptr) {
        host->PlaceToolWindows();
    }
    return true;
}

bool CtavloDoc::CloseAndExit() {
    if (sequenceLoaded && !OfferToSave("Save before exit?")) {
        return false;
    }
    buffer.Stop();
    if (DocumentHost* host = host_.load()) {
        host->RemoveLayerMenuEntries();
        host->StoreWindowPositions();
        host->DestroyToolWindows();
        host->EndProgram();
    }
    return true;
}

bool CtavloDoc::OfferToSave(const std::string& question) {
    if (!prompter_.AskYesNo(question)) {
        return true;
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
    annotationFileName = *name;
    if (WriteAnnotationFile()) {
        return SaveResult::Saved;
    }
    // A file that could not be written is not the document's file: the next Save goes where
    // the last good one went, or asks again.
    annotationFileName = previous;
    return SaveResult::Failed;
}

std::vector<const IAnnotationLayer*> CtavloDoc::LayerViews() const {
    std::vector<const IAnnotationLayer*> views;
    for (const auto& layer : layers) {
        views.push_back(layer.get());
    }
    return views;
}

std::string CtavloDoc::FormatAnnotationsFor(const std::string& fileName) const {
    AnnotationSource source;
    source.annotationFileName = fileName;
    source.sequenceDir = sequenceDir;
    source.fileNames = &fileNames;
    source.persons = &persons;
    source.gestures = &gestures;
    source.layers = LayerViews();
    return FormatAnnotationFile(source);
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
    WriteText(*name, FormatPetsFile(persons, gestures, LayerViews(), fileNames));
}

bool CtavloDoc::ReadAnnotationFile(const std::string& path) {
    annotationFileName = path;
    std::string text;
    std::string error;
    if (!ReadTextFile(path, text, error)) {
        prompter_.Message("Cannot open \"" + path + "\": " + error + ".");
        return false;
    }
    const bool ok = ParseAnnotationFile(text, *this, prompter_);
    if (DocumentHost* host = host_.load()) {
        host->ListsChanged();
    }
    return ok;
}

bool CtavloDoc::RestoreAnnotations(const std::string& text) {
    const int index = currentIndex;
    const std::string fileName = annotationFileName;
    sequenceLoaded = false;
    DocumentHost* host = host_.load();
    if (host != nullptr) {
        host->RemoveLayerMenuEntries();
    }
    buffer.Empty();
    currentImage = nullptr;
    DeleteAllLayers();
    persons = NameList();
    gestures = NameList();
    const bool ok = ParseAnnotationFile(text, *this, prompter_);
    annotationFileName = fileName;
    // A recovered state is not what the annotation file holds until it is saved.
    undoStack_.clear();
    undoStack_.resetClean();
    if (host != nullptr) {
        host->ListsChanged();
    }
    if (!ok) {
        return false;
    }
    currentIndex = index >= 0 && index < ImageCount() ? index : 0;
    sequenceLoaded = !fileNames.empty();
    currentImage = buffer.WaitForImage(currentIndex);
    return true;
}

bool CtavloDoc::LoadSequence(const std::string& path, const std::string& type) {
    if (!path.empty()) {
        sequenceDir = path;
    }
    imageType = type;
    fileNames.clear();
    return BuildSequence(fileNames, sequenceDir, "*." + type);
}

IAnnotationLayer* CtavloDoc::AddLayer(int type, const std::string& name) {
    if (type != 1 && type != 3) {
        return nullptr;
    }
    return AddLayerOfType(type, name);
}

IAnnotationLayer* CtavloDoc::AddSegmentationLayer(const std::string& name) {
    return AddLayerOfType(1, name);
}

IAnnotationLayer* CtavloDoc::AddGestureLayer(const std::string& name) {
    return AddLayerOfType(3, name);
}

IAnnotationLayer* CtavloDoc::AddLayerOfType(int type, const std::string& name) {
    DocumentHost* host = host_.load();
    std::unique_ptr<IAnnotationLayer> layer = host != nullptr ? host->CreateLayer(type) : nullptr;
    if (!layer) {
        layer = std::make_unique<DataLayer>(type, persons);
    }
    IAnnotationLayer* raw = layer.get();
    {
        // The loader walks the layers to repaint them.
        std::lock_guard lock(buffer.BufferLock());
        layers.push_back(std::move(layer));
    }
    raw->ShowLayer(true);
    raw->SetName(name);
    raw->SetCommandId(kFirstLayerCommand + int(layers.size()));
    currentLayer = raw;
    if (host != nullptr) {
        host->AppendLayerMenuEntry(raw->GetCommandId(), (type == 1 ? "Anno1_" : "Anno3_") + name);
    }
    return raw;
}

void CtavloDoc::DeleteAllLayers() {
    // The commands name layers; they go first, with any layer an undo left in their keeping.
    undoStack_.clear();
    currentLayer = nullptr;
    while (!layers.empty()) {
        std::unique_ptr<IAnnotationLayer> first;
        {
            std::lock_guard lock(buffer.BufferLock());
            first = std::move(layers.front());
            layers.erase(layers.begin());
        }
        first.reset();  // destroys the window outside the lock
    }
}

IAnnotationLayer* CtavloDoc::FindLayerByCommand(int commandId) const {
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

void CtavloDoc::ToggleBayerPattern(int pattern) {
    bayerPattern = bayerPattern == pattern ? 0 : pattern;
}

DecodeOptions CtavloDoc::CurrentDecodeOptions() const {
    DecodeOptions options;
    options.bigEndian = bigEndian;
    options.bayerPattern = bayerPattern;
    options.alwaysRotate = alwaysRotate;
    return options;
}

DecodedImagePtr CtavloDoc::DecodeImage(int index) {
    if (index < 0 || std::size_t(index) >= fileNames.size()) {
        return nullptr;
    }
    DecodedImagePtr image = LoadImageFile(sequenceDir + fileNames[std::size_t(index)],
                                          CurrentDecodeOptions(), &prompter_);
    if (image) {
        imageWidth = image->Width();
        imageHeight = image->Height();
    }
    return image;
}

void CtavloDoc::RepaintVisibleLayers() {
    if (DocumentHost* host = host_.load()) {
        host->RepaintVisibleLayers();
    }
}

}  // namespace tavlo

namespace tavlo {

void CtavloDoc::PushEdit(QUndoCommand* command) {
    undoStack_.push(command);
}

void CtavloDoc::LayerEdited(IAnnotationLayer& layer) {
    layer.RequestRepaint();
    if (DocumentHost* host = host_.load()) {
        host->LayerChanged(layer);
    }
}

void CtavloDoc::ListsEdited() {
    if (DocumentHost* host = host_.load()) {
        host->ListsChanged();
    }
}

std::unique_ptr<IAnnotationLayer> CtavloDoc::DetachLayer(IAnnotationLayer& layer) {
    std::unique_ptr<IAnnotationLayer> taken;
    if (layers.empty() || layers.back().get() != &layer) {
        return taken;
    }
    {
        std::lock_guard lock(buffer.BufferLock());
        taken = std::move(layers.back());
        layers.pop_back();
    }
    if (currentLayer == &layer) {
        currentLayer = layers.empty() ? nullptr : layers.back().get();
    }
    taken->ShowLayer(false);
    if (DocumentHost* host = host_.load()) {
        host->RemoveLayerMenuEntry(taken->GetCommandId());
    }
    return taken;
}

void CtavloDoc::ReattachLayer(std::unique_ptr<IAnnotationLayer> layer) {
    if (!layer) {
        return;
    }
    IAnnotationLayer* raw = layer.get();
    {
        std::lock_guard lock(buffer.BufferLock());
        layers.push_back(std::move(layer));
    }
    raw->SetCommandId(kFirstLayerCommand + int(layers.size()));
    raw->ShowLayer(true);
    currentLayer = raw;
    if (DocumentHost* host = host_.load()) {
        host->AppendLayerMenuEntry(raw->GetCommandId(),
                                   (raw->GetType() == 1 ? "Anno1_" : "Anno3_") + raw->GetName());
    }
}

IAnnotationLayer* CtavloDoc::UserAddLayer(int type, const std::string& name) {
    IAnnotationLayer* layer = AddLayerOfType(type, name);
    PushEdit(new AddLayerCommand(*this, *layer));
    return layer;
}

bool CtavloDoc::ApplyGestureEntry(const FrameRange* selection, int index) {
    IAnnotationLayer* layer = currentLayer;
    const bool locked = gestures.IsLocked();
    if (!tavlo::ApplyGestureEntry(layer, selection, index, gestures)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, gestures, index, selection, locked, 0));
    return true;
}

bool CtavloDoc::ApplyPersonEntry(int index) {
    IAnnotationLayer* layer = currentLayer;
    const bool locked = persons.IsLocked();
    const int modality = layer != nullptr ? layer->GetModality() : 0;
    if (!tavlo::ApplyPersonEntry(layer, index, persons)) {
        return false;
    }
    PushEdit(new ApplyEntryCommand(*this, *layer, persons, index, nullptr, locked, modality));
    return true;
}

TagResult CtavloDoc::Tag(IAnnotationLayer& layer, TagCommand command, const FrameRange& selection,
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
