/*
 * Brings an annotation file into memory without any windows. Read loads the whole text, notes the
 * file's folder and passes the document itself to the parser as the sink that LoadSequence and
 * AddLayer fill. Source goes the other way: it describes the document for writing through pointers
 * into it, so the document must outlive the result and keep its layers meanwhile.
 */
#include "document/AnnotationDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "platform/RegularFile.h"

namespace tavlo {

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) {
        return false;
    }
    // Read straight into the text, sized once from the file's length. The length only sizes
    // the first read: whatever the file holds is read to its end, in growing steps, so a file
    // that grows while it is read still comes in whole.
    struct stat info {};
    // The extra byte lets the end of the file show without growing the buffer: a 100-byte file
    // gets 101 bytes, the first read can fill 100 and the next, with one byte of room, returns 0.
    std::string bytes(::fstat(fd, &info) == 0 ? std::size_t(info.st_size) + 1 : 65536, '\0');
    std::size_t done = 0;
    for (;;) {
        // A read into no room would return 0 and pass for the end of the file, so the buffer grows
        // first.
        if (done == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
    }
    ::close(fd);
    bytes.resize(done);
    // The caller's text is replaced only here, so a failed read leaves it as it was.
    text = std::move(bytes);
    return true;
}

bool AnnotationDocument::Read(const std::string& path, Prompter& prompter) {
    std::string text;
    std::string error;
    if (!ReadTextFile(path, text, error)) {
        prompter.Message("Cannot open \"" + path + "\": " + error + ".");
        return false;
    }
    annotationFileName = path;
    // Set before parsing, because LoadSequence falls back on this folder when it is given an empty
    // path. The slash stays: "a/b" gives "a/", and a bare "b" gives an empty folder.
    const std::size_t slash = path.rfind('/');
    sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    prompter_ = &prompter;
    const bool ok = ParseAnnotationFile(text, *this, prompter);
    // The prompter is borrowed for the parse only; LoadSequence called at another time reports
    // nothing.
    prompter_ = nullptr;
    return ok;
}

bool AnnotationDocument::LoadSequence(const std::string& path, const std::string& type) {
    if (!path.empty()) {
        sequenceDir = path;
    }
    imageType = type;
    fileNames = ListSequence(sequenceDir, "*." + type);
    if (fileNames.empty() && prompter_ != nullptr) {
        prompter_->Message(NoFilesMessage(sequenceDir, "*." + type));
    }
    return !fileNames.empty();
}

IAnnotationLayer* AnnotationDocument::AddLayer(int type, const std::string& name) {
    if (type != 1 && type != 3) {
        return nullptr;
    }
    // The layer keeps a reference to persons, so the document must not move while its layers live.
    layers.push_back(std::make_unique<DataLayer>(type, persons));
    layers.back()->SetName(name);
    return layers.back().get();
}

DataLayer& AnnotationDocument::Add(int type, const std::string& name, int modality) {
    AddLayer(type, name);
    layers.back()->SetModality(modality);
    return *layers.back();
}

AnnotationSource AnnotationDocument::Source(const std::string& fileName) const {
    AnnotationSource source;
    source.annotationFileName = fileName;
    source.sequenceDir = sequenceDir;
    source.fileNames = &fileNames;
    source.persons = &persons;
    source.gestures = &gestures;
    source.layers = LayerViews();
    return source;
}

std::vector<const IAnnotationLayer*> AnnotationDocument::LayerViews() const {
    std::vector<const IAnnotationLayer*> views;
    for (const auto& layer : layers) {
        views.push_back(layer.get());
    }
    return views;
}

}  // namespace tavlo
