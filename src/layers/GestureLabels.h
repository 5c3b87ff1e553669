#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "layers/GestureEvent.h"
#include "lists/NameList.h"

namespace tavlo {

// The five labels of a Layer 3 under its strip: the gesture/action name, then gesture start,
// stroke start, stroke end and gesture end of the event at the current image.
using EventLabels = std::array<std::string, 5>;

// The labels for the first event containing `current`; "None" and four "0" when there is none.
EventLabels EventLabelsAt(const EventList& events, std::uint32_t current, const NameList& gestures);

// The text a Layer 3 writes on the Video Viewer's picture: the gesture/action name of the
// event at `current`, or none when no event contains it (an event naming no entry of the
// list gives the empty name, which is still a caption).
std::optional<std::string> ViewerCaptionAt(const EventList& events, std::uint32_t current,
                                           const NameList& gestures);

// The caption is written twice, each line in a band 15 pixels high aligned to the band's
// bottom: once at the top edge of the picture drawn from y to y + cy, once at its bottom edge.
struct CaptionBand {
    int top = 0;
    int bottom = 0;
    bool operator==(const CaptionBand&) const = default;
};
inline constexpr int kCaptionBandHeight = 15;
std::array<CaptionBand, 2> ViewerCaptionBands(int y, int cy);

}  // namespace tavlo
