// tavlo-cli check / resave / pets / masks, run as a process and compared with what the
// program's own document writes in this process from the same file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "annotation/AnnotationFile.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "platform/AtomicFile.h"
#include "segmentation/SegMask.h"
#include "segmentation/SegRecords.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;
namespace fs = std::filesystem;

namespace {

// main1 and main2 are indices into `points`, and a negative value leaves that main point unset.
// The marks are set after the loop because each index refers to a point already in the contour.
// For example, {{1, 1}, {6, 1}, {6, 5}, {1, 5}} with 0 and 2 makes (1, 1) the first main point and
// (6, 5) the second.
Contour MakeContour(std::vector<std::pair<int, int>> points, bool inner, int main1, int main2) {
    Contour contour;
    contour.inner = inner;
    for (const auto& [x, y] : points) {
        contour.points.push_back(ContourPoint{x, y, 0});
    }
    if (main1 >= 0) {
        SetMainPoint(contour, main1, 1);
    }
    if (main2 >= 0) {
        SetMainPoint(contour, main2, 2);
    }
    return contour;
}

// Names come without their directory, so the contents of two directories can be compared directly.
// Sorting is needed because directory_iterator gives entries in no specified order. A directory
// that does not exist makes the iterator throw, so callers create it first.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Three images (two of 8 x 6 pixels, one of 12 x 5) and an annotation file saved beside them by
// the program's document: two segmentation layers (objects with several contours, main points,
// an object whose contours were all deleted, two fingertip records of which one has no tip set)
// and two gesture layers with three events.
class AnnotationCli : public ::testing::Test {
  protected:
    void SetUp() override {
        seq = dir.Path() / "seq";
        other = dir.Path() / "other";
        fs::create_directories(seq);
        fs::create_directories(other);
        std::vector<int> samples(8 * 6);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = int(i * 5);
        }
        dir.Write("seq/img0.pgm", MakePGM(8, 6, 255, samples));
        dir.Write("seq/img1.pgm", MakePGM(8, 6, 255, samples));
        dir.Write("seq/img2.pgm", MakePGM(12, 5, 255, std::vector<int>(12 * 5, 200)));

        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        ASSERT_TRUE(doc.OnOpenDocument((seq / "img0.pgm").string()));
        doc.persons.AddEntry("left_hand");
        doc.persons.AddEntry("right_hand");
        doc.gestures.AddEntry("beat");
        doc.gestures.AddEntry("point");
        Layer* hand = doc.AddSegmentationLayer("hand");
        // Index 1 in persons is right_hand. The face and left layers keep the modality they are
        // created with, which shows up as left_hand in the mask names and 00 in the events table.
        hand->SetModality(1, doc.persons);
        SegStore& store = *hand->Segmentation();
        SegObject first;
        first.imageIndex = 0;
        first.contours.push_back(MakeContour({{1, 1}, {6, 1}, {6, 5}, {1, 5}}, false, 0, 2));
        first.contours.push_back(MakeContour({{3, 2}, {4, 2}, {4, 3}}, true, -1, 1));
        // Reaches x = 11, which fits the 12-pixel width of img2 but not the 8 pixels of the
        // others, so a mask rasterised at another image's size would differ from the reference.
        SegObject wide;
        wide.imageIndex = 2;
        wide.contours.push_back(
            MakeContour({{0, 0}, {11, 0}, {11, 4}, {0, 4}, {5, 2}}, false, -1, -1));
        SegObject emptied;
        emptied.imageIndex = 1;
        // Not in image order: these are images 2, 0, 1. The annotation file lists objects by
        // image, so after a reload they are first, emptied, wide and their masks are numbered 00,
        // 01, 02.
        store.objects = {wide, first, emptied};
        FingerSet& tips = store.FingerSetFor(0);
        tips.tips[kThumb] = FingerTip{2, 3};
        tips.tips[kLittle] = FingerTip{5, 4};
        store.FingerSetFor(1);  // created, no tip set

        Layer* face = doc.AddSegmentationLayer("face");
        SegObject faceObject;
        faceObject.imageIndex = 1;
        faceObject.contours.push_back(MakeContour({{2, 2}, {5, 2}, {5, 4}}, false, 1, -1));
        face->Segmentation()->objects.push_back(faceObject);

        Layer* left = doc.AddGestureLayer("left");
        // The first pair of frames spans the whole gesture, the second its stroke, and the last
        // number indexes doc.gestures. The later event is appended first, so the events table has
        // to put the two in order of start.
        left->Events()->Append(GestureEvent{{1, 2, true}, {1, 2, true}, 1});
        left->Events()->Append(GestureEvent{{0, 0, true}, {0, 0, true}, 0});
        Layer* right = doc.AddGestureLayer("right");
        right->SetModality(1, doc.persons);
        right->Events()->Append(GestureEvent{{0, 2, true}, {1, 1, true}, 1});

        annotation = (seq / "ann.txt").string();
        // Saving beside the images makes the file's #PATH line "./", so a copy of the file looks
        // for images in whatever directory it is put.
        doc.annotationFileName = annotation;
        ASSERT_TRUE(doc.WriteAnnotationFile());
    }

    RunResult Run(const std::vector<std::string>& args) { return RunProgram(TAVLO_CLI, args); }

    // The annotation file opened in this process by the program's own open.
    struct Opened {
        // Declared before doc, which is constructed with it: members are initialised in
        // declaration order and destroyed in reverse, so the prompter exists for the document's
        // whole life.
        RecordingPrompter prompter;
        CtavloDoc doc{prompter, nullptr, false};
    };
    // EXPECT_ is used because ASSERT_ cannot stand in a function that returns a value. The caller
    // therefore gets a document even when opening failed, with the failure already recorded.
    // Holding it on the heap keeps the document and its prompter at fixed addresses.
    std::unique_ptr<Opened> OpenHere(const std::string& path) {
        auto opened = std::make_unique<Opened>();
        EXPECT_TRUE(opened->doc.OnOpenDocument(path));
        return opened;
    }

    TempDir dir;
    fs::path seq;
    fs::path other;
    std::string annotation;
};

// Follows from SetUp. Objects are 3 on hand and 1 on face, the one without contours included;
// contours are 2 + 1 + 0 + 1 = 4 and points 4 + 3 + 5 + 3 = 15. The finger record with no tip set
// counts too, and events are 2 + 1. A change to SetUp has to be carried over here.
constexpr const char* kFixtureCounts =
    "images 3\npersons 2\ngestures 2\nlayers 4\nobjects 4\ncontours 4\npoints 15\n"
    "fingersets 2\nevents 3\n";

TEST_F(AnnotationCli, CheckCountsWhatTheFileHolds) {
    const RunResult run = Run({"check", annotation});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kFixtureCounts);
}

TEST_F(AnnotationCli, ResaveWritesWhatTheProgramsSaveWrites) {
    // Beside the images "#PATH ./", elsewhere the full directory; both read back the same.
    for (const fs::path& place : {seq, other}) {
        SCOPED_TRACE(place.string());
        // out.txt and expected.txt go into the same directory because the #PATH line depends on
        // where the file is saved; in different directories the bytes could not match.
        const std::string out = (place / "out.txt").string();
        const RunResult run = Run({"resave", annotation, out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        auto here = OpenHere(annotation);
        here->doc.annotationFileName = (place / "expected.txt").string();
        ASSERT_EQ(here->doc.Save(), CtavloDoc::SaveResult::Saved);
        const std::string written = ReadFile(out);
        EXPECT_EQ(written, ReadFile((place / "expected.txt").string()));
        // The comparison above would pass if both sides wrote the same wrong path, so the first
        // line is also checked against a spelled-out value.
        const std::string path = place == seq ? "./" : seq.string() + "/";
        EXPECT_EQ(written.substr(0, written.find('\n')), "#PATH " + path);

        const RunResult check = Run({"check", out});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(check.out, kFixtureCounts);
    }
}

TEST_F(AnnotationCli, PetsWritesWhatTheProgramsExportWrites) {
    const std::string out = (other / "events.pet").string();
    const RunResult run = Run({"pets", annotation, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    auto here = OpenHere(annotation);
    ASSERT_TRUE(here->doc.ExportPetsTo((other / "expected.pet").string()));
    EXPECT_EQ(ReadFile(out), ReadFile((other / "expected.pet").string()));
    // Pins the table itself. Events from both gesture layers are merged by their start: the two
    // starting on img0 come first, left's before right's, and left's event on img1 comes last
    // although it was appended first. In row 0001 the gesture runs from img0 to img2 with its
    // stroke on img1 alone.
    EXPECT_EQ(ReadFile(out),
              "\n#Person_List\n\n00 left_hand\n01 right_hand\n"
              "\n#Action_Gesture_List\n\n00 beat\n01 point\n"
              "\nEvent Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n\n"
              "0000    00     00    img0.pgm img0.pgm img0.pgm img0.pgm\n"
              "0001    01     01    img0.pgm img1.pgm img1.pgm img2.pgm\n"
              "0002    00     01    img1.pgm img1.pgm img2.pgm img2.pgm\n");
}

// The reference masks: "Save Mask" of the program on each image in turn, with that image's
// size, into `into`.
void ProgramMasks(const CtavloDoc& doc, const std::string& into) {
    // SaveMasks reports through a prompter, so one is made here instead of borrowing the
    // document's. A failed ASSERT_ returns from this function and marks the test failed, but the
    // calling test goes on.
    RecordingPrompter prompter;
    for (const auto& layer : doc.layers) {
        if (layer->GetType() != LayerType::Segmentation) {
            continue;
        }
        for (int image = 0; image < doc.ImageCount(); ++image) {
            const DecodedImagePtr decoded = LoadImageFile(
                doc.sequence.sequenceDir + doc.sequence.fileNames[std::size_t(image)], DecodeOptions(), nullptr);
            ASSERT_TRUE(decoded);
            MaskSaveTarget target;
            target.sequenceDir = into;
            target.fileNames = doc.sequence.fileNames;
            target.layerName = layer->GetName();
            target.personName = doc.persons.EntryName(layer->GetModality());
            target.width = decoded->Width();
            target.height = decoded->Height();
            ASSERT_EQ(SaveMasks(layer->Segmentation()->objects, image, target, prompter), 0);
        }
    }
}

TEST_F(AnnotationCli, MasksAreTheProgramsMasksEachAtItsOwnImagesSize) {
    const fs::path out = dir.Path() / "masks";
    fs::create_directories(out);
    const fs::path expected = dir.Path() / "expected";
    fs::create_directories(expected);
    auto here = OpenHere(annotation);
    ProgramMasks(here->doc, expected.string());

    // Save All: objects in layer order, each layer's in its object-list order.
    const RunResult all = Run({"masks", annotation, "--out", out.string() + "/"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.err, "");
    // Each output line is width, height and path. Numbering restarts for each layer, hence 00
    // again for face, and the object without contours still gets a mask, hand's 01.
    const std::string o = out.string() + "/";
    // The file lists objects image by image, so they come back in that order and are
    // numbered so.
    EXPECT_EQ(all.out, "8 6 " + o + "img0.pgm_hand_right_hand_00.pgm\n" + "8 6 " + o +
                           "img1.pgm_hand_right_hand_01.pgm\n" + "12 5 " + o +
                           "img2.pgm_hand_right_hand_02.pgm\n" + "8 6 " + o +
                           "img1.pgm_face_left_hand_00.pgm\n");
    EXPECT_EQ(Listing(out), Listing(expected));
    for (const std::string& name : Listing(expected)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile((out / name).string()), ReadFile((expected / name).string()));
    }
    EXPECT_EQ(ReadFile((out / "img2.pgm_hand_right_hand_02.pgm").string()).substr(0, 11),
              "P5\n12 5\n255");

    // Save Mask of one image, by default beside the images, named as the program names them.
    const RunResult one = Run({"masks", annotation, "--image", "img1.pgm"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const std::string dirHeld = seq.string() + "/";
    // The number is the object's place in its layer, not among the masks being saved: on img1
    // hand's object is 1 even though it is the first one written.
    EXPECT_EQ(one.out, "8 6 " + MaskFileName(dirHeld, "img1.pgm", "hand", "right_hand", 1) + "\n" +
                           "8 6 " + MaskFileName(dirHeld, "img1.pgm", "face", "left_hand", 0) +
                           "\n");
    EXPECT_EQ(ReadFile((seq / "img1.pgm_face_left_hand_00.pgm").string()),
              ReadFile((expected / "img1.pgm_face_left_hand_00.pgm").string()));
    EXPECT_FALSE(fs::exists(seq / "img0.pgm_hand_right_hand_00.pgm"));
}

// Every failure to read: the program's message on standard error, exit status 1, nothing
// written by any command.
TEST_F(AnnotationCli, UnreadableFilesAreReportedWithTheProgramsMessage) {
    fs::create_directories(dir.Path() / "empty");
    const std::string noImages = dir.Write("empty/ann.txt", ReadFile(annotation));
    std::string corruptText = ReadFile(annotation);
    // Replaces the first marker with one of the same length, 6 characters counting the tab and
    // newline. If the marker were absent, find would return npos and replace would throw, so the
    // test cannot run on an undamaged file unnoticed.
    corruptText.replace(corruptText.find("\t#NEW\n"), 6, "\t#OLD\n");
    const std::string corrupt = dir.Write("seq/corrupt.txt", corruptText);
    const std::string missing = (seq / "missing.txt").string();
    // The .txt ending gets the directory past the file name check, which would end in exit status
    // 2, so the failure comes from opening it.
    const std::string folder = (seq / "folder.txt").string();
    fs::create_directories(folder);
    // One byte beyond the limit, without a byte written: a sparse file.
    const std::string huge = dir.Write("seq/huge.txt", std::string());
    fs::resize_file(huge, (std::uintmax_t(1) << 30) + 1);

    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {missing, "Cannot open \"" + missing + "\": No such file or directory.\n"},
        {folder, "Cannot open \"" + folder + "\": Is a directory.\n"},
        {huge, "Cannot open \"" + huge + "\": the file is larger than 1 GiB.\n"},
        {corrupt, "Attempt to read contour:\nFile Corrupted\n"},
        {noImages,
         "No files of type *.pgm in directory " + (dir.Path() / "empty").string() + "/\n"},
    };
    const fs::path masks = dir.Path() / "masks";
    fs::create_directories(masks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The program's open says the same.
        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        EXPECT_FALSE(doc.OnOpenDocument(c.file));
        std::string said;
        for (const std::string& m : prompter.messages) {
            said += m + "\n";
        }
        EXPECT_EQ(said, c.message);

        const std::string outTxt = (other / "out.txt").string();
        const std::string outPet = (other / "out.pet").string();
        const std::vector<std::vector<std::string>> commands = {
            {"check", c.file},
            {"resave", c.file, outTxt},
            {"pets", c.file, outPet},
            {"masks", c.file, "--out", masks.string()},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const RunResult run = Run(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.message);
        }
        EXPECT_TRUE(Listing(other).empty());
        EXPECT_TRUE(Listing(masks).empty());
    }
}

// Each command's message is compared with the one the same failing write gives in this process, so
// the system's wording of the error need not be spelled out.
TEST_F(AnnotationCli, WriteFailuresAreReportedAndLeaveNoFile) {
    const fs::path missingDir = other / "no" / "such";
    auto here = OpenHere(annotation);

    const std::string outTxt = (missingDir / "out.txt").string();
    here->doc.annotationFileName = outTxt;
    ASSERT_EQ(here->doc.Save(), CtavloDoc::SaveResult::Failed);
    ASSERT_FALSE(here->prompter.messages.empty());
    RunResult run = Run({"resave", annotation, outTxt});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, here->prompter.messages.back() + "\n");

    const std::string outPet = (missingDir / "out.pet").string();
    ASSERT_FALSE(here->doc.ExportPetsTo(outPet));
    run = Run({"pets", annotation, outPet});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, here->prompter.messages.back() + "\n");

    // Limited to img2, which holds one object, so exactly one path can appear in the message.
    // missingDir has no trailing slash, so a separator is put between it and the name.
    run = Run({"masks", annotation, "--out", missingDir.string(), "--image", "img2.pgm"});
    const std::string mask = missingDir.string() + "/img2.pgm_hand_right_hand_02.pgm";
    std::string reason;
    ASSERT_FALSE(WriteFileAtomically(mask, "P5", reason));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavlo-cli: cannot write " + mask + ": " + reason + "\n");

    EXPECT_FALSE(fs::exists(missingDir));
    EXPECT_TRUE(Listing(other).empty());
}

TEST_F(AnnotationCli, MasksNeedEveryMaskedImageDecodedBeforeWritingAny) {
    // img1 carries objects but is cut short; img0 opens the sequence as before.
    const std::string broken = dir.Write("seq/img1.pgm", std::string("P5\n8 6\n255\nabc"));
    // The header promises 48 samples and 3 bytes follow. Decoding it here supplies the reason
    // expected in the command's message.
    std::string reason;
    ASSERT_FALSE(LoadImageFile(broken, DecodeOptions(), nullptr, &reason));
    const fs::path out = dir.Path() / "masks";
    fs::create_directories(out);

    RunResult run = Run({"masks", annotation, "--out", out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavlo-cli: cannot decode " + broken + ": " + reason + "\n");
    // img0 is intact and its object comes first, so an empty directory means the images are
    // decoded before the first mask is written.
    EXPECT_TRUE(Listing(out).empty());

    // An image the file has no object on is never decoded: masks of img2 still work.
    run = Run({"masks", annotation, "--out", out.string(), "--image", "img2.pgm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Listing(out), std::vector<std::string>{"img2.pgm_hand_right_hand_02.pgm"});

    // An unknown image name ends with status 2, like other wrong arguments, where unreadable data
    // gives 1. Just the first line of standard error is compared.
    run = Run({"masks", annotation, "--image", "img9.pgm"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "tavlo-cli: no image \"img9.pgm\" in the sequence " + seq.string() + "/");
}

TEST_F(AnnotationCli, BadArgumentsAreUsageErrors) {
    // A usage error prints the problem followed by the help text, so the help is fetched first to
    // complete each expected message.
    const RunResult help = Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::string out = (other / "out.txt").string();
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Options belong to commands, so --out is unknown to check. An empty value, as in --out=,
    // counts as no value. ann.TXT is refused for its name, as the ending is matched with case.
    const std::vector<Case> cases = {
        {{"check"}, "check needs FILE.txt"},
        {{"check", annotation, out}, "check needs FILE.txt"},
        {{"check", annotation, "--out", out}, "unknown option --out"},
        {{"check", (seq / "img0.pgm").string()},
         "\"" + (seq / "img0.pgm").string() +
             "\" is not an annotation file (its name must end in "
             "\".txt\")"},
        {{"check", (seq / "ann.TXT").string()},
         "\"" + (seq / "ann.TXT").string() +
             "\" is not an annotation file (its name must end in "
             "\".txt\")"},
        {{"resave", annotation}, "resave needs FILE.txt and OUT.txt"},
        {{"resave", annotation, out, out}, "resave needs FILE.txt and OUT.txt"},
        {{"pets", annotation}, "pets needs FILE.txt and OUT.pet"},
        {{"pets", annotation, out, "-v"}, "unknown option -v"},
        {{"masks"}, "masks needs FILE.txt"},
        {{"masks", annotation, "--image"}, "--image needs a value"},
        {{"masks", annotation, "--out="}, "--out needs a value"},
        {{"masks", annotation, "--image", "a", "--image", "b"}, "--image given twice"},
        {{"masks", annotation, "--mask", "a"}, "unknown option --mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tavlo-cli: " + c.problem + "\n" + help.out);
    }
    EXPECT_TRUE(Listing(other).empty());
    // seq is checked as well because masks go beside the images when --out is not given.
    EXPECT_EQ(Listing(seq),
              (std::vector<std::string>{"ann.txt", "img0.pgm", "img1.pgm", "img2.pgm"}));
}

TEST(AnnotationCliHelp, ListsEveryCommandAndTheVersion) {
    const RunResult help = RunProgram(TAVLO_CLI, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* line :
         {"  check FILE.txt\n", "  resave FILE.txt OUT.txt\n", "  pets FILE.txt OUT.pet\n",
          "  masks FILE.txt [--image NAME] [--out DIR]\n", "  --version\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
    const RunResult version = RunProgram(TAVLO_CLI, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // TAVLO_VERSION has to be a string literal, since it is joined to its neighbours by literal
    // concatenation.
    EXPECT_EQ(version.out, "tavlo-cli " TAVLO_VERSION "\n");
}

}  // namespace
