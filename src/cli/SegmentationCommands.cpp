#include "cli/SegmentationCommands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/OpenedAnnotations.h"
#include "document/EditCommands.h"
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

const Layer* LayerNamed(const CtavloDoc& doc, const std::string& name) {
    for (const Layer* layer : doc.model.Layers()) {
        if (layer->GetName() == name) {
            return layer;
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
    const Layer* layer = LayerNamed(doc, *layerName);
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
    const SegStore& store = *layer->Segmentation();
    // The run changes the records with the same commands as the window, as one step of the
    // model's history; each command runs as it is pushed, so the next image sees its result.
    const SegTarget target{doc.model, layer, nullptr};
    const auto apply = [&](QUndoCommand* command) { doc.model.PushEdit(command); };
    doc.model.UndoStack().beginMacro(QStringLiteral("Track"));
    SegSelection selection(store);
    selection.FindCurrentObject(from);
    if (selection.ObjectIndex() < 0) {
        return usageError("image \"" + *fromName + "\" holds no object of layer \"" + *layerName +
                          "\"");
    }

    const auto decode = [&](int index, DecodedImagePtr& image) {
        std::string error;
        image = LoadImageFile(doc.sequence.sequenceDir + doc.sequence.fileNames[std::size_t(index)], DecodeOptions{},
                              nullptr, &error);
        if (!image) {
            std::cerr << CannotOpen(doc.sequence.sequenceDir + doc.sequence.fileNames[std::size_t(index)],
                                    error);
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
            for (std::size_t k = store.objects.size(); k-- > 0;) {
                if (store.objects[k].imageIndex == i) {
                    apply(new InsertObjectCommand(target, "Track", int(k),
                                                  store.objects[k].id.Value()));
                }
            }
            current = result.object;
            apply(new InsertObjectCommand(target, "Track", int(store.objects.size()),
                                          std::move(result.object)));
            if (result.fingers) {
                const int set = store.FindFingerSet(i);
                if (set < 0) {
                    apply(new FingerSetCommand(target, "Track", i, int(store.fingers.size()),
                                               *result.fingers));
                } else if (replace) {
                    apply(new FingerSetCommand(target, "Track", i, set, *result.fingers));
                }
                fingers = result.fingers;
            }
        }
        std::cout << doc.sequence.fileNames[std::size_t(i)] << " contours " << current.contours.size()
                  << " points " << CountPoints(current) << "\n";
        std::swap(previous, next);
    }
    doc.model.UndoStack().endMacro();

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
    const bool written = doc.ExportCocoTo(out.empty() ? positional[1] : out, only);
    std::cerr << messages.Text();
    return written ? 0 : 1;
}

}  // namespace tavlo::cli
