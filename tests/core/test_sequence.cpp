#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "sequence/CtavloDoc.h"
#include "support/TestFiles.h"

using namespace tavlo;
using tavlo::test::MakePGM;
using tavlo::test::TempDir;

namespace {

class RecordingHost : public DocumentHost {
public:
    void CreateToolWindows() override { calls.push_back("create"); }
    void RepaintViewer() override { calls.push_back("viewer"); }
    void SetMainTitle(const std::string& title) override { titles.push_back(title); }
    void UpdateAllViews() override { calls.push_back("views"); }

    std::vector<std::string> calls;
    std::vector<std::string> titles;
};

// A document over `n` made-up names; without a loader thread it decodes on the calling thread
// (and the files do not exist, so every picture is none).
void FillNames(CtavloDoc& doc, int n)
{
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        doc.fileNames.push_back(name);
    }
    doc.sequenceDir = "/nonexistent/";
    doc.sequenceLoaded = true;
}

struct StepCase {
    int count;
    int from;
    bool next;
    int step;
    int expected;
};

TEST(Sequence, SteppingWrapsWithTrueModulo)
{
    const StepCase cases[] = {
        {10, 9, true, 1, 0},   {10, 0, false, 1, 9},  {5, 0, false, 19, 1},
        {5, 4, true, 12, 1},   {7, 3, true, -3, 0},   {7, 3, false, -5, 1},
        {3, 1, true, 2147483647, 2}, {3, 1, false, -2147483647 - 1, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " images, from " << c.from
                                        << (c.next ? " next " : " previous ") << c.step);
        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        FillNames(doc, c.count);
        doc.currentIndex = c.from;
        if (c.next) {
            doc.NextImage(c.step);
        } else {
            doc.PreviousImage(c.step);
        }
        EXPECT_EQ(doc.currentIndex, c.expected);
    }
}

TEST(Sequence, StepRetitlesRepaintsAndUpdates)
{
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host, false);
    FillNames(doc, 100);
    doc.currentIndex = 99;
    doc.NextImage(1);
    EXPECT_EQ(host.titles, std::vector<std::string>{"Tavlo - img0000.pgm - [0/99]"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"viewer", "views"}));
    doc.NextImage(7);
    EXPECT_EQ(host.titles.back(), "Tavlo - img0007.pgm - [7/99]");
    EXPECT_EQ(doc.currentImage, nullptr);  // the file does not exist
}

TEST(Sequence, SteppingWithoutSequenceReturnsAtOnce)
{
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host);
    doc.NextImage(1);
    doc.PreviousImage(3);
    EXPECT_EQ(doc.currentIndex, 0);
    EXPECT_TRUE(host.titles.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST(Sequence, BuildSequenceMatchesCaseSensitivelyAndSortsLikeAListing)
{
    TempDir dir;
    for (const char* name : {"b.pgm", "a.pgm", "A.pgm", "c.PGM", "x.ppm", "a.pgm.bak", "img10.pgm",
                             "img9.pgm"}) {
        dir.Write(name, "P5");
    }
    std::filesystem::create_directory(dir.Path() / "d.pgm");

    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(doc.BuildSequence(list, dir.DirWithSeparator(), "*.pgm"));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "A.pgm", "a.pgm", "b.pgm", "img10.pgm",
                                              "img9.pgm"}));
    EXPECT_TRUE(prompter.messages.empty());

    std::vector<std::string> none;
    EXPECT_FALSE(doc.BuildSequence(none, dir.DirWithSeparator(), "*.tif"));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"No files of type *.tif in directory " +
                                       dir.DirWithSeparator()});
}

TEST(Sequence, WildcardMatching)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } const cases[] = {
        {"*.pgm", "img0001.pgm", true}, {"*.pgm", "img0001.PGM", false}, {"*.pgm", ".pgm", true},
        {"*.pgm", "a.pgmx", false},     {"*.PGM", "a.PGM", true},        {"img?.pgm", "img1.pgm", true},
        {"img?.pgm", "img12.pgm", false}, {"*", "", true},               {"*.*.pgm", "a.b.pgm", true},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(Sequence, FindFileIndexIsExactAndFallsBackToZero)
{
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    doc.fileNames = {"a.pgm", "b.pgm", "b.pgm", "c.pgm"};
    EXPECT_EQ(doc.FindFileIndex("b.pgm"), 1);
    EXPECT_EQ(doc.FindFileIndex("c.pgm"), 3);
    EXPECT_EQ(doc.FindFileIndex("C.pgm"), 0);
    EXPECT_EQ(doc.FindFileIndex("missing.pgm"), 0);
}

TEST(Sequence, BayerTogglesAndByteOrder)
{
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    EXPECT_EQ(doc.bayerPattern, 3);
    doc.ToggleBayerPattern(3);  // choosing the checked "RG" turns demosaicing off
    EXPECT_EQ(doc.bayerPattern, 0);
    doc.ToggleBayerPattern(1);
    EXPECT_EQ(doc.bayerPattern, 1);
    doc.ToggleBayerPattern(4);
    EXPECT_EQ(doc.bayerPattern, 4);
    EXPECT_TRUE(doc.bigEndian);
    doc.SetBigEndian(true);
    EXPECT_TRUE(doc.bigEndian);
    doc.SetBigEndian(false);
    EXPECT_FALSE(doc.bigEndian);
    doc.ToggleAlwaysRotate();
    EXPECT_TRUE(doc.CurrentDecodeOptions().alwaysRotate);
}

std::vector<std::uint8_t> TinyPGM() { return MakePGM(4, 2, 255, {0, 1, 2, 3, 4, 5, 6, 7}); }

TEST(Sequence, OpenMakesTheDirectoryTheSequenceAndTheImageCurrent)
{
    TempDir dir;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        dir.Write(name, TinyPGM());
    }
    dir.Write("notes.txt", "x");
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0042.pgm"));
    EXPECT_TRUE(doc.sequenceLoaded);
    EXPECT_EQ(doc.fileNames.size(), 100u);
    EXPECT_EQ(doc.currentIndex, 42);
    EXPECT_EQ(doc.sequenceDir, dir.DirWithSeparator());
    EXPECT_EQ(doc.imageType, "pgm");
    ASSERT_NE(doc.currentImage, nullptr);
    EXPECT_EQ(doc.currentImage->Width(), 4);
    EXPECT_EQ(host.calls, std::vector<std::string>{"create"});
    EXPECT_TRUE(host.titles.empty());  // the title changes at the first step only

    // A second open rebuilds the list and decodes again with the options then in force.
    doc.ToggleAlwaysRotate();
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0007.pgm"));
    EXPECT_EQ(doc.currentIndex, 7);
    ASSERT_NE(doc.currentImage, nullptr);
    EXPECT_EQ(doc.currentImage->Width(), 2);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(Sequence, OpenTakesTheTypeFromTheNameAsWritten)
{
    TempDir dir;
    dir.Write("a.PGM", TinyPGM());
    dir.Write("b.PGM", TinyPGM());
    dir.Write("c.pgm", TinyPGM());
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "b.PGM"));
    EXPECT_EQ(doc.imageType, "PGM");
    EXPECT_EQ(doc.fileNames, (std::vector<std::string>{"a.PGM", "b.PGM"}));
    EXPECT_EQ(doc.currentIndex, 1);
    // ".PGM" is not read as PGM by the decoder, and the platform reader cannot read it either.
    EXPECT_EQ(doc.currentImage, nullptr);
}

TEST(Sequence, FailedOpensLeaveNoSequence)
{
    TempDir dir;
    const std::string good = dir.Write("img0000.pgm", TinyPGM());
    const std::string locked = dir.Write("locked.pgm", TinyPGM());
    ::chmod(locked.c_str(), 0);
    const std::string noType = dir.Write("README", "text");
    const std::string tooLong = dir.DirWithSeparator() + std::string(250, 'x') + ".pgm";

    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.DirWithSeparator() + "missing.pgm",
         "Cannot open \"" + dir.DirWithSeparator() + "missing.pgm\": No such file or directory."},
        {dir.Path().string(), "Cannot open \"" + dir.Path().string() + "\": Is a directory."},
        {tooLong, "Cannot open \"" + tooLong + "\": the path is longer than 255 characters."},
        {noType, "No files of type *.DME in directory " + dir.DirWithSeparator()},
    };
    if (::geteuid() != 0) {  // root reads everything
        cases.push_back({locked, "Cannot open \"" + locked + "\": Permission denied."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingPrompter prompter;
        CtavloDoc doc(prompter);
        ASSERT_TRUE(doc.OnOpenDocument(good));
        EXPECT_FALSE(doc.OnOpenDocument(c.path));
        EXPECT_FALSE(doc.sequenceLoaded);
        EXPECT_EQ(prompter.messages, std::vector<std::string>{c.message});
        doc.NextImage(1);  // must not wait for anything
    }
}

TEST(Sequence, TitleText)
{
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    FillNames(doc, 100);
    doc.currentIndex = 7;
    EXPECT_EQ(doc.TitleText(), "Tavlo - img0007.pgm - [7/99]");
}

}  // namespace
