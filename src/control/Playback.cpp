/*
 * Holds the playback rules: how buttons change the play state, how far a timer tick moves, and how
 * periods, rates and times convert. The sign of `playStep` is the direction and its size the
 * number of images per tick. No timer is touched here; `PressViewerButton` changes the state and
 * returns an effect that the caller has to carry out.
 */
#include "control/Playback.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavlo {

ButtonEffect PressViewerButton(PlaybackState& state, ViewerButton button) {
    ButtonEffect effect;
    switch (button) {
        case ViewerButton::First:
            state.playStep = 1;
            state.playing = false;
            effect.timer = TimerChange::Stop;
            effect.step = StepRequest::ToFirst;
            break;
        // Single steps leave the state and the timer alone, so running playback goes on from the
        // new image.
        case ViewerButton::StepBack:
            effect.step = StepRequest::Previous;
            break;
        case ViewerButton::Rewind:
            // Rewinding further while already going back adds 2 per press: -1, -3, -5, down to
            // `kMaxRewind`. From a stop or from forward play it starts at -1.
            state.playStep = state.playing && state.playStep < 1 ? state.playStep - 2 : -1;
            if (state.playStep < kMaxRewind) {
                state.playStep = kMaxRewind;
            }
            state.playing = true;
            effect.timer = TimerChange::Start;
            break;
        case ViewerButton::Stop:
            state.playStep = 1;
            state.playing = false;
            effect.timer = TimerChange::Stop;
            effect.repaintViewer = true;
            break;
        case ViewerButton::Play:
            state.playStep = 1;
            state.playing = true;
            effect.timer = TimerChange::Start;
            break;
        case ViewerButton::FastForward:
            // From a stop or a rewind this starts at 2 and goes on to 4; from normal play at 1 it
            // goes to 3, then 5, up to the limit.
            state.playStep = state.playStep < 0 || !state.playing ? 2 : state.playStep + 2;
            if (state.playStep > kMaxFastForward) {
                state.playStep = kMaxFastForward;
            }
            state.playing = true;
            effect.timer = TimerChange::Start;
            break;
        case ViewerButton::StepForward:
            effect.step = StepRequest::Next;
            break;
    }
    return effect;
}

// Returns no effect, unlike the buttons, so starting the timer is up to the caller.
void StartSlideShow(PlaybackState& state) {
    state.playStep = 1;
    state.playing = true;
}

void StopSlideShow(PlaybackState& state) {
    state.playing = false;
}

bool SlideShowEnabled(const PlaybackState& state, int imageCount) {
    return !state.playing && imageCount >= 2;
}

bool StopSlideShowEnabled(const PlaybackState& state) {
    return state.playing;
}

// Splits the signed step into a direction and a distance: -3 gives backward by 3, and 0 gives
// backward by 0.
TickMove PlaybackTick(std::int32_t playStep) {
    if (playStep > 0) {
        return {true, playStep};
    }
    // The lowest 32-bit value has no positive counterpart; step back by the largest instead.
    return {false, playStep == INT32_MIN ? INT32_MAX : -playStep};
}

double PlaybackRate(std::uint32_t playDelay) {
    return playDelay == 0 ? 0.0 : 1000.0 / static_cast<double>(playDelay);
}

std::uint32_t PlayDelayForRate(double rate, std::uint32_t current) {
    // Written as a negation so that NaN, which fails every comparison, also keeps the current
    // delay.
    if (!(rate > 0) || !std::isfinite(rate)) {
        return current;
    }
    const double delay = std::round(1000.0 / rate);
    // 30 images per second give 33 ms, and 5000 round to 0 and are raised to 1. A delay above 1e9
    // keeps the current one, so the cast stays within 32 bits.
    return delay < 1 ? 1 : delay > 1e9 ? current : static_cast<std::uint32_t>(delay);
}

std::string FrameTimeText(std::int64_t ms) {
    if (ms < 0) {
        return {};
    }
    char text[48];
    // 125043 ms gives "02:05.043". Minutes are not carried into hours, so an hour reads
    // "60:00.000".
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace tavlo
