// The installed tree: `cmake --install` of this build into a temporary DESTDIR, then the
// installed programs run from there, as a user would run them after installing.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ExportTestTools.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "segmentation/SegRecords.h"
#include "support/TestFiles.h"
#include "video/NumberedVideo.h"

using namespace tavlo;
using namespace tavlo::test;
namespace fs = std::filesystem;

namespace {

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new TempDir;
        const RunResult run =
            RunProgram("/usr/bin/env", {"DESTDIR=" + root_->Path().string(), TAVLO_CMAKE,
                                        "--install", TAVLO_BUILD_DIR, "--prefix", "/usr"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        // The programs name their own directory as the system resolves it.
        prefix_ = fs::canonical(root_->Path()) / "usr";
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }

    // Runs an installed program with no display at all: nothing asked of it here may need one.
    static RunResult RunInstalled(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                   "QT_QPA_PLATFORM", (prefix_ / "bin" / program).string()});
        return RunProgram("/usr/bin/env", args);
    }

    static TempDir* root_;
    static fs::path prefix_;
};

TempDir* Installed::root_ = nullptr;
fs::path Installed::prefix_;

std::set<std::string> FilesUnder(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_directory()) {
            files.insert(fs::relative(entry.path(), dir).string());
        }
    }
    return files;
}

// Two images and an annotation file written beside them by the program's own document: a
// segmentation layer with one object of two contours and a fingertip record, and a gesture
// layer with two events. Returns the annotation file's path.
std::string WriteAnnotationFile(const TempDir& dir) {
    const std::vector<int> samples(6 * 4, 90);
    dir.Write("img0.pgm", MakePGM(6, 4, 255, samples));
    dir.Write("img1.pgm", MakePGM(6, 4, 255, samples));
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    EXPECT_TRUE(doc.OnOpenDocument((dir.Path() / "img0.pgm").string()));
    doc.model.BuildPersons().AddEntry("right_hand");
    doc.model.BuildGestures().AddEntry("point");
    doc.model.BuildGestures().AddEntry("beat");
    SegObject object;
    object.imageIndex = 1;
    Contour outer;
    outer.points = {{0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {0, 3, 0}};
    Contour inner;
    inner.inner = true;
    inner.points = {{2, 1, 0}, {3, 1, 0}, {3, 2, 0}};
    object.contours = {outer, inner};
    Layer* hand = doc.model.AddLayer(LayerType::Segmentation, "hand");
    hand->Segmentation()->objects.push_back(object);
    hand->Segmentation()->FingerSetFor(1).tips[kThumb] = FingerTip{1, 2};
    Layer* gestures = doc.model.AddLayer(LayerType::Gestures, "gestures");
    gestures->Events()->Append(GestureEvent{{0, 1, true}, {1, 1, true}, 0});
    gestures->Events()->Append(GestureEvent{{1, 1, true}, {1, 1, true}, 1});
    doc.annotationFileName = (dir.Path() / "ann.txt").string();
    EXPECT_TRUE(doc.WriteAnnotationFile());
    return doc.annotationFileName;
}

TEST_F(Installed, EveryFileIsWhereADesktopProgramKeepsIt) {
    std::set<std::string> expected = {
        "bin/tavlo-cli",
        "lib/tavlo/modules/libtavlo_video.so",
        "share/doc/tavlo/README.md",
        "share/doc/tavlo/changelog.gz",
        "share/doc/tavlo/copyright",
        "share/man/man1/tavlo-cli.1.gz",
    };
#ifdef TAVLO_WITH_GUI
    expected.insert({
        "bin/tavlo",
        "share/applications/tavlo.desktop",
        "share/icons/hicolor/128x128/apps/tavlo.png",
        "share/icons/hicolor/256x256/apps/tavlo.png",
        "share/icons/hicolor/48x48/apps/tavlo.png",
        "share/icons/hicolor/scalable/apps/tavlo.svg",
        "share/man/man1/tavlo.1.gz",
        "share/mime/packages/tavlo.xml",
        "share/tavlo/docs/user-guide.md",
        "share/tavlo/nothumb.jpg",
    });
    // The guide's pictures, whichever there are.
    for (const std::string& picture : FilesUnder(fs::path(TAVLO_SOURCE_DIR) / "docs/images")) {
        expected.insert("share/tavlo/docs/images/" + picture);
    }
#endif
    // Nothing more: in particular nothing in bin/ that is not a program.
    EXPECT_EQ(FilesUnder(prefix_), expected);
}

TEST_F(Installed, TheCommandLineToolRunsAndChecksAFile) {
    const RunResult version = RunInstalled("tavlo-cli", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("tavlo-cli ") + TAVLO_VERSION + "\n");

    TempDir dir;
    const std::string annotation = WriteAnnotationFile(dir);
    const RunResult check = RunInstalled("tavlo-cli", {"check", annotation});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out,
              "images 2\npersons 1\ngestures 2\nlayers 2\nobjects 1\ncontours 2\npoints 7\n"
              "fingersets 1\nevents 2\n");
}

// Videos are read by a module the programs load from ../lib/tavlo/modules; a program moved away from
// it says so and goes on with everything else.
TEST_F(Installed, TheCommandLineToolReadsVideosThroughItsReader) {
    if (video_fixtures::FfmpegPath().empty()) {
        GTEST_SKIP() << "the ffmpeg program is not installed; it makes the test video";
    }
    TempDir dir;
    const std::string video = (dir.Path() / "clip.mp4").string();
    ASSERT_EQ(video_fixtures::MakeNumberedVideo(video, 64, 48, 3, "25",
                                                {"-c:v", "libx264", "-pix_fmt", "yuv420p"}),
              "");
    const RunResult frames = RunInstalled("tavlo-cli", {"frames", video});
    EXPECT_EQ(frames.exitCode, 0) << frames.err;
    EXPECT_EQ(frames.out, "frames 3\n0 0\n1 40\n2 80\n");

    const fs::path lone = root_->Path() / "lone/bin/tavlo-cli";
    fs::create_directories(lone.parent_path());
    fs::copy_file(prefix_ / "bin/tavlo-cli", lone);
    const RunResult alone = RunProgram(lone.string(), {"frames", video});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err, "Cannot open \"" + video +
                             "\": the video reader (libtavlo_video.so) is not installed beside "
                             "the program.\n");
    const std::string annotation = WriteAnnotationFile(dir);
    EXPECT_EQ(RunProgram(lone.string(), {"check", annotation}).exitCode, 0);
}

#ifdef TAVLO_WITH_GUI
TEST_F(Installed, AnnotationFilesAreKnownByTheirFirstLine) {
    TempDir dir;
    const std::string annotation = WriteAnnotationFile(dir);
    // The installed MIME type, read as a Qt program reads it: a file beginning as the program
    // writes one is an annotation file whatever its name, and one named *.txt stays plain text
    // (see packaging/tavlo-mime.xml). Set before this process's first MIME lookup.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(QString::fromStdString((prefix_ / "share").string() +
                                                                      ":/usr/share")));
    fs::copy_file(annotation, dir.Path() / "session");
    const QMimeDatabase mime;
    EXPECT_EQ(
        mime.mimeTypeForFile(QString::fromStdString((dir.Path() / "session").string())).name(),
        "application/x-tavlo-annotations");
    EXPECT_EQ(mime.mimeTypeForFile(QString::fromStdString(annotation)).name(), "text/plain");
    dir.Write("notes", "#TYPE pgm\n");
    EXPECT_EQ(mime.mimeTypeForFile(QString::fromStdString((dir.Path() / "notes").string())).name(),
              "text/plain");
}

TEST_F(Installed, TheProgramFindsItsDataAndAnswersWithoutADisplay) {
    const RunResult paths = RunInstalled("tavlo", {"--data-paths"});
    EXPECT_EQ(paths.exitCode, 0) << paths.err;
    EXPECT_EQ(paths.out, "user guide: " + (prefix_ / "share/tavlo/docs/user-guide.md").string() +
                             "\nno-thumbnail picture: " +
                             (prefix_ / "share/tavlo/nothumb.jpg").string() + "\n");

    const RunResult version = RunInstalled("tavlo", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string("Tavlo ") + TAVLO_VERSION + "\n");

    const RunResult help = RunInstalled("tavlo", {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("[options] [file]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--data-paths"), std::string::npos) << help.out;

    // Moved away from its data, it says so instead of pointing at files that are not there.
    const fs::path lone = root_->Path() / "lone/bin/tavlo";
    fs::create_directories(lone.parent_path());
    fs::copy_file(prefix_ / "bin/tavlo", lone);
    const RunResult alone = RunProgram(
        "/usr/bin/env", {"-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", lone.string(), "--data-paths"});
    EXPECT_EQ(alone.out, "user guide: (none)\nno-thumbnail picture: (none)\n");
}

// A page as man reads it: installed compressed.
std::string Unzipped(const fs::path& page) {
    const RunResult run = RunProgram("/usr/bin/env", {"gzip", "-dc", page.string()});
    EXPECT_EQ(run.exitCode, 0) << page << ": " << run.err;
    return run.out;
}

TEST_F(Installed, TheManualPagesComeFromTheProgramsHelp) {
    const std::string cli = Unzipped(prefix_ / "share/man/man1/tavlo-cli.1.gz");
    EXPECT_NE(cli.find("\n.TH TAVLO-CLI \"1\" "), std::string::npos) << cli.substr(0, 300);
    EXPECT_NE(cli.find("\n.SH NAME\ntavlo-cli \\- read, check and export Tavlo annotation files "
                       "without a display\n"),
              std::string::npos);
    // A command from tavlo-cli --help, as help2man sets it.
    EXPECT_NE(cli.find("\n.IP\ncheck FILE.txt\n"), std::string::npos);
    const std::string gui = Unzipped(prefix_ / "share/man/man1/tavlo.1.gz");
    EXPECT_NE(gui.find("\n.TH TAVLO \"1\" "), std::string::npos) << gui.substr(0, 300);
    EXPECT_NE(gui.find("\n.SH NAME\ntavlo \\- annotate image sequences for gesture and hand "
                       "research\n"),
              std::string::npos);
    EXPECT_NE(gui.find("\n\\fB\\-\\-data\\-paths\\fR\n"), std::string::npos);
}
#endif

}  // namespace
