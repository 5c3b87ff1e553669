/*
 * Turns the text of two input boxes into search settings and uses them to pull a contour point
 * onto the strongest nearby brightness change. ReadSnapParameters parses and corrects the texts
 * through ReadLeadingInt. SnapPointToEdge then samples the image along the contour's normal at the
 * point, takes differences between neighbouring samples, and moves the point to where a weighted
 * sum of them is largest in magnitude. MedianFiltered is a separate smoothing pass that returns a
 * new image. The functions share no state and work only on their arguments.
 */
#include "segmentation/EdgeSnap.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "segmentation/Truncate.h"

namespace tavlo {

namespace {

// Fixed set of six characters, so the answer does not change with the locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Position after leading white space and an optional sign; `negative` tells the sign.
std::size_t SkipToNumber(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

int ReadLeadingInt(std::string_view text) {
    bool negative = false;
    std::size_t i = SkipToNumber(text, negative);
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capped at 2^32 after each digit, so the next value * 10 + 9 still fits 64 bits however
        // many digits follow. The cap lies beyond the int range, so the saturation below still
        // sees an overflow.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    }
    return SaturateToInt(negative ? -value : value);
}

double ReadLeadingDouble(std::string_view text) {
    bool negative = false;
    const std::size_t i = SkipToNumber(text, negative);
    double value = 0.0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    // SkipToNumber has already consumed one sign. from_chars would accept a further minus, so
    // without this test "+-5" would read as -5 instead of 0.
    if (begin < end && *begin != '-' && *begin != '+') {
        // Text without a number and a number too large for a double, such as "1e999", both end as
        // 0.
        if (std::from_chars(begin, end, value).ec != std::errc{}) {
            value = 0.0;
        }
    }
    return negative ? -value : value;
}

SnapParameters ReadSnapParameters(std::string& lengthText, std::string& gradientText,
                                  Prompter& prompter) {
    SnapParameters parameters;
    parameters.length = ReadLeadingInt(lengthText);
    if (parameters.length < 3) {
        parameters.length = 3;
        lengthText = std::string("3");
    } else if (parameters.length > kMaxSnapLength) {
        parameters.length = kMaxSnapLength;
        lengthText = std::to_string(kMaxSnapLength);
    }
    parameters.gradient = ReadLeadingInt(gradientText);
    // Length must be corrected first, because it sets this limit: a typed Length of 2 has become 3
    // here, and 3 / 2 leaves 1 as the only valid gradient.
    if (parameters.gradient < 1 || parameters.gradient > parameters.length / 2) {
        parameters.gradient = 1;
        gradientText = std::string("1");
        prompter.Message(kGradientMessage);
    }
    return parameters;
}

void SnapPointToEdge(Contour& contour, int index, const SnapPixels& image,
                     const SnapParameters& parameters) {
    const auto& points = contour.points;
    const std::int64_t n = std::int64_t(points.size());
    if (n < 2 || index < 0 || index >= n || parameters.gradient < 1 || parameters.length < 1) {
        return;
    }
    const ContourPoint& p = points[std::size_t(index)];
    // The contour is taken as open: the end points use one-sided differences.
    const ContourPoint& before = points[std::size_t(index == 0 ? 0 : index - 1)];
    const ContourPoint& after = points[std::size_t(index == n - 1 ? n - 1 : index + 1)];
    // Widened before subtracting, since the difference of two int coordinates can exceed int.
    const std::int64_t dx = std::int64_t(after.x) - before.x;
    const std::int64_t dy = std::int64_t(after.y) - before.y;
    // Coinciding neighbours give no direction, and norm below would be 0 and used as a divisor.
    if (dx == 0 && dy == 0) {
        return;
    }

    // A rotation by this angle rather than the exact (-dy, dx): the tiny cosine that remains
    // decides some of the truncations below.
    const double theta = 1.570796326794895;
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    const double nx = double(dx) * cosTheta - double(dy) * sinTheta;
    const double ny = double(dx) * sinTheta + double(dy) * cosTheta;
    const double norm = std::sqrt(nx * nx + ny * ny);
    const double ux = nx / norm;
    const double uy = ny / norm;

    const int length = parameters.length;
    // Half the line lies before the point. With length 20 and a contour running along +x, u is
    // about (0, 1), so y0 is p.y - 10 and the 21 positions end at p.y + 10. Truncation makes odd
    // lengths uneven: length 3 runs from p.y - 1 to p.y + 2.
    const std::int64_t x0 = std::int64_t(p.x) - TruncToInt(length * ux * 0.5);
    const std::int64_t y0 = std::int64_t(p.y) - TruncToInt(length * uy * 0.5);

    // Samples outside the image leave no gap in the numbering; the first column and the bottom
    // row are never sampled.
    std::vector<int> samples;
    samples.reserve(std::size_t(length) + 1);
    for (int k = 0; k <= length; ++k) {
        const std::int64_t xk = x0 + TruncToInt(k * ux);
        const std::int64_t yk = y0 + TruncToInt(k * uy);
        if (xk > 0 && xk < image.width && yk > 0 && yk < image.height) {
            const std::uint8_t* pixel =
                image.bgr + std::size_t(yk) * image.stride + std::size_t(xk) * 3;
            samples.push_back(int(pixel[0]) + int(pixel[1]) + int(pixel[2]));
        }
    }
    const std::int64_t m = std::int64_t(samples.size());
    if (m <= 1) {
        return;
    }
    std::vector<int> differences(std::size_t(m - 1));
    for (std::int64_t j = 0; j + 1 < m; ++j) {
        differences[std::size_t(j)] = samples[std::size_t(j)] - samples[std::size_t(j + 1)];
    }

    // The window holds `half` differences before the centre, the one at it and half - 1 after.
    const int gradient = parameters.gradient;
    const std::int64_t half = gradient / 2;
    std::vector<double> weights(std::size_t(2 * half));
    for (std::int64_t d = -half; d < half; ++d) {
        // Weights peak at the centre: gradient 7 gives half 3 and the roots of 4, 5, 6, 7, 6, 5.
        weights[std::size_t(d + half)] = std::sqrt(double(gradient - std::llabs(d)));
    }
    double best = -1.0;
    std::int64_t bestIndex = 0;
    std::int64_t ties = 0;
    // These bounds keep centre + d between 0 and m - 3, inside the m - 1 differences.
    for (std::int64_t centre = half; centre < m - half - 1; ++centre) {
        double sum = 0.0;
        for (std::int64_t d = -half; d < half; ++d) {
            sum += weights[std::size_t(d + half)] * differences[std::size_t(centre + d)];
        }
        // The magnitude makes dark-to-bright and bright-to-dark edges count alike.
        const double energy = std::fabs(sum);
        // A new maximum clears the count and the next test then counts it as 1, so the order of
        // the two tests matters. Equal maxima at 5, 6 and 7 give ties 3 and a chosen index of 5 +
        // 3 / 2 = 6.
        if (energy > best) {
            best = energy;
            bestIndex = centre;
            ties = 0;
        }
        if (energy == best) {
            ++ties;
        }
    }
    // Half-way along a run of equal maxima. The index counts kept samples but is applied along
    // the line from its start, as if none had been skipped.
    const std::int64_t chosen = bestIndex + ties / 2;
    ContourPoint& moved = contour.points[std::size_t(index)];
    moved.x = SaturateToInt(TruncToInt(double(chosen) * ux) + x0);
    moved.y = SaturateToInt(TruncToInt(double(chosen) * uy) + y0);
}

WorkingImage MedianFiltered(const WorkingImage& image) {
    // Starting from a copy keeps the border values. The neighbourhood is read from `image`, so
    // pixels already filtered do not influence later ones. An image under 3 pixels wide or high
    // comes back unchanged.
    WorkingImage result = image;
    const int w = image.width;
    const int h = image.height;
    std::array<std::uint8_t, 9> values{};
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            std::uint8_t* out = result.bgr.data() + (std::size_t(y) * std::size_t(w) + x) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                std::size_t v = 0;
                for (int ny = y - 1; ny <= y + 1; ++ny) {
                    for (int nx = x - 1; nx <= x + 1; ++nx) {
                        values[v++] = image.Pixel(nx, ny)[channel];
                    }
                }
                // The sixth smallest, one above the middle.
                std::nth_element(values.begin(), values.begin() + 5, values.end());
                out[channel] = values[5];
            }
        }
    }
    return result;
}

}  // namespace tavlo
