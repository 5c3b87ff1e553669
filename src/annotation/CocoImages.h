#pragma once

#include <string>
#include <vector>

#include "annotation/CocoExport.h"
#include "annotation/Layer.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "sequence/Sequence.h"

namespace tavlo {

// The pictures themselves, written beside the COCO file so that training code needs neither a
// raw camera format nor a video reader: each annotated image or frame as PNG, as Tavlo shows it
// (default decoding options).
struct CocoPictures {
    std::string directory;      // where the PNG files go; must exist
    std::string jsonDirectory;  // each file_name is the PNG's path relative to this
    std::vector<bool> wanted;   // by image index: which images are written
    std::optional<WriteFault> writeFault;  // tests: a write step made to fail
};

// The name of an image's PNG: its name with "#" made "_", then ".png" ("img0003.pgm.png",
// "clip.mp4_000123.png"), so that no two images of a sequence share one.
std::string CocoPictureName(const std::string& imageName);

// Which images of a sequence of `imageCount` hold an object of a layer the export takes.
std::vector<bool> CocoAnnotatedImages(const std::vector<const Layer*>& layers,
                                      const std::string& onlyLayer, int imageCount);

// The sizes of the sequence's images, each decoded through the sequence's source with the
// default options, telling `progress` (when given) of each one. With `pictures`, the wanted
// images are also written as PNG and their file_name names that file. An image that cannot be
// decoded fails the export (false with the reason) only when it is `annotated` (by image
// index, as CocoAnnotatedImages gives it); any other such image gets the size 0 x 0, and the
// file leaves it out. False with the reason when a picture cannot be written; false with no
// reason and no images when the user stopped it.
bool CocoImagesOf(Sequence& sequence, const std::vector<bool>& annotated,
                  std::vector<CocoImage>& images, std::string& error,
                  ProgressReport* progress = nullptr, const CocoPictures* pictures = nullptr);

}  // namespace tavlo
