#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "segmentation/SegRecords.h"

namespace tavlo {

inline constexpr const char* kMaskSavedMessage = "This Segmentation Mask Saved...";
inline constexpr const char* kAllMasksSavedMessage = "All Segmentation Masks Saved...";

// One node of an object's outline: every contour point is a control node (off the outline)
// except the first point of every contour after the first, which lies on the outline.
struct MaskNode {
    double x = 0;
    double y = 0;
    bool onOutline = false;
};

// A piece of the outline: a straight edge from s to e, or a quadratic Bezier s, c, e.
struct MaskPiece {
    bool quadratic = true;
    double sx = 0, sy = 0;
    double cx = 0, cy = 0;
    double ex = 0, ey = 0;
};

// One ring of nodes per contour, in contour and point order.
std::vector<std::vector<MaskNode>> MaskRings(const SegObject& object);
// The pieces of every ring, by the rule of quadratic outlines with implied on-curve midpoints.
std::vector<MaskPiece> MaskPieces(const SegObject& object);

// width x height bytes, 255 inside and 0 outside, bottom row first like image coordinates.
struct MaskRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t At(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// The object's mask: pixel (x, u) is inside when the half-line to the left of (x, u + 0.000001)
// crosses the pieces of all contours together an odd number of times, so a contour inside
// another cuts a hole whatever its inner flag. Computed row by row (each piece's crossings
// with a row once, then the spans filled), which gives exactly the pixels of the per-pixel
// test.
MaskRaster RasteriseMask(const SegObject& object, int width, int height);

// The PGM file: "P5\n<w> <h>\n255\n", then the rows from the top row down to the bottom row.
std::string MaskFileBytes(const MaskRaster& mask);

// A layer or person name as it may appear inside a mask file name: path separators ('/', '\'),
// control characters (bytes below 0x20 and 0x7f, NUL among them) and ".." are replaced by
// underscores, so no name can put a mask outside the sequence's directory or break its name.
std::string MaskNamePart(const std::string& name);
// sequenceDir + image + "_" + layer + "_" + person + "_" + index (two digits at least) +
// ".pgm", with one "/" between the directory and the image whether sequenceDir ends in one or
// not; an empty sequenceDir (the current directory) adds none.
std::string MaskFileName(const std::string& sequenceDir, const std::string& imageName,
                         const std::string& layerName, const std::string& personName,
                         int objectIndex);

// What the mask commands need from the document and the layer.
struct MaskSaveTarget {
    std::string sequenceDir;
    std::vector<std::string> fileNames;
    std::string layerName;
    std::string personName;
    int width = 0;   // the document's imageWidth: every mask of one command has this size
    int height = 0;  // the document's imageHeight
    std::optional<WriteFault> writeFault;  // tests: a write step made to fail
};

// What the user is told after masks were written to `paths`: the command's "Saved..." text,
// then the files by full path, or, past kMaskReportNamesAtMost files, their folder and count.
inline constexpr std::size_t kMaskReportNamesAtMost = 3;
std::string MaskSavedReport(const std::string& saved, const std::vector<std::string>& paths);

// One mask a command writes: the object's position in the layer's object list (which numbers
// the file) and the file's path.
struct MaskFile {
    std::size_t objectIndex = 0;
    std::string path;
};

// The masks of "Save Mask" (onlyImage = the current index) or "Save All" (no image given), in
// object-list order, named as MaskFileName names them. `width`/`height` of the target are not
// used here.
std::vector<MaskFile> SelectMaskFiles(const std::vector<SegObject>& objects,
                                      std::optional<int> onlyImage, const MaskSaveTarget& target);

// Writes the mask of `object` at width x height to `path` through a temporary file renamed over
// the target, never through a symbolic link at `path`. False with the reason in `error` when
// it could not be written; `fault` makes a write step fail (tests).
bool WriteMaskFile(const std::string& path, const SegObject& object, int width, int height,
                   std::string& error, std::optional<WriteFault> fault = std::nullopt);

// "Save Mask" (onlyImage = the current index) and "Save All" (no image given): writes the mask
// of every selected object, numbered by its position in `objects`, each through a temporary
// file renamed over the target. Then tells the user: MaskSavedReport, with an information icon,
// when every file was written (also when none was selected), otherwise which file could not be
// written and why. A symbolic link at a mask's name is refused, never written through.
// Returns the number of masks that could not be written.
int SaveMasks(const std::vector<SegObject>& objects, std::optional<int> onlyImage,
              const MaskSaveTarget& target, Prompter& prompter);

}  // namespace tavlo
