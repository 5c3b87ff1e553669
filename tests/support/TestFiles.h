#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sequence/DecodedImage.h"

namespace tavlo::test {

// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The directory with a trailing separator, as the document keeps `sequenceDir`.
    std::string DirWithSeparator() const { return path_.string() + "/"; }
    // Writes `bytes` to the file `name` inside the directory and returns its full path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

// A binary PGM file: the header "P5\n<w> <h>\n<max>\n" followed by the samples, one byte each
// when max < 256, otherwise two bytes in the given byte order.
std::vector<std::uint8_t> MakePGM(int width, int height, int maxValue,
                                  const std::vector<int>& samples, bool bigEndian = true);
// A binary PPM file with samples in the order red, green, blue per pixel (16-bit: MSB first).
std::vector<std::uint8_t> MakePPM(int width, int height, int maxValue,
                                  const std::vector<int>& samples);

// The picture as a binary PPM (P6) file shows it: top row first, red, green, blue; what
// `tavlo-cli decode` writes.
std::string AsP6(const DecodedImage& image);

}  // namespace tavlo::test
