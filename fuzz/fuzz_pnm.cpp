// Fuzzes the PGM and PPM readers. The first byte picks the reader and its options: bit 0 PPM,
// bit 1 big-endian, bits 2-4 the Bayer pattern (0-4, higher values wrap), bit 5 rotation. The
// rest is the file. Besides not crashing, the readers must keep their promises: a picture of a
// positive size with a padded stride and zero padding, a reason for every failure, a message
// only for a wrong type, and the one-pass Bayer decoding equal to reading then demosaicing.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/Prompter.h"
#include "sequence/DecodePnm.h"
#include "sequence/ImageDecoding.h"

namespace {

using tavlo::PixelBuffer;

class CountingPrompter : public tavlo::Prompter {
  public:
    void Message(const std::string& text) override {
        ++messages;
        last = text;
    }
    bool AskYesNo(const std::string&) override { return true; }
    int messages = 0;
    std::string last;
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckPicture(const PixelBuffer& picture) {
    Check(picture.width > 0 && picture.height > 0);
    Check(picture.stride == tavlo::PaddedStride(picture.width));
    Check(picture.memory.size() == std::size_t(picture.stride) * std::size_t(picture.height));
    for (int row = 0; row < picture.height; ++row) {
        for (int i = 3 * picture.width; i < picture.stride; ++i) {
            Check(picture.Row(row)[i] == 0);
        }
    }
}

PixelBuffer Copy(const PixelBuffer& picture) {
    PixelBuffer copy = PixelBuffer::Create(picture.width, picture.height);
    Check(!copy.memory.empty());
    std::memcpy(copy.memory.data(), picture.memory.data(), picture.memory.size());
    return copy;
}

bool Same(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width == b.width && a.height == b.height && a.stride == b.stride &&
           std::memcmp(a.memory.data(), b.memory.data(), a.memory.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const bool ppm = (mode & 1) != 0;
    const bool bigEndian = (mode & 2) != 0;
    const int pattern = ((mode >> 2) & 7) % 5;
    const bool rotate = (mode & 0x20) != 0;

    CountingPrompter prompter;
    std::string error;
    if (ppm) {
        const std::optional<PixelBuffer> picture = tavlo::ReadPPMData(file, &prompter, &error);
        Check(picture.has_value() == error.empty());
        Check(prompter.messages == (error == "unsupported PPM type" ? 1 : 0));
        if (picture) {
            CheckPicture(*picture);
        }
        return 0;
    }

    std::optional<PixelBuffer> grey = tavlo::ReadPGMData(file, bigEndian, &prompter, &error);
    Check(grey.has_value() == error.empty());
    Check(prompter.messages == (error == "unsupported PGM type" ? 1 : 0));
    std::optional<PixelBuffer> direct =
        tavlo::decode::DecodePGM(file, bigEndian, pattern, nullptr, nullptr);
    Check(grey.has_value() == direct.has_value());
    if (!grey) {
        return 0;
    }
    CheckPicture(*grey);
    PixelBuffer twoSteps = Copy(*grey);
    tavlo::DemosaicBayer(twoSteps, pattern);
    CheckPicture(twoSteps);
    CheckPicture(*direct);
    Check(Same(twoSteps, *direct));
    if (rotate) {
        tavlo::RotateClockwise(twoSteps);
        CheckPicture(twoSteps);
        Check(twoSteps.width == grey->height && twoSteps.height == grey->width);
    }
    return 0;
}
