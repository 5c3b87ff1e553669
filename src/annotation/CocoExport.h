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

// The whole COCO object-detection document: images, one category per exported layer, one
// annotation per object. Objects whose image index names no image are left out.
std::string FormatCocoFile(const CocoInput& input);
// FormatCocoFile written through a temporary file renamed over `path`; false with the reason
// when it could not be written, the old file then left as it was.
bool WriteCocoFile(const std::string& path, const CocoInput& input, std::string& error,
                   const WriteOptions& options = {});

}  // namespace tavlo
