/*
 * Runs the program's eaf command on real files and checks exit code, streams and the written
 * document. The fixture builds a document in memory, saves its annotation file next to six tiny
 * images and keeps the paths; the tests then start the program on them as a separate process. The
 * main test formats the same document in this process and demands equal text. The others look at
 * the default rate, the help, failures (exit code 1) and usage errors (exit code 2), neither of
 * which may leave an output file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ExportTestTools.h"
#include "annotation/AnnotationFile.h"
#include "annotation/ElanExport.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

using tavlo::test::TestDocument;

// A sequence of six images with an annotation file saved beside them: two gesture layers with
// three events, one of them on a layer after a segmentation layer.
class ElanCli : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 6; ++i) {
            const std::string name = "img000" + std::to_string(i) + ".pgm";
            dir.Write(name, MakePGM(1, 1, 255, {i}));
            doc.sequence.fileNames.push_back(name);
        }
        // The sequence must be filled in before the annotation file is formatted below, since that
        // file is all the program is told about it.
        doc.sequence.sequenceDir = dir.DirWithSeparator();
        doc.sequence.imageType = "pgm";
        doc.model.BuildPersons().AddEntry("Alice");
        doc.model.BuildPersons().AddEntry("bob");
        doc.model.BuildGestures().AddEntry("point");
        doc.model.BuildGestures().AddEntry("wave");
        // The last argument is an index into the persons, so hands belongs to bob and head to
        // Alice.
        Layer& hands = doc.model.NewLayer(LayerType::Gestures, "hands", 1);
        doc.model.NewLayer(LayerType::Segmentation, "seg");
        Layer& head = doc.model.NewLayer(LayerType::Gestures, "head", 0);
        // The later event goes in first, so the layer is not in time order.
        hands.Events()->Append(GestureEvent{{2, 4, true}, {3, 3, true}, 1});
        hands.Events()->Append(GestureEvent{{0, 0, true}, {0, 0, true}, 0});
        head.Events()->Append(GestureEvent{{1, 5, true}, {2, 4, true}, 0});
        annotation = (dir.Path() / "ann.txt").string();
        dir.Write("ann.txt", FormatAnnotationFile(doc.Source(annotation)));
        out = (dir.Path() / "out.eaf").string();
    }

    RunResult Run(const std::vector<std::string>& args) { return RunProgram(TAVLO_CLI, args); }

    TempDir dir;
    TestDocument doc;
    std::string annotation;
    std::string out;
};

TEST_F(ElanCli, ExportsTheAnnotationFileAtTheGivenFrameRate) {
    const RunResult run = Run({"eaf", annotation, out, "--fps", "29.97"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // The date is the time of the run; everything else is what the core makes of the document.
    const std::string written = ReadFile(out);
    XmlElement root;
    std::string error;
    ASSERT_TRUE(ParseXml(written, root, error)) << error;
    const std::string date = root.Attr("DATE");
    // The date is copied into the expected input below, so its form is checked first; otherwise a
    // missing or garbled one would match itself.
    EXPECT_TRUE(
        std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
        << date;

    // The author is left unset, so the program has to leave it at the same default.
    ElanInput input;
    input.fps = 29.97;
    input.date = date;
    input.sequenceDir = dir.DirWithSeparator();
    input.imageType = "pgm";
    input.persons = &doc.model.Persons();
    input.gestures = &doc.model.Gestures();
    input.layers = doc.model.LayerViews();
    input.imageCount = 6;
    std::string expected;
    ASSERT_TRUE(FormatElanFile(input, expected, error)) << error;
    EXPECT_EQ(written, expected);
    EXPECT_NE(written.find("<PROPERTY NAME=\"frameRate\">29.97</PROPERTY>"), std::string::npos);
    EXPECT_NE(written.find("<PROPERTY NAME=\"sequenceDirectory\">" + dir.DirWithSeparator() +
                           "</PROPERTY>"),
              std::string::npos);
    EXPECT_NE(written.find("TIER_ID=\"head stroke\""), std::string::npos);
}

TEST_F(ElanCli, FrameRateDefaultsTo25) {
    const RunResult run = Run({"eaf", annotation, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string written = ReadFile(out);
    EXPECT_NE(written.find("<PROPERTY NAME=\"frameRate\">25</PROPERTY>"), std::string::npos);
    // The head event spans images 1 to 5: 40 ms to 240 ms (200 ms at 29.97 images per second).
    EXPECT_NE(written.find("TIME_VALUE=\"240\""), std::string::npos);
}

TEST_F(ElanCli, FailuresExitWith1AndWriteNothing) {
    std::filesystem::create_directory(dir.Path() / "empty");
    const std::string noImages = dir.Write("empty/ann.txt", "#PATH ./\n#TYPE pgm\n");
    const std::string missing = (dir.Path() / "missing.txt").string();
    struct Case {
        std::vector<std::string> args;
        std::string outPath;
        // Searched for anywhere in the error output, because the second case gives only the start
        // of its message.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"eaf", missing, out}, out, "Cannot open \"" + missing + "\": No such file or directory.\n"},
        {{"eaf", noImages, out}, out, "No files of type "},
        {{"eaf", annotation, (dir.Path() / "no/such/dir/out.eaf").string()},
         (dir.Path() / "no/such/dir/out.eaf").string(),
         "Cannot save \"" + (dir.Path() / "no/such/dir/out.eaf").string() +
             "\": No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.outPath);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(c.outPath));
    }
}

TEST_F(ElanCli, UsageErrorsExitWith2AndWriteNothing) {
    // A rate must be above 0, at most 1000 and a number to its last character; the remaining rows
    // have an option without its value, an unknown option, and a path too few or too many.
    const std::vector<std::vector<std::string>> cases = {
        {"eaf", annotation, out, "--fps", "0"},
        {"eaf", annotation, out, "--fps", "-25"},
        {"eaf", annotation, out, "--fps", "1000.5"},
        {"eaf", annotation, out, "--fps", "nan"},
        {"eaf", annotation, out, "--fps", "inf"},
        {"eaf", annotation, out, "--fps", "fast"},
        {"eaf", annotation, out, "--fps", "25fps"},
        {"eaf", annotation, out, "--fps", ""},
        {"eaf", annotation, out, "--fps"},
        {"eaf", annotation, out, "--speed", "2"},
        {"eaf", annotation},
        {"eaf", annotation, out, "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        // The reason and the way to the help, not the help itself.
        EXPECT_EQ(run.err.rfind("tavlo-cli: ", 0), 0u) << run.err;
        const std::string tryHelp = "\nTry 'tavlo-cli --help'.\n";
        // The first line break must be the one that opens the hint, so the reason takes exactly
        // one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - tryHelp.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - tryHelp.size()), tryHelp);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The bounds themselves are frame rates.
    EXPECT_EQ(Run({"eaf", annotation, out, "--fps", "1000"}).exitCode, 0);
}

TEST_F(ElanCli, HelpDescribesTheCommand) {
    const RunResult run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("  eaf FILE.txt OUT.eaf [--fps F]\n"), std::string::npos) << run.out;
}

}  // namespace
