/*
 * Keeps a slide delay in milliseconds and a frame rate in step, each held both as typed text and
 * as a value. InitialFields fills both from one period, CoupleFields follows a single edit by
 * parsing that text and rewriting the texts from the new values, and TransferIn reads both texts
 * back without coupling them. The state lives in the caller's SlideShowFields; a failed parse
 * comes back as the field at fault and its warning.
 */
#include "control/SlideShowCoupling.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace tavlo {

namespace {

constexpr const char* kDelayWarning =
    "Slide Show Delay [ms]: please enter a whole number from 0 to 9999.";
constexpr const char* kFpsWarning = "Slide Show FPS: please enter a number from 0 to 999.";

// The result points into the given string, which must outlive it. One leading plus goes too, since
// from_chars accepts none; "+ 5" still fails, because the blank behind the plus stays.
std::string_view Trimmed(const std::string& text) {
    std::string_view view(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!view.empty() && blank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && blank(view.back())) {
        view.remove_suffix(1);
    }
    if (!view.empty() && view.front() == '+') {
        view.remove_prefix(1);
    }
    return view;
}

// 1000 / rate cut toward zero, held within 32 bits (a tiny rate gives a delay far out of range,
// which the delay field's validation then reports).
std::uint32_t DelayFromFps(float fps) {
    // Callers pass a rate above 0. A rate of 0.5 gives 2000 and 999 gives 1, so no rate within the
    // limit is cut down to 0.
    const double delay = 1000.0 / static_cast<double>(fps);
    // Casting a double beyond the integer's range is undefined, so the bound is tested before the
    // cast.
    if (delay >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(delay);
}

}  // namespace

std::string FormatDelay(std::uint32_t delay) {
    return std::to_string(delay);
}

std::string FormatFps(float fps) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(fps),
                                      std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::optional<std::uint32_t> ParseDelay(const std::string& text) {
    const std::string_view view = Trimmed(text);
    if (view.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
    // The number must reach the end of the text, or "12ms" would pass as 12. A minus sign fails on
    // an unsigned target, and 10000 parses but exceeds the limit.
    if (result.ec != std::errc() || result.ptr != view.data() + view.size() ||
        value > kMaxSlideShowDelay) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<float> ParseFps(const std::string& text) {
    const std::string_view view = Trimmed(text);
    if (view.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto result =
        std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the finite test turns away.
    if (result.ec != std::errc() || result.ptr != view.data() + view.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    const float fps = static_cast<float>(value);
    if (!(fps >= 0.0f && fps <= kMaxSlideShowFps)) {
        return std::nullopt;
    }
    // "-0" is a valid 0, but should not come back as "-0".
    return fps == 0.0f ? 0.0f : fps;
}

// A period above the limit is taken over unchanged; TransferIn then rejects its text.
SlideShowFields InitialFields(std::uint32_t playDelay) {
    SlideShowFields fields;
    fields.delay = playDelay;
    fields.fps = playDelay == 0 ? 0.0f : static_cast<float>(1000.0 / playDelay);
    fields.delayText = FormatDelay(fields.delay);
    fields.fpsText = FormatFps(fields.fps);
    return fields;
}

std::optional<FieldError> TransferIn(SlideShowFields& fields) {
    const std::optional<std::uint32_t> delay = ParseDelay(fields.delayText);
    if (!delay) {
        return FieldError{SlideShowField::Delay, kDelayWarning};
    }
    fields.delay = *delay;
    const std::optional<float> fps = ParseFps(fields.fpsText);
    if (!fps) {
        // The delay read above stays stored even though the rate fails.
        return FieldError{SlideShowField::Fps, kFpsWarning};
    }
    fields.fps = *fps;
    return std::nullopt;
}

std::optional<FieldError> CoupleFields(SlideShowFields& fields, SlideShowField edited) {
    if (edited == SlideShowField::Delay) {
        const std::optional<std::uint32_t> delay = ParseDelay(fields.delayText);
        if (!delay) {
            return FieldError{SlideShowField::Delay, kDelayWarning};
        }
        fields.delay = *delay;
        // A delay of 0 would divide by zero, so the previous rate stays and its text is rewritten
        // from it.
        if (fields.delay != 0) {
            fields.fps = static_cast<float>(1000.0 / fields.delay);
        }
        fields.delayText = FormatDelay(fields.delay);
        fields.fpsText = FormatFps(fields.fps);
        return std::nullopt;
    }

    const std::optional<float> fps = ParseFps(fields.fpsText);
    if (!fps) {
        return FieldError{SlideShowField::Fps, kFpsWarning};
    }
    fields.fps = *fps;
    if (fields.fps > 0.0f) {
        fields.delay = DelayFromFps(fields.fps);
    }
    const std::string delayText = FormatDelay(fields.delay);
    // An unchanged delay text leaves the rate as typed: with "33" shown, typing 30.3 gives 33
    // again and 30.3 stays, while with "40" shown the rate becomes 30.303.
    if (delayText != fields.delayText) {
        // The rewritten delay counts as changed, and the rate follows it.
        fields.delayText = delayText;
        if (fields.delay != 0) {
            fields.fps = static_cast<float>(1000.0 / fields.delay);
        }
    }
    fields.fpsText = FormatFps(fields.fps);
    return std::nullopt;
}

bool ReportWhileTyping(const SlideShowFields& fields, const FieldError& error) {
    // Text of blanks or a lone plus trims to nothing, so it counts as empty too.
    return !Trimmed(fields.Text(error.field)).empty();
}

}  // namespace tavlo
