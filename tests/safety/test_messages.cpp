/*
 * Pins down the exact messages and exit codes of the `eaf` command, and the time limit behind one
 * of them. The fixture saves an annotation file that the command line tool then reads as a
 * separate program, while the last test calls the ELAN functions directly. Times are in
 * milliseconds and must not pass 4294967295, so both the frame rate and the number of images
 * decide whether an export is possible.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "annotation/AnnotationFile.h"
#include "annotation/ElanExport.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;
namespace fs = std::filesystem;

namespace {

using tavlo::test::TestDocument;

// A saved annotation file over three images, beside them.
class ElanMessages : public ::testing::Test {
  protected:
    // The document is gone when SetUp returns; the tests work from the images and the annotation
    // file it left on disk.
    void SetUp() override {
        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        for (int i = 0; i < 3; ++i) {
            const std::string name = "img000" + std::to_string(i) + ".pgm";
            dir.Write(name, MakePGM(1, 1, 255, {i}));
            doc.sequence.fileNames.push_back(name);
        }
        doc.sequence.sequenceDir = dir.DirWithSeparator();
        doc.sequence.imageType = "pgm";
        doc.sequence.sequenceLoaded = true;
        annotation = (dir.Path() / "ann.txt").string();
        doc.annotationFileName = annotation;
        ASSERT_EQ(doc.Save(), CtavloDoc::SaveResult::Saved);
        out = (dir.Path() / "out.eaf").string();
    }

    TempDir dir;
    std::string annotation;
    std::string out;
};

TEST_F(ElanMessages, ADirectoryIsCalledOne) {
    const RunResult run = RunProgram(TAVLO_CLI, {"eaf", dir.Path().string(), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot open \"" + dir.Path().string() + "\": Is a directory.\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ElanMessages, ARateAtWhichATimeWouldNotFitIsAUsageError) {
    const std::string tooLow =
        " is too low for 3 images: their times would pass 4294967295 ms, "
        "the longest an ELAN document holds";
    const auto notANumber = [](const std::string& text) {
        return "--fps needs a number above 0 and at most 1000, not \"" + text + "\"";
    };
    // 1e-300 is a valid positive double, so it gets as far as the check on times. 1e-400 is
    // smaller than any positive double can be, so it is refused as a number, like 0.
    const struct {
        const char* fps;
        std::string message;
    } cases[] = {
        {"1e-300", std::string("--fps 1e-300") + tooLow},
        // Three images end at 3000 / fps ms: 6.9e-7 passes the limit, 7e-7 does not.
        {"6.9e-7", std::string("--fps 6.9e-7") + tooLow},
        {"nan", notANumber("nan")},
        {"inf", notANumber("inf")},
        {"0", notANumber("0")},
        {"-25", notANumber("-25")},
        {"1e-400", notANumber("1e-400")},
        {"1000.5", notANumber("1000.5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const RunResult run = RunProgram(TAVLO_CLI, {"eaf", annotation, out, "--fps", c.fps});
        // A usage error exits with 2, while an input that cannot be opened exits with 1, as in the
        // test above.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "tavlo-cli: " + c.message + "\nTry 'tavlo-cli --help'.\n");
        EXPECT_FALSE(fs::exists(out));
    }

    const RunResult slowest = RunProgram(TAVLO_CLI, {"eaf", annotation, out, "--fps", "7e-7"});
    EXPECT_EQ(slowest.exitCode, 0) << slowest.err;
    // The rate is written with a two-digit exponent, so 7e-7 from the command line is looked for
    // as 7e-07.
    EXPECT_NE(ReadFile(out).find("<PROPERTY NAME=\"frameRate\">7e-07</PROPERTY>"),
              std::string::npos);
}

TEST(ElanTimes, FitDependsOnTheImageCount) {
    // Without images there is no time to hold, so any rate fits. At 1 image per second, 4294967
    // images end at 4294967000 ms, just inside the limit, and one more ends at 4294968000 ms, past
    // it.
    EXPECT_TRUE(ElanTimesFit(0, 1e-300));
    EXPECT_FALSE(ElanTimesFit(1, 1e-300));
    EXPECT_TRUE(ElanTimesFit(4294967, 1.0));
    EXPECT_FALSE(ElanTimesFit(4294968, 1.0));
    // The true value is about 1e303 ms, far beyond 64 bits, so the result stops at the largest
    // integer.
    EXPECT_EQ(ElanTime(1, 1e-300), std::numeric_limits<std::int64_t>::max());

    // A time past the integer range is too late, never a wrapped negative one.
    TestDocument doc;
    doc.model.BuildGestures().AddEntry("point");
    doc.model.NewLayer(LayerType::Gestures, "hands", 0).Events()->Append(GestureEvent{{1, 1, true}, {1, 1, true}, 0});
    ElanInput input;
    input.fps = 1e-300;
    // This points into doc.model, so doc has to outlive the call below.
    input.gestures = &doc.model.Gestures();
    input.layers = doc.model.LayerViews();
    input.imageCount = 3;
    std::string eaf;
    std::string error;
    EXPECT_FALSE(FormatElanFile(input, eaf, error));
    EXPECT_EQ(error,
              "At 1e-300 images per second the events reach beyond the longest time ELAN can hold "
              "(4294967295 ms).");
}

}  // namespace
