// Writes the seed inputs of tavlo_fuzz_pnm into the directory given as the only argument: one
// byte of reader options followed by a small PGM or PPM file, covering each header form and
// sample layout the readers know.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Samples(int count, int bytesPerSample, bool bigEndian, int seed) {
    std::string out;
    unsigned state = 2166136261u + unsigned(seed);
    for (int i = 0; i < count; ++i) {
        state = state * 16777619u + 12345u;
        const unsigned v = bytesPerSample == 1 ? (state >> 24) : 500 + (state >> 20) % 3000;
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
    const std::vector<std::pair<std::string, std::string>> seeds = {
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
