#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>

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

constexpr int kImages = 4;

// Four images of the moving hand with an annotation file beside them: layer "hand" outlines the
// hand on image 0 (with its thumb tip) and holds a small square on image 2; "gest" is a gesture
// layer; "arm" is an empty segmentation layer.
class SegmentationCli : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), kImages));
        for (int i = 0; i < kImages; ++i) {
            doc.sequence.fileNames.push_back(tracksample::FrameName(i));
        }
        doc.sequence.sequenceDir = dir.DirWithSeparator();
        doc.sequence.imageType = "pgm";
        doc.model.BuildPersons().AddEntry("subject1");
        Layer& hand = doc.model.NewLayer(LayerType::Segmentation, "hand", 0);
        start =
            tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10));
        hand.Segmentation()->objects.push_back(start);
        FingerSet tips(0);
        tips.tips[kThumb] = {start.contours[0].points[5].x, start.contours[0].points[5].y};
        hand.Segmentation()->fingers.push_back(tips);
        square.imageIndex = 2;
        square.contours.push_back(
            Contour{{{10, 10, 0}, {30, 10, 0}, {30, 30, 1}, {10, 30, 0}}, false});
        hand.Segmentation()->objects.push_back(square);
        doc.model.NewLayer(LayerType::Gestures, "gest", 0);
        doc.model.NewLayer(LayerType::Segmentation, "arm", 0);
        annotation = (dir.Path() / "ann.txt").string();
        dir.Write("ann.txt", FormatAnnotationFile(doc.Source(annotation)));
        out = (dir.Path() / "out.txt").string();
    }

    RunResult Run(const std::vector<std::string>& args) { return RunProgram(TAVLO_CLI, args); }

    // The objects of layer "hand" in the file written, by image.
    std::vector<std::vector<SegObject>> HandObjects(const std::string& path) {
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

    class CollectingPrompter : public Prompter {
      public:
        void Message(const std::string& text) override { messages += text; }
        bool AskYesNo(const std::string&) override { return false; }
        std::string messages;
    };

    TempDir dir;
    TestDocument doc;
    SegObject start;
    SegObject square;
    std::vector<FingerSet> fingers;
    std::string annotation;
    std::string out;
};

double MedianDistance(const SegObject& object, int image) {
    const std::vector<tracksample::Vec> outline =
        tracksample::OutlineSamples(tracksample::MakeHand(image));
    double median = 0, p95 = 0;
    int count = 0;
    tracksample::DistanceFigures(object, outline, median, p95, count);
    return median;
}

TEST_F(SegmentationCli, TrackLeavesImagesWithAnObjectAloneAndGoesOnFromThem) {
    const RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from",
                               "track0000.pgm", "--to", "track0003.pgm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string points = std::to_string(start.contours[0].points.size());
    EXPECT_EQ(run.out, "track0001.pgm contours 1 points " + points +
                           "\n"
                           "track0002.pgm contours 1 points 4\n"
                           "track0003.pgm contours 1 points 4\n");
    EXPECT_EQ(run.err, "");

    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[0].size(), 1u);
    EXPECT_EQ(objects[0][0], start);
    ASSERT_EQ(objects[1].size(), 1u);
    EXPECT_LE(MedianDistance(objects[1][0], 1), 1.5);
    ASSERT_EQ(objects[2].size(), 1u);
    EXPECT_EQ(objects[2][0], square);
    ASSERT_EQ(objects[3].size(), 1u);
    EXPECT_EQ(MainPointIndex(objects[3][0].contours[0], 1), 2);
    // The thumb tip went along to every tracked image.
    ASSERT_EQ(fingers.size(), 3u);
    EXPECT_EQ(fingers[1].imageIndex, 1);
    EXPECT_TRUE(fingers[1].tips[kThumb].IsSet());
    EXPECT_FALSE(fingers[1].tips[kIndex].IsSet());
}

TEST_F(SegmentationCli, TrackWithReplaceReplacesTheObjectsOnTheWay) {
    const RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from",
                               "track0000.pgm", "--to", "track0002.pgm", "--replace"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string points = std::to_string(start.contours[0].points.size());
    EXPECT_EQ(run.out, "track0001.pgm contours 1 points " + points +
                           "\ntrack0002.pgm contours 1 points " + points + "\n");
    const auto objects = HandObjects(out);
    ASSERT_EQ(objects[2].size(), 1u);
    EXPECT_LE(MedianDistance(objects[2][0], 2), 1.5);
    EXPECT_TRUE(objects[3].empty());
}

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
        {{"--layer", "hand", "--from", to, "--to", from},
         "image \"track0000.pgm\" comes before \"track0003.pgm\""},
        {{"--layer", "hand", "--from", from, "--to", to, "--fast"}, "unknown option --fast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"track", annotation, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "tavlo-cli: " + c.message + "\nTry 'tavlo-cli --help'.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(SegmentationCli, TrackFailuresWriteNothing) {
    // An image on the way that cannot be decoded.
    const std::string broken = dir.Write("track0002.pgm", std::string("P5\n640 480\n4095\nshort"));
    std::string reason;
    ASSERT_FALSE(LoadImageFile(broken, DecodeOptions(), nullptr, &reason));
    RunResult run = Run({"track", annotation, out, "--layer", "hand", "--from", "track0000.pgm",
                         "--to", "track0003.pgm", "--replace"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Cannot open \"" + broken + "\": " + reason + ".\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // A file that cannot be written: its directory's place is taken by a plain file.
    const std::string blocked = dir.Write("plain", std::string("x")) + "/out.txt";
    run = Run({"track", annotation, blocked, "--layer", "hand", "--from", "track0000.pgm", "--to",
               "track0001.pgm"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Cannot save \"" + blocked + "\": ", 0), 0u) << run.err;
}

TEST_F(SegmentationCli, AFailingWriteStepKeepsTheOldFile) {
    const std::string json = (dir.Path() / "out.json").string();
    for (const char* step : {"open", "write", "sync", "close", "rename"}) {
        for (const bool coco : {false, true}) {
            SCOPED_TRACE(std::string(step) + (coco ? " coco" : " track"));
            const std::string target = coco ? json : out;
            dir.Write(coco ? "out.json" : "out.txt", std::string("old"));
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
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].toObject()["name"].toString(), "hand");
    EXPECT_EQ(categories[1].toObject()["name"].toString(), "arm");
    const QJsonArray annotations = coco["annotations"].toArray();
    ASSERT_EQ(annotations.size(), 2);
    EXPECT_EQ(annotations[0].toObject()["image_id"].toInt(), 1);
    EXPECT_EQ(annotations[0].toObject()["num_keypoints"].toInt(), 1);
    EXPECT_EQ(annotations[1].toObject()["image_id"].toInt(), 3);
    EXPECT_EQ(annotations[1].toObject()["attributes"].toObject()["person_modality"].toString(),
              "subject1");

    run = Run({"coco", annotation, json, "--layer", "gest"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "tavlo-cli: layer \"gest\" is not a segmentation (Layer 1/2) layer");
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
    EXPECT_EQ(without["images"].toArray()[1].toObject()["id"].toInt(), 3);
    EXPECT_EQ(without["images"].toArray()[1].toObject()["file_name"].toString(), "track0002.pgm");
    EXPECT_EQ(without["annotations"].toArray().size(), 2);

    // One that carries an object stops the export: its size is needed.
    const std::string broken = dir.Write("track0002.pgm", std::string("not an image"));
    std::string reason;
    ASSERT_FALSE(LoadImageFile(broken, DecodeOptions(), nullptr, &reason));
    run = Run({"coco", annotation, (dir.Path() / "other.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot save \"" + (dir.Path() / "other.json").string() +
                           "\": cannot decode track0002.pgm: " + reason + ".\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "other.json"));
}

}  // namespace
