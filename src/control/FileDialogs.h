#pragma once

#include <string>

namespace tavlo {

// The filters of the Open dialog: the pictures a sequence can be made of, the annotation files,
// and everything, in that order.
inline constexpr const char* kOpenFileFilters =
    "Images (*.pgm *.ppm *.png *.jpg *.jpeg *.bmp *.tif *.tiff);;"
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
