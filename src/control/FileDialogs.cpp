/*
 * Works out the start path and the title of a save dialog from plain strings and the file kind,
 * without looking at the disk.
 */
#include "control/FileDialogs.h"

namespace tavlo {

namespace {

// Everything up to and including the last '/', or nothing.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string SaveDialogStartPath(const std::string& suggestedName,
                                const std::string& annotationFileName,
                                const std::string& sequenceDir) {
    if (suggestedName.find('/') != std::string::npos) {
        return suggestedName;
    }
    std::string folder = FolderOf(annotationFileName);
    // An annotation name without a slash has no folder to offer, so it counts like no name at all.
    if (folder.empty()) {
        folder = sequenceDir;
    }
    if (folder.empty()) {
        return suggestedName;
    }
    // `FolderOf` keeps its slash, but a sequence folder may come without one: "/seq" and "a.txt"
    // give "/seq/a.txt".
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + suggestedName;
}

const char* SaveDialogTitle(DocumentHost::FileKind kind) {
    switch (kind) {
        case DocumentHost::FileKind::Pets:
            return "Export PETS";
        case DocumentHost::FileKind::Elan:
            return "Export ELAN";
        case DocumentHost::FileKind::Coco:
            return "Export COCO";
        // Listed rather than left to a default, so that compilers can warn when a new kind has no
        // title.
        case DocumentHost::FileKind::Annotations:
            break;
    }
    return "Save As";
}

}  // namespace tavlo
