// Writes the seed inputs of tavlo_fuzz_pnm into the directory given as the only argument: one
// byte of reader options followed by a PGM or PPM file, covering each header form and sample
// layout the readers know, and pictures wide enough for every row loop to run its vector part
// (rows of 16 samples and more, 16-bit rows longer than the 1024-sample chunk of the table
// path) with each Bayer pattern and with rotation.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// `count` samples; 16-bit ones lie in low .. low + range - 1 (the range decides which scaling
// path the reader takes: below 256 a table, from 256 on exact integer steps).
std::string Samples(int count, int bytesPerSample, bool bigEndian, int seed, unsigned low = 500,
                    unsigned range = 3000) {
    std::string out;
    unsigned state = 2166136261u + unsigned(seed);
    for (int i = 0; i < count; ++i) {
        state = state * 16777619u + 12345u;
        const unsigned v = bytesPerSample == 1 ? (state >> 24) : low + (state >> 8) % range;
        if (bytesPerSample == 1) {
            out += char(v);
        } else if (bigEndian) {
            out += char(v >> 8);
            out += char(v & 0xFF);
        } else {
            out += char(v & 0xFF);
            out += char(v >> 8);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Mode byte: bit 0 PPM, bit 1 big-endian, bits 2-4 Bayer pattern, bit 5 rotation.
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"pgm8", std::string(1, char(0x0C)) + "P5\n4 2\n255\n" + Samples(8, 1, true, 1)},
        {"pgm8-one-line", std::string(1, char(0x2C)) + "P5 5 3 255 " + Samples(15, 1, true, 2)},
        {"pgm16-msb", std::string(1, char(0x0E)) + "P5\n17 3\n65535\n" + Samples(51, 2, true, 3)},
        {"pgm16-lsb", std::string(1, char(0x24)) + "P5\n18 4\n4095\n" + Samples(72, 2, false, 4)},
        {"pgm-comments",
         std::string(1, char(0x10)) + "P5\n#\n# two\n3 3\n255\n" + Samples(9, 1, true, 5)},
        {"pgm-blank-before-comment",
         std::string(1, char(0x04)) + "P5\n# one\n\n# two\n2 2\n255\n" + Samples(4, 1, true, 6)},
        {"pgm-truncated", std::string(1, char(0x0C)) + "P5\n4 4\n255\n" + Samples(7, 1, true, 7)},
        {"pgm-ascii", std::string(1, char(0x0C)) + "P2\n2 1\n255\n1 2\n"},
        {"pgm-huge", std::string(1, char(0x0E)) + "P5 1000000 1000000 65535\n"},
        {"ppm8", std::string(1, char(0x01)) + "P6\n3 2\n255\n" + Samples(18, 1, true, 8)},
        {"ppm16", std::string(1, char(0x01)) + "P6\n2 2\n65535\n" + Samples(12, 2, true, 9)},
        {"ppm-wrong-type", std::string(1, char(0x01)) + "P5\n1 1\n255\n\x07"},
    };
    std::vector<std::pair<std::string, std::string>> wide;
    auto header = [](const char* type, int width, int height, int maxValue) {
        return std::string(type) + "\n" + std::to_string(width) + " " + std::to_string(height) +
               "\n" + std::to_string(maxValue) + "\n";
    };
    auto mode = [](bool ppm, bool bigEndian, int pattern, bool rotate) {
        return std::string(
            1, char((ppm ? 1 : 0) | (bigEndian ? 2 : 0) | (pattern << 2) | (rotate ? 0x20 : 0)));
    };
    for (int pattern = 0; pattern <= 4; ++pattern) {
        const std::string p = std::to_string(pattern);
        // 8-bit grey rows: the widening loop (no pattern) or the demosaicing rows.
        wide.push_back({"pgm8-wide-bayer" + p, mode(false, true, pattern, pattern == 2) +
                                                   header("P5", 67, 9, 255) +
                                                   Samples(67 * 9, 1, true, 20 + pattern)});
        // 16-bit, range of 1001: exact steps with one correction (R = 1001 gives 254 for the top).
        wide.push_back({"pgm16-exact-bayer" + p,
                        mode(false, pattern % 2 == 0, pattern, pattern == 3) +
                            header("P5", 49, 7, 65535) +
                            Samples(49 * 7, 2, pattern % 2 == 0, 30 + pattern, 1000, 1002)});
    }
    // 16-bit, range below 256: the table path, with rows longer than one chunk of 1024.
    wide.push_back({"pgm16-table-long-rows", mode(false, true, 0, false) +
                                                 header("P5", 1100, 3, 65535) +
                                                 Samples(1100 * 3, 2, true, 40, 3000, 200)});
    wide.push_back({"pgm16-table-bayer", mode(false, false, 3, true) +
                                             header("P5", 1030, 4, 65535) +
                                             Samples(1030 * 4, 2, false, 41, 70, 150)});
    wide.push_back({"pgm16-all-equal", mode(false, true, 0, false) + header("P5", 40, 3, 65535) +
                                           Samples(40 * 3, 2, true, 42, 777, 1)});
    wide.push_back({"ppm8-wide", mode(true, false, 0, false) + header("P6", 45, 6, 255) +
                                     Samples(45 * 6 * 3, 1, true, 43)});
    wide.push_back({"ppm16-wide", mode(true, false, 0, false) + header("P6", 37, 5, 65535) +
                                      Samples(37 * 5 * 3, 2, true, 44, 0, 65535)});
    for (const auto& [name, bytes] : wide) {
        seeds.push_back({name, bytes});
    }
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
