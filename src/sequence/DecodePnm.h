#pragma once

// The binary PGM and PPM readers behind ImageDecoding.h. Internal to the decoder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Prompter.h"
#include "sequence/DecodedImage.h"

namespace tavlo::decode {

struct PnmHeader {
    int type = 0;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    std::size_t dataOffset = 0;  // the first sample byte
};

// Reads the header the way the program has always read it with formatted input: "P%d\n",
// comment lines only directly after that, "%d %d\n", "%d", then exactly one more byte. False
// when a step fails. Numbers too large for an int fail too.
bool ParsePnmHeader(std::span<const std::uint8_t> file, PnmHeader& header);

// A P5 file to its final picture: grey, or demosaiced in the same pass when `bayerPattern` is
// 1 to 4. The PGM reader of the public interface is this with pattern 0.
std::optional<PixelBuffer> DecodePGM(std::span<const std::uint8_t> file, bool bigEndian,
                                     int bayerPattern, Prompter* prompter, std::string* error);

std::optional<PixelBuffer> DecodePPM(std::span<const std::uint8_t> file, Prompter* prompter,
                                     std::string* error);

}  // namespace tavlo::decode
