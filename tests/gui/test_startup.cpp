/*
 * Checks what application start does with and without an image, and when the settings reach the
 * disk. Most tests build the application on a temporary INI file and a recording prompter, call
 * InitInstance, and then inspect the document, the main window and the settings. Two of them turn
 * the event loop and read the INI file itself, because a value can be visible through QSettings
 * before it has been written. The last test runs the built executable as a separate process to
 * check its command line.
 */
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include <QEvent>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include "GuiFixture.h"
#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "resources/CommandIds.h"
#include "support/TestFiles.h"
#include "ui/CVideoViewDlg.h"

namespace tavlo::test {
namespace {

// Supplies the settings and prompter that each test passes to its own CtavloApp. The application
// is a local of the test body, so it is destroyed before these members.
class Startup : public testing::Test {
  protected:
    // The INI file starts with a LastOpened text that no real stamp can match, so a test can tell
    // whether it was replaced. Write's result serves as the path that QSettings opens.
    Startup()
        : settings_(QString::fromStdString(
                        settingsDir_.Write("Tavlo.conf", "[Settings]\nLastOpened=long ago\n")),
                    QSettings::IniFormat) {}

    // Must be declared before settings_, whose initializer writes a file into this directory.
    TempDir settingsDir_;
    TempDir sequenceDir_;
    QSettings settings_;
    RecordingPrompter prompter_;
};

TEST_F(Startup, WithoutAFileStartsEmptyAndStampsTheStartTime) {
    CtavloApp app(settings_, prompter_);
    ASSERT_TRUE(app.InitInstance(QString()));
    const std::string stamp = settings_.value("Settings/LastOpened").toString().toStdString();
    // The expected form is time, weekday, month, two-digit day and year, such as "09:05 Monday,
    // March 07, 2022".
    EXPECT_TRUE(
        std::regex_match(stamp, std::regex(R"(\d\d:\d\d [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4})")))
        << stamp;
    EXPECT_TRUE(app.MainFrame().isVisible());
    EXPECT_TRUE(app.MainFrame().acceptDrops());
    EXPECT_EQ(app.MainFrame().windowTitle(), QString("Untitled - Tavlo"));
    EXPECT_FALSE(app.Document().sequence.sequenceLoaded);
    EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(Startup, WithAnImageOpensItsSequence) {
    WriteSequence(sequenceDir_, 5);
    CtavloApp app(settings_, prompter_);
    ASSERT_TRUE(app.InitInstance(QString::fromStdString(ImagePath(sequenceDir_, 3))));
    EXPECT_TRUE(app.Document().sequence.sequenceLoaded);
    EXPECT_EQ(app.Document().sequence.currentIndex, 3);
    EXPECT_EQ(app.MainFrame().windowTitle(), QString("img0003.pgm - Tavlo"));
    EXPECT_EQ(settings_.value("Recent File List/File1").toString().toStdString(),
              ImagePath(sequenceDir_, 3));
}

TEST_F(Startup, AFileThatCannotBeOpenedEndsTheStart) {
    CtavloApp app(settings_, prompter_);
    // Nothing was written to sequenceDir_, so the path names a missing file. One message is
    // expected, and the failed path must not enter the recent files.
    EXPECT_FALSE(
        app.InitInstance(QString::fromStdString((sequenceDir_.Path() / "gone.pgm").string())));
    EXPECT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_FALSE(app.Document().sequence.sequenceLoaded);
    EXPECT_FALSE(settings_.contains("Recent File List/File1"));
}

// Runs `probe` when `widget` is about to be painted for the first time with `shown` holding.
class BeforeFirstPaint : public QObject {
  public:
    BeforeFirstPaint(QWidget* widget, std::function<bool()> shown, std::function<void()> probe)
        : shown_(std::move(shown)), probe_(std::move(probe)) {
        widget->installEventFilter(this);
    }
    // An event filter runs before the widget handles the event, so the probe sees the state just
    // ahead of the painting. Paints that come while `shown` is still false are passed over.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done && shown_()) {
            // Set before the probe runs, so a paint caused by the probe could not start it again.
            done = true;
            probe_();
        }
        // False passes the event on, so the widget still paints.
        return false;
    }
    bool done = false;

  private:
    std::function<bool()> shown_;
    std::function<void()> probe_;
};

// Reads the file directly, so it shows what is on disk and not what QSettings holds in memory. A
// file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The profile's write, with its flushes to the disk, used to come before any window was
// painted; it now waits for the first image to be on screen, and is made then.
TEST_F(Startup, TheProfileIsWrittenAfterTheFirstImageIsShown) {
    WriteSequence(sequenceDir_, 5);
    const std::string profile = (settingsDir_.Path() / "Tavlo.conf").string();
    const std::string before = FileText(profile);
    CtavloApp app(settings_, prompter_);
    ASSERT_TRUE(app.InitInstance(QString::fromStdString(ImagePath(sequenceDir_, 3))));
    CtavloDoc& doc = app.Document();
    std::string atFirstPaint;
    // Installed before the wait below turns the event loop. The probe copies the file's text at
    // the first paint that has an image, for comparison with the text from before the start.
    BeforeFirstPaint probe(
        app.MainFrame().VideoViewer(), [&doc] { return doc.sequence.currentImage != nullptr; },
        [&] { atFirstPaint = FileText(profile); });
    // Processes events until the entry is on disk, for at most 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return FileText(profile).find("File1=") != std::string::npos; }, 5000));
    // Tells a paint that never came apart from a write that came too early; either would make the
    // next comparison fail.
    ASSERT_TRUE(probe.done);
    EXPECT_EQ(atFirstPaint, before);
    const std::string after = FileText(profile);
    EXPECT_NE(after.find("File1=" + ImagePath(sequenceDir_, 3)), std::string::npos) << after;
    EXPECT_EQ(after.find("long ago"), std::string::npos) << after;
}

// Without an image to wait for, the write is made at the first turn of the event loop.
TEST_F(Startup, WithoutAFileTheProfileIsWrittenAtOnce) {
    const std::string profile = (settingsDir_.Path() / "Tavlo.conf").string();
    CtavloApp app(settings_, prompter_);
    ASSERT_TRUE(app.InitInstance(QString()));
    QCoreApplication::processEvents();
    const std::string stamp = settings_.value("Settings/LastOpened").toString().toStdString();
    // Quoted in the file: the stamp holds a comma.
    EXPECT_NE(FileText(profile).find("LastOpened=\"" + stamp + "\""), std::string::npos)
        << FileText(profile);
}

TEST_F(Startup, RecentFilesAreLoadedAtStart) {
    // Set before the application is built, so the entry is there when InitInstance loads the list.
    settings_.setValue("Recent File List/File1", "/somewhere/img0000.pgm");
    CtavloApp app(settings_, prompter_);
    ASSERT_TRUE(app.InitInstance(QString()));
    EXPECT_EQ(app.RecentFiles().Entries(), (std::vector<std::string>{"/somewhere/img0000.pgm"}));
    EXPECT_FALSE(app.MainFrame().Action(ID_FILE_MRU_FILE1)->isVisible())
        << "the entries stand in place of the greyed \"Recent File\"";
}

// TAVLO_EXECUTABLE has to be a string literal, as QStringLiteral requires. waitForFinished also
// returns false if the program could not be started, which ends the test before an exit code is
// read.
TEST(CommandLine, VersionAndHelp) {
    QProcess version;
    version.start(QStringLiteral(TAVLO_EXECUTABLE), {"--version"});
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(version.readAllStandardOutput().trimmed().toStdString(), "Tavlo 0.9");

    QProcess help;
    help.start(QStringLiteral(TAVLO_EXECUTABLE), {"--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains("[file]")) << text.toStdString();
    EXPECT_TRUE(text.contains("--version"));

    // At most one file is accepted, so two names must end with a nonzero exit code.
    QProcess extra;
    extra.start(QStringLiteral(TAVLO_EXECUTABLE), {"a.pgm", "b.pgm"});
    ASSERT_TRUE(extra.waitForFinished(30000));
    EXPECT_NE(extra.exitCode(), 0);
}

}  // namespace
}  // namespace tavlo::test
