// tavlo-cli: the program's file work without a window.
#include <QCoreApplication>
#include <QDateTime>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "annotation/ElanExport.h"
#include "cli/AnnotationCommands.h"
#include "cli/OpenedAnnotations.h"
#include "cli/SegmentationCommands.h"
#include "document/CtavloDoc.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "sequence/ImageDecoding.h"
#include "sequence/VideoLibrary.h"

namespace {

// Printed whole by main for --help, -h and help; UsageError only points to it. The compiler joins
// the literals into one string, so every line needs its own "\n". The text repeats values that the
// code sets elsewhere, such as the frame rate of 25, the Bayer pattern names and the exit
// statuses, so they have to be changed together.
constexpr const char* kUsage =
    "Usage: tavlo-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  decode IMAGE OUT.ppm [--bayer none|BG|GR|RG|GB] [--little-endian] [--rotate]\n"
    "      Decodes IMAGE exactly as Tavlo shows it and writes it as a binary PPM (P6,\n"
    "      8 bits, top row first). Defaults: big-endian 16-bit samples, RG Bayer\n"
    "      demosaicing of PGM images, no rotation. Prints \"<width> <height>\".\n"
    "      IMAGE may be a PGM or PPM file (8 or 16 bits) or any picture Qt reads.\n"
    "  decode VIDEO OUT.ppm --frame N\n"
    "      Decodes frame N (counted from 0, in presentation order) of the video file\n"
    "      VIDEO exactly as Tavlo shows it and writes it the same way.\n"
    "  frames VIDEO\n"
    "      Reads the video file VIDEO (MP4/MOV, MKV/WebM or AVI) as Tavlo opens it and\n"
    "      prints \"frames N\", then one line \"<number> <time>\" per frame in\n"
    "      presentation order, the time in milliseconds from the first frame.\n"
    "  eaf FILE.txt OUT.eaf [--fps F]\n"
    "      Exports the gesture/action events of the annotation file FILE.txt as an\n"
    "      ELAN 3.0 document: per gesture layer a tier of gestures and a dependent\n"
    "      tier of strokes. Image i begins at round(i * 1000 / F) ms, F being the\n"
    "      frame rate in images per second, above 0 and at most 1000 (default 25),\n"
    "      and high enough that the last image ends by 4294967295 ms. The frames of\n"
    "      a video begin at their own times instead (--fps does not apply), and the\n"
    "      video is linked in the document's header.\n"
    "  check FILE.txt\n"
    "      Reads the annotation file FILE.txt as Tavlo opens it (its sequence directory\n"
    "      must hold the images) and prints one line each: \"images N\", \"persons N\",\n"
    "      \"gestures N\", \"layers N\", then over all segmentation layers \"objects N\",\n"
    "      \"contours N\", \"points N\", \"fingersets N\" (fingertip records: one line of\n"
    "      the file each, also one whose five tips are all unset), and over all\n"
    "      gesture layers \"events N\".\n"
    "  resave FILE.txt OUT.txt\n"
    "      Reads FILE.txt and writes it as Tavlo's Save would under the name OUT.txt\n"
    "      (\"#PATH ./\" when OUT.txt lies in the sequence directory).\n"
    "  pets FILE.txt OUT.pet\n"
    "      Writes the events of FILE.txt as Tavlo's Export does (PETS text format).\n"
    "  masks FILE.txt [--image NAME] [--out DIR]\n"
    "      Writes the segmentation mask of every object of every segmentation layer\n"
    "      (as \"Save All\"), or with --image only those of image NAME (as \"Save\n"
    "      Mask\"), named as Tavlo names them: <image>_<layer>_<person>_NN.pgm in the\n"
    "      sequence directory, or in DIR with --out. Each mask has the size of its own\n"
    "      image decoded with the default options. Prints \"<width> <height> <path>\"\n"
    "      per file written.\n"
    "  track FILE.txt OUT.txt --layer NAME --from IMAGE --to IMAGE [--replace]\n"
    "        [--length L] [--gradient G]\n"
    "      Carries the object of segmentation layer NAME on image FROM to every\n"
    "      image up to TO (file names as in the sequence; backward when TO comes\n"
    "      before FROM) as the Layer 1/2 window's Track does, snapping as FIT does\n"
    "      with Length L and Gradient G (defaults 20 and 7), and writes the\n"
    "      annotations to OUT.txt. Images that already hold an object for the layer\n"
    "      are left alone (tracking goes on from their object) unless --replace.\n"
    "      When TO already holds an object (a keyframe) and lies more than one image\n"
    "      away, the images between get the blend of a run forward from FROM and one\n"
    "      backward from TO, weighted by their place between the two.\n"
    "      Prints \"<image name> contours C points P\" per image. An image that cannot\n"
    "      be decoded or where the outline is lost ends the run (exit status 1); the\n"
    "      images done before it are written.\n"
    "  outline FILE.txt OUT.txt --layer NAME --image IMAGE --box X0 Y0 X1 Y1 [--replace]\n"
    "      Finds the outline of what stands out inside the rectangle with corners\n"
    "      (X0, Y0) and (X1, Y1) on image IMAGE (contour point coordinates: y counts\n"
    "      from the bottom row) as the Layer 1/2 window's Box mode does, adds it as\n"
    "      the image's object of segmentation layer NAME (an object already there is\n"
    "      replaced only with --replace) and writes the annotations to OUT.txt.\n"
    "      Prints \"<image name> contours 1 points P\".\n"
    "  coco FILE.txt OUT.json [--layer NAME] [--images DIR]\n"
    "      Exports the segmentation layers (or only layer NAME) in the COCO\n"
    "      object-detection format: polygons for one-contour objects, compressed RLE\n"
    "      of the exact mask otherwise, fingertips as keypoints. With --images, every\n"
    "      annotated image or video frame is written into the existing folder DIR as\n"
    "      PNG, as Tavlo shows it (\"clip.mp4#000123\" as clip.mp4_000123.png), and its\n"
    "      file_name is that file's path from the folder of OUT.json.\n"
    "  --version\n"
    "      Shows the version.\n"
    "  --help\n"
    "      Shows this text.\n"
    "\n"
    "The annotation commands (check to coco) report a file that cannot be read with Tavlo's "
    "message\n"
    "and write nothing then.\n"
    "\n"
    "Exit status: 0 on success, 1 when the work failed, 2 for a usage error.\n";

// Messages the decoder would show in a box go to standard error here.
class StderrPrompter : public tavlo::Prompter {
  public:
    // Written as it comes, with no line end added, unlike a question below.
    void Message(const std::string& text) override { std::cerr << text; }
    bool AskYesNo(const std::string& text) override {
        std::cerr << text << '\n';
        return false;
    }
};

// Tests make a step of the file write fail through TAVLO_TEST_WRITE_FAULT, set to "open",
// "write", "sync", "close" or "rename", as the system would with an I/O error; the variable
// reaches nothing but this process.
tavlo::WriteOptions WriteOptionsFromEnvironment() {
    tavlo::WriteOptions options;
    if (const char* name = std::getenv("TAVLO_TEST_WRITE_FAULT")) {
        // A name that matches no step leaves the options without a fault, and the file is written
        // normally. The variable is read again on every call.
        if (const auto step = tavlo::WriteStepNamed(name)) {
            options.fault = tavlo::WriteFault{*step, EIO};
        }
    }
    return options;
}

// The reason and where to read more: the whole help would bury the one line that matters.
int UsageError(const std::string& text) {
    std::cerr << "tavlo-cli: " << text << "\nTry 'tavlo-cli --help'.\n";
    // The value is the process's exit status: main returns it unchanged, and the commands in
    // tavlo::cli receive this function as their `usageError`.
    return 2;
}

// Writes the picture as an 8-bit binary PPM and prints its size.
int WritePicture(const tavlo::DecodedImage& image, const std::string& path) {
    // Builds the complete file in memory and hands it over in one piece, so the write either gets
    // the whole picture or does not start.
    const int w = image.Width();
    const int h = image.Height();
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const std::size_t header = out.size();
    // The factors are widened before they are multiplied, since 30000 * 30000 * 3 would overflow
    // an int. For 640 x 480 the header takes 15 bytes and the pixels 921600, which makes 921615 in
    // all.
    out.resize(header + std::size_t(w) * std::size_t(h) * 3);
    char* dst = out.data() + header;
    for (int y = 0; y < h; ++y) {
        // The bitmap is bottom-up BGR; the file is top-down RGB.
        const std::uint8_t* row =
            image.Bits() + std::size_t(h - 1 - y) * std::size_t(image.Stride());
        // Rows are located through Stride() and not through 3 * w, so padding at the end of a row
        // never reaches the file. For y = 0 the source is row h - 1, the last one in memory. A
        // pixel stored as 10, 20, 30 is written as 30, 20, 10.
        for (int x = 0; x < w; ++x) {
            *dst++ = char(row[3 * x + 2]);
            *dst++ = char(row[3 * x + 1]);
            *dst++ = char(row[3 * x + 0]);
        }
    }
    std::string error;
    if (!tavlo::WriteFileAtomically(path, out, error, WriteOptionsFromEnvironment())) {
        std::cerr << tavlo::cli::CannotSave(path, error);
        return 1;
    }
    // Printed only after the write succeeded, so a size on standard output means that there is a
    // file to go with it.
    std::cout << w << " " << h << "\n";
    return 0;
}

// Opening and decoding share one `error`, so a single message covers both, and Frame is not called
// when there is no source. Decode has already refused negative numbers; whether the video has as
// many frames is left to Frame, whose null result ends here with status 1.
int DecodeVideoFrame(const std::string& video, int frame, const std::string& out) {
    std::string error;
    auto source = tavlo::OpenVideo(video, &error);
    const tavlo::DecodedImagePtr image = source ? source->Frame(frame, &error) : nullptr;
    if (!image) {
        std::cerr << tavlo::cli::CannotOpen(video, error);
        return 1;
    }
    return WritePicture(*image, out);
}

int Frames(const std::vector<std::string>& args) {
    // The dash check turns a mistyped option into a usage error instead of an attempt to open it
    // as a video. A lone "-" is still taken as a name.
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
        return UsageError("frames needs VIDEO and nothing else");
    }
    std::string error;
    const auto source = tavlo::OpenVideo(args[0], &error);
    if (!source) {
        std::cerr << tavlo::cli::CannotOpen(args[0], error);
        return 1;
    }
    // The list is gathered in one string and printed at the end. For a video of three frames 40 ms
    // apart it reads "frames 3", "0 0", "1 40", "2 80", one to a line.
    std::string out = "frames " + std::to_string(source->FrameCount()) + "\n";
    for (int n = 0; n < source->FrameCount(); ++n) {
        out += std::to_string(n) + " " + std::to_string(source->FrameTimeMs(n)) + "\n";
    }
    std::cout << out;
    return 0;
}

// Serves still pictures and video frames alike; whether --frame was given decides between them
// once all arguments have been read. Options may stand before, between or after the two file
// names.
int Decode(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    tavlo::DecodeOptions options;
    // Stays -1 unless --frame is given. Since --frame accepts only numbers from 0 on, a negative
    // value reliably means a still picture.
    int frame = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--frame") {
            // When nothing follows --frame, the value becomes empty text and is refused by the
            // check below, so a missing number and a bad one share a message.
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, frame);
            // Every condition rules out something different: "abc" and numbers too large for an
            // int set `ec`, "12x" leaves `ptr` before the end, and "-1" parses well but is below
            // 0.
            if (value.empty() || ec != std::errc() || ptr != end || frame < 0) {
                return UsageError("--frame needs a frame number from 0 on, not \"" + value + "\"");
            }
        } else if (arg == "--little-endian") {
            options.bigEndian = false;
        } else if (arg == "--rotate") {
            options.alwaysRotate = true;
        } else if (arg == "--bayer") {
            if (i + 1 >= args.size()) {
                return UsageError("--bayer needs one of none, BG, GR, RG, GB");
            }
            const std::string& value = args[++i];
            // The position in this list is the number stored in `bayerPattern`: none is 0, BG 1,
            // GR 2, RG 3 and GB 4. Changing the order would change which pattern a name selects.
            // Names must match in case, so "rg" is refused.
            const char* names[] = {"none", "BG", "GR", "RG", "GB"};
            int pattern = -1;
            for (int k = 0; k < 5; ++k) {
                if (value == names[k]) {
                    pattern = k;
                }
            }
            if (pattern < 0) {
                return UsageError("unknown Bayer pattern \"" + value + "\"");
            }
            options.bayerPattern = pattern;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return UsageError("decode needs IMAGE and OUT.ppm");
    }
    // The byte order, Bayer and rotation options are not passed on here; they apply to still
    // pictures only.
    if (frame >= 0) {
        return DecodeVideoFrame(positional[0], frame, positional[1]);
    }

    // What the decoder says along the way goes straight to standard error, while the reason for a
    // failure comes back in `error` and is printed as part of the message below.
    StderrPrompter prompter;
    std::string error;
    const tavlo::DecodedImagePtr image =
        tavlo::LoadImageFile(positional[0], options, &prompter, &error);
    if (!image) {
        std::cerr << tavlo::cli::CannotOpen(positional[0], error);
        return 1;
    }
    return WritePicture(*image, positional[1]);
}

// Collects what reading the annotation file would show in message boxes.
class CollectingPrompter : public tavlo::Prompter {
  public:
    // Puts a line end between messages but none after the last, so "a" and "b" give "a\nb".
    // ExportElan adds the final one when it prints them.
    void Message(const std::string& text) override {
        messages += (messages.empty() ? "" : "\n") + text;
    }
    bool AskYesNo(const std::string& text) override {
        // A question is recorded like any other message before it is answered No, so the user can
        // still see what was asked.
        Message(text);
        return false;
    }
    // Empty as long as nothing was said; ExportElan then falls back to a message of its own.
    std::string messages;
};

// Reads the annotation file into a document without a window, fills an ElanInput from it and has
// WriteElanFile produce the result. The frame rate is checked twice: for its own range while
// parsing, and against the number of images once the file has been read.
int ExportElan(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    double fps = 25;
    // Keeps the rate as the user typed it, so the later message can quote "0.001" and not a
    // reformatted number.
    std::string fpsText = "25";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--fps") {
            if (i + 1 >= args.size()) {
                return UsageError("--fps needs a frame rate");
            }
            const std::string& value = args[++i];
            fpsText = value;
            const char* end = value.data() + value.size();
            // The number must fill the whole text: "29.97" is read completely, while "25fps" stops
            // at the f and is refused. The decimal sign is a point in every locale.
            const auto [ptr, ec] = std::from_chars(value.data(), end, fps);
            if (ec != std::errc() || ptr != end || !tavlo::IsElanFrameRate(fps)) {
                return UsageError("--fps needs a number above 0 and at most 1000, not \"" + value +
                                  "\"");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return UsageError("eaf needs FILE.txt and OUT.eaf");
    }

    // From an absolute path the reader takes the sequence directory of a file saved beside its
    // images ("#PATH ./") as a full path, which is what the exported document should record.
    std::error_code ignored;
    const std::string input = std::filesystem::absolute(positional[0], ignored).string();
    // Declared before the document, which is given a reference to it, so that it is destroyed
    // after the document.
    CollectingPrompter prompter;
    tavlo::CtavloDoc doc(prompter, nullptr, false);
    if (!doc.ReadAnnotations(input)) {
        // The document says what failed, in the program's words ("Cannot open ...").
        std::cerr << (prompter.messages.empty() ? tavlo::cli::CannotOpen(positional[0], "")
                                                : prompter.messages + "\n");
        return 1;
    }

    // Every time up to the end of the last image must fit the document, however the events lie.
    // A video's frames have times of their own, and --fps does not apply to them.
    const bool ownTimes = doc.sequence.Source().FrameTimeMs(0) >= 0;
    // The number of images is known only now, so this cannot be part of the argument checks. At
    // 0.001 images per second each image lasts 1000000 ms: 4294 of them end at 4294000000 ms and
    // fit, while a 4295th would pass the limit of 4294967295.
    if (!ownTimes && !tavlo::ElanTimesFit(doc.sequence.fileNames.size(), fps)) {
        return UsageError("--fps " + fpsText + " is too low for " +
                          std::to_string(doc.sequence.fileNames.size()) +
                          " images: their times would pass " + std::to_string(tavlo::kMaxElanTime) +
                          " ms, the longest an ELAN document holds");
    }

    tavlo::ElanInput elan;
    elan.fps = fps;
    // The time of the export in local time, so exporting the same file twice gives documents that
    // differ in their date.
    elan.date = tavlo::ElanDateTime(QDateTime::currentDateTime());
    elan.sequenceDir = doc.sequence.sequenceDir;
    elan.imageType = doc.sequence.imageType;
    // Persons and gestures are passed as pointers into the document's model, not as copies, so
    // `doc` must stay alive and unchanged until WriteElanFile returns.
    elan.persons = &doc.model.Persons();
    elan.gestures = &doc.model.Gestures();
    elan.layers = doc.model.LayerViews();
    elan.imageCount = int(doc.sequence.fileNames.size());
    tavlo::SetElanMedia(elan, doc.sequence, positional[1]);
    std::string error;
    if (!tavlo::WriteElanFile(positional[1], elan, error, WriteOptionsFromEnvironment())) {
        std::cerr << tavlo::cli::CannotSave(positional[1], error);
        return 1;
    }
    return 0;
}

}  // namespace

// Picks the command by the first argument and returns that command's result as the exit status.
// Each command gets the arguments after its own name and parses them itself, so nothing is checked
// here beyond the name.
int main(int argc, char** argv) {
    // Qt's image plugins (JPEG, GIF, TIFF) are found through the application object.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return UsageError("no command given");
    }
    // Recognised only as the first argument. After a command, "--help" goes to that command's own
    // parser, and "track --help" ends as an unknown option.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "tavlo-cli " << TAVLO_VERSION << "\n";
        return 0;
    }
    if (args[0] == "decode") {
        return Decode({args.begin() + 1, args.end()});
    }
    if (args[0] == "frames") {
        return Frames({args.begin() + 1, args.end()});
    }
    if (args[0] == "eaf") {
        return ExportElan({args.begin() + 1, args.end()});
    }
    // Copied once for the commands below; those above build their own list in the call.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "check") {
        return tavlo::cli::CheckCommand(rest, UsageError);
    }
    if (args[0] == "resave") {
        return tavlo::cli::ResaveCommand(rest, UsageError);
    }
    if (args[0] == "pets") {
        return tavlo::cli::PetsCommand(rest, UsageError);
    }
    if (args[0] == "masks") {
        return tavlo::cli::MasksCommand(rest, UsageError);
    }
    if (args[0] == "track") {
        // The environment is read here and the result passed in, because
        // WriteOptionsFromEnvironment lies in this unnamed namespace, where the commands in
        // tavlo::cli cannot reach it.
        return tavlo::cli::TrackCommand(rest, UsageError, WriteOptionsFromEnvironment());
    }
    if (args[0] == "outline") {
        return tavlo::cli::OutlineCommand(rest, UsageError, WriteOptionsFromEnvironment());
    }
    if (args[0] == "coco") {
        return tavlo::cli::CocoCommand(rest, UsageError, WriteOptionsFromEnvironment());
    }
    // Reached when no name matched. The comparison is exact, so "Track" is as unknown as a
    // misspelt command.
    return UsageError("unknown command \"" + args[0] + "\"");
}
