// Writes a synthetic raw sensor sequence: 16-bit big-endian PGM frames through an RG Bayer
// filter, showing a bright hand whose fingers bend and spread over a textured background.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "SampleSequence.h"

namespace {

bool WriteFrame(const std::filesystem::path& path, int frame, int frames) {
    const std::vector<std::uint8_t> bytes = tavlo::sample::FrameBytes(frame, frames);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: tavlo-make-sample DIRECTORY [FRAMES]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int frames = argc == 3 ? std::atoi(argv[2]) : 48;
    if (frames < 1 || frames > 10000) {
        std::cerr << "tavlo-make-sample: FRAMES must be between 1 and 10000\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int frame = 0; frame < frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", frame);
        if (!WriteFrame(dir / name, frame, frames)) {
            std::cerr << "tavlo-make-sample: cannot write " << (dir / name).string() << "\n";
            return 1;
        }
    }
    return 0;
}
