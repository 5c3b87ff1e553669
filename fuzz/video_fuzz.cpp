// Fuzzes the video source: the whole input is a file, opened from memory, indexed, and read at
// the frames a viewer reaches first (the start, the end, the middle and a few steps on from
// there). Besides not crashing or hanging, the source must keep its promises: a reason for every
// failure, an index whose first frame is at time 0, and pictures of a positive size with a
// padded stride and zero padding.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sequence/VideoSource.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckPicture(const tavlo::DecodedImage& picture) {
    Check(picture.Width() > 0 && picture.Height() > 0);
    Check(picture.Stride() == tavlo::PaddedStride(picture.Width()));
    Check(picture.Pixels().memory.size() ==
          std::size_t(picture.Stride()) * std::size_t(picture.Height()));
    for (int row = 0; row < picture.Height(); ++row) {
        for (int i = 3 * picture.Width(); i < picture.Stride(); ++i) {
            Check(picture.Pixels().Row(row)[i] == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavlo::VideoOptions options;
    options.threads = 1;
    // Small limits keep each run quick; the checks on them are the same as at full size.
    options.maxPixels = 1 << 20;
    options.maxPackets = 1 << 16;
    std::string error;
    auto video = tavlo::VideoSource::OpenMemory(std::vector<std::uint8_t>(data, data + size),
                                                &error, options);
    if (!video) {
        Check(!error.empty());
        return 0;
    }
    const int count = video->FrameCount();
    Check(count > 0);
    Check(video->FrameTimeMs(0) == 0);
    Check(video->FrameTimeMs(count) == -1);
    std::vector<int> wanted = {0, count - 1, count / 2};
    for (int n = count / 2 + 1; n < count && n <= count / 2 + 4; ++n) {
        wanted.push_back(n);
    }
    wanted.push_back(0);
    for (int n : wanted) {
        error.clear();
        const tavlo::DecodedImagePtr picture = video->Frame(n, &error);
        if (picture) {
            CheckPicture(*picture);
        } else {
            Check(!error.empty());
        }
    }
    return 0;
}
