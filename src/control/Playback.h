#pragma once

#include <cstdint>
#include <string>

namespace tavlo {

// The one playback mechanism shared by the slide show and the Video Viewer: the main frame's
// timer steps through the sequence by `playStep` images every `playDelay` milliseconds while
// `playing` is set.
struct PlaybackState {
    std::uint32_t playDelay = 40;
    // Images per tick: at least 1 moves forward by that many, otherwise back by its magnitude.
    std::int32_t playStep = 1;
    bool playing = false;
};

// The viewer's buttons, in their order on the window from left to right.
enum class ViewerButton { First, StepBack, Rewind, Stop, Play, FastForward, StepForward };

inline constexpr int kViewerButtonCount = 7;
inline constexpr std::int32_t kMaxFastForward = 20;
inline constexpr std::int32_t kMaxRewind = -19;

enum class TimerChange { Keep, Start, Stop };
enum class StepRequest { None, ToFirst, Previous, Next };

// What the frame has to do after a viewer button changed the playback state.
struct ButtonEffect {
    TimerChange timer = TimerChange::Keep;
    StepRequest step = StepRequest::None;
    bool repaintViewer = false;
};

// Applies a viewer button to the playback state and says what must follow.
ButtonEffect PressViewerButton(PlaybackState& state, ViewerButton button);

// "SlideShow FPS" confirmed: forward, one image per tick.
void StartSlideShow(PlaybackState& state);
// "Stop Slideshow" and Space: the step stays as it is until the next start sets it.
void StopSlideShow(PlaybackState& state);

bool SlideShowEnabled(const PlaybackState& state, int imageCount);
bool StopSlideShowEnabled(const PlaybackState& state);

// One timer tick: NextImage(step) when `forward`, otherwise PreviousImage(step).
struct TickMove {
    bool forward = true;
    std::int32_t step = 1;
};
TickMove PlaybackTick(std::int32_t playStep);

// The frame rate the timer period stands for. A period of 0 has no rate of its own (the
// timer then runs as fast as the images come), so it is shown as 0 rather than infinity.
double PlaybackRate(std::uint32_t playDelay);

// The timer period that plays a sequence at its own rate (a video's frames per second):
// round(1000 / rate) milliseconds, at least 1; `current` when the sequence has no rate.
std::uint32_t PlayDelayForRate(double rate, std::uint32_t current);

// A frame's time for the status bar: "mm:ss.mmm" (minutes go on past 59: "75:00.000"); empty
// for a negative time, which a sequence without a clock of its own gives.
std::string FrameTimeText(std::int64_t ms);

}  // namespace tavlo
