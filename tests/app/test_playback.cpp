/*
 * Checks the playback rules behind the viewer buttons and the slide show: which speed a press
 * leads to, what the frame must do about its timer and image, and how far one tick moves. A press
 * changes the PlaybackState passed in and returns a ButtonEffect, so a run of presses on one state
 * shows how the speed builds up. The remaining tests cover the conversions between delay, rate and
 * the time shown, including inputs without a sensible answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/Playback.h"

namespace tavlo {
namespace {

using B = ViewerButton;

// One run of presses on a single state. The steps are compared after every press, but the playing
// flag only after the last.
struct ButtonRun {
    const char* name;
    PlaybackState start;
    std::vector<ViewerButton> presses;
    std::vector<int> stepsAfterEach;
    bool playingAtEnd;
};

class ButtonSequences : public testing::TestWithParam<ButtonRun> {};

TEST_P(ButtonSequences, GiveTheSpeeds) {
    const ButtonRun& run = GetParam();
    PlaybackState state = run.start;
    // The loop uses one index for both lists, so a row with too few steps has to end the test
    // here, before it reads past the end.
    ASSERT_EQ(run.presses.size(), run.stepsAfterEach.size());
    for (std::size_t i = 0; i < run.presses.size(); ++i) {
        PressViewerButton(state, run.presses[i]);
        EXPECT_EQ(state.playStep, run.stepsAfterEach[i]) << "after press " << i;
    }
    EXPECT_EQ(state.playing, run.playingAtEnd);
}

// Fast forward starts at 2 and adds 2 per press while playing forward, up to 20: 19 gives 20, not
// 21. Rewind starts at -1 and takes off 2 per press, down to -19. A stopped state or a change of
// direction starts over. The names become part of the test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Viewer, ButtonSequences,
    testing::Values(
        ButtonRun{"FastForwardFromStopped",
                  {40, 1, false},
                  {B::FastForward, B::FastForward, B::FastForward},
                  {2, 4, 6},
                  true},
        ButtonRun{"FastForwardFromPlaying",
                  {40, 1, true},
                  {B::FastForward, B::FastForward},
                  {3, 5},
                  true},
        ButtonRun{"FastForwardCapsAt20",
                  {40, 19, true},
                  {B::FastForward, B::FastForward},
                  {20, 20},
                  true},
        ButtonRun{"FastForwardAfterRewindRestartsAt2", {40, -5, true}, {B::FastForward}, {2}, true},
        // A stopped state keeps a fast speed in playStep after Space; F.F. starts over at 2.
        ButtonRun{"FastForwardFromStoppedFastSpeed", {40, 8, false}, {B::FastForward}, {2}, true},
        ButtonRun{"RewindFromStopped",
                  {40, 1, false},
                  {B::Rewind, B::Rewind, B::Rewind},
                  {-1, -3, -5},
                  true},
        ButtonRun{"RewindFromForward", {40, 6, true}, {B::Rewind}, {-1}, true},
        ButtonRun{
            "RewindNeverBelowMinus19", {40, -17, true}, {B::Rewind, B::Rewind}, {-19, -19}, true},
        // A stopped rewind speed does not count: Rew starts over at -1.
        ButtonRun{"RewindWhileStoppedWithNegativeStep", {40, -7, false}, {B::Rewind}, {-1}, true},
        ButtonRun{"PlayResetsSpeed", {40, 14, true}, {B::Play}, {1}, true},
        ButtonRun{"StopResetsSpeed", {40, -9, true}, {B::Stop}, {1}, false},
        ButtonRun{"FirstImageStops", {40, 6, true}, {B::First}, {1}, false},
        ButtonRun{
            "SingleStepsKeepTheState", {40, 6, true}, {B::StepBack, B::StepForward}, {6, 6}, true}),
    [](const testing::TestParamInfo<ButtonRun>& info) { return info.param.name; });

// The presses share one state, so each effect is computed from what the earlier presses left
// behind.
TEST(ViewerButtons, SayWhatTheFrameMustDo) {
    PlaybackState state;
    ButtonEffect effect = PressViewerButton(state, B::Play);
    EXPECT_EQ(effect.timer, TimerChange::Start);
    EXPECT_EQ(effect.step, StepRequest::None);

    effect = PressViewerButton(state, B::First);
    EXPECT_EQ(effect.timer, TimerChange::Stop);
    EXPECT_EQ(effect.step, StepRequest::ToFirst);

    effect = PressViewerButton(state, B::Stop);
    EXPECT_EQ(effect.timer, TimerChange::Stop);
    EXPECT_TRUE(effect.repaintViewer);

    // A single step asks for another image but leaves the timer alone, so it neither starts nor
    // ends a running playback.
    effect = PressViewerButton(state, B::StepBack);
    EXPECT_EQ(effect.timer, TimerChange::Keep);
    EXPECT_EQ(effect.step, StepRequest::Previous);

    effect = PressViewerButton(state, B::StepForward);
    EXPECT_EQ(effect.timer, TimerChange::Keep);
    EXPECT_EQ(effect.step, StepRequest::Next);

    EXPECT_EQ(PressViewerButton(state, B::Rewind).timer, TimerChange::Start);
    EXPECT_EQ(PressViewerButton(state, B::FastForward).timer, TimerChange::Start);
}

TEST(SlideShow, StartAndStop) {
    // The leftover rewind step of -7 must not carry over: starting sets the step to 1.
    PlaybackState state{40, -7, false};
    StartSlideShow(state);
    EXPECT_EQ(state.playStep, 1);
    EXPECT_TRUE(state.playing);

    state.playStep = 6;
    StopSlideShow(state);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.playStep, 6) << "the step stays until the next start sets it";
}

// Starting takes two images and a stopped state; 48 images do not help while playback runs.
// Stopping depends on the playing flag alone.
TEST(SlideShow, EnableRules) {
    const PlaybackState stopped{40, 1, false};
    const PlaybackState playing{40, 1, true};
    EXPECT_FALSE(SlideShowEnabled(stopped, 0));
    EXPECT_FALSE(SlideShowEnabled(stopped, 1));
    EXPECT_TRUE(SlideShowEnabled(stopped, 2));
    EXPECT_FALSE(SlideShowEnabled(playing, 48));
    EXPECT_FALSE(StopSlideShowEnabled(stopped));
    EXPECT_TRUE(StopSlideShowEnabled(playing));
}

// The sign of the step becomes the direction and its size the distance. INT32_MIN has no positive
// counterpart in 32 bits, so plain negation would overflow; the distance is held at INT32_MAX.
TEST(PlaybackTick, MovesByTheStep) {
    struct Row {
        int step;
        bool forward;
        int by;
    };
    for (const Row& row : {Row{1, true, 1}, Row{20, true, 20}, Row{0, false, 0}, Row{-1, false, 1},
                           Row{-19, false, 19}, Row{INT32_MIN, false, INT32_MAX}}) {
        SCOPED_TRACE(row.step);
        const TickMove move = PlaybackTick(row.step);
        EXPECT_EQ(move.forward, row.forward);
        EXPECT_EQ(move.step, row.by);
    }
}

// 1000 / 40 is 25 images a second. A delay of 0 would divide by zero, so it is given the rate 0.
TEST(PlaybackRate, IsThousandOverDelayAndZeroForNoDelay) {
    EXPECT_DOUBLE_EQ(PlaybackRate(40), 25.0);
    EXPECT_DOUBLE_EQ(PlaybackRate(3), 1000.0 / 3.0);
    EXPECT_EQ(PlaybackRate(0), 0.0);
}

// The delay is 1000 divided by the rate, rounded to the nearest millisecond: 60 gives 16.67 and so
// 17, and 29.97 gives 33.37 and so 33. At 5000 the result 0.2 would round to 0, so it is raised to
// 1.
TEST(PlaybackRate, AVideoPlaysAtItsOwnRate) {
    EXPECT_EQ(PlayDelayForRate(25, 100), 40u);
    EXPECT_EQ(PlayDelayForRate(30000.0 / 1001.0, 100), 33u);
    EXPECT_EQ(PlayDelayForRate(60, 100), 17u);
    EXPECT_EQ(PlayDelayForRate(5000, 100), 1u);
    // No rate, or none that makes sense: the delay the user has stays.
    for (double none : {0.0, -25.0, std::nan(""), 1e-12}) {
        EXPECT_EQ(PlayDelayForRate(none, 100), 100u) << none;
    }
}

// 61007 is 1 minute, 1 second and 7 ms. Minutes run on past 59 instead of turning into hours, so
// 4500000 shows as 75 minutes; a negative time gives an empty text.
TEST(FrameTime, ShowsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(FrameTimeText(0), "00:00.000");
    EXPECT_EQ(FrameTimeText(4920), "00:04.920");
    EXPECT_EQ(FrameTimeText(61007), "01:01.007");
    EXPECT_EQ(FrameTimeText(4500000), "75:00.000");
    EXPECT_EQ(FrameTimeText(-1), "");
}

}  // namespace
}  // namespace tavlo
