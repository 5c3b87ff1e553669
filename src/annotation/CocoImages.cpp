/*
 * Collects the name and size of each image in a sequence for a COCO export and, on request, writes
 * chosen images as PNG. The objects of the exported layers first mark the images they lie on.
 * Those marks then decide whether an image that fails to decode ends the run or is listed without
 * a size. A completed list has one entry per image in sequence order, so an object's image index
 * is also its position there.
 */
#include "annotation/CocoImages.h"

#include <algorithm>
#include <filesystem>

#include "sequence/PngFile.h"

namespace tavlo {

std::string CocoPictureName(const std::string& imageName) {
    std::string name = imageName;
    std::replace(name.begin(), name.end(), '#', '_');
    return name + ".png";
}

std::vector<bool> CocoAnnotatedImages(const std::vector<const Layer*>& layers,
                                      const std::string& onlyLayer, int imageCount) {
    // A negative count gives an empty result, and the range check below then drops every object.
    std::vector<bool> annotated(std::size_t(std::max(imageCount, 0)));
    for (const Layer* layer : layers) {
        if (layer == nullptr || !CocoExportsLayer(*layer, onlyLayer)) {
            continue;
        }
        for (const SegObject& object : layer->Segmentation()->objects) {
            if (object.imageIndex >= 0 && object.imageIndex < imageCount) {
                annotated[std::size_t(object.imageIndex)] = true;
            }
        }
    }
    return annotated;
}

bool CocoImagesOf(Sequence& sequence, const std::vector<bool>& annotated,
                  std::vector<CocoImage>& images, std::string& error, ProgressReport* progress,
                  const CocoPictures* pictures) {
    images.clear();
    namespace fs = std::filesystem;
    const std::vector<std::string>& names = sequence.fileNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each earlier pass added one entry, so the size equals i, the number of images done.
        if (progress != nullptr && !progress->Step(images.size())) {
            images.clear();
            error.clear();
            return false;
        }
        std::string reason;
        const DecodedImagePtr decoded = sequence.DecodeFrame(int(i), DecodeOptions{}, &reason);
        // One unreadable image somewhere in a long sequence must not stop the export of the
        // others: only an image that an exported object needs the size of has to decode.
        if (!decoded && (i >= annotated.size() || !annotated[i])) {
            // The placeholder keeps later images at their own index; skipping it would shift them
            // onto other images' objects.
            images.push_back({names[i], 0, 0});
            continue;
        }
        if (!decoded) {
            error = "cannot decode " + names[i] + (reason.empty() ? "" : ": " + reason);
            return false;
        }
        CocoImage image{names[i], decoded->Width(), decoded->Height()};
        if (pictures != nullptr && i < pictures->wanted.size() && pictures->wanted[i]) {
            const fs::path path = fs::path(pictures->directory) / CocoPictureName(names[i]);
            std::string bytes;
            if (!EncodePng(*decoded, bytes)) {
                error = "cannot encode " + names[i] + " as PNG";
                return false;
            }
            WriteOptions options;
            options.fault = pictures->writeFault;
            if (!WriteFileAtomically(path.string(), bytes, reason, options)) {
                error = "cannot write " + path.string() + ": " + reason;
                return false;
            }
            std::error_code ignored;
            const fs::path absolute = fs::absolute(path, ignored);
            // Compares path text only: /out/png/a.png seen from /out gives png/a.png. The result
            // is empty when no relative path exists, as between two Windows drives, and the
            // absolute path is used.
            const fs::path relative =
                absolute.lexically_relative(fs::absolute(pictures->jsonDirectory, ignored));
            image.fileName = relative.empty() ? absolute.string() : relative.generic_string();
        }
        images.push_back(std::move(image));
    }
    return true;
}

}  // namespace tavlo
