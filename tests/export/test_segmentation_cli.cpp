/*
 * Runs the tavlo-cli program as a user would and checks its track, outline and coco commands by
 * exit code, printed text and the file written. The fixture first writes sample images and an
 * annotation file into a temporary directory; each test then passes command-line arguments to Run
 * and reads the result back through HandObjects or as JSON. The tests expect exit code 0 for
 * success, 2 for wrong arguments and 1 for a run that fails on its images, its search or its
 * output file. Objects kept in the fixture serve as the expected values for whatever a command
 * must leave unchanged.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>

#include "support/Arrange.h"
#include "ExportTestTools.h"
#include "TrackAccuracy.h"
#include "annotation/AnnotationFile.h"
#include "sequence/ImageDecoding.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

using tavlo::test::TestDocument;

// Tests spell out the names track0000.pgm to track0003.pgm and index the results up to 3, so a
// change here means going through them too.
constexpr int kImages = 4;

// Four images of the moving hand with an annotation file beside them: layer "hand" outlines the
// hand on image 0 (with its thumb tip) and holds a small square on image 2; "gest" is a gesture
// layer; "arm" is an empty segmentation layer.
class SegmentationCli : public ::testing::Test {
  protected:
    // Builds the document in memory and then saves it, because the program under test sees only
    // files. A fatal assertion here keeps the test body from running on half a setup.
    void SetUp() override {
        ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), kImages));
        for (int i = 0; i < kImages; ++i) {
            // The names must match the files WriteSequence made: the commands look images up by
            // them, as in "--from track0000.pgm".
            doc.sequence.fileNames.push_back(tracksample::FrameName(i));
        }
        doc.sequence.sequenceDir = dir.DirWithSeparator();
        doc.sequence.imageType = "pgm";
        // This entry comes back in the COCO export as the person_modality attribute.
        doc.model.BuildPersons().AddEntry("subject1");
        Layer& hand = doc.model.NewLayer(LayerType::Segmentation, "hand", 0);
        // No image index is set here, unlike for the square below; the tests find this object
        // under image 0.
        start =
            tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10));
        hand.Segmentation()->objects.push_back(start);
        FingerSet tips(0);
        // The tip takes the place of contour point 5, so it lies on the outline and can move along
        // with it.
        tips.tips[kThumb] = {start.contours[0].points[5].x, start.contours[0].points[5].y};
        hand.Segmentation()->fingers.push_back(tips);
        // The third point, index 2, carries main point number 1. That mark lets a test tell
        // whether point order and marks survive tracking to image 3.
        square.imageIndex = 2;
        square.contours.push_back(
            Contour{{{10, 10, 0}, {30, 10, 0}, {30, 30, 1}, {10, 30, 0}}, false});
        hand.Segmentation()->objects.push_back(square);
        doc.model.NewLayer(LayerType::Gestures, "gest", 0);
        // The layers are made in the order hand, gest, arm. HandObjects relies on "hand" being
        // layer 0, and the COCO test on "hand" coming before "arm".
        doc.model.NewLayer(LayerType::Segmentation, "arm", 0);
        annotation = (dir.Path() / "ann.txt").string();
        dir.Write("ann.txt", FormatAnnotationFile(doc.Source(annotation)));
        // Only the path is made, not the file, so a test can take the absence of the file as proof
        // that nothing was written.
        out = (dir.Path() / "out.txt").string();
    }

    // Each call is a separate run of the program, so nothing carries over between calls except the
    // files on disk.
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(TAVLO_CLI, args); }

    // The objects of layer "hand" in the file written, by image.
    std::vector<std::vector<SegObject>> HandObjects(const std::string& path) {
        // Reads the file with a fresh document, so the result depends on what was written and not
        // on what the fixture holds in memory. The entry for an image without objects is an empty
        // vector, and an image index outside 0 to 3 makes at() throw. As a side effect the layer's
        // finger sets go into the member fingers, replacing those of an earlier call.
        TestDocument written;
        CollectingPrompter prompter;
        EXPECT_TRUE(written.Read(path, prompter)) << prompter.messages;
        std::vector<std::vector<SegObject>> byImage(kImages);
        for (const SegObject& object : written.model.Layers()[0]->Segmentation()->objects) {
            byImage.at(std::size_t(object.imageIndex)).push_back(object);
        }
        fingers = written.model.Layers()[0]->Segmentation()->fingers;
        return byImage;
    }

    // Stands in for the user while a file is read: messages are gathered for the failure text and
    // each question is answered with no. HandObjects can use the class above its definition
    // because member function bodies are compiled as if they stood after the class.
    class CollectingPrompter : public Prompter {
      public:
        void Message(const std::string& text) override { messages += text; }
        bool AskYesNo(const std::string&) override { return false; }
        std::string messages;
    };

    TempDir dir;
    TestDocument doc;
    // Copies of what SetUp put into the layer. Comparing them with objects read back checks that a
    // command left those objects alone and that saving and loading kept them equal.
    SegObject start;
    SegObject square;
    // Filled by HandObjects, so it is empty until that has been called.
    std::vector<FingerSet> fingers;
    std::string annotation;
    std::string out;
};

// Measures how well an object fits the true hand on the given image, using samples of the hand's
// known outline. DistanceFigures also fills p95 and count, which are not needed here. A median
// hides a minority of points that lie far off, so it shows the general fit and not the worst spot.
double MedianDistance(const SegObject& object, int image) {
    const std::vector<tracksample::Vec> outline =
        tracksample::OutlineSamples(tracksample::MakeHand(image));
    double median = 0, p95 = 0;
    int count = 0;
    tracksample::DistanceFigures(object, outline, median, p95, count);
    return median;
}

// Image 1 is tracked from the hand on image 0, image 2 keeps its square, and image 3 is tracked
// from that square. The four points reported for image 3 show that the run went on from the square
// and not from the hand.
TEST_F(SegmentationCli, TrackLeavesImagesWithAnObjectAloneAndGoesOnFromThem) {
    const RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from",
                               "track0000.pgm", "--to", "track0003.pgm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[1].size(), 1u);
    // The tracked contour lies on the outline found on image 1, with points as far apart as
    // the user's: about as many, not the same number.
    const std::size_t tracked = objects[1][0].contours[0].points.size();
    EXPECT_NEAR(double(tracked), double(start.contours[0].points.size()), 15.0);
    // One line per image from the one after --from up to --to. Image 2 is listed as well, although
    // its object was only kept.
    EXPECT_EQ(run.out, "track0001.pgm contours 1 points " + std::to_string(tracked) +
                           "\n"
                           "track0002.pgm contours 1 points 4\n"
                           "track0003.pgm contours 1 points 4\n");
    EXPECT_EQ(run.err, "");

    ASSERT_EQ(objects[0].size(), 1u);
    EXPECT_EQ(objects[0][0], start);
    ASSERT_EQ(objects[1].size(), 1u);
    // The first frame's outline must have moved with the hand, so it is compared with the hand of
    // image 1 and not with start.
    EXPECT_LE(MedianDistance(objects[1][0], 1), 1.5);
    ASSERT_EQ(objects[2].size(), 1u);
    EXPECT_EQ(objects[2][0], square);
    ASSERT_EQ(objects[3].size(), 1u);
    // Main point 1 was at index 2 of the square, so finding it there again shows that the order of
    // the points and the mark went along to image 3.
    EXPECT_EQ(MainPointIndex(objects[3][0].contours[0], 1), 2);
    // The thumb tip went along to every tracked image.
    ASSERT_EQ(fingers.size(), 3u);
    // Entry 0 is the set from SetUp, so entry 1 is the first one the run added. Only the thumb was
    // set at the start, and the index finger must not appear from nowhere.
    EXPECT_EQ(fingers[1].imageIndex, 1);
    EXPECT_TRUE(fingers[1].tips[kThumb].IsSet());
    EXPECT_FALSE(fingers[1].tips[kIndex].IsSet());
}

// The counterpart of the test above: with --replace the square on image 2 gives way to the tracked
// hand.
TEST_F(SegmentationCli, TrackWithReplaceReplacesTheObjectsOnTheWay) {
    const RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from",
                               "track0000.pgm", "--to", "track0002.pgm", "--replace"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[1].size(), 1u);
    ASSERT_EQ(objects[2].size(), 1u);
    EXPECT_EQ(run.out, "track0001.pgm contours 1 points " +
                           std::to_string(objects[1][0].contours[0].points.size()) +
                           "\ntrack0002.pgm contours 1 points " +
                           std::to_string(objects[2][0].contours[0].points.size()) + "\n");
    // The square would be far from the hand's outline, so a small distance shows that it was
    // replaced. Image 3 lies beyond --to and must stay empty.
    EXPECT_LE(MedianDistance(objects[2][0], 2), 1.5);
    EXPECT_TRUE(objects[3].empty());
}

// Each case adds its arguments to "track ann.txt out.txt" and expects exactly one message. A case
// should be wrong in one way only, or the outcome would depend on which check the program makes
// first.
TEST_F(SegmentationCli, TrackUsageErrors) {
    const std::string from = "track0000.pgm", to = "track0003.pgm";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--layer", "hand", "--from", from},
         "track needs FILE.txt, OUT.txt, --layer NAME, --from IMAGE and --to IMAGE"},
        {{"--layer", "hand", "--from", from, "--to"}, "--to needs a value"},
        {{"--layer", "nope", "--from", from, "--to", to}, "no layer named \"nope\""},
        {{"--layer", "gest", "--from", from, "--to", to},
         "layer \"gest\" is not a segmentation (Layer 1/2) layer"},
        {{"--layer", "hand", "--from", "img.pgm", "--to", to}, "unknown image \"img.pgm\""},
        {{"--layer", "hand", "--from", from, "--to", "x"}, "unknown image \"x\""},
        {{"--layer", "hand", "--from", "track0001.pgm", "--to", to},
         "image \"track0001.pgm\" holds no object of layer \"hand\""},
        {{"--layer", "arm", "--from", from, "--to", to},
         "image \"track0000.pgm\" holds no object of layer \"arm\""},
        {{"--layer", "hand", "--from", from, "--to", to, "--length", "2"},
         "--length must lie between 3 and 1000000"},
        {{"--layer", "hand", "--from", from, "--to", to, "--gradient", "11"},
         "--gradient must lie between 1 and half of --length (10)"},
        {{"--layer", "hand", "--from", from, "--to", to, "--length", "x"},
         "--length needs a whole number, not \"x\""},
        {{"--layer", "hand", "--from", from, "--to", to, "--gradient"}, "--gradient needs a value"},
        {{"--layer", "hand", "--from", from, "--to", to, "--fast"}, "unknown option --fast"},
    };
    // The message doubles as the trace, so a failure names its case. The output path is shared by
    // the cases, so one wrongly written file would make the later cases fail the existence check
    // too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"track", annotation, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        // The whole error text is compared: the program's name, the message and the hint line. The
        // gradient case shows a default at work: --length is not given, yet the limit reads 10, so
        // 11 is just outside it.
        EXPECT_EQ(run.err, "tavlo-cli: " + c.message + "\nTry 'tavlo-cli --help'.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Backward when --to comes before --from, with the snap's Length and Gradient given.
TEST_F(SegmentationCli, TrackGoesBackwardWhenToComesFirst) {
    // The run starts from the square on image 2 and makes one step back to image 1. A gradient of
    // 3 is allowed because half of the length 12 is 6.
    const RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from",
                               "track0002.pgm", "--to", "track0001.pgm", "--length", "12",
                               "--gradient", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[1].size(), 1u);
    EXPECT_EQ(run.out, "track0001.pgm contours 1 points " +
                           std::to_string(objects[1][0].contours[0].points.size()) + "\n");
    // Image 0 lies beyond --to and image 2 is the starting point, so both keep their objects,
    // while image 3 is not on the way and stays empty.
    EXPECT_EQ(objects[0][0], start);
    EXPECT_EQ(objects[2][0], square);
    EXPECT_TRUE(objects[3].empty());
}

// When --to names an image that holds an object (a keyframe), the images between get the blend
// of a run forward from --from and one backward from the keyframe, which stays as it was.
TEST_F(SegmentationCli, TrackToAKeyframeFillsTheImagesBetween) {
    Layer& hand = test::Arrange(*doc.model.Layers()[0]);
    // Without this the square would be an object between the two keyframes, and image 2 would be
    // kept instead of filled. It is the last element because SetUp added it after the hand.
    hand.Segmentation()->objects.pop_back();  // the square on image 2
    SegObject key =
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(3), 10));
    key.imageIndex = 3;
    hand.Segmentation()->objects.push_back(key);
    // SetUp has already saved the document, so the change above reaches the program only through a
    // newly written file.
    dir.Write("keys.txt", FormatAnnotationFile(doc.Source((dir.Path() / "keys.txt").string())));
    const RunResult run = Run({"track", (dir.Path() / "keys.txt").string(), out, "--layer",
                               "hand", "--from", "track0000.pgm", "--to", "track0003.pgm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = HandObjects(out);
    std::string expected;
    // Image 3 is part of the expected output although its object is not changed: its line reports
    // the keyframe's own points.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(objects[std::size_t(i)].size(), 1u) << i;
        expected += "track000" + std::to_string(i) + ".pgm contours 1 points " +
                    std::to_string(objects[std::size_t(i)][0].contours[0].points.size()) + "\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(objects[0][0], start);
    EXPECT_EQ(objects[3][0], key);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_LE(MedianDistance(objects[std::size_t(i)][0], i), 1.5) << i;
        // The overlap of the areas catches what the median distance can miss, such as a finger cut
        // off while most points still lie on the outline.
        EXPECT_GE(tracksample::MaskIoU(objects[std::size_t(i)][0], tracksample::MakeHand(i)), 0.95)
            << i;
    }
}

// Three failures in turn, each with exit code 1. The damaged images stay in the directory from one
// part to the next, so the order of the parts matters.
TEST_F(SegmentationCli, TrackFailures) {
    // An image on the way that cannot be decoded ends the run with its name; the images done
    // before it are kept and written.
    const std::string broken = dir.Write("track0002.pgm", std::string("P5\n640 480\n4095\nshort"));
    std::string reason;
    // The test asks the decoder itself for the reason, so the expected message follows the
    // decoder's wording.
    ASSERT_FALSE(LoadImageFile(broken, DecodeOptions(), nullptr, &reason));
    // With --replace image 2 has to be tracked and not just kept. Its square must still survive,
    // because the run ends before there is anything to put in its place.
    RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from", "track0000.pgm",
                         "--to", "track0003.pgm", "--replace"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot open \"" + broken + "\": " + reason + ".\n");
    {
        const auto objects = HandObjects(out);
        ASSERT_EQ(objects[1].size(), 1u);
        EXPECT_EQ(run.out, "track0001.pgm contours 1 points " +
                               std::to_string(objects[1][0].contours[0].points.size()) + "\n");
        EXPECT_EQ(objects[2][0], square);
        EXPECT_TRUE(objects[3].empty());
    }
    // Otherwise the last part could read this older file and take it for its own result.
    std::filesystem::remove(out);


    // A file that cannot be written: its directory's place is taken by a plain file.
    const std::string blocked = dir.Write("plain", std::string("x")) + "/out.txt";
    // The run ends at image 1, so the broken image 2 does not get in the way and saving is the
    // step that fails.
    run = Run({"track", annotation, blocked, "--layer", "hand", "--from", "track0000.pgm", "--to",
               "track0001.pgm"});
    EXPECT_EQ(run.exitCode, 1);
    // rfind with position 0 matches only at the start of the text, which makes this a prefix
    // check. The system's reason after the colon is left open.
    EXPECT_EQ(run.err.rfind("Cannot save \"" + blocked + "\": ", 0), 0u) << run.err;

    // An image where the outline cannot be followed (flat grey: the flow finds nothing) stops
    // the run there, empty.
    std::string flat = "P5\n640 480\n4095\n";
    for (int i = 0; i < 640 * 480; ++i) {
        // With a maximum of 4095 a PGM sample takes two bytes, high byte first, so each pixel is
        // 0x0800, or 2048. The explicit length 2 is needed because the zero byte would otherwise
        // end the string.
        flat += std::string("\x08\x00", 2);
    }
    dir.Write("track0001.pgm", flat);
    // Image 1 is the first step, so the run stops before it reaches the broken image 2. The output
    // file is still written, with nothing added for image 1.
    run = Run({"track", annotation, out, "--layer", "hand", "--from", "track0000.pgm", "--to",
               "track0003.pgm"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Track stopped at track0001.pgm: the outline could not be followed.\n");
    EXPECT_TRUE(HandObjects(out)[1].empty());
    std::filesystem::remove(out);
}

// Goes through five steps of saving for both commands, ten runs in all. Since the old content must
// survive a fault even at "rename", new content must not be written straight into the target file.
TEST_F(SegmentationCli, AFailingWriteStepKeepsTheOldFile) {
    const std::string json = (dir.Path() / "out.json").string();
    for (const char* step : {"open", "write", "sync", "close", "rename"}) {
        for (const bool coco : {false, true}) {
            SCOPED_TRACE(std::string(step) + (coco ? " coco" : " track"));
            const std::string target = coco ? json : out;
            // Written anew for each run, so every round starts from a known old file.
            dir.Write(coco ? "out.json" : "out.txt", std::string("old"));
            // The variable is set in the test's own environment, from which the program is to pick
            // it up. No fatal assertion stands between here and unsetenv, so the fault cannot leak
            // into later runs.
            ASSERT_EQ(setenv("TAVLO_TEST_WRITE_FAULT", step, 1), 0);
            const RunResult run = coco ? Run({"coco", annotation, target})
                                       : Run({"track", annotation, target, "--layer", "hand",
                                              "--from", "track0000.pgm", "--to", "track0001.pgm"});
            unsetenv("TAVLO_TEST_WRITE_FAULT");
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "Cannot save \"" + target + "\": Input/output error.\n");
            EXPECT_EQ(ReadFile(target), "old");
        }
    }
}

// The outline from a box, headless: the box 10 pixels around the hand on image 3 gives the hand's
// outline; an object already there goes only with --replace.
TEST_F(SegmentationCli, OutlineFromABoxAddsTheImagesObject) {
    const tracksample::Hand hand = tracksample::MakeHand(3);
    // The minimums start at the image size and the maximums at 0, so the first pixel inside the
    // hand sets the box and later ones widen it.
    int x0 = tracksample::kWidth, y0 = tracksample::kHeight, x1 = 0, y1 = 0;
    for (int row = 0; row < tracksample::kHeight; ++row) {
        for (int col = 0; col < tracksample::kWidth; ++col) {
            if (tracksample::Inside(hand, col, row)) {
                // Contour points count rows from the bottom.
                const int y = tracksample::kHeight - 1 - row;
                x0 = std::min(x0, col);
                x1 = std::max(x1, col);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // Corners given the other way round are the same box.
    const std::vector<std::string> box = {std::to_string(x1 + 10), std::to_string(y1 + 10),
                                          std::to_string(x0 - 10), std::to_string(y0 - 10)};
    // The image name is element 6 of this list, and it is overwritten below. Keep that index in
    // step when adding arguments.
    std::vector<std::string> args = {"outline", annotation, out,     "--layer",
                                     "hand",    "--image",  "track0003.pgm", "--box"};
    args.insert(args.end(), box.begin(), box.end());
    RunResult run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[3].size(), 1u);
    const SegObject& found = objects[3][0];
    ASSERT_EQ(found.contours.size(), 1u);
    EXPECT_FALSE(found.contours[0].inner);
    EXPECT_EQ(run.out, "track0003.pgm contours 1 points " +
                           std::to_string(found.contours[0].points.size()) + "\n");
    // Box works on a crop at half resolution, where the narrow gaps between this hand's
    // knuckles close (0.903 here); on the sample's hand it holds 0.978 (test_tracking).
    EXPECT_GE(tracksample::MaskIoU(found, hand), 0.9);
    EXPECT_EQ(objects[0][0], start);

    // Image 2 holds the square: kept without --replace (a usage error), replaced with it.
    args[6] = "track0002.pgm";
    // Each run reads the unchanged annotation file and not the previous output, so the square is
    // there again every time.
    run = Run(args);
    EXPECT_EQ(run.exitCode, 2);
    // Only the first line is compared, since a usage error is followed by a hint line.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "tavlo-cli: image \"track0002.pgm\" already holds an object of layer \"hand\" "
              "(--replace replaces it)");
    args.push_back("--replace");
    run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(HandObjects(out)[2].size(), 1u);
    EXPECT_NE(HandObjects(out)[2][0], square);

    // A box too small to hold an outline finds nothing, and writes nothing.
    run = Run({"outline", annotation, out, "--layer", "arm", "--image", "track0001.pgm", "--box",
               "5", "5", "9", "9"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tavlo-cli: no outline found in the box on track0001.pgm\n");
    ASSERT_EQ(HandObjects(out)[2].size(), 1u);  // the file of the run before, untouched
    EXPECT_NE(HandObjects(out)[2][0], square);
}

// The --box option takes exactly four values: three are too few, and a fifth word is read as the
// next option, which is why --x is reported as unknown. A whole number too large for a 32-bit int,
// 99999999999, gets the same message as 4.5.
TEST_F(SegmentationCli, OutlineUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--layer", "hand", "--image", "track0001.pgm"},
         "outline needs FILE.txt, OUT.txt, --layer NAME, --image IMAGE and --box X0 Y0 X1 Y1"},
        {{"--layer", "hand", "--image", "track0001.pgm", "--box", "1", "2", "3"},
         "--box needs X0 Y0 X1 Y1"},
        {{"--layer", "hand", "--image", "track0001.pgm", "--box", "1", "2", "3", "4.5"},
         "--box needs four whole numbers, not \"4.5\""},
        {{"--layer", "hand", "--image", "track0001.pgm", "--box", "1", "2", "3",
          "99999999999"},
         "--box needs four whole numbers, not \"99999999999\""},
        {{"--layer", "gest", "--image", "track0001.pgm", "--box", "1", "2", "3", "4"},
         "layer \"gest\" is not a segmentation (Layer 1/2) layer"},
        {{"--layer", "hand", "--image", "nosuch", "--box", "1", "2", "3", "4"},
         "unknown image \"nosuch\""},
        {{"--layer", "hand", "--image", "track0001.pgm", "--box", "1", "2", "3", "4", "--x"},
         "unknown option --x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"outline", annotation, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tavlo-cli: " + c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Goes from a full export to single layers and then to images that cannot be decoded. The image
// files are damaged step by step, so the order of the parts matters.
TEST_F(SegmentationCli, CocoWritesTheSegmentationLayers) {
    const std::string json = (dir.Path() / "out.json").string();
    RunResult run = Run({"coco", annotation, json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const QJsonObject coco =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json))).object();
    const QJsonArray images = coco["images"].toArray();
    ASSERT_EQ(images.size(), kImages);
    EXPECT_EQ(images[3].toObject()["file_name"].toString(), "track0003.pgm");
    EXPECT_EQ(images[3].toObject()["width"].toInt(), 640);
    EXPECT_EQ(images[3].toObject()["height"].toInt(), 480);
    const QJsonArray categories = coco["categories"].toArray();
    // The gesture layer is left out, while "arm" is listed although it holds no objects.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].toObject()["name"].toString(), "hand");
    EXPECT_EQ(categories[1].toObject()["name"].toString(), "arm");
    const QJsonArray annotations = coco["annotations"].toArray();
    ASSERT_EQ(annotations.size(), 2);
    // Image ids count from 1: the hand on image 0 has id 1 and the square on image 2 has id 3. The
    // single keypoint of the hand is its thumb tip.
    EXPECT_EQ(annotations[0].toObject()["image_id"].toInt(), 1);
    EXPECT_EQ(annotations[0].toObject()["num_keypoints"].toInt(), 1);
    EXPECT_EQ(annotations[1].toObject()["image_id"].toInt(), 3);
    EXPECT_EQ(annotations[1].toObject()["attributes"].toObject()["person_modality"].toString(),
              "subject1");

    // Without --layer the gesture layer is passed over silently, but naming it is a usage error.
    run = Run({"coco", annotation, json, "--layer", "gest"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "tavlo-cli: layer \"gest\" is not a segmentation (Layer 1/2) layer");
    // An empty layer is a valid choice and gives a file without annotations, not an error.
    run = Run({"coco", annotation, json, "--layer", "arm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json)))
                  .object()["annotations"]
                  .toArray()
                  .size(),
              0);

    // An image without objects that cannot be decoded is left out of the images; the others
    // keep their ids, which the annotations name.
    dir.Write("track0001.pgm", std::string("not an image"));
    run = Run({"coco", annotation, json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject without =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json))).object();
    ASSERT_EQ(without["images"].toArray().size(), kImages - 1);
    // With image 1 gone, image 2 moves up to position 1 of the array but keeps id 3, so the
    // square's annotation still points to it.
    EXPECT_EQ(without["images"].toArray()[1].toObject()["id"].toInt(), 3);
    EXPECT_EQ(without["images"].toArray()[1].toObject()["file_name"].toString(), "track0002.pgm");
    EXPECT_EQ(without["annotations"].toArray().size(), 2);

    // One that carries an object stops the export: its size is needed.
    const std::string broken = dir.Write("track0002.pgm", std::string("not an image"));
    std::string reason;
    ASSERT_FALSE(LoadImageFile(broken, DecodeOptions(), nullptr, &reason));
    // A new file name is used because out.json exists from the runs above, and only a fresh path
    // can show that the failed export left no file.
    run = Run({"coco", annotation, (dir.Path() / "other.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot save \"" + (dir.Path() / "other.json").string() +
                           "\": cannot decode track0002.pgm: " + reason + ".\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "other.json"));
}

}  // namespace
