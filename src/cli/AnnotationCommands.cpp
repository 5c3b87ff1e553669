#include "cli/AnnotationCommands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "cli/OpenedAnnotations.h"
#include "layers/GestureEvent.h"
#include "segmentation/SegMask.h"
#include "segmentation/SegRecords.h"
#include "sequence/ImageDecoding.h"

namespace tavlo::cli {

namespace {

// Arguments split into positional ones and "--name VALUE" / "--name=VALUE" options. Parsed here
// rather than by QCommandLineParser because file names on this platform are bytes: turning
// them into QStrings and back would replace every byte that is not UTF-8.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

// Empty on success, otherwise what is wrong with the arguments. "--" ends the options, so a
// file whose name begins with "-" can still be named.
std::string ParseArguments(const std::vector<std::string>& args,
                           const std::set<std::string>& valueOptions, Arguments& parsed) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (valueOptions.count(name) == 0) {
            return "unknown option " + name;
        }
        if (parsed.options.count(name) != 0) {
            return name + " given twice";
        }
        if (equals != std::string::npos) {
            parsed.options[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            parsed.options[name] = args[++i];
        } else {
            return name + " needs a value";
        }
        if (parsed.options[name].empty()) {
            return name + " needs a value";
        }
    }
    return "";
}

// Parses the arguments of `command` and checks the positional count; std::nullopt after a
// usage error has been reported into `status`.
std::optional<Arguments> Parse(const std::vector<std::string>& args, const std::string& command,
                               const std::string& positionalNames, std::size_t positionalCount,
                               const std::set<std::string>& valueOptions, UsageErrorFn usageError,
                               int& status) {
    Arguments parsed;
    const std::string problem = ParseArguments(args, valueOptions, parsed);
    if (!problem.empty()) {
        status = usageError(problem);
        return std::nullopt;
    }
    if (parsed.positional.size() != positionalCount) {
        status = usageError(command + " needs " + positionalNames);
        return std::nullopt;
    }
    if (!IsAnnotationFileName(parsed.positional[0])) {
        status = usageError("\"" + parsed.positional[0] +
                            "\" is not an annotation file (its name must end in \".txt\")");
        return std::nullopt;
    }
    return parsed;
}

// Opens FILE.txt; on failure prints the program's messages and gives null.
std::unique_ptr<OpenedAnnotations> OpenOrReport(const std::string& path,
                                                CollectedMessages& messages) {
    std::unique_ptr<OpenedAnnotations> opened = OpenedAnnotations::Open(path, messages);
    std::cerr << messages.Text();
    messages.texts.clear();
    return opened;
}

}  // namespace

int CheckCommand(const std::vector<std::string>& args, UsageErrorFn usageError) {
    int status = 0;
    const std::optional<Arguments> parsed =
        Parse(args, "check", "FILE.txt", 1, {}, usageError, status);
    if (!parsed) {
        return status;
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = OpenOrReport(parsed->positional[0], messages);
    if (!opened) {
        return 1;
    }
    const CtavloDoc& doc = opened->Doc();
    long long objects = 0, contours = 0, points = 0, fingersets = 0, events = 0;
    for (const auto& layer : doc.model.Layers()) {
        if (const SegStore* store = layer->GetType() == LayerType::Segmentation ? layer->Segmentation() : nullptr) {
            objects += static_cast<long long>(store->objects.size());
            for (const SegObject& object : store->objects) {
                contours += static_cast<long long>(object.contours.size());
                for (const Contour& contour : object.contours) {
                    points += static_cast<long long>(contour.points.size());
                }
            }
            fingersets += static_cast<long long>(store->fingers.size());
        }
        if (const EventList* list = layer->GetType() == LayerType::Gestures ? layer->Events() : nullptr) {
            events += list->Count();
        }
    }
    std::cout << "images " << doc.sequence.fileNames.size() << "\n"
              << "persons " << doc.model.Persons().Count() << "\n"
              << "gestures " << doc.model.Gestures().Count() << "\n"
              << "layers " << doc.model.Layers().size() << "\n"
              << "objects " << objects << "\n"
              << "contours " << contours << "\n"
              << "points " << points << "\n"
              << "fingersets " << fingersets << "\n"
              << "events " << events << "\n";
    return 0;
}

int ResaveCommand(const std::vector<std::string>& args, UsageErrorFn usageError) {
    int status = 0;
    const std::optional<Arguments> parsed =
        Parse(args, "resave", "FILE.txt and OUT.txt", 2, {}, usageError, status);
    if (!parsed) {
        return status;
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = OpenOrReport(parsed->positional[0], messages);
    if (!opened) {
        return 1;
    }
    // As Save As with OUT.txt chosen: the name, made absolute as the dialog would give it, so
    // that "#PATH" is "./" exactly when OUT.txt lies in the sequence's directory.
    std::error_code ignored;
    const std::string out = std::filesystem::absolute(parsed->positional[1], ignored).string();
    CtavloDoc& doc = opened->Doc();
    doc.annotationFileName = out.empty() ? parsed->positional[1] : out;
    const bool saved = doc.Save() == CtavloDoc::SaveResult::Saved;
    std::cerr << messages.Text();
    return saved ? 0 : 1;
}

int PetsCommand(const std::vector<std::string>& args, UsageErrorFn usageError) {
    int status = 0;
    const std::optional<Arguments> parsed =
        Parse(args, "pets", "FILE.txt and OUT.pet", 2, {}, usageError, status);
    if (!parsed) {
        return status;
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = OpenOrReport(parsed->positional[0], messages);
    if (!opened) {
        return 1;
    }
    // The export takes the chosen name exactly as given.
    const bool written = opened->Doc().ExportPetsTo(parsed->positional[1]);
    std::cerr << messages.Text();
    return written ? 0 : 1;
}

int MasksCommand(const std::vector<std::string>& args, UsageErrorFn usageError) {
    int status = 0;
    const std::optional<Arguments> parsed =
        Parse(args, "masks", "FILE.txt", 1, {"--image", "--out"}, usageError, status);
    if (!parsed) {
        return status;
    }
    CollectedMessages messages;
    const std::unique_ptr<OpenedAnnotations> opened = OpenOrReport(parsed->positional[0], messages);
    if (!opened) {
        return 1;
    }
    const CtavloDoc& doc = opened->Doc();

    // "Save Mask" writes the objects of one image, "Save All" those of every image.
    std::optional<int> onlyImage;
    if (const auto image = parsed->options.find("--image"); image != parsed->options.end()) {
        const auto it = std::find(doc.sequence.fileNames.begin(), doc.sequence.fileNames.end(), image->second);
        if (it == doc.sequence.fileNames.end()) {
            // A name the sequence does not have is a wrong argument, as in track.
            return usageError("no image \"" + image->second + "\" in the sequence " +
                              doc.sequence.sequenceDir);
        }
        onlyImage = int(it - doc.sequence.fileNames.begin());
    }
    // The program puts masks into the sequence directory as held (ending in its separator, to
    // which the file name adds one); --out DIR puts them into DIR, named the same.
    std::string directory = doc.sequence.sequenceDir;
    if (const auto out = parsed->options.find("--out"); out != parsed->options.end()) {
        directory = out->second;
        while (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        }
    }

    struct Job {
        const SegObject* object;
        std::string path;
    };
    std::vector<Job> jobs;
    for (const auto& layer : doc.model.Layers()) {
        const SegStore* store = layer->GetType() == LayerType::Segmentation ? layer->Segmentation() : nullptr;
        if (store == nullptr) {
            continue;
        }
        MaskSaveTarget target;
        target.sequenceDir = directory;
        target.fileNames = doc.sequence.fileNames;
        target.layerName = layer->GetName();
        target.personName = doc.model.Persons().EntryName(layer->GetModality());
        for (MaskFile& file : SelectMaskFiles(store->objects, onlyImage, target)) {
            jobs.push_back(Job{&store->objects[file.objectIndex], std::move(file.path)});
        }
    }

    // Every mask has the size of its own image as decoded with the default options. All the
    // images are decoded before the first mask is written, so that an undecodable one leaves
    // nothing half done.
    struct Size {
        int width;
        int height;
    };
    std::map<int, Size> sizes;
    for (const Job& job : jobs) {
        const int index = job.object->imageIndex;
        if (sizes.count(index) != 0) {
            continue;
        }
        if (index < 0 || std::size_t(index) >= doc.sequence.fileNames.size()) {
            // The reader resolves every name to an image of the list; nothing else is masked.
            std::cerr << "Cannot save the masks: an object names image " << index
                      << ", which the sequence does not have.\n";
            return 1;
        }
        const std::string imagePath = doc.sequence.Source().MessageKey(index);
        std::string error;
        const DecodedImagePtr image = doc.sequence.DecodeFrame(index, DecodeOptions(), &error, &messages);
        std::cerr << messages.Text();
        messages.texts.clear();
        if (!image) {
            std::cerr << CannotOpen(imagePath, error);
            return 1;
        }
        sizes[index] = Size{image->Width(), image->Height()};
    }

    int failures = 0;
    for (const Job& job : jobs) {
        const Size size = sizes[job.object->imageIndex];
        std::string error;
        if (!WriteMaskFile(job.path, *job.object, size.width, size.height, error)) {
            std::cerr << CannotSave(job.path, error);
            ++failures;
            continue;
        }
        std::cout << size.width << " " << size.height << " " << job.path << "\n";
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace tavlo::cli
