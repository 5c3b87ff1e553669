#pragma once

#include <string>

#include "document/CtavloDoc.h"

namespace tavlo {

// The title of the save-file dialog of each kind: "Save As" for the annotation file, "Export
// PETS", "Export ELAN" and "Export COCO" for the exports, so that the user sees what is written.
const char* SaveDialogTitle(DocumentHost::FileKind kind);

// The filters of the Open dialog: the pictures a sequence can be made of, the videos whose
// frames make one (the extensions IsVideoFileName takes), the annotation files, and everything,
// in that order.
inline constexpr const char* kOpenFileFilters =
    "Images (*.pgm *.ppm *.png *.jpg *.jpeg *.bmp *.tif *.tiff);;"
    "Videos (*.mp4 *.m4v *.mov *.mkv *.webm *.avi);;"
    "Annotation files (*.txt);;"
    "All Files (*)";

// Where a save-file dialog starts. A suggested name that carries its own folder is kept as it
// is; otherwise the dialog starts in the annotation file's folder, else in the sequence folder,
// with the suggested name (if any) in it. The user saves next to the work, not wherever the
// program happened to be started.
std::string SaveDialogStartPath(const std::string& suggestedName,
                                const std::string& annotationFileName,
                                const std::string& sequenceDir);

}  // namespace tavlo
