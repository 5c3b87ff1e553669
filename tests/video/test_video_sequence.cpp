// A video file opened as the document's sequence: its frames stepped through by the loader, its
// annotation file written, read back and moved, and the annotation commands of tavlo-cli on it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "ElanCheck.h"
#include "ExportTestTools.h"
#include "VideoTestFiles.h"
#include "annotation/AnnotationFile.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "segmentation/SegRecords.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"
#include "video/NumberedVideo.h"

using namespace tavlo;
using tavlo::test::MakeVideo;
using tavlo::test::ReadFile;
using tavlo::test::RunProgram;
using tavlo::test::TempDir;
using tavlo::test::VideoRecipe;
using tavlo::test::ParseXml;
using tavlo::test::XmlElement;
using tavlo::video_fixtures::ReadFrameNumber;
namespace fs = std::filesystem;

namespace {

// Must stand in the test's own body, ahead of any call that makes a video, because GTEST_SKIP
// skips by returning from the enclosing function.
#define SKIP_WITHOUT_FFMPEG()                                                            \
    if (video_fixtures::FfmpegPath().empty()) {                                          \
        GTEST_SKIP() << "the ffmpeg program is not installed; it makes the test videos"; \
    }

// With scene cuts off, -g 12 puts an I-frame at regular places, and open GOPs let B-frames shown
// before an I-frame refer to pictures of the group before it. Decoding that starts at such an
// I-frame cannot rebuild those B-frames, which makes this the demanding recipe for seeking.
const VideoRecipe kH264{"seq-h264.mp4",
                        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "3", "-g", "12",
                         "-x264-params", "open-gop=1:b-adapt=0:scenecut=0"}};
const VideoRecipe kFfv1{"seq-ffv1.mkv", {"-c:v", "ffv1"}};
const VideoRecipe kMpeg4{"seq-mpeg4.avi", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "4"}};
// Motion JPEG codes every picture by itself, so this recipe has no dependence between frames,
// unlike the ones with B-frames.
const VideoRecipe kMjpeg{"seq-mjpeg.mov", {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}};
const VideoRecipe kVp9{"seq-vp9.webm",
                       {"-c:v", "libvpx-vp9", "-g", "12", "-deadline", "good", "-cpu-used", "8",
                        "-b:v", "200k"}};
// Frame n at 33n + 7(n mod 4) ms.
const VideoRecipe kVfr{"seq-vfr.mp4",
                       {"-vf", "settb=1/1000,setpts=33*N+7*mod(N\\,4)", "-fps_mode", "vfr",
                        "-enc_time_base", "1:1000", "-video_track_timescale", "1000", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-g", "12"}};

// The video `recipe` copied into a folder of its own, as a user keeps a clip beside its
// annotation file.
std::string VideoIn(const TempDir& dir, const VideoRecipe& recipe) {
    // The helper returns a value, so it cannot use ASSERT, which returns nothing. If the video was
    // not made, the expectation records ffmpeg's error and copy_file then throws on the empty
    // path, which ends the test.
    std::string error;
    const std::string made = MakeVideo(recipe, error);
    EXPECT_FALSE(made.empty()) << error;
    const fs::path target = dir.Path() / recipe.name;
    // A copy, because tests rename the video or write beside it, while the shared one has to stay
    // in place for other tests using the same recipe.
    fs::copy_file(made, target, fs::copy_options::overwrite_existing);
    return target.string();
}

// The title a document should show at frame n. The number after the slash is the last index, not
// the count: frame 7 of 48 in seq-ffv1.mkv gives "Tavlo - seq-ffv1.mkv#000007 - [7/47]". Six
// digits are enough for the 48 frames of these videos.
std::string Title(const std::string& name, int n, int count) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", n);
    return "Tavlo - " + name + "#" + number + " - [" + std::to_string(n) + "/" +
           std::to_string(count - 1) + "]";
}

// Reads the number drawn into the picture itself, so it tells which frame was really decoded,
// whatever the title says. With no picture it gives -2, which no expected frame number equals, so
// the check fails instead of dereferencing null.
int ShownNumber(const CtavloDoc& doc) {
    return doc.sequence.currentImage ? ReadFrameNumber(*doc.sequence.currentImage) : -2;
}

// Four corners in order round the square, without repeating the first at the end. All have mark 0.
Contour Square(int x, int y, int side) {
    Contour contour;
    for (const auto& [px, py] :
         std::vector<std::pair<int, int>>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}) {
        contour.points.push_back(ContourPoint{px, py, 0});
    }
    return contour;
}

// A (hidden) segmentation object on frames 5 and 9 and a gesture event over frames 3 to 12 (stroke 5 to
// 8), with one person and one gesture, saved beside the video as "ann.txt".
std::string AnnotateAndSave(CtavloDoc& doc, const std::string& folder) {
    doc.model.BuildPersons().AddEntry("right_hand");
    doc.model.BuildGestures().AddEntry("point");
    Layer* hand = doc.model.AddLayer(LayerType::Segmentation, "hand");
    for (int frame : {5, 9}) {
        SegObject object;
        object.imageIndex = frame;
        // The frame number shifts the square, so the two objects differ: corners from (25, 10) to
        // (55, 40) on frame 5 and from (29, 10) to (59, 40) on frame 9. Both lie well inside the
        // 128 x 96 picture.
        object.contours.push_back(Square(20 + frame, 10, 30));
        hand->Segmentation()->objects.push_back(object);
    }
    // The reader hides segmentation layers; saved hidden, the file reads back as written.
    doc.model.ShowLayer(*hand, false);
    Layer* gestures = doc.model.AddLayer(LayerType::Gestures, "right");
    gestures->Events()->Append(GestureEvent{{3, 12, true}, {5, 8, true}, 0});
    // Callers open the video first and pass the folder it lies in; that is what lets the saved
    // file refer to it with the relative path "./".
    doc.annotationFileName = folder + "/ann.txt";
    EXPECT_TRUE(doc.WriteAnnotationFile());
    return doc.annotationFileName;
}

// The parameter is the address of one of the recipes above, which live as long as the program. The
// instantiated suite is called Containers/VideoSequence, so the plain TESTs named VideoSequence
// further down are a separate suite and do not use this fixture.
class VideoSequence : public ::testing::TestWithParam<const VideoRecipe*> {};

TEST_P(VideoSequence, FramesAreStepsOfTheSequenceAndItsAnnotationFileReadsBackByteForByte) {
    SKIP_WITHOUT_FFMPEG();
    const VideoRecipe& recipe = *GetParam();
    TempDir dir;
    const std::string video = VideoIn(dir, recipe);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    ASSERT_TRUE(doc.OnOpenDocument(video)) << ::testing::PrintToString(prompter.messages);
    const int count = recipe.count;
    ASSERT_EQ(doc.ImageCount(), count);
    EXPECT_EQ(doc.TitleText(), Title(recipe.name, 0, count));
    EXPECT_EQ(ShownNumber(doc), 0);
    // Forward one by one, a jump, back one (from the buffer or by seeking), and around the end.
    const std::vector<std::pair<int, int>> steps = {{1, 1},  {1, 2},  {1, 3},   {30, 33},
                                                    {-1, 32}, {-9, 23}, {-24, count - 1}, {1, 0}};
    // The steps build on one another, so their order counts. From 23 a step of -24 arrives at -1,
    // which wraps to the last frame, 47, and the step of 1 after it wraps back to 0.
    for (const auto& [step, expected] : steps) {
        if (step > 0) {
            doc.NextImage(step);
        } else {
            // PreviousImage takes the distance as a positive number, hence the sign change.
            doc.PreviousImage(-step);
        }
        EXPECT_EQ(doc.TitleText(), Title(recipe.name, expected, count));
        // Title and picture are checked separately, as a decoder that lands one frame off would
        // still leave the title right.
        EXPECT_EQ(ShownNumber(doc), expected) << "after a step of " << step;
    }
    EXPECT_EQ(prompter.messages, std::vector<std::string>{});

    const std::string annotation = AnnotateAndSave(doc, dir.Path().string());
    const std::string saved = ReadFile(annotation);
    // rfind with start position 0 can match nowhere but at the very beginning, so this is a test
    // for a prefix. The path "./" is what makes the move below possible: an absolute one would
    // still point to the old folder.
    EXPECT_EQ(saved.rfind("#PATH ./\n#TYPE " + recipe.name + "#\n\n", 0), 0u) << saved;
    EXPECT_NE(saved.find(recipe.name + "#000009"), std::string::npos) << saved;

    // The folder moves, video and annotation file together; the file opens there as it was.
    const fs::path moved = dir.Path() / "moved";
    fs::create_directories(moved);
    fs::rename(video, moved / recipe.name);
    fs::rename(annotation, moved / "ann.txt");
    // The second document gets a prompter of its own, so the messages checked at the end come from
    // reopening alone.
    RecordingPrompter second;
    CtavloDoc reopened(second);
    ASSERT_TRUE(reopened.OnOpenDocument((moved / "ann.txt").string()))
        << ::testing::PrintToString(second.messages);
    EXPECT_EQ(reopened.ImageCount(), count);
    EXPECT_EQ(reopened.TitleText(), Title(recipe.name, 0, count));
    ASSERT_EQ(reopened.model.Layers().size(), 2u);
    EXPECT_EQ(reopened.model.Layers()[0]->Segmentation()->objects.size(), 2u);
    EXPECT_EQ(reopened.model.Layers()[0]->Segmentation()->objects[1].imageIndex, 9);
    // Formats the annotations again from what was read, without writing a file. Equal bytes mean
    // that reading lost, added and reordered nothing that the format holds.
    EXPECT_TRUE(reopened.FormatAnnotations() == saved) << reopened.FormatAnnotations();
    EXPECT_EQ(second.messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSequence,
                         ::testing::Values(&kH264, &kFfv1, &kMpeg4, &kMjpeg, &kVp9, &kVfr),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in a parameter's
                             // name, so "seq-h264.mp4" becomes "seq_h264_mp4". The names must also
                             // stay distinct after the replacement.
                             std::string name = info.param->name;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(VideoSequence, AVideoThatCannotBeOpenedLeavesTheSequenceAsItWas) {
    SKIP_WITHOUT_FFMPEG();
    TempDir dir;
    const std::string video = VideoIn(dir, kFfv1);
    const std::string text = dir.Write("notes.mp4", std::string("these are notes, not a video\n"));
    const std::string empty = dir.Write("empty.mkv", std::string());
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    ASSERT_TRUE(doc.OnOpenDocument(video));
    // Moves off frame 0, so that a failed open that reset the position would show.
    doc.NextImage(7);
    const DecodedImagePtr shown = doc.sequence.currentImage;
    for (const auto& [path, reason] :
         std::vector<std::pair<std::string, std::string>>{
             {text, "Invalid data found when processing input"},
             {empty, "Invalid data found when processing input"},
             {(dir.Path() / "gone.avi").string(), "No such file or directory"}}) {
        // The whole list of messages is compared below, so what the previous path left has to go
        // first.
        prompter.messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path));
        EXPECT_EQ(prompter.messages,
                  std::vector<std::string>{"Cannot open \"" + path + "\": " + reason + "."});
        EXPECT_TRUE(prompter.questions.empty()) << "nothing was offered for saving";
        EXPECT_EQ(doc.ImageCount(), 48);
        EXPECT_EQ(doc.TitleText(), Title(kFfv1.name, 7, 48));
        // Compares pointers: the very same picture must still be held, not an equal one decoded
        // again.
        EXPECT_EQ(doc.sequence.currentImage, shown);
        doc.NextImage(1);
        EXPECT_EQ(ShownNumber(doc), 8) << "the sequence still steps";
        // Back to frame 7, where the next path's checks expect the document to be.
        doc.PreviousImage(1);
    }

    // An annotation file whose video is gone says which file it looked for.
    TempDir other;
    // A small annotation file with an empty person list, whose #TYPE line names a video that was
    // never put in the folder. The expected message therefore has the folder joined with
    // "lost.mp4", not the annotation file's own name.
    const std::string annotation =
        other.Write("ann.txt", "#PATH ./\n#TYPE lost.mp4#\n\n#Person_Modality_List\n#ENDLIST\n");
    // This prompter is shared with the first document and still holds the message about the last
    // path.
    prompter.messages.clear();
    CtavloDoc fresh(prompter);
    EXPECT_FALSE(fresh.OnOpenDocument(annotation));
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"Cannot open \"" + other.DirWithSeparator() +
                                       "lost.mp4\": No such file or directory."});
}

// The annotation commands of tavlo-cli on the annotation file of a video: frame names are the
// images' names in every output.
TEST(VideoSequence, AnnotationCommandsWorkOnTheFramesOfAVideo) {
    SKIP_WITHOUT_FFMPEG();
    TempDir dir;
    const std::string video = VideoIn(dir, kH264);
    const std::string name = kH264.name;
    std::string annotation;
    {
        // The document lives just for this block, so it is gone before the commands below open the
        // file it wrote.
        RecordingPrompter prompter;
        CtavloDoc doc(prompter);
        ASSERT_TRUE(doc.OnOpenDocument(video));
        annotation = AnnotateAndSave(doc, dir.Path().string());
    }

    auto run = RunProgram(TAVLO_CLI, {"check", annotation});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("images 48\n", 0), 0u) << run.out;

    run = RunProgram(TAVLO_CLI, {"pets", annotation, (dir.Path() / "out.pets").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string pets = ReadFile((dir.Path() / "out.pets").string());
    // The four names are the gesture's start, its stroke's start and end, and the gesture's end:
    // frames 3, 5, 8 and 12 as AnnotateAndSave set them.
    EXPECT_NE(pets.find(name + "#000003 " + name + "#000005 " + name + "#000008 " + name +
                        "#000012\n"),
              std::string::npos)
        << pets;

    const fs::path masks = dir.Path() / "masks";
    fs::create_directories(masks);
    run = RunProgram(TAVLO_CLI, {"masks", annotation, "--out", masks.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // After the frame's name come the layer "hand", the entry "right_hand" and a number that runs
    // on over the objects, 00 for frame 5 and 01 for frame 9. The frame's '#' stays in the file
    // name here.
    EXPECT_EQ(run.out, "128 96 " + masks.string() + "/" + name + "#000005_hand_right_hand_00.pgm\n" +
                           "128 96 " + masks.string() + "/" + name +
                           "#000009_hand_right_hand_01.pgm\n");

    const std::string tracked = (dir.Path() / "tracked.txt").string();
    run = RunProgram(TAVLO_CLI, {"track", annotation, tracked, "--layer", "hand", "--from",
                                 name + "#000005", "--to", name + "#000007"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The starting frame, 5, is not reported: output begins with the first frame tracked to, 6,
    // and goes on to 7.
    EXPECT_EQ(run.out.rfind(name + "#000006 contours 1 points ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n" + name + "#000007 contours 1 points "), std::string::npos)
        << run.out;
    run = RunProgram(TAVLO_CLI, {"check", tracked});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The two objects saved on frames 5 and 9, plus the new ones on 6 and 7, make four.
    EXPECT_NE(run.out.find("objects 4\n"), std::string::npos) << run.out;

    // COCO with the pictures: the two annotated frames as PNG, each showing its own number.
    const fs::path pictures = dir.Path() / "pictures";
    fs::create_directories(pictures);
    const std::string json = (dir.Path() / "coco.json").string();
    run = RunProgram(TAVLO_CLI, {"coco", annotation, json, "--images", pictures.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonArray images =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json))).object()["images"].toArray();
    // The file lists every frame of the video, while pictures are written for the annotated ones
    // alone.
    ASSERT_EQ(images.size(), 48);
    for (int frame = 0; frame < 48; ++frame) {
        const std::string fileName =
            images[frame].toObject()["file_name"].toString().toStdString();
        char number[8];
        std::snprintf(number, sizeof number, "%06d", frame);
        if (frame != 5 && frame != 9) {
            EXPECT_EQ(fileName, name + "#" + number);
            continue;
        }
        // An exported picture has '_' in place of the '#' and a path relative to the JSON file's
        // folder, which is why joining it to that folder below finds the file.
        EXPECT_EQ(fileName, "pictures/" + name + "_" + number + ".png");
        std::string error;
        const DecodedImagePtr png =
            LoadImageFile((dir.Path() / fileName).string(), DecodeOptions{}, nullptr, &error);
        ASSERT_NE(png, nullptr) << error;
        EXPECT_EQ(ReadFrameNumber(*png), frame);
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        written.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so they are sorted before the
    // comparison with the exact list. That list also shows that none of the other 46 frames was
    // written.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{name + "_000005.png", name + "_000009.png"}));

    // A folder that is not there: nothing is written, the COCO file included.
    const std::string missing = (dir.Path() / "missing").string();
    const std::string other = (dir.Path() / "other.json").string();
    run = RunProgram(TAVLO_CLI, {"coco", annotation, other, "--images", missing});
    EXPECT_EQ(run.exitCode, 1);
    // The message names both the file that was asked for and the picture that failed, which is the
    // first annotated one, frame 5. The missing folder must not be created on the way.
    EXPECT_EQ(run.err, "Cannot save \"" + other + "\": cannot write " + missing + "/" + name +
                           "_000005.png: No such file or directory.\n");
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(missing));
}

// The same export in the program, with the loader decoding ahead on its own thread: the two
// threads share the one decoder, which keeps its place in the file between calls.
TEST(VideoSequence, ExportDecodesBesideTheLoader) {
    SKIP_WITHOUT_FFMPEG();
    TempDir dir;
    const std::string video = VideoIn(dir, kH264);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    ASSERT_TRUE(doc.OnOpenDocument(video));
    AnnotateAndSave(doc, dir.Path().string());
    const fs::path pictures = dir.Path() / "pictures";
    fs::create_directories(pictures);
    for (int round = 0; round < 3; ++round) {
        // The three rounds land on frames 17, 34 and, since 51 wraps round 48, 3, so the loader is
        // at work in different parts of the video while the export needs frames 5 and 9.
        doc.NextImage(17);  // the loader reads ahead from elsewhere while the export runs
        ASSERT_TRUE(doc.ExportCocoTo((dir.Path() / "c.json").string(), "", pictures.string()))
            << ::testing::PrintToString(prompter.messages);
        for (int frame : {5, 9}) {
            char number[8];
            std::snprintf(number, sizeof number, "%06d", frame);
            std::string error;
            const DecodedImagePtr png = LoadImageFile(
                (pictures / (kH264.name + "_" + number + ".png")).string(), DecodeOptions{},
                nullptr, &error);
            ASSERT_NE(png, nullptr) << error;
            EXPECT_EQ(ReadFrameNumber(*png), frame);
        }
        // The picture on show must still belong to the current index, so a frame decoded for the
        // export must not end up in the sequence.
        EXPECT_EQ(ShownNumber(doc), doc.sequence.currentIndex.load());
    }
}

// The ELAN export of a video: the frames' own times, the video linked from the header, and a
// document that keeps ELAN's structure.
TEST(VideoSequence, ElanExportUsesTheFramesOwnTimesAndLinksTheVideo) {
    SKIP_WITHOUT_FFMPEG();
    struct Case {
        const VideoRecipe* recipe;
        std::string mime;
        // The gesture 3..12 with its stroke 5..8, and the gesture 40..47 (the last frame).
        std::vector<std::int64_t> times;  // begin, end of each gesture, then of each stroke
    };
    // Frame n of the variable-rate video is at 33n + 7(n mod 4) ms; the last frame lasts one
    // period of the video's average rate.
    const std::vector<Case> cases = {
        {&kVfr, "video/mp4", {120, 436, 1320, 0, 172, 304, 1452, 0}},
        {&kFfv1, "video/x-matroska", {120, 520, 1600, 1920, 200, 360, 1760, 1920}},
    };
    // An event ends where the frame after its last one begins. In the variable-rate video the
    // gesture 3..12 runs from 99 + 21 = 120 ms to the start of frame 13, 429 + 7 = 436 ms. At 25
    // frames a second it runs from 3 x 40 = 120 to 13 x 40 = 520 ms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe->name);
        TempDir dir;
        const std::string video = VideoIn(dir, *c.recipe);
        RecordingPrompter prompter;
        CtavloDoc doc(prompter);
        ASSERT_TRUE(doc.OnOpenDocument(video));
        doc.model.BuildGestures().AddEntry("point");
        Layer* layer = doc.model.AddLayer(LayerType::Gestures, "right");
        layer->Events()->Append(GestureEvent{{3, 12, true}, {5, 8, true}, 0});
        layer->Events()->Append(GestureEvent{{40, 47, true}, {44, 47, true}, 0});
        doc.annotationFileName = (dir.Path() / "ann.txt").string();
        ASSERT_TRUE(doc.WriteAnnotationFile());
        // Frame 47 has no successor to end it, so one average period is added to its time. For the
        // 25 per second video that is 1880 + 40 = 1920 ms.
        const std::int64_t lastEnd =
            doc.sequence.Source().FrameTimeMs(47) +
            std::llround(1000.0 / doc.sequence.Source().FrameRate());

        // The export goes one folder below the video, so that the relative link has to climb with
        // "../".
        fs::create_directories(dir.Path() / "elan");
        const std::string eaf = (dir.Path() / "elan" / "out.eaf").string();
        const auto run =
            RunProgram(TAVLO_CLI, {"eaf", doc.annotationFileName, eaf, "--fps", "10"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        XmlElement root;
        std::string error;
        ASSERT_TRUE(ParseXml(ReadFile(eaf), root, error)) << error;
        const test::Tiers tiers = test::CheckDocument(root);
        ASSERT_EQ(tiers.at("right").size(), 2u);
        ASSERT_EQ(tiers.at("right stroke").size(), 2u);
        std::vector<std::int64_t> times;
        // Gestures first and strokes second, begin before end, to match the order of the times in
        // the cases.
        for (const char* tier : {"right", "right stroke"}) {
            for (const test::Span& span : tiers.at(tier)) {
                times.push_back(span.begin);
                times.push_back(span.end);
            }
        }
        std::vector<std::int64_t> expected = c.times;
        // Entries 3 and 7 are the ends of the second gesture and of its stroke, both on the last
        // frame. They come from the source's own rate, since the variable-rate video's average is
        // not a round number to write down.
        expected[3] = expected[7] = lastEnd;
        EXPECT_EQ(times, expected);

        const std::vector<const XmlElement*> media =
            root.All("HEADER")[0]->All("MEDIA_DESCRIPTOR");
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media[0]->Attr("MEDIA_URL"), "file://" + video);
        EXPECT_EQ(media[0]->Attr("RELATIVE_MEDIA_URL"), "../" + c.recipe->name);
        EXPECT_EQ(media[0]->Attr("MIME_TYPE"), c.mime);
#ifdef TAVLO_XMLLINT
        // Built in where an xmllint program is configured. With --noout it prints no document, and
        // its exit code is nonzero when the file is not well-formed XML.
        const auto lint = RunProgram(TAVLO_XMLLINT, {"--noout", eaf});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
#endif
    }
}

}  // namespace
