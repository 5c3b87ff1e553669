/*
 * Decodes binary PGM and PPM bytes into a bottom-up BGR picture, one simple step at a time, so its
 * results can be compared byte for byte. ReferenceLoad drives it: the reader parses the header
 * through a memory stream, widens the samples, scales them to bytes and stores three bytes per
 * pixel. For PGM input, demosaicing and then rotation may follow, each building a new picture and
 * moving it over the old one. They share one layout, set by Blank and addressed through Pixel, in
 * which row 0 is the bottom of the picture.
 */
#include "decoding/ReferenceDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tavlo::test {

namespace {

struct FileCloser {
    // unique_ptr calls its deleter for non-null pointers only, so a failed fmemopen does not reach
    // fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};

// Rounds three bytes per pixel up to a multiple of four: width 2 needs 6 bytes and gets 8, width 3
// needs 9 and gets 12.
int Stride(int width) {
    return (3 * width + 3) / 4 * 4;
}

ReferencePicture Blank(int width, int height) {
    ReferencePicture picture;
    picture.width = width;
    picture.height = height;
    picture.stride = Stride(width);
    picture.bytes.assign(std::size_t(picture.stride) * std::size_t(height), 0);
    return picture;
}

// There is no range check, so callers must pass a row and column inside the picture. The pointer
// is good only until the picture's bytes are replaced.
std::uint8_t* Pixel(ReferencePicture& picture, int bottomUpRow, int column) {
    return picture.bytes.data() + std::size_t(bottomUpRow) * std::size_t(picture.stride) +
           3 * std::size_t(column);
}

// The values double as indices into the colour array in ReferenceDemosaic. They are not the byte
// order in memory, which is blue, green, red.
enum Colour { kRed, kGreen, kBlue };

// [pattern - 1][row parity][column parity], rows counted from the bottom of the picture.
constexpr Colour kSiteColour[4][2][2] = {
    {{kBlue, kGreen}, {kGreen, kRed}},  // 1 BG
    {{kGreen, kRed}, {kBlue, kGreen}},  // 2 GR
    {{kRed, kGreen}, {kGreen, kBlue}},  // 3 RG
    {{kGreen, kBlue}, {kRed, kGreen}},  // 4 GB
};

}  // namespace

std::optional<ReferencePicture> ReferenceReadPNM(const std::vector<std::uint8_t>& file, int type,
                                                 bool bigEndian,
                                                 std::vector<std::string>* messages) {
    if (file.empty()) {
        return std::nullopt;
    }
    // fmemopen wants a non-const buffer. The copy is declared before the stream so that it is
    // destroyed after the stream is closed.
    std::vector<std::uint8_t> copy = file;
    std::unique_ptr<FILE, FileCloser> f(fmemopen(copy.data(), copy.size(), "rb"));
    if (!f) {
        return std::nullopt;
    }
    int fileType = 0;
    // The newline in a scanf format matches any run of whitespace, so the next character read is
    // the first one of a comment or of the width.
    if (std::fscanf(f.get(), "P%d\n", &fileType) != 1) {
        return std::nullopt;
    }
    // Comment lines are accepted only here, between the type and the size. The character that ends
    // the loop is pushed back because it is normally the first digit of the width.
    int c = std::fgetc(f.get());
    while (c == '#') {
        do {
            c = std::fgetc(f.get());
        } while (c != '\n' && c != EOF);
        if (c == EOF) {
            return std::nullopt;
        }
        c = std::fgetc(f.get());
    }
    if (c != EOF) {
        std::ungetc(c, f.get());
    }
    int width = 0;
    int height = 0;
    if (std::fscanf(f.get(), "%d %d\n", &width, &height) != 2) {
        return std::nullopt;
    }
    int maxValue = 0;
    // Unlike the earlier formats this one has no trailing newline: it would swallow leading
    // samples that happen to equal whitespace, such as 10 or 32. The fgetc below takes exactly one
    // separator byte instead.
    if (std::fscanf(f.get(), "%d", &maxValue) != 1) {
        return std::nullopt;
    }
    std::fgetc(f.get());
    // The type is compared only once the whole header has parsed, so a broken header fails without
    // a message.
    if (fileType != type) {
        if (messages != nullptr) {
            messages->push_back(type == 5 ? "[readpgm] sorry pgm type not implemented\n"
                                          : "[readppm] sorry ppm type not implemented\n");
        }
        return std::nullopt;
    }
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const int channels = type == 5 ? 1 : 3;
    const int bytesPerSample = maxValue < 256 ? 1 : 2;
    // A header may claim more samples than the file holds; the read would come up short, so
    // this reference says so before it would allocate them.
    const long remaining = long(file.size()) - std::ftell(f.get());
    // The product is formed in double because a large width times height would overflow int.
    // Surplus bytes after the samples are accepted.
    if (double(width) * height * channels * bytesPerSample > double(remaining)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(std::size_t(width) * height * channels * bytesPerSample);
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) {
        return std::nullopt;
    }

    std::vector<unsigned> samples(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (bytesPerSample == 1) {
            samples[i] = data[i];
        } else if (type == 6 || bigEndian) {
            // The bytes 1, 2 give 258 here and 513 in the little-endian branch. PPM input ignores
            // the flag and takes the high byte first.
            samples[i] = data[2 * i] * 256u + data[2 * i + 1];
        } else {
            samples[i] = data[2 * i + 1] * 256u + data[2 * i];
        }
    }
    std::vector<std::uint8_t> values(samples.size());
    // One-byte samples are kept as they are, even when the header's maximum is below 255.
    if (bytesPerSample == 1) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            values[i] = std::uint8_t(samples[i]);
        }
    } else if (type == 5) {
        // Two-byte grey samples are stretched between the picture's own extremes, not the header's
        // maximum. With samples from 1000 to 2000 the factor is 0.255, so 1500 becomes 127. A flat
        // picture becomes all zero without using the factor.
        double max = 0;
        double min = 99999999999.0;
        for (unsigned v : samples) {
            if (v > max) {
                max = v;
            }
            if (v < min) {
                min = v;
            }
        }
        const double factor = 255.0 / (max - min);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            values[i] = max == min ? 0 : std::uint8_t(std::trunc((samples[i] - min) * factor));
        }
    } else {
        // Colour uses one maximum for all three channels and no minimum, which keeps the balance
        // between them. With a maximum of 1000, a sample of 500 gives 127.95 and is cut to 127;
        // 255.9 makes the maximum itself land on 255.
        unsigned max = 0;
        for (unsigned v : samples) {
            if (v > max) {
                max = v;
            }
        }
        const double factor = 255.9 / max;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            values[i] = max == 0 ? 0 : std::uint8_t(std::trunc(samples[i] * factor));
        }
    }

    ReferencePicture picture = Blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = Pixel(picture, height - 1 - y, x);
            const std::size_t at = (std::size_t(y) * width + x) * channels;
            if (channels == 1) {
                out[0] = out[1] = out[2] = values[at];
            } else {
                out[0] = values[at + 2];
                out[1] = values[at + 1];
                out[2] = values[at];
            }
        }
    }
    return picture;
}

// Interpolates the two missing colours of each site from its neighbours. The raw value is read
// from the first byte of a pixel, so the input must still be grey, and the output goes to a second
// picture because later sites need raw neighbours.
void ReferenceDemosaic(ReferencePicture& picture, int pattern) {
    if (pattern < 1 || pattern > 4) {
        return;  // no table for it: the picture stays grey
    }
    const int w = picture.width;
    const int h = picture.height;
    ReferencePicture result = Blank(w, h);
    auto S = [&](int r, int c) -> unsigned { return *Pixel(picture, r, c); };
    for (int r0 = 0; r0 < h; r0 += 2) {
        for (int c0 = 0; c0 < w; c0 += 2) {
            for (int r = r0; r < r0 + 2 && r < h; ++r) {
                for (int c = c0; c < c0 + 2 && c < w; ++c) {
                    // At a border the missing neighbour is replaced by the site's own row or
                    // column, so a site's own value can enter its averages.
                    const int up = std::max(r - 1, 0);
                    const int down = std::min(r + 1, h - 1);
                    const int left = std::max(c - 1, 0);
                    const int right = std::min(c + 1, w - 1);
                    unsigned colour[3] = {0, 0, 0};  // indexed by Colour
                    const Colour site = kSiteColour[pattern - 1][r & 1][c & 1];
                    colour[site] = S(r, c);
                    if (site == kGreen) {
                        // The neighbours of a green site hold one colour along the row and the
                        // other along the column; flipping one parity bit finds which.
                        const Colour inRow = kSiteColour[pattern - 1][r & 1][(c & 1) ^ 1];
                        const Colour inColumn = kSiteColour[pattern - 1][(r & 1) ^ 1][c & 1];
                        colour[inRow] = (S(r, left) + S(r, right)) >> 1;
                        colour[inColumn] = (S(up, c) + S(down, c)) >> 1;
                    } else {
                        const Colour opposite = site == kRed ? kBlue : kRed;
                        // For the bottom-up rows 10 20 and 30 40 with pattern 3, site (0, 0) is
                        // red 10, green is (10 + 30 + 10 + 20) >> 2 = 17 and blue is (10 + 20 + 30
                        // + 40) >> 2 = 25.
                        colour[kGreen] = (S(up, c) + S(down, c) + S(r, left) + S(r, right)) >> 2;
                        colour[opposite] =
                            (S(up, left) + S(up, right) + S(down, left) + S(down, right)) >> 2;
                    }
                    std::uint8_t* out = Pixel(result, r, c);
                    out[0] = std::uint8_t(colour[kBlue]);
                    out[1] = std::uint8_t(colour[kGreen]);
                    out[2] = std::uint8_t(colour[kRed]);
                }
            }
        }
    }
    picture = std::move(result);
}

// Turns the picture clockwise: the new top row is the old left column read from the bottom up, and
// width and height change places, which also changes the stride.
void ReferenceRotate(ReferencePicture& picture) {
    const int oldW = picture.width;
    const int oldH = picture.height;
    ReferencePicture result = Blank(oldH, oldW);
    // Displayed rows count from the top; memory rows from the bottom.
    for (int i = 0; i < result.height; ++i) {
        for (int j = 0; j < result.width; ++j) {
            const int oldRow = oldH - 1 - j;
            const int oldColumn = i;
            const std::uint8_t* from = Pixel(picture, oldH - 1 - oldRow, oldColumn);
            std::uint8_t* to = Pixel(result, result.height - 1 - i, j);
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    picture = std::move(result);
}

std::optional<ReferencePicture> ReferenceLoad(const std::vector<std::uint8_t>& file, bool isPGM,
                                              const DecodeOptions& options) {
    std::optional<ReferencePicture> picture =
        ReferenceReadPNM(file, isPGM ? 5 : 6, options.bigEndian);
    if (picture && isPGM) {
        // Demosaicing must come first, because the pattern describes row and column parity before
        // the turn.
        if (options.bayerPattern != 0) {
            ReferenceDemosaic(*picture, options.bayerPattern);
        }
        if (options.alwaysRotate) {
            ReferenceRotate(*picture);
        }
    }
    return picture;
}

}  // namespace tavlo::test
