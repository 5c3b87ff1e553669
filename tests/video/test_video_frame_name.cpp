/*
 * Checks the names given to a video's frames, the video's file name, a '#' and a padded number, in
 * both directions. VideoFrameName gets its width from the frame count, while ParseVideoFrameName
 * has just the name and the video to go by and returns nullopt for a name that does not fit.
 */
#include <gtest/gtest.h>

#include "sequence/VideoFrameName.h"

using namespace tavlo;

namespace {

TEST(VideoFrameName, NumbersArePaddedToSixDigitsOrToTheLastFramesWidth) {
    struct Case {
        std::string video;
        int n;
        int count;
        std::string name;
    } const cases[] = {
        {"clip.mp4", 0, 1, "clip.mp4#000000"},
        {"clip.mp4", 123, 1000, "clip.mp4#000123"},
        {"clip.mp4", 999999, 1000000, "clip.mp4#999999"},
        // A millionth frame needs a seventh digit, and then every frame has seven.
        {"clip.mp4", 5, 1000001, "clip.mp4#0000005"},
        {"clip.mp4", 1000000, 1000001, "clip.mp4#1000000"},
        {"a#b.mkv", 7, 10, "a#b.mkv#000007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoFrameName(c.video, c.n, c.count), c.name);
        // Parsing is not told the count, so it has to accept both the six-digit and the
        // seven-digit names in the table.
        EXPECT_EQ(ParseVideoFrameName(c.name, c.video), c.n);
    }
}

TEST(VideoFrameName, OtherNamesAreNotFramesOfTheVideo) {
    for (const char* name :
         {"clip.mp4", "clip.mp4#", "clip.mp4#12345", "clip.mp4#00012a", "clip.mp4#-00012",
          "clip.mp4 #000012", "other.mp4#000012", "clip.mp4#99999999999", "clip.mp4#+00012"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ParseVideoFrameName(name, "clip.mp4"), std::nullopt);
    }
    // The video's name may itself contain '#', so the whole of it must match: cutting at the first
    // '#' would wrongly take "a" for the video.
    EXPECT_EQ(ParseVideoFrameName("a#b.mkv#000003", "a#b.mkv"), 3);
    EXPECT_EQ(ParseVideoFrameName("a#b.mkv#000003", "a"), std::nullopt);
}

}  // namespace
