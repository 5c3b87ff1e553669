/*
 * Checks that named pipes and endless devices are turned away by the image decoder, the document,
 * the annotation reader and the command line tool. The decoder hands its reason back as plain
 * text, and the document or the tool wraps it in a message naming the file. A file opened directly
 * as a document or as annotations is refused with a different wording, so the expected strings
 * come in two forms. The sequence tests build their own directories, because opening one picture
 * also lists its neighbours and the exact list matters there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "sequence/ImageDecoding.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;
namespace fs = std::filesystem;

namespace {

using tavlo::test::TestDocument;

// Named pipes with no writer (an open for reading would wait for one forever) and links to a
// device that never ends, each named like a file the program reads. The test's time limit
// turns a reader that blocks into a failure.
class SpecialFiles : public ::testing::Test {
  protected:
    // A fatal assertion here makes gtest skip the test body, so no test runs against a pipe that
    // was not made.
    void SetUp() override {
        for (const char* name : {"x.png", "x.pgm", "x.ppm", "x.txt"}) {
            ASSERT_EQ(::mkfifo((dir.Path() / name).c_str(), 0644), 0) << name;
        }
        // A link to the device needs no special rights, unlike making a device node, and also
        // shows that the check looks at the link's target.
        for (const char* name : {"zero.png", "zero.pgm", "zero.txt"}) {
            fs::create_symlink("/dev/zero", dir.Path() / name);
        }
    }
    std::string Path(const char* name) const { return (dir.Path() / name).string(); }

    TempDir dir;
};

TEST_F(SpecialFiles, TheDecoderNamesWhatTheFileIs) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"x.png", "not a regular file (a named pipe)"},
        {"x.pgm", "not a regular file (a named pipe)"},
        {"x.ppm", "not a regular file (a named pipe)"},
        {"zero.png", "not a regular file (a character device)"},
        {"zero.pgm", "not a regular file (a character device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompter prompter;
        std::string error;
        // The extension must not matter: the same pipe is refused as png, pgm and ppm, before any
        // format is tried for long enough to block.
        EXPECT_EQ(LoadImageFile(Path(c.name), DecodeOptions{}, &prompter, &error), nullptr);
        EXPECT_EQ(error, c.reason);
        // The decoder is given a prompter but stays silent about this failure. The caller reports
        // the returned reason, so a message here would tell the user twice.
        EXPECT_TRUE(prompter.messages.empty());
    }
}

TEST(SpecialFilesInASequence, AreImagesThatCannotBeRead) {
    // A pipe among the pictures is listed like any of them and shown as none, at once, with the
    // reason named once.
    TempDir dir;
    const std::string first = dir.Write("img0000.pgm", MakePGM(2, 2, 255, {1, 2, 3, 4}));
    ASSERT_EQ(::mkfifo((dir.Path() / "img0001.pgm").c_str(), 0644), 0);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    ASSERT_TRUE(doc.OnOpenDocument(first));
    EXPECT_EQ(doc.sequence.fileNames, (std::vector<std::string>{"img0000.pgm", "img0001.pgm"}));
    ASSERT_NE(doc.sequence.currentImage, nullptr);
    // The step itself succeeds: the index moves from 0 to 1 although there is no picture to show,
    // so the user can walk on past the pipe.
    doc.NextImage(1);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    EXPECT_EQ(doc.sequence.currentImage, nullptr);
    const std::string pipe = (dir.Path() / "img0001.pgm").string();
    EXPECT_EQ(prompter.messages, std::vector<std::string>{"Cannot open \"" + pipe +
                                                          "\": not a regular file (a named pipe)"});
    // Going back and forth meets the pipe a second time. The count stays at 1, so the failure has
    // to be remembered for as long as the sequence is open.
    doc.PreviousImage(1);
    doc.NextImage(1);
    EXPECT_EQ(prompter.messages.size(), 1u) << "once per open";
}

TEST(SpecialFilesInASequence, APictureNoReaderTakesIsReportedOnceNamingIt) {
    // Qt's reader refuses a damaged picture without a word of its own: the sequence says which
    // file it is and why, once per open.
    TempDir dir;
    // The text starts with the two-byte bitmap signature, so both name and beginning look right
    // and only decoding can fail.
    const std::string first = dir.Write("a.bmp", "BM not really a bitmap");
    dir.Write("b.bmp", "BM nor this");
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    // Unlike a pipe, a damaged regular file still opens as a sequence; only its picture is
    // missing.
    ASSERT_TRUE(doc.OnOpenDocument(first));
    doc.NextImage(1);
    doc.NextImage(1);
    EXPECT_EQ(doc.sequence.currentImage, nullptr);
    const std::string a = (dir.Path() / "a.bmp").string();
    const std::string b = (dir.Path() / "b.bmp").string();
    // One open and two steps give two messages, in the order the files were met; the second step
    // adds none.
    EXPECT_EQ(prompter.messages,
              (std::vector<std::string>{"Cannot open \"" + a + "\": cannot decode picture",
                                        "Cannot open \"" + b + "\": cannot decode picture"}));
    // Opening again forgets what was reported: a.bmp is shown and reported anew, which takes the
    // count from 2 to 3, while b.bmp has not been reached yet.
    ASSERT_TRUE(doc.OnOpenDocument(first));
    EXPECT_EQ(prompter.messages.size(), 3u) << "a new open reports again";
}

TEST_F(SpecialFiles, OpeningOneIsRefusedWithTheOpensMessage) {
    for (const char* name : {"x.pgm", "x.txt", "zero.txt"}) {
        SCOPED_TRACE(name);
        // Names starting with x are the fixture's pipes; the others are links to the device.
        const std::string kind = name[0] == 'x' ? "a named pipe" : "a character device";
        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        EXPECT_FALSE(doc.OnOpenDocument(Path(name)));
        EXPECT_EQ(prompter.messages,
                  std::vector<std::string>{"Cannot open \"" + Path(name) + "\": Is " + kind + "."});

        // A separate prompter keeps the two readers' messages apart, so that they can be compared
        // as equal.
        RecordingPrompter reader;
        TestDocument annotations;
        EXPECT_FALSE(annotations.Read(Path(name), reader));
        EXPECT_EQ(reader.messages, prompter.messages);
    }
}

TEST_F(SpecialFiles, TheCommandLineToolRefusesThem) {
    const RunResult decode = RunProgram(TAVLO_CLI, {"decode", Path("x.png"), Path("out.ppm")});
    EXPECT_EQ(decode.exitCode, 1);
    // The tool prints the decoder's reason with a full stop and a line break added.
    EXPECT_EQ(decode.err,
              "Cannot open \"" + Path("x.png") + "\": not a regular file (a named pipe).\n");
    const RunResult zero = RunProgram(TAVLO_CLI, {"decode", Path("zero.pgm"), Path("out.ppm")});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_EQ(zero.err, "Cannot open \"" + Path("zero.pgm") +
                            "\": not a regular file (a character device).\n");

    const RunResult eaf = RunProgram(TAVLO_CLI, {"eaf", Path("x.txt"), Path("out.eaf")});
    EXPECT_EQ(eaf.exitCode, 1);
    // This command reads annotations, so its text is the one the document gives on opening, not
    // the decoder's.
    EXPECT_EQ(eaf.err, "Cannot open \"" + Path("x.txt") + "\": Is a named pipe.\n");
    // The refusal must come without leaving an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir.Path() / "out.ppm"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out.eaf"));
}

}  // namespace
