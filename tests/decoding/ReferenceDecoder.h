#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/ImageDecoding.h"

namespace tavlo::test {

// A deliberately plain decoder, written step by step from the program's decoding rules with the
// C library's formatted input, to compare the fast decoder against on whole pictures.
struct ReferencePicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> bytes;  // bottom-up BGR rows, zero padding
};

// `type` is 5 (PGM) or 6 (PPM). A wrong type number appends the reader's message to `messages`.
std::optional<ReferencePicture> ReferenceReadPNM(const std::vector<std::uint8_t>& file, int type,
                                                 bool bigEndian,
                                                 std::vector<std::string>* messages = nullptr);
void ReferenceDemosaic(ReferencePicture& picture, int pattern);
void ReferenceRotate(ReferencePicture& picture);

// The whole of LoadImageFile for a PGM (`isPGM`) or a PPM file.
std::optional<ReferencePicture> ReferenceLoad(const std::vector<std::uint8_t>& file, bool isPGM,
                                              const DecodeOptions& options);

}  // namespace tavlo::test
