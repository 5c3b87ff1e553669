#include "cli/SegmentationCommands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/OpenedAnnotations.h"
#include "sequence/ImageDecoding.h"
#include "tracking/Tracking.h"

namespace tavlo::cli {

namespace {

// Opens the file as the program's open does; what it said goes to standard error.
std::unique_ptr<OpenedAnnotations> Open(const std::string& path, CollectedMessages& messages) {
    std::unique_ptr<OpenedAnnotations> opened = OpenedAnnotations::Open(path, messages);
    std::cerr << messages.Text();
    messages.texts.clear();
    return opened;
}

int ImageIndex(const CtavloDoc& doc, const std::string& name) {
    for (std::size_t i = 0; i < doc.sequence.fileNames.size(); ++i) {
        if (doc.sequence.fileNames[i] == name) {
            return int(i);
        }
    }
    return -1;
}

Layer* LayerNamed(CtavloDoc& doc, const std::string& name) {
    for (auto& layer : doc.layers) {
        if (layer->GetName() == name) {
            return layer.get();
        }
    }
    return nullptr;
}

// The value after an option, or none (with `missing` set) when the arguments end there.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       bool& missing) {
    if (i + 1 >= args.size()) {
        missing = true;
        return std::nullopt;
    }
    return args[++i];
}

int CountPoints(const SegObject& object) {
    int points = 0;
    for (const Contour& contour : object.contours) {
        points += int(contour.points.size());
    }
    return points;
}

}  // namespace

int TrackCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                 const WriteOptions& writeOptions) {
    std::vector<std::string> positional;
    std::optional<std::string> layerName, fromName, toName;
    bool replace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--layer") {
            layerName = OptionValue(args, i, missing);
        } else if (arg == "--from") {
            fromName = OptionValue(args, i, missing);
        } else if (arg == "--to") {
            toName = OptionValue(args, i, missing);
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
        if (missing) {
            return usageError(arg + " needs a value");
        }
    }
    if (positional.size() != 2 || !layerName || !fromName || !toName) {
        return usageError(
            "track needs FILE.txt, OUT.txt, --layer NAME, --from IMAGE and --to IMAGE");
    }

    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = Open(positional[0], messages);
    if (!opened) {
        return 1;
    }
    CtavloDoc& doc = opened->Doc();
    Layer* layer = LayerNamed(doc, *layerName);
    if (layer == nullptr) {
        return usageError("no layer named \"" + *layerName + "\"");
    }
    if (layer->GetType() != LayerType::Segmentation || layer->Segmentation() == nullptr) {
        return usageError("layer \"" + *layerName + "\" is not a segmentation (Layer 1/2) layer");
    }
    const int from = ImageIndex(doc, *fromName);
    if (from < 0) {
        return usageError("unknown image \"" + *fromName + "\"");
    }
    const int to = ImageIndex(doc, *toName);
    if (to < 0) {
        return usageError("unknown image \"" + *toName + "\"");
    }
    if (to < from) {
        return usageError("image \"" + *toName + "\" comes before \"" + *fromName + "\"");
    }
    SegStore& store = *layer->Segmentation();
    SegSelection selection(store);
    selection.FindCurrentObject(from);
    if (selection.ObjectIndex() < 0) {
        return usageError("image \"" + *fromName + "\" holds no object of layer \"" + *layerName +
                          "\"");
    }

    const auto decode = [&](int index, DecodedImagePtr& image) {
        std::string error;
        image = doc.sequence.DecodeFrame(index, DecodeOptions{}, &error);
        if (!image) {
            std::cerr << "tavlo-cli: cannot decode " << doc.sequence.fileNames[std::size_t(index)] << ": "
                      << (error.empty() ? "unknown error" : error) << "\n";
        }
        return image != nullptr;
    };
    SegObject current = store.objects[std::size_t(selection.ObjectIndex())];
    std::optional<FingerSet> fingers;
    if (const int set = store.FindFingerSet(from); set >= 0) {
        fingers = store.fingers[std::size_t(set)];
    }
    const TrackOptions options;
    DecodedImagePtr image;
    if (!decode(from, image)) {
        return 1;
    }
    TrackImage previous(image);
    TrackImage next(nullptr);
    for (int i = from + 1; i <= to; ++i) {
        if (!decode(i, image)) {
            return 1;
        }
        next.Prepare(image);
        selection.FindCurrentObject(i);
        if (selection.ObjectIndex() >= 0 && !replace) {
            // The image's own object is left alone, and the next step starts from it.
            current = store.objects[std::size_t(selection.ObjectIndex())];
            if (const int set = store.FindFingerSet(i); set >= 0) {
                fingers = store.fingers[std::size_t(set)];
            }
        } else {
            TrackResult result =
                TrackObject(current, fingers ? &*fingers : nullptr, previous, next, i, options);
            std::erase_if(store.objects, [i](const SegObject& o) { return o.imageIndex == i; });
            store.objects.push_back(result.object);
            current = std::move(result.object);
            if (result.fingers) {
                const int set = store.FindFingerSet(i);
                if (set < 0) {
                    store.fingers.push_back(*result.fingers);
                } else if (replace) {
                    store.fingers[std::size_t(set)] = *result.fingers;
                }
                fingers = result.fingers;
            }
        }
        std::cout << doc.sequence.fileNames[std::size_t(i)] << " contours " << current.contours.size()
                  << " points " << CountPoints(current) << "\n";
        std::swap(previous, next);
    }

    // As resave: Save under OUT.txt made absolute, so that "#PATH" is "./" exactly when OUT.txt
    // lies in the sequence's directory.
    std::error_code ignored;
    const std::string out = std::filesystem::absolute(positional[1], ignored).string();
    doc.annotationFileName = out.empty() ? positional[1] : out;
    doc.writeFault = writeOptions.fault;
    const bool saved = doc.Save() == CtavloDoc::SaveResult::Saved;
    std::cerr << messages.Text();
    return saved ? 0 : 1;
}

int CocoCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                const WriteOptions& writeOptions) {
    std::vector<std::string> positional;
    std::string only;
    std::string imagesDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--layer") {
            only = OptionValue(args, i, missing).value_or("");
            if (missing) {
                return usageError("--layer needs a value");
            }
        } else if (arg == "--images") {
            imagesDir = OptionValue(args, i, missing).value_or("");
            if (missing) {
                return usageError("--images needs a value");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return usageError("coco needs FILE.txt and OUT.json");
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = Open(positional[0], messages);
    if (!opened) {
        return 1;
    }
    CtavloDoc& doc = opened->Doc();
    if (!only.empty()) {
        const Layer* layer = LayerNamed(doc, only);
        if (layer == nullptr) {
            return usageError("no layer named \"" + only + "\"");
        }
        if (layer->GetType() != LayerType::Segmentation) {
            return usageError("layer \"" + only + "\" is not a segmentation (Layer 1/2) layer");
        }
    }
    std::error_code ignored;
    const std::string out = std::filesystem::absolute(positional[1], ignored).string();
    doc.writeFault = writeOptions.fault;
    const bool written = doc.ExportCocoTo(out.empty() ? positional[1] : out, only, imagesDir);
    std::cerr << messages.Text();
    return written ? 0 : 1;
}

}  // namespace tavlo::cli
