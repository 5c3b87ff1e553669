/*
 * Gives tests scratch directories on disk and builds small PNM pictures as bytes in memory. A test
 * typically makes the bytes with MakePGM or MakePPM and hands them to TempDir::Write, whose
 * returned path it can open. AsP6 goes the other way, turning a decoded picture into PPM bytes for
 * comparison.
 */
#include "support/TestFiles.h"

#include <atomic>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace tavlo::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the directories within
    // one. A leftover under a reused id is cleared before the directory is created.
    path_ = std::filesystem::temp_directory_path() /
            ("tavlo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers it.
    if (!out) {
        throw std::runtime_error("cannot write test file " + file.string());
    }
    return file.string();
}

namespace {

std::vector<std::uint8_t> Header(const char* magic, int width, int height, int maxValue) {
    const std::string text = std::string(magic) + "\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + std::to_string(maxValue) + "\n";
    return {text.begin(), text.end()};
}

// For example, 0x0102 is written as 01 02 with bigEndian and as 02 01 without.
void AppendSample(std::vector<std::uint8_t>& out, int value, bool wide, bool bigEndian) {
    if (!wide) {
        out.push_back(std::uint8_t(value));
    } else if (bigEndian) {
        out.push_back(std::uint8_t(value >> 8));
        out.push_back(std::uint8_t(value & 0xff));
    } else {
        out.push_back(std::uint8_t(value & 0xff));
        out.push_back(std::uint8_t(value >> 8));
    }
}

}  // namespace

std::vector<std::uint8_t> MakePGM(int width, int height, int maxValue,
                                  const std::vector<int>& samples, bool bigEndian) {
    std::vector<std::uint8_t> out = Header("P5", width, height, maxValue);
    for (int v : samples) {
        AppendSample(out, v, maxValue >= 256, bigEndian);
    }
    return out;
}

std::vector<std::uint8_t> MakePPM(int width, int height, int maxValue,
                                  const std::vector<int>& samples) {
    std::vector<std::uint8_t> out = Header("P6", width, height, maxValue);
    for (int v : samples) {
        AppendSample(out, v, maxValue >= 256, true);
    }
    return out;
}

std::string AsP6(const DecodedImage& image) {
    std::string out =
        "P6\n" + std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\n255\n";
    // Row 0 is the bottom line, so the rows are walked backwards, and each blue, green, red pixel
    // is reversed.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = image.Pixels().Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            out += char(row[3 * x + 2]);
            out += char(row[3 * x + 1]);
            out += char(row[3 * x]);
        }
    }
    return out;
}

}  // namespace tavlo::test
