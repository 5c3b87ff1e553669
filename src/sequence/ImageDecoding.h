#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Prompter.h"
#include "sequence/DecodedImage.h"

namespace tavlo {

// The document's decoding options, passed to every decode.
struct DecodeOptions {
    bool bigEndian = true;  // byte order of 16-bit PGM samples
    int bayerPattern = 3;   // 0 none, 1 BG, 2 GR, 3 RG, 4 GB
    bool alwaysRotate = false;
};

// Decodes one image file into a bottom-up BGR picture. Names ending exactly in ".pgm" or ".ppm"
// (case-sensitive) go to the PNM readers, every other file to Qt's image reader, which is not
// asked to read PNM content under another name. Returns null when the file cannot be decoded;
// `error`, when given, then receives a short reason. Unsupported PNM types are also reported
// through `prompter` (when not null) with the program's message. Thread-safe.
DecodedImagePtr LoadImageFile(const std::string& path, const DecodeOptions& options,
                              Prompter* prompter, std::string* error = nullptr);

// Binary PGM (P5) and PPM (P6) readers, from a file or from bytes already in memory.
// The PGM reader gives a grey picture (the same value in all three bytes); demosaicing and
// rotation are separate steps.
std::optional<PixelBuffer> ReadPGM(const std::string& path, bool bigEndian, Prompter* prompter,
                                   std::string* error = nullptr);
std::optional<PixelBuffer> ReadPPM(const std::string& path, Prompter* prompter,
                                   std::string* error = nullptr);
std::optional<PixelBuffer> ReadPGMData(std::span<const std::uint8_t> file, bool bigEndian,
                                       Prompter* prompter, std::string* error = nullptr);
std::optional<PixelBuffer> ReadPPMData(std::span<const std::uint8_t> file, Prompter* prompter,
                                       std::string* error = nullptr);

// Bilinear demosaicing of a grey picture taken through a Bayer filter (pattern 1 to 4); the
// raw value of a site is its pixel's first byte. Replaces the buffer with the colour result.
// Other pattern numbers leave the picture as it is; when memory is short the buffer is emptied.
void DemosaicBayer(PixelBuffer& buffer, int pattern);

// Turns the picture 90 degrees clockwise as displayed; width and height are exchanged. When
// memory is short the buffer is emptied.
void RotateClockwise(PixelBuffer& buffer);

}  // namespace tavlo
