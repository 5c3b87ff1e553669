// Writes the tracking sequence: 30 raw RG Bayer frames (16-bit PGM) of a hand that slides,
// turns and bends its fingers over a textured background.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "TrackAccuracy.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: tavlo-make-track-sequence DIRECTORY [FRAMES]\n";
        return 2;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : tavlo::tracksample::kFrames;
    if (frames < 1 || frames > 1000) {
        std::cerr << "tavlo-make-track-sequence: FRAMES must be between 1 and 1000\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (!tavlo::tracksample::WriteSequence(argv[1], frames)) {
        std::cerr << "tavlo-make-track-sequence: cannot write into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
