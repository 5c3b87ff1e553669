#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tavlo::bench {

// A sequence of raw 8-bit PGM images "img0000.pgm", "img0001.pgm", ... in a fresh folder of the
// temporary directory, removed again with the object. Only `distinctFrames` pictures are
// written; the names are hard links to them in turn, so that a long sequence of large pictures
// holds little on the disk while every name is a file of its own to the reader.
class PgmSequence {
  public:
    // `tag` names the folder, beside the process id and the size, so that two benchmarks or
    // two sizes never share one.
    PgmSequence(const std::string& tag, int width, int height, int images, int distinctFrames)
        : dir_(std::filesystem::temp_directory_path() /
               ("tavlo-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(width) +
                "x" + std::to_string(height))) {
        std::filesystem::create_directories(dir_);
        const std::string header =
            "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::vector<char> samples(std::size_t(width) * std::size_t(height));
        for (int frame = 0; frame < distinctFrames; ++frame) {
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] =
                    char((i * 7 + std::size_t(frame) * 31 + i / std::size_t(width)) & 0xFF);
            }
            const std::filesystem::path path = dir_ / ("frame" + std::to_string(frame));
            std::ofstream out(path, std::ios::binary);
            out.write(header.data(), std::streamsize(header.size()));
            out.write(samples.data(), std::streamsize(samples.size()));
        }
        for (int i = 0; i < images; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img%04d.pgm", i);
            std::filesystem::create_hard_link(
                dir_ / ("frame" + std::to_string(i % distinctFrames)), dir_ / name);
            paths_.push_back((dir_ / name).string());
        }
    }
    ~PgmSequence() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    PgmSequence(const PgmSequence&) = delete;
    PgmSequence& operator=(const PgmSequence&) = delete;

    const std::vector<std::string>& Paths() const { return paths_; }
    const std::string& First() const { return paths_.front(); }

  private:
    std::filesystem::path dir_;
    std::vector<std::string> paths_;
};

}  // namespace tavlo::bench
