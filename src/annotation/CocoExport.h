#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotation/Layer.h"
#include "lists/NameList.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "segmentation/SegMask.h"

namespace tavlo {

// One image of the sequence as the export lists it: its name relative to the sequence
// directory and its size as decoded with the default options.
struct CocoImage {
    std::string fileName;
    int width = 0;
    int height = 0;
};

struct CocoInput {
    std::vector<CocoImage> images;      // the document's file list, in order
    std::vector<const Layer*> layers;   // every layer; Layer 1/2 layers are exported
    const NameList* persons = nullptr;  // names the layers' person/modality
    std::string dateCreated;            // "2026-12-15"
    // Only these layers (by name) when not empty.
    std::string onlyLayer;
};

// Whether the export takes `layer`: a segmentation layer, named `onlyLayer` when that is set.
bool CocoExportsLayer(const Layer& layer, const std::string& onlyLayer);

// The object's exact mask (as the mask writer makes it) in top-down rows: byte (row, col) at
// row * width + col, 1 inside and 0 outside.
std::vector<std::uint8_t> TopDownMask(const SegObject& object, int width, int height);

// Run lengths of a top-down mask read column by column, beginning with a run of zeros.
std::vector<std::uint32_t> RunLengths(const std::vector<std::uint8_t>& mask, int width, int height);
// The compressed string form of run lengths read by the common COCO tools.
std::string CompressedCounts(const std::vector<std::uint32_t>& counts);

// A single contour's outline (the curve the mask fills) as one polygon in COCO coordinates
// (x right, y down, pixel (col, row) centred at (col + 0.5, row + 0.5)): consecutive vertices at
// most one pixel apart. Empty when the contour encloses nothing that could be a polygon.
std::vector<double> OutlinePolygon(const SegObject& object, int height);

// How closely a written polygon fills the object's exact mask (intersection over union with the
// pixels whose centres it holds), and how many vertices it may have for each point of its
// contour.
inline constexpr double kCocoPolygonIoU = 0.995;
inline constexpr std::size_t kCocoVerticesPerPoint = 10;

// The polygon written for a one-contour object whose exact top-down mask is `mask`: the outline
// (OutlinePolygon) simplified by Douglas-Peucker at the largest tolerance from 2 pixels down at
// which it still fills the mask at kCocoPolygonIoU or better, with at most
// kCocoVerticesPerPoint vertices per contour point, its coordinates rounded to hundredths.
// Empty when no tolerance does (a tiny object, which then goes as its mask) and for objects of
// other than one contour.
std::vector<double> TrainingPolygon(const SegObject& object, const std::vector<std::uint8_t>& mask,
                                    int width, int height);

// The whole COCO object-detection document: images, one category per exported layer, one
// annotation per object with a mask that is not empty. Objects whose image index names no image
// are left out, and so are
// images of size 0 x 0 (see CocoImagesOf).
std::string FormatCocoFile(const CocoInput& input);
// FormatCocoFile written through a temporary file renamed over `path`; false with the reason
// when it could not be written, the old file then left as it was.
bool WriteCocoFile(const std::string& path, const CocoInput& input, std::string& error,
                   const WriteOptions& options = {});

}  // namespace tavlo
