#include "cli/SegmentationCommands.h"

#include <QDate>

#include <filesystem>
#include <iostream>
#include <optional>

#include "annotation/AnnotationDocument.h"
#include "annotation/CocoExport.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "sequence/ImageDecoding.h"
#include "tracking/Tracking.h"

namespace tavlo::cli {

namespace {

class CollectingPrompter : public Prompter {
  public:
    void Message(const std::string& text) override {
        messages += (messages.empty() ? "" : "\n") + text;
    }
    bool AskYesNo(const std::string& text) override {
        Message(text);
        return false;
    }
    std::string messages;
};

std::string Absolute(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).string();
}

// Reads the annotation file from its absolute path, so that a file saved beside its images
// ("#PATH ./") names its directory in full; prints why on failure.
bool OpenAnnotationFile(const std::string& path, AnnotationDocument& doc) {
    CollectingPrompter prompter;
    if (!doc.Read(Absolute(path), prompter)) {
        std::cerr << "tavlo-cli: cannot read " << path << ": "
                  << (prompter.messages.empty() ? "unknown error" : prompter.messages) << "\n";
        return false;
    }
    return true;
}

int ImageIndex(const AnnotationDocument& doc, const std::string& name) {
    for (std::size_t i = 0; i < doc.fileNames.size(); ++i) {
        if (doc.fileNames[i] == name) {
            return int(i);
        }
    }
    return -1;
}

DataLayer* LayerNamed(AnnotationDocument& doc, const std::string& name) {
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

int TrackCommand(const std::vector<std::string>& args, const UsageErrorFn& usageError,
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

    AnnotationDocument doc;
    if (!OpenAnnotationFile(positional[0], doc)) {
        return 1;
    }
    DataLayer* layer = LayerNamed(doc, *layerName);
    if (layer == nullptr) {
        return usageError("no layer named \"" + *layerName + "\"");
    }
    if (layer->GetType() != 1) {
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
    SegStore& store = layer->store;
    store.FindCurrentObject(from);
    if (store.currentObject < 0) {
        return usageError("image \"" + *fromName + "\" holds no object of layer \"" + *layerName +
                          "\"");
    }

    const auto decode = [&](int index, DecodedImagePtr& image) {
        std::string error;
        image = LoadImageFile(doc.sequenceDir + doc.fileNames[std::size_t(index)], DecodeOptions{},
                              nullptr, &error);
        if (!image) {
            std::cerr << "tavlo-cli: cannot decode " << doc.fileNames[std::size_t(index)] << ": "
                      << (error.empty() ? "unknown error" : error) << "\n";
        }
        return image != nullptr;
    };
    SegObject current = store.objects[std::size_t(store.currentObject)];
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
        store.FindCurrentObject(i);
        if (store.currentObject >= 0 && !replace) {
            // The image's own object is left alone, and the next step starts from it.
            current = store.objects[std::size_t(store.currentObject)];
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
        std::cout << doc.fileNames[std::size_t(i)] << " contours " << current.contours.size()
                  << " points " << CountPoints(current) << "\n";
        std::swap(previous, next);
    }

    const std::string out = Absolute(positional[1]);
    std::string error;
    if (!WriteFileAtomically(out, FormatAnnotationFile(doc.Source(out)), error, writeOptions)) {
        std::cerr << "tavlo-cli: cannot write " << positional[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}

int CocoCommand(const std::vector<std::string>& args, const UsageErrorFn& usageError,
                const WriteOptions& writeOptions) {
    std::vector<std::string> positional;
    std::string only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--layer") {
            only = OptionValue(args, i, missing).value_or("");
            if (missing) {
                return usageError("--layer needs a value");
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
    AnnotationDocument doc;
    if (!OpenAnnotationFile(positional[0], doc)) {
        return 1;
    }
    if (!only.empty()) {
        const DataLayer* layer = LayerNamed(doc, only);
        if (layer == nullptr) {
            return usageError("no layer named \"" + only + "\"");
        }
        if (layer->GetType() != 1) {
            return usageError("layer \"" + only + "\" is not a segmentation (Layer 1/2) layer");
        }
    }
    CocoInput input;
    std::string error;
    if (!CocoImagesOf(doc.sequenceDir, doc.fileNames, input.images, error)) {
        std::cerr << "tavlo-cli: " << error << "\n";
        return 1;
    }
    input.layers = doc.LayerViews();
    input.persons = &doc.persons;
    input.onlyLayer = only;
    input.dateCreated = QDate::currentDate().toString(Qt::ISODate).toStdString();
    if (!WriteCocoFile(positional[1], input, error, writeOptions)) {
        std::cerr << "tavlo-cli: cannot write " << positional[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tavlo::cli
