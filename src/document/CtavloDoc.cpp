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
#include "annotation/PetsExport.h"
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

// The names a listing found, one after another in one buffer: a sequence of tens of thousands
// of images is listed every time one of its annotation files is opened, and a string apiece,
// moved on every growth and again by the sort, cost more than reading the directory.
struct Names {
    std::string bytes;
    std::vector<std::uint32_t> starts{0};  // name i is bytes[starts[i], starts[i + 1])

    std::size_t Count() const { return starts.size() - 1; }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
    }
    void Add(std::string_view name) {
        bytes.append(name);
        starts.push_back(std::uint32_t(bytes.size()));
    }
};

// Case-insensitive order, ties in plain byte order: the order a user of the original platform
// saw in a directory listing, so sequences keep their frame order whatever the file system.
// Each name is folded once, and the sort compares first the eight bytes that follow the prefix
// all folded names share (big-endian, so that integer order is byte order; a shorter name is
// padded with zero bytes, which no file name holds, so a name that is the start of another
// still comes first) and whole names only on a tie. Returns the positions of `names` in order.
std::vector<std::uint32_t> ListingOrder(const Names& names) {
    std::string foldedBytes(names.bytes.size(), '\0');
    std::transform(names.bytes.begin(), names.bytes.end(), foldedBytes.begin(),
                   [](char c) { return char(FoldCase(static_cast<unsigned char>(c))); });
    const auto folded = [&](std::size_t i) {
        return std::string_view(foldedBytes)
            .substr(names.starts[i], names.starts[i + 1] - names.starts[i]);
    };
    const std::size_t count = names.Count();

    std::size_t shared = count == 0 ? 0 : folded(0).size();
    for (std::size_t i = 1; i < count && shared > 0; ++i) {
        const std::string_view key = folded(i);
        shared = std::min(shared, key.size());
        shared = std::size_t(
            std::mismatch(key.begin(), key.begin() + std::ptrdiff_t(shared), folded(0).begin())
                .first -
            key.begin());
    }

    struct Keyed {
        std::uint64_t head;
        std::uint32_t index;
    };
    std::vector<Keyed> keyed(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view rest = folded(i).substr(shared);
        std::uint64_t head = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            head = (head << 8) | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0U);
        }
        keyed[i] = Keyed{head, std::uint32_t(i)};
    }
    // string_view compares bytes as unsigned char, as the heads do.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
        if (x.head != y.head) {
            return x.head < y.head;
        }
        const int byKey = folded(x.index).compare(folded(y.index));
        return byKey != 0 ? byKey < 0 : names[x.index] < names[y.index];
    });

    std::vector<std::uint32_t> order(count);
    std::transform(keyed.begin(), keyed.end(), order.begin(),
                   [](const Keyed& k) { return k.index; });
    return order;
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

// What follows "<image name>_" in the name of a mask: "<layer>_<person>_NN.pgm", NN being the
// object's number as "%02i" prints it (two digits, more only from 100 on and then without a
// leading zero). Layer and person names may be empty or hold "_" themselves, so the two
// separators before NN cannot be told apart from the names; what can be checked is the number,
// the extension and that at least one "_" comes before the number's own.
bool IsMaskTail(std::string_view rest) {
    constexpr std::string_view kExtension = ".pgm";
    if (rest.size() < kExtension.size() ||
        rest.substr(rest.size() - kExtension.size()) != kExtension) {
        return false;
    }
    rest.remove_suffix(kExtension.size());
    const std::size_t separator = rest.rfind('_');
    if (separator == std::string_view::npos) {
        return false;
    }
    const std::string_view number = rest.substr(separator + 1);
    if (number.size() < 2 || (number.size() > 2 && number.front() == '0') ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return rest.substr(0, separator).find('_') != std::string_view::npos;
}

// Segmentation masks are written next to their images as "<image name>_<layer>_<person>_NN.pgm";
// one of the same type as the sequence would otherwise become an image of it when the sequence
// is opened again, shifting every later image index (and with it every event and ELAN time).
// A name that is another listed name followed by "_" and a mask's tail is such a mask; any other
// name is an image, "img0003.pgm_extra.pgm" beside "img0003.pgm" included. Returns which names
// are masks; empty when none is.
std::vector<bool> FindMasks(const Names& names) {
    // Most sequences have no "_" in any name: then nothing can be a mask, and the table of
    // names is not worth building.
    if (names.bytes.find('_') == std::string::npos) {
        return {};
    }
    std::unordered_set<std::string_view> listed;
    listed.reserve(names.Count());
    for (std::size_t i = 0; i < names.Count(); ++i) {
        listed.insert(names[i]);
    }
    std::vector<bool> masks(names.Count());
    for (std::size_t i = 0; i < names.Count(); ++i) {
        const std::string_view name = names[i];
        for (std::size_t at = name.find('_'); at != std::string_view::npos && !masks[i];
             at = name.find('_', at + 1)) {
            masks[i] = listed.count(name.substr(0, at)) != 0 && IsMaskTail(name.substr(at + 1));
        }
    }
    return masks;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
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
    Names names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return {};
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !WildcardMatch(pattern, name)) {
            continue;
        }
        // Directories are no images, nor are links to them. The entry's type says so without a
        // look at the inode, except where the file system does not tell or the entry is a link;
        // a link that leads nowhere is listed like a file.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            isDirectory = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (!isDirectory) {
            names.Add(name);
        }
    }
    ::closedir(dir);

    const std::vector<bool> masks = FindMasks(names);
    std::vector<std::string> images;
    images.reserve(names.Count());
    for (const std::uint32_t i : ListingOrder(names)) {
        if (masks.empty() || !masks[i]) {
            images.emplace_back(names[i]);
        }
    }
    return images;
}

bool CtavloDoc::BuildSequence(std::vector<std::string>& list, const std::string& directory,
                              const std::string& pattern) {
    std::vector<std::string> matches = ListSequence(directory, pattern);
    if (matches.empty()) {
        prompter_.Message(NoFilesMessage(directory, pattern));
        return false;
    }
    list.insert(list.end(), std::make_move_iterator(matches.begin()),
                std::make_move_iterator(matches.end()));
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
    {
        std::lock_guard lock(reportedMutex_);
        reportedFiles_.clear();
    }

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
    source.sequenceDir = sequenceDir;
    source.fileNames = &fileNames;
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
    return WriteText(path, FormatPetsFile(persons, gestures, LayerViews(), fileNames));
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

bool CtavloDoc::ExportCocoTo(const std::string& path, const std::string& onlyLayer) {
    CocoInput input;
    std::string error;
    // Every image is decoded for its size: on a long sequence that takes a while, and the user
    // may stop it (nothing is written then).
    const std::unique_ptr<ProgressReport> progress = prompter_.StartProgress(
        "Reading the size of every image for the COCO file...", fileNames.size());
    if (!CocoImagesOf(sequenceDir, fileNames, input.images, error, progress.get())) {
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
    sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return ReadAnnotationFile(path);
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
    const bool ok = ParseAnnotations(text);
    annotationFileName = fileName;
    // A recovered state is not what the annotation file holds until it is saved.
    undoStack_.clear();
    undoStack_.resetClean();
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
        std::lock_guard lock(buffer.BufferLock());
        layers.push_back(std::move(layer));
    }
    raw->SetVisible(true);
    raw->SetCommandId(kFirstLayerCommand + int(layers.size()));
    currentLayer = raw;
    if (DocumentHost* host = host_.load()) {
        host->LayerAdded(*raw);
        host->AppendLayerMenuEntry(raw->GetCommandId(),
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
        std::lock_guard lock(buffer.BufferLock());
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

namespace {

// Collects the decoder's messages about one file, so that they can be shown with its name.
class DecoderMessages : public Prompter {
  public:
    void Message(const std::string& text) override { texts.push_back(text); }
    bool AskYesNo(const std::string& /*text*/) override { return false; }
    std::vector<std::string> texts;
};

}  // namespace

DecodedImagePtr CtavloDoc::DecodeImage(int index) {
    if (index < 0 || std::size_t(index) >= fileNames.size()) {
        return nullptr;
    }
    const std::string path = sequenceDir + fileNames[std::size_t(index)];
    DecoderMessages messages;
    DecodedImagePtr image = LoadImageFile(path, CurrentDecodeOptions(), &messages);
    if (!messages.texts.empty()) {
        // The loader reads ahead, so the file a message is about is often not the one the user
        // is looking at: the message names it. The texts end in a newline, so the name takes
        // a line of its own. Each file speaks once per open, not at every retry.
        bool first = false;
        {
            std::lock_guard lock(reportedMutex_);
            first = reportedFiles_.insert(path).second;
        }
        if (first) {
            for (const std::string& text : messages.texts) {
                prompter_.Message(text + path);
            }
        }
    }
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
        std::lock_guard lock(buffer.BufferLock());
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
