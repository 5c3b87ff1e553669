/*
 * Carries out the three commands that work on segmentation layers: carrying an object along the
 * sequence, outlining one from a box, and exporting COCO. Each command parses its arguments by
 * hand, opens the annotation file without a window, and looks up layer and image names in the
 * opened document before it does any work. Tracking and outlining change the records through
 * PutObject and end in SaveAs, while the COCO export writes its own file and edits nothing. Bad
 * arguments and unknown names return whatever usageError returns; work that fails returns 1.
 * Result lines go to standard output and messages to standard error.
 */
#include "cli/SegmentationCommands.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <charconv>
#include <optional>

#include "cli/OpenedAnnotations.h"
#include "document/EditCommands.h"
#include "sequence/ImageDecoding.h"
#include "tracking/BoxOutline.h"
#include "tracking/Tracking.h"

namespace tavlo::cli {

namespace {

// Opens the file as the program's open does; what it said goes to standard error.
std::unique_ptr<OpenedAnnotations> Open(const std::string& path, CollectedMessages& messages) {
    std::unique_ptr<OpenedAnnotations> opened = OpenedAnnotations::Open(path, messages);
    std::cerr << messages.Text();
    // The same collector is printed again after the file is written, so without this the messages
    // from opening would appear twice.
    messages.texts.clear();
    return opened;
}

// Compares names exactly, case included, and takes the first match; -1 means that the sequence has
// no such image. With a.pgm, b.pgm and c.pgm, "b.pgm" gives 1.
int ImageIndex(const CtavloDoc& doc, const std::string& name) {
    for (std::size_t i = 0; i < doc.sequence.fileNames.size(); ++i) {
        if (doc.sequence.fileNames[i] == name) {
            return int(i);
        }
    }
    return -1;
}

// Takes the first layer of that name whatever its kind, so a caller that needs segmentation
// records must still check Segmentation(). The pointer belongs to the document's model.
const Layer* LayerNamed(const CtavloDoc& doc, const std::string& name) {
    for (const Layer* layer : doc.model.Layers()) {
        if (layer->GetName() == name) {
            return layer;
        }
    }
    return nullptr;
}

// The segmentation layer named `name`, or null with the usage error that says why not.
const Layer* SegmentationLayerNamed(const CtavloDoc& doc, const std::string& name,
                                    std::string& error) {
    const Layer* layer = LayerNamed(doc, name);
    if (layer == nullptr) {
        error = "no layer named \"" + name + "\"";
    } else if (layer->Segmentation() == nullptr) {
        error = "layer \"" + name + "\" is not a segmentation (Layer 1/2) layer";
        return nullptr;
    }
    // Also reached when no layer has the name: the first branch sets the error and falls through,
    // so the null pointer is returned here.
    return layer;
}

// Makes `object` the only object of image `image` in `layer`, with `fingers` as the image's
// fingertips where it has none (or always, with `replaceFingers`). The records change through
// the same commands as in the window, on the model's history, so the file written after is
// what the window's edits would have made.
void PutObject(CtavloDoc& doc, const Layer& layer, int image, SegObject object,
               const FingerSet* fingers, bool replaceFingers) {
    const SegStore& store = *layer.Segmentation();
    const SegTarget target{doc.model, &layer, nullptr};
    // Runs from the end, because taking out entry k shifts the entries after it. With matches at 2
    // and 5, 5 goes first and 2 still names the right object.
    for (std::size_t k = store.objects.size(); k-- > 0;) {
        if (store.objects[k].imageIndex == image) {
            doc.model.PushEdit(
                new InsertObjectCommand(target, "Track", int(k), store.objects[k].id.Value()));
        }
    }
    // The size is read after the removals above, so the new object goes behind the last remaining
    // one.
    doc.model.PushEdit(
        new InsertObjectCommand(target, "Track", int(store.objects.size()), std::move(object)));
    // Null `fingers` leaves the image's fingertips as they are, whatever `replaceFingers` says. A
    // negative `set` means that the image has none yet, and the new set is placed at the end of
    // the list.
    if (fingers != nullptr) {
        const int set = store.FindFingerSet(image);
        if (set < 0) {
            doc.model.PushEdit(
                new FingerSetCommand(target, "Track", image, int(store.fingers.size()), *fingers));
        } else if (replaceFingers) {
            doc.model.PushEdit(new FingerSetCommand(target, "Track", image, set, *fingers));
        }
    }
}

// The value after an option, or none (with `missing` set) when the arguments end there.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       bool& missing) {
    if (i + 1 >= args.size()) {
        missing = true;
        return std::nullopt;
    }
    // Moves the caller's index onto the value, so that its loop does not read the value as an
    // argument of its own. The value is taken as it stands, even when it begins with a dash.
    return args[++i];
}

// A whole decimal number filling the text, or none.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Each check catches a different input: "abc" and numbers too large for an int set `ec`, while
    // "12x" stops at the x and leaves `ptr` short of the end. A leading minus is accepted, a
    // leading plus or space is not.
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Save under OUT.txt made absolute, as resave does, so that "#PATH" is "./" exactly when OUT.txt
// lies in the sequence's directory.
bool SaveAs(CtavloDoc& doc, const std::string& path, const WriteOptions& writeOptions,
            CollectedMessages& messages) {
    // With an error code, absolute() reports a failure through an empty path instead of throwing;
    // the path is then used as it was given.
    std::error_code ignored;
    const std::string out = std::filesystem::absolute(path, ignored).string();
    doc.annotationFileName = out.empty() ? path : out;
    // Save() takes no arguments, so the target name and the test fault must both be set on the
    // document before the call.
    doc.writeFault = writeOptions.fault;
    const bool saved = doc.Save() == CtavloDoc::SaveResult::Saved;
    std::cerr << messages.Text();
    return saved;
}

// Sums over all contours, so an outer contour of 40 points with a second one of 12 counts as 52.
int CountPoints(const SegObject& object) {
    int points = 0;
    for (const Contour& contour : object.contours) {
        points += int(contour.points.size());
    }
    return points;
}

}  // namespace

// Collects the tracked objects in maps first and edits the document only afterwards, so the runs
// always read the records as the file held them. There is one run from FROM to TO, or two runs
// blended when TO is a keyframe. The status is 0 only when the file was saved and no image was
// left without an object by a stop.
int TrackCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                 const WriteOptions& writeOptions) {
    std::vector<std::string> positional;
    std::optional<std::string> layerName, fromName, toName;
    bool replace = false;
    SnapParameters snap;  // Length 20, Gradient 7: the layer's defaults
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--layer") {
            layerName = OptionValue(args, i, missing);
        } else if (arg == "--length" || arg == "--gradient") {
            const std::optional<std::string> text = OptionValue(args, i, missing);
            if (text) {
                const std::optional<int> value = WholeNumber(*text);
                if (!value) {
                    return usageError(arg + " needs a whole number, not \"" + *text + "\"");
                }
                (arg == "--length" ? snap.length : snap.gradient) = *value;
            }
        } else if (arg == "--from") {
            fromName = OptionValue(args, i, missing);
        } else if (arg == "--to") {
            toName = OptionValue(args, i, missing);
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here; it counts as a positional argument.
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
        // `arg` is a reference to the option's own element, so it still names the option after
        // OptionValue has moved `i`.
        if (missing) {
            return usageError(arg + " needs a value");
        }
    }
    if (positional.size() != 2 || !layerName || !fromName || !toName) {
        return usageError(
            "track needs FILE.txt, OUT.txt, --layer NAME, --from IMAGE and --to IMAGE");
    }
    // The limits FIT's boxes keep, as usage errors rather than corrections.
    if (snap.length < 3 || snap.length > kMaxSnapLength) {
        return usageError("--length must lie between 3 and " + std::to_string(kMaxSnapLength));
    }
    // The half is an integer division: length 20 allows gradients 1 to 10, length 3 only 1. The
    // default gradient is checked too, so "--length 10" alone is refused, because 7 is above 5.
    if (snap.gradient < 1 || snap.gradient > snap.length / 2) {
        return usageError("--gradient must lie between 1 and half of --length (" +
                          std::to_string(snap.length / 2) + ")");
    }

    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = Open(positional[0], messages);
    if (!opened) {
        return 1;
    }
    CtavloDoc& doc = opened->Doc();
    std::string layerError;
    const Layer* layer = SegmentationLayerNamed(doc, *layerName, layerError);
    if (layer == nullptr) {
        // Names can only be checked once the file is open, so this usage error comes after the
        // reader's messages.
        return usageError(layerError);
    }
    const int from = ImageIndex(doc, *fromName);
    if (from < 0) {
        return usageError("unknown image \"" + *fromName + "\"");
    }
    const int to = ImageIndex(doc, *toName);
    if (to < 0) {
        return usageError("unknown image \"" + *toName + "\"");
    }
    // `store` refers to the live records, so the printing loop at the end sees what PutObject has
    // just changed. `selection` holds one current object, and every FindCurrentObject call moves
    // it to another image.
    const SegStore& store = *layer->Segmentation();
    SegSelection selection(store);
    selection.FindCurrentObject(from);
    if (selection.ObjectIndex() < 0) {
        return usageError("image \"" + *fromName + "\" holds no object of layer \"" + *layerName +
                          "\"");
    }

    // Reports a failure itself and returns false, so callers only need to stop.
    const auto decode = [&](int index, DecodedImagePtr& image) {
        std::string error;
        image = doc.sequence.DecodeFrame(index, DecodeOptions{}, &error);
        if (!image) {
            std::cerr << CannotOpen(doc.sequence.sequenceDir + doc.sequence.fileNames[std::size_t(index)],
                                    error);
        }
        return image != nullptr;
    };
    TrackOptions options;
    options.snap = snap;

    // One run of steps from image `first` (whose object is `start`) towards `last`: what it
    // carried to each image, where it stopped and why. Images that hold their own object are
    // left alone (unless --replace) and the run goes on from their object.
    struct Carried {
        // Keyed by image index. An image passed over because it holds its own object gets no
        // entry, and so is not rewritten later.
        std::map<int, SegObject> objects;
        std::map<int, FingerSet> fingers;
        // Stays -1 when the run got all the way to its last image.
        int stoppedAt = -1;
    };
    // Touches no records; everything it finds goes into the returned maps. `last` is included, and
    // with `first` equal to `last` the image is decoded but nothing is carried.
    const auto carry = [&](int first, int last, SegObject current,
                           std::optional<FingerSet> tips) {
        Carried carried;
        DecodedImagePtr image;
        if (!decode(first, image)) {
            carried.stoppedAt = first;
            return carried;
        }
        // The loop ends on equality, which serves both directions: from 5 to 2 the step is -1,
        // images 4, 3 and 2 are visited, and 1 ends it.
        const int step = last >= first ? 1 : -1;
        TrackImage previous(image);
        // The two buffers change roles by the swap at the end of each step, so an image prepared
        // as `next` is used again as `previous` without a second decoding.
        TrackImage next(nullptr);
        TrackWatch watch;
        for (int i = first + step; i != last + step; i += step) {
            if (!decode(i, image)) {
                carried.stoppedAt = i;
                break;
            }
            next.Prepare(image);
            selection.FindCurrentObject(i);
            if (selection.ObjectIndex() >= 0 && !replace) {
                // The image's own object becomes the new starting point. Its fingertips take over
                // as well if it has a set; otherwise the tips carried so far go on.
                current = store.objects[std::size_t(selection.ObjectIndex())];
                if (const int set = store.FindFingerSet(i); set >= 0) {
                    tips = store.fingers[std::size_t(set)];
                }
            } else {
                TrackResult result =
                    TrackObject(current, tips ? &*tips : nullptr, previous, next, i, options);
                // Checked before the result is stored, so the image where the outline is lost gets
                // no object. One watch serves the whole run.
                if (watch.Lost(result)) {
                    std::cerr << TrackStoppedMessage(doc.sequence.fileNames[std::size_t(i)])
                              << "\n";
                    carried.stoppedAt = i;
                    break;
                }
                current = std::move(result.object);
                carried.objects[i] = current;
                // When the result has no fingertips, the last known ones stay in use for the next
                // step, but none are recorded for this image.
                if (result.fingers) {
                    tips = result.fingers;
                    carried.fingers[i] = *result.fingers;
                }
            }
            // Also done after an image that kept its own object, so that each step compares direct
            // neighbours.
            std::swap(previous, next);
        }
        return carried;
    };
    const auto fingersOf = [&](int image) -> std::optional<FingerSet> {
        if (const int set = store.FindFingerSet(image); set >= 0) {
            return store.fingers[std::size_t(set)];
        }
        return std::nullopt;
    };

    // Copied now because the next line moves the selection to TO.
    const SegObject start = store.objects[std::size_t(selection.ObjectIndex())];
    selection.FindCurrentObject(to);
    // Neighbouring images have nothing between them to blend, and with --replace the object on TO
    // is to be overwritten, so both cases use a single run. The index is also negative when TO
    // holds no object.
    const int keyframe = std::abs(to - from) > 1 && !replace ? selection.ObjectIndex() : -1;
    std::map<int, SegObject> objects;
    std::map<int, FingerSet> fingers;
    bool stopped = false;
    int stoppedAt = -1;
    if (keyframe < 0) {
        Carried carried = carry(from, to, start, fingersOf(from));
        objects = std::move(carried.objects);
        fingers = std::move(carried.fingers);
        stoppedAt = carried.stoppedAt;
        stopped = stoppedAt >= 0;
    } else {
        // TO is a keyframe: one run forward from FROM, one backward from TO, blended by each
        // image's place between the two, so that a correction on either end carries through.
        const int step = to > from ? 1 : -1;
        // Both runs cover exactly the images strictly between the ends. From 10 to 14, `ahead`
        // visits 11, 12, 13 and `back` visits 13, 12, 11.
        const Carried ahead = carry(from, to - step, start, fingersOf(from));
        const Carried back = carry(to, from + step, store.objects[std::size_t(keyframe)],
                                   fingersOf(to));
        for (int i = from + step; i != to; i += step) {
            const auto a = ahead.objects.find(i), b = back.objects.find(i);
            // From 10 to 14, images 11, 12 and 13 get 0.25, 0.5 and 0.75. Backward from 14 to 10,
            // image 13 gives -1 / -4, again 0.25, so the weight is always the distance from FROM.
            const double weight = double(i - from) / double(to - from);
            if (a != ahead.objects.end() && b != back.objects.end()) {
                objects[i] = BlendTracked(a->second, b->second, weight);
            } else if (a != ahead.objects.end() || b != back.objects.end()) {
                // Where one run stopped early, the other run's object is used unblended.
                objects[i] = a != ahead.objects.end() ? a->second : b->second;
            }
            // Fingertips are not blended but taken from the nearer end; at exactly 0.5 that is TO.
            // If that run has none for the image, none are written.
            const auto& nearer = weight < 0.5 ? ahead.fingers : back.fingers;
            if (const auto f = nearer.find(i); f != nearer.end()) {
                fingers[i] = f->second;
            }
        }
        // Only an image that neither run reached is a stop.
        for (int i = from + step; i != to; i += step) {
            // An image with its own object has no entry in `objects` either, so the records must
            // be asked before it counts as a gap.
            selection.FindCurrentObject(i);
            if (objects.count(i) == 0 && selection.ObjectIndex() < 0) {
                // `stoppedAt` stays -1 here, so the loop below still writes the images on both
                // sides of the gap; only the exit status changes.
                stopped = true;
            }
        }
    }

    // The images in order from FROM, up to where the run stopped: one step of the history.
    doc.model.UndoStack().beginMacro(QStringLiteral("Track"));
    const int step = to >= from ? 1 : -1;
    for (int i = from + step; i != to + step && i != stoppedAt; i += step) {
        const auto carried = objects.find(i);
        if (carried != objects.end()) {
            const auto f = fingers.find(i);
            // Without --replace, fingertips already recorded for the image are kept, even though
            // it gets a new object.
            PutObject(doc, *layer, i, carried->second, f != fingers.end() ? &f->second : nullptr,
                      replace);
        }
        // Asked again after PutObject, since removing and adding objects changes their indices.
        selection.FindCurrentObject(i);
        if (selection.ObjectIndex() < 0) {
            continue;
        }
        const SegObject& shown = store.objects[std::size_t(selection.ObjectIndex())];
        std::cout << doc.sequence.fileNames[std::size_t(i)] << " contours " << shown.contours.size()
                  << " points " << CountPoints(shown) << "\n";
    }
    // Nothing between beginMacro and here may return early, or the macro would stay open.
    doc.model.UndoStack().endMacro();
    // Saved even after a stop, so that the images done before it are not lost.
    const bool saved = SaveAs(doc, positional[1], writeOptions, messages);
    return saved && !stopped ? 0 : 1;
}

// Works on one image in a single pass: ObjectFromBox looks for the outline with the default snap
// parameters, and PutObject stores it. When the image cannot be decoded or no outline is found, it
// returns before any edit, and OUT.txt is not written.
int OutlineCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                   const WriteOptions& writeOptions) {
    std::vector<std::string> positional;
    std::optional<std::string> layerName, imageName;
    std::optional<PixelBox> box;
    bool replace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--layer") {
            layerName = OptionValue(args, i, missing);
        } else if (arg == "--image") {
            imageName = OptionValue(args, i, missing);
        } else if (arg == "--box") {
            // The four corners sit at i + 1 to i + 4, so i + 4 must still be a valid index: with
            // "--box" at 0, at least five arguments are needed.
            if (i + 4 >= args.size()) {
                return usageError("--box needs X0 Y0 X1 Y1");
            }
            int corners[4];
            for (int& corner : corners) {
                // Leaves `i` on the last corner, and the outer loop moves on from there. Negative
                // corners are accepted.
                const std::optional<int> value = WholeNumber(args[++i]);
                if (!value) {
                    return usageError("--box needs four whole numbers, not \"" + args[i] + "\"");
                }
                corner = *value;
            }
            box = PixelBox{corners[0], corners[1], corners[2], corners[3]};
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg.size() > 1 && arg[0] == '-' && !WholeNumber(arg)) {
            // Text such as "-5" does not come here: it reads as a whole number and joins the
            // positional arguments.
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
        if (missing) {
            return usageError(arg + " needs a value");
        }
    }
    if (positional.size() != 2 || !layerName || !imageName || !box) {
        return usageError(
            "outline needs FILE.txt, OUT.txt, --layer NAME, --image IMAGE and --box X0 Y0 X1 Y1");
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = Open(positional[0], messages);
    if (!opened) {
        return 1;
    }
    CtavloDoc& doc = opened->Doc();
    std::string layerError;
    const Layer* layer = SegmentationLayerNamed(doc, *layerName, layerError);
    if (layer == nullptr) {
        return usageError(layerError);
    }
    const int index = ImageIndex(doc, *imageName);
    if (index < 0) {
        return usageError("unknown image \"" + *imageName + "\"");
    }
    const SegStore& store = *layer->Segmentation();
    SegSelection selection(store);
    selection.FindCurrentObject(index);
    // Refused before the image is decoded, so an existing object is replaced only on request.
    if (selection.ObjectIndex() >= 0 && !replace) {
        return usageError("image \"" + *imageName + "\" already holds an object of layer \"" +
                          *layerName + "\" (--replace replaces it)");
    }
    std::string error;
    const DecodedImagePtr image = doc.sequence.DecodeFrame(index, DecodeOptions{}, &error);
    if (!image) {
        std::cerr << CannotOpen(doc.sequence.sequenceDir +
                                    doc.sequence.fileNames[std::size_t(index)],
                                error);
        return 1;
    }
    std::optional<SegObject> object = ObjectFromBox(image, *box, index, SnapParameters{});
    if (!object) {
        std::cerr << "tavlo-cli: no outline found in the box on " << *imageName << "\n";
        return 1;
    }
    // Counted before the next line moves the object away.
    std::cout << *imageName << " contours 1 points " << CountPoints(*object) << "\n";
    // Null fingertips leave the image's recorded ones unchanged, also with --replace.
    PutObject(doc, *layer, index, std::move(*object), nullptr, false);
    return SaveAs(doc, positional[1], writeOptions, messages) ? 0 : 1;
}

// Reads the document and hands the work to ExportCocoTo; the annotation file is not saved again.
// An empty `only` stands for all segmentation layers, so `--layer ""` acts like no --layer at all.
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
    // Checked here so that a wrong layer name ends as a usage error before any output is written.
    if (!only.empty()) {
        std::string layerError;
        if (SegmentationLayerNamed(doc, only, layerError) == nullptr) {
            return usageError(layerError);
        }
    }
    std::error_code ignored;
    const std::string out = std::filesystem::absolute(positional[1], ignored).string();
    // Must be set before the export, which gets the fault through the document and not as an
    // argument.
    doc.writeFault = writeOptions.fault;
    const bool written = doc.ExportCocoTo(out.empty() ? positional[1] : out, only, imagesDir);
    std::cerr << messages.Text();
    return written ? 0 : 1;
}

}  // namespace tavlo::cli
