/*
 * Checks what the application remembers between runs and which files it finds beside itself:
 * window placements, slide show delay, buffer budget, start time text, recent files, user guide
 * and placeholder picture. The settings tests share a fixture that writes an INI text into a
 * temporary directory and opens it with QSettings. Where a value is written and read back, the
 * writing object is destroyed first and a second one is opened on the same path. The lookup tests
 * build a small install tree and change it step by step, so their steps depend on the order.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <ctime>
#include <regex>

#include "control/AppSettings.h"
#include "control/DataFiles.h"
#include "control/HelpFile.h"
#include "control/RecentFileList.h"
#include "control/StartupTime.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

// GoogleTest builds a new fixture object for each test, so a settings file cannot leak from one
// test into the next. Within a test, every Open() rewrites the same Tavlo.conf.
class SettingsFile : public testing::Test {
  protected:
    QString IniPath() const {
        return QString::fromStdString((dir_.Path() / "Tavlo.conf").string());
    }
    // A settings file with `contents` as its text.
    QSettings Open(const std::string& contents = "") {
        // The text must be on disk before the QSettings object exists, because that object loads
        // the file when it is built. Returning it by value works only as a direct return:
        // QSettings is a QObject and can be neither copied nor moved.
        dir_.Write("Tavlo.conf", contents);
        return QSettings(IniPath(), QSettings::IniFormat);
    }

    test::TempDir dir_;
};

// An empty file has no keys, so the fallbacks come back unchanged. The last two numbers of a
// placement are height and width: the main frame is 480 high and 640 wide.
TEST_F(SettingsFile, FirstStartGivesTheDefaults) {
    QSettings settings = Open();
    EXPECT_EQ(ReadPlacement(settings, "MF", kMainFramePlacement),
              (WindowPlacement{0, 0, 480, 640}));
    EXPECT_EQ(ReadPlacement(settings, "VV", kVideoViewerPlacement),
              (WindowPlacement{0, 0, 350, 450}));
    EXPECT_EQ(ReadSlideShowTime(settings), 40u);
}

TEST_F(SettingsFile, PlacementRoundTripsUnderItsKeys) {
    {
        // The inner block matters: the destructor of this object writes pending changes out, so it
        // must run before the second object opens the path.
        QSettings settings = Open();
        WritePlacement(settings, "VV", {-20, 35, 300, 500});
        // 0 is a valid delay and has to come back as 0, not as the default 40 that a missing value
        // gives.
        WriteSlideShowTime(settings, 0);
    }
    QSettings settings(IniPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Windows/VV1").toInt(), -20);
    EXPECT_EQ(settings.value("Windows/VV2").toInt(), 35);
    EXPECT_EQ(settings.value("Windows/VV3").toInt(), 300) << "3 is the height";
    EXPECT_EQ(settings.value("Windows/VV4").toInt(), 500) << "4 is the width";
    EXPECT_EQ(ReadPlacement(settings, "VV", kVideoViewerPlacement),
              (WindowPlacement{-20, 35, 300, 500}));
    EXPECT_EQ(ReadSlideShowTime(settings), 0u);
}

TEST_F(SettingsFile, GarbageFallsBackValueByValue) {
    QSettings settings = Open(
        "[Windows]\nMF1=abc\nMF2=17\nMF3=-5\nMF4=\nVV1=1e3\nVV3=0\n"
        "[Settings]\nSlideShowTime=fast\n");
    // One bad value does not spoil its neighbours. "abc" gives the default 0, 17 is kept, and the
    // height -5 and the empty width give 480 and 640.
    EXPECT_EQ(ReadPlacement(settings, "MF", kMainFramePlacement),
              (WindowPlacement{0, 17, 480, 640}));
    // "1e3" does not count as 1000, and a height of 0 is refused, although a position may be 0 or
    // even negative.
    EXPECT_EQ(ReadPlacement(settings, "VV", kVideoViewerPlacement),
              (WindowPlacement{0, 0, 350, 450}));
    EXPECT_EQ(ReadSlideShowTime(settings), 40u);
}

// The accepted delays run from 0 to 9999. 4294967296 is 2 to the power of 32, which would become
// 0, a valid delay, if it were cut to 32 bits; expecting 40 catches such a wrap.
TEST_F(SettingsFile, SlideShowTimeOutsideTheDialogsRangeIsNotUsed) {
    for (const char* stored : {"-1", "10000", "4294967296"}) {
        SCOPED_TRACE(stored);
        QSettings settings = Open(std::string("[Settings]\nSlideShowTime=") + stored + "\n");
        EXPECT_EQ(ReadSlideShowTime(settings), 40u);
    }
    QSettings settings = Open("[Settings]\nSlideShowTime=9999\n");
    EXPECT_EQ(ReadSlideShowTime(settings), 9999u);
}

TEST_F(SettingsFile, NotAnIniFileAtAll) {
    // The length 9 is passed explicitly because the text starts with a NUL byte; without it the
    // string would end there and the file would be empty. Keep the number in step with the bytes.
    QSettings settings = Open(std::string("\x00\xff\xfe[[[=\n\x01", 9));
    EXPECT_EQ(ReadPlacement(settings, "MF", kMainFramePlacement), kMainFramePlacement);
    EXPECT_EQ(ReadSlideShowTime(settings), 40u);
}

// A valid environment value wins over the stored one, and an invalid one is passed over: "256"
// with "x" or "0" stays 256. Without a usable value from either, the budget is 1024 MB. Whole
// numbers from 1 to 1048576 are valid, and blanks around them are accepted.
TEST_F(SettingsFile, BufferBudgetFromTheSettingsOrTheEnvironment) {
    struct Case {
        const char* stored;       // "Settings/BufferMB", or null
        const char* environment;  // TAVLO_BUFFER_MB, or null
        std::size_t megabytes;
    };
    // Neighbouring cases differ in length: QSettings may take a rewritten file of the same size
    // and time for the one it has already read.
    const Case cases[] = {
        {nullptr, nullptr, 1024}, {"256", nullptr, 256},         {" 64 ", nullptr, 64},
        {"0", nullptr, 1024},     {"1048577", nullptr, 1024},    {"-5", nullptr, 1024},
        {"1.5", nullptr, 1024},   {"1048576", nullptr, 1048576}, {"lots", nullptr, 1024},
        {"256", "2048", 2048},    {nullptr, "300", 300},         {"256", "x", 256},
        {"256", "0", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "-") + " / " +
                     (c.environment ? c.environment : "-"));
        QSettings settings =
            Open(c.stored ? std::string("[Settings]\nBufferMB=") + c.stored + "\n" : std::string());
        // The environment belongs to the whole process, so a case without a variable must unset
        // it, or the value of an earlier case would still apply.
        if (c.environment) {
            qputenv("TAVLO_BUFFER_MB", c.environment);
        } else {
            qunsetenv("TAVLO_BUFFER_MB");
        }
        // The budget is in bytes: 256 becomes 268435456. The largest case is 2 to the power of 40,
        // so it needs a 64-bit size_t.
        EXPECT_EQ(ReadBufferBudget(settings), c.megabytes << 20);
    }
    qunsetenv("TAVLO_BUFFER_MB");
}

// QSettings reads an unquoted comma in an INI value as a list separator, and toString() on a list
// of several strings is empty. The text must therefore come back as one string.
TEST_F(SettingsFile, LastOpenedKeepsItsCommas) {
    {
        QSettings settings = Open();
        WriteLastOpened(settings, "18:20 Monday, December 14, 2026");
    }
    QSettings settings(IniPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Settings/LastOpened").toString(),
              QString("18:20 Monday, December 14, 2026"));
}

// A tm counts years from 1900, months from 0 and weekdays from Sunday as 0, so month 11 is
// December and weekday 1 is Monday. The weekday is set by hand since nothing here derives it from
// the date. The second time has one-digit fields to show the padding.
TEST(StartupTime, EnglishNamesZeroPaddedFields) {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 14;
    time.tm_hour = 18;
    time.tm_min = 20;
    time.tm_wday = 1;
    EXPECT_EQ(FormatStartTime(time), "18:20 Monday, December 14, 2026");

    time = {};
    time.tm_year = 2027 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_wday = 2;
    EXPECT_EQ(FormatStartTime(time), "07:05 Tuesday, January 05, 2027");
}

TEST(StartupTime, MatchesStrftimeInTheCLocaleAllYearRound) {
    // Every day of a leap year at a changing hour, against the C library's own formatting.
    std::tm start{};
    start.tm_year = 2028 - 1900;
    start.tm_mday = 1;
    start.tm_hour = 12;
    const std::time_t first = timegm(&start);
    for (int day = 0; day < 366; ++day) {
        // Around noon the hour shifts by -12 to +11 and the minute runs from 0 to 59, so the time
        // stays within its own day: day 0 gives 00:00 and day 23 gives 23:23. timegm and gmtime_r
        // both use UTC, so no clock change can skip or repeat a day.
        const std::time_t when = first + day * 86400 + (day % 24 - 12) * 3600 + (day % 60) * 60;
        std::tm time{};
        gmtime_r(&when, &time);
        char expected[96];
        std::strftime(expected, sizeof expected, "%H:%M %A, %B %d, %Y", &time);
        ASSERT_EQ(FormatStartTime(time), expected) << "day " << day;
    }
}

// The current time cannot be predicted, so only the form is checked; regex_match demands that the
// whole text fits.
TEST(StartupTime, NowHasTheShape) {
    const std::regex shape(
        R"(\d\d:\d\d (Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday), )"
        R"((January|February|March|April|May|June|July|August|September|October|November|December) \d\d, \d{4})");
    EXPECT_TRUE(std::regex_match(StartTimeNow(), shape)) << StartTimeNow();
}

TEST_F(SettingsFile, RecentFilesNewestFirstFiveAtMost) {
    RecentFileList list;
    for (const char* path :
         {"/s/a.pgm", "/s/b.pgm", "/s/c.pgm", "/s/d.pgm", "/s/e.pgm", "/s/f.pgm"}) {
        list.Add(path);
    }
    // Six paths were added and five are kept, so the oldest, /s/a.pgm, has dropped out.
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/s/f.pgm", "/s/e.pgm", "/s/d.pgm",
                                                        "/s/c.pgm", "/s/b.pgm"}));
    // Adding a path that is already listed moves it to the front and leaves no duplicate.
    list.Add("/s/c.pgm");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/s/c.pgm", "/s/f.pgm", "/s/e.pgm",
                                                        "/s/d.pgm", "/s/b.pgm"}));
    // Remove takes a position counted from 0, so 1 removes /s/f.pgm; 7 lies past the end and
    // changes nothing.
    list.Remove(1);
    list.Remove(7);
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"/s/c.pgm", "/s/e.pgm", "/s/d.pgm", "/s/b.pgm"}));

    {
        // The list has four entries by now, so saving writes File1 to File4 and must also delete
        // the old File5, or it would return at the next load. %20 is how QSettings stores a space
        // in a group name.
        QSettings settings = Open("[Recent%20File%20List]\nFile5=/old/stale.pgm\n");
        list.Save(settings);
    }
    QSettings settings(IniPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Recent File List/File1").toString(), QString("/s/c.pgm"));
    EXPECT_EQ(settings.value("Recent File List/File4").toString(), QString("/s/b.pgm"));
    EXPECT_FALSE(settings.contains("Recent File List/File5")) << "an emptied slot is cleared";

    RecentFileList loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Entries(), list.Entries());
}

// File1 is empty and File3 is absent; loading goes on past both and closes the gaps, keeping the
// order.
TEST_F(SettingsFile, RecentFilesSkipEmptySlots) {
    QSettings settings = Open("[Recent%20File%20List]\nFile1=\nFile2=/x/a.pgm\nFile4=/x/b.pgm\n");
    RecentFileList list;
    list.Load(settings);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/x/a.pgm", "/x/b.pgm"}));
}

// In a menu text a single ampersand marks the shortcut key and a doubled one shows as itself.
// Position 0 is numbered 1, and only the ampersands of the path are doubled.
TEST(RecentFiles, MenuTextNumbersAndEscapesAmpersands) {
    EXPECT_EQ(RecentFileList::MenuText(0, "/data/img0000.pgm"), "&1 /data/img0000.pgm");
    EXPECT_EQ(RecentFileList::MenuText(4, "/R&D/a.pgm"), "&5 /R&&D/a.pgm");
}

TEST(HelpFile, TheUserGuideIsFoundBesideTheProgram) {
    test::TempDir root;
    const std::filesystem::path program = root.Path() / "prefix" / "bin";
    std::filesystem::create_directories(program);
    EXPECT_EQ(FindUserGuide(program), std::filesystem::path());

    // Each place found while it is the first that exists; a directory of that name is no guide.
    struct Place {
        const char* relative;  // to root
        const char* found;     // what FindUserGuide returns, relative to root
    };
    // Listed from the weakest place to the strongest. Files of earlier rounds stay, so each new
    // guide must win over those already there; reordering the rows would break the expectations.
    const Place places[] = {
        {"docs/user-guide.md", "docs/user-guide.md"},
        {"prefix/docs/user-guide.md", "prefix/docs/user-guide.md"},
        {"prefix/share/tavlo/docs/user-guide.md", "prefix/share/tavlo/docs/user-guide.md"},
        {"prefix/bin/docs/user-guide.md", "prefix/bin/docs/user-guide.md"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.relative);
        std::filesystem::create_directories((root.Path() / place.relative).parent_path());
        root.Write(place.relative, "# Guide\n");
        EXPECT_EQ(FindUserGuide(program), root.Path() / place.found);
    }
    // The strongest place now holds a directory instead of a file, so the search moves on to the
    // next strongest.
    std::filesystem::remove(program / "docs" / "user-guide.md");
    std::filesystem::create_directories(program / "docs" / "user-guide.md");
    EXPECT_EQ(FindUserGuide(program), root.Path() / "prefix/share/tavlo/docs/user-guide.md");
}

TEST(DataFiles, ThePlaceholderIsFoundBesideTheProgramThenInTheInstalledData) {
    test::TempDir root;
    const std::filesystem::path program = root.Path() / "prefix" / "bin";
    const std::filesystem::path beside = program / "nothumb.jpg";
    const std::filesystem::path installed = root.Path() / "prefix/share/tavlo/nothumb.jpg";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(installed.parent_path());
    // Neither: the place beside the program, whose picture the user is then told is missing.
    EXPECT_EQ(FindPlaceholderPicture(program), beside);
    root.Write("prefix/share/tavlo/nothumb.jpg", "jpeg");
    EXPECT_EQ(FindPlaceholderPicture(program), installed);
    // A directory of that name beside the program is no picture.
    std::filesystem::create_directory(beside);
    EXPECT_EQ(FindPlaceholderPicture(program), installed);
    // The directory must go before a file can take its name. After that both places hold a
    // picture, and the one beside the program wins.
    std::filesystem::remove(beside);
    root.Write("prefix/bin/nothumb.jpg", "jpeg");
    EXPECT_EQ(FindPlaceholderPicture(program), beside);
}

}  // namespace
}  // namespace tavlo
