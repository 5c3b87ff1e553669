#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavlo {

// The two fields of the slide-show dialog and the values they stand for. The delay is what the
// timer uses; the frame rate is another way of typing it.
inline constexpr std::uint32_t kMaxSlideShowDelay = 9999;
inline constexpr float kMaxSlideShowFps = 999.0f;

enum class SlideShowField { Delay, Fps };

struct SlideShowFields {
    std::uint32_t delay = 0;
    float fps = 0.0f;
    std::string delayText;
    std::string fpsText;

    std::string& Text(SlideShowField field) {
        return field == SlideShowField::Delay ? delayText : fpsText;
    }
    const std::string& Text(SlideShowField field) const {
        return field == SlideShowField::Delay ? delayText : fpsText;
    }
};

// A field whose text is not a valid value, with the warning to show.
struct FieldError {
    SlideShowField field;
    std::string message;
};

// The delay as a decimal integer; the rate with "%.*g" at precision 6 (at most six significant
// digits, no trailing zeros), whatever the locale.
std::string FormatDelay(std::uint32_t delay);
std::string FormatFps(float fps);

// Parsing with the field's range: the delay 0..9999, the rate 0..999. Blanks around the number
// are allowed; anything else is not a number.
std::optional<std::uint32_t> ParseDelay(const std::string& text);
std::optional<float> ParseFps(const std::string& text);

// The fields as the dialog opens with the timer period `playDelay`. A period of 0 has no finite
// rate; the rate field then shows 0, which the coupling reads as "no rate given".
SlideShowFields InitialFields(std::uint32_t playDelay);

// Reads both texts into the values, the delay first. On the first invalid field the reading
// stops and that field is named; a field that was not read keeps its last valid value.
std::optional<FieldError> TransferIn(SlideShowFields& fields);

// The user changed the text of `edited` (already stored in `fields`); rewrites the texts the
// way the two fields follow each other. A new delay gives the rate 1000 / delay (unless it is
// 0); a new rate above 0 gives the delay 1000 / rate cut to an integer. A rewritten delay
// counts as changed, so the rate then follows the delay: typing 30 as the rate gives the delay
// 33 and the rate 30.303 (1000 / 33).
//
// Two things keep typing sane. A rate the program wrote from a delay only shows that delay; it
// is not turned back into a delay, which would let the six-digit rounding move the delay the
// user typed (6 ms would show as 166.667 and come back as 5 ms). And only the field being typed
// in is checked here: a value computed for the other field may lie outside that field's range
// (the delay 1 gives the rate 1000), which the check on confirming reports.
//
// Returns the error of the edited field; texts and values are then left as they were.
std::optional<FieldError> CoupleFields(SlideShowFields& fields, SlideShowField edited);

// Whether an invalid field should be reported while the user is still typing: an empty field
// is an edit in progress and is only reported when the dialog is confirmed.
bool ReportWhileTyping(const SlideShowFields& fields, const FieldError& error);

}  // namespace tavlo
