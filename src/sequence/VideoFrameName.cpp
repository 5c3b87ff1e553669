/*
 * Builds and parses the names of single video frames; both directions share the six-digit minimum,
 * so a name built from a non-negative number parses back to it.
 */
#include "sequence/VideoFrameName.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tavlo {

namespace {

constexpr std::size_t kMinimumDigits = 6;

}  // namespace

std::string VideoFrameName(const std::string& videoFileName, int n, int count) {
    // A count of 1000001 makes the last frame 1000000 and the width seven; a count of zero or less
    // keeps six.
    const int last = count > 0 ? count - 1 : 0;
    const std::size_t width = std::max(kMinimumDigits, std::to_string(last).size());
    std::string number = std::to_string(n);
    if (number.size() < width) {
        number.insert(0, width - number.size(), '0');
    }
    return videoFileName + "#" + number;
}

std::optional<int> ParseVideoFrameName(const std::string& frameName,
                                       const std::string& videoFileName) {
    if (frameName.size() <= videoFileName.size() ||
        frameName.compare(0, videoFileName.size(), videoFileName) != 0 ||
        frameName[videoFileName.size()] != '#') {
        return std::nullopt;
    }
    const char* begin = frameName.data() + videoFileName.size() + 1;
    const char* end = frameName.data() + frameName.size();
    if (std::size_t(end - begin) < kMinimumDigits) {
        return std::nullopt;
    }
    // from_chars would accept a leading minus sign, so each character is checked to be a digit
    // first.
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number too large for int, such as 2147483648, gives none.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tavlo
