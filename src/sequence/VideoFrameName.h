#pragma once

#include <optional>
#include <string>

namespace tavlo {

// The name of frame n of a video as the sequence lists it: the video's file name, "#" and the
// zero-based frame number padded with zeros to six digits, or to as many as the number of the
// last frame of `count` needs ("clip.mp4#000123"). Names of one video then sort in frame order.
std::string VideoFrameName(const std::string& videoFileName, int n, int count);

// The frame number in a name made by VideoFrameName for the same video file name, or none when
// `frameName` is not such a name: the video's name, "#", then at least six decimal digits.
std::optional<int> ParseVideoFrameName(const std::string& frameName,
                                       const std::string& videoFileName);

}  // namespace tavlo
