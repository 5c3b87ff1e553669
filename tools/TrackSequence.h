// A moving hand for measuring how well contours are carried from image to image: five
// two-jointed fingers on a palm, the whole hand sliding 2 to 4 pixels and turning 1 to 2
// degrees per image while the fingers bend, textured skin on a textured background, written
// as raw RG Bayer sensor frames. Its true outline is known exactly for every image. Shared by
// the generator, the accuracy program and the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tavlo::tracksample {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kFrames = 30;
inline constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x = 0, y = 0;
};

// A segment thickened by a radius; the hand is the union of these, in picture coordinates
// (x to the right, y downwards, pixel (col, row) sampled at (col, row)).
struct Capsule {
    Vec a, b;
    double r = 0;
};

struct Hand {
    Vec centre;
    double angle = 0;  // radians, clockwise on screen
    std::vector<Capsule> parts;
};

inline std::uint32_t Mix(std::uint32_t h) {
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

inline double Hash(int x, int y, int salt) {
    return double(Mix(std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                      std::uint32_t(salt) * 2246822519u) &
                  0xffff) /
           65535.0;
}

// Smooth value noise in [0, 1] with features about `scale` pixels across.
inline double Noise(double x, double y, double scale, int salt) {
    const double fx = x / scale, fy = y / scale;
    const double ix = std::floor(fx), iy = std::floor(fy);
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const int x0 = int(ix), y0 = int(iy);
    const double a = Hash(x0, y0, salt), b = Hash(x0 + 1, y0, salt);
    const double c = Hash(x0, y0 + 1, salt), d = Hash(x0 + 1, y0 + 1, salt);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Where the hand is in image `frame`: its centre and angle accumulate per-image steps of 2 to 4
// pixels and 1 to 2 degrees.
inline void Pose(int frame, Vec& centre, double& angle) {
    centre = {230, 300};
    angle = -0.25;
    for (int f = 0; f < frame; ++f) {
        const double speed = 3.0 + std::sin(0.5 * f);           // 2 ... 4 px
        const double heading = -0.2 + 0.3 * std::sin(0.2 * f);  // mostly to the right
        centre.x += speed * std::cos(heading);
        centre.y += speed * std::sin(heading);
        angle += (1.5 + 0.5 * std::sin(0.35 * f)) * kPi / 180;  // 1 ... 2 degrees
    }
}

inline Hand MakeHand(int frame) {
    Hand hand;
    Pose(frame, hand.centre, hand.angle);
    const double c = std::cos(hand.angle), s = std::sin(hand.angle);
    const auto place = [&](Vec local) {
        return Vec{hand.centre.x + c * local.x - s * local.y,
                   hand.centre.y + s * local.x + c * local.y};
    };
    // The palm, then per finger its two joints; local coordinates with the fingers pointing up.
    hand.parts.push_back({place({0, 15}), place({0, -25}), 56});
    struct FingerShape {
        Vec base;
        double angle, first, second, radius;
    };
    // Spread so that every finger has background on both sides down to its knuckle.
    const FingerShape fingers[5] = {{{-50, 0}, -1.1, 40, 34, 13},
                                    {{-40, -58}, -0.42, 44, 36, 11},
                                    {{-13, -66}, -0.12, 50, 42, 11.5},
                                    {{14, -64}, 0.16, 46, 38, 11},
                                    {{39, -54}, 0.5, 34, 28, 9.5}};
    for (int k = 0; k < 5; ++k) {
        const FingerShape& f = fingers[k];
        // Each finger flexes on its own rhythm, the outer joint more than the inner one.
        const double inner = f.angle + 0.12 * std::sin(0.25 * frame + k);
        const double outer = inner + 0.35 * (0.5 + 0.5 * std::sin(0.3 * frame + 1.3 * k));
        const Vec joint{f.base.x + f.first * std::sin(inner), f.base.y - f.first * std::cos(inner)};
        const Vec tip{joint.x + f.second * std::sin(outer), joint.y - f.second * std::cos(outer)};
        hand.parts.push_back({place(f.base), place(joint), f.radius});
        hand.parts.push_back({place(joint), place(tip), f.radius * 0.92});
    }
    return hand;
}

inline double SegmentDistance(Vec p, Vec a, Vec b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t =
        len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Signed distance to the hand's outline: negative inside. Exact outside the hand.
inline double SignedDistance(const Hand& hand, Vec p) {
    double d = 1e30;
    for (const Capsule& part : hand.parts) {
        d = std::min(d, SegmentDistance(p, part.a, part.b) - part.r);
    }
    return d;
}

// The true mask: a pixel is the hand's when its sample point is on or inside the outline.
inline bool Inside(const Hand& hand, int col, int row) {
    return SignedDistance(hand, {double(col), double(row)}) <= 0;
}

// Points of the true outline about 0.1 pixels apart: every capsule's rim, less what another
// part covers.
inline std::vector<Vec> OutlineSamples(const Hand& hand) {
    std::vector<Vec> rim;
    for (const Capsule& part : hand.parts) {
        const double length = std::hypot(part.b.x - part.a.x, part.b.y - part.a.y);
        const double ux = length > 0 ? (part.b.x - part.a.x) / length : 1.0;
        const double uy = length > 0 ? (part.b.y - part.a.y) / length : 0.0;
        for (int i = 0; i <= int(length * 10); ++i) {
            const double t = i / 10.0;
            for (int side : {-1, 1}) {
                rim.push_back({part.a.x + ux * t - side * uy * part.r,
                               part.a.y + uy * t + side * ux * part.r});
            }
        }
        const int around = int(2 * kPi * part.r * 10);
        for (int i = 0; i < around; ++i) {
            const double a = 2 * kPi * i / around;
            for (const Vec& end : {part.a, part.b}) {
                rim.push_back({end.x + part.r * std::cos(a), end.y + part.r * std::sin(a)});
            }
        }
    }
    std::vector<Vec> outline;
    for (const Vec& p : rim) {
        if (SignedDistance(hand, p) >= -1e-6) {
            outline.push_back(p);
        }
    }
    return outline;
}

struct Rgb {
    double r, g, b;
};

inline Rgb Colour(const Hand& hand, int col, int row, int frame) {
    const Vec p{double(col), double(row)};
    // Coverage falls from 1 to 0 over two pixels across the outline.
    const double cover = std::clamp(0.5 - SignedDistance(hand, p) / 2, 0.0, 1.0);
    const double bgValue =
        0.27 + 0.28 * (Noise(p.x, p.y, 7, 21) - 0.5) + 0.12 * (Noise(p.x, p.y, 2.5, 22) - 0.5);
    Rgb colour{bgValue * 0.8, bgValue * 0.9, bgValue * 1.1};
    if (cover > 0) {
        // The skin's texture moves with the hand.
        const double c = std::cos(hand.angle), s = std::sin(hand.angle);
        const double lx = c * (p.x - hand.centre.x) + s * (p.y - hand.centre.y);
        const double ly = -s * (p.x - hand.centre.x) + c * (p.y - hand.centre.y);
        const double v = 0.64 + 0.22 * (Noise(lx + 500, ly + 500, 6, 11) - 0.5) +
                         0.1 * (Noise(lx + 500, ly + 500, 2.5, 12) - 0.5);
        const Rgb skin{v, v * 0.78, v * 0.62};
        colour = {colour.r + (skin.r - colour.r) * cover, colour.g + (skin.g - colour.g) * cover,
                  colour.b + (skin.b - colour.b) * cover};
    }
    (void)frame;
    return colour;
}

// The 16-bit big-endian PGM (maximum 4095) of image `frame`, as an RG Bayer sensor writes it.
inline std::vector<std::uint8_t> FrameBytes(int frame) {
    const Hand hand = MakeHand(frame);
    const std::string header = "P5\n# tavlo tracking sequence, RG Bayer\n" +
                               std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n4095\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + std::size_t(kWidth) * kHeight * 2);
    for (int row = 0; row < kHeight; ++row) {
        // The demosaicing counts rows from the bottom of the picture.
        const int fromBottom = kHeight - 1 - row;
        for (int col = 0; col < kWidth; ++col) {
            const Rgb c = Colour(hand, col, row, frame);
            double value;
            if ((fromBottom & 1) == 0) {
                value = (col & 1) == 0 ? c.r : c.g;
            } else {
                value = (col & 1) == 0 ? c.g : c.b;
            }
            value += (Hash(col, row, 1000 + frame) - 0.5) * 0.02;
            const int sample = std::clamp(int(value * 4095.0), 0, 4095);
            bytes.push_back(std::uint8_t(sample >> 8));
            bytes.push_back(std::uint8_t(sample & 0xff));
        }
    }
    return bytes;
}

inline std::string FrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "track%04d.pgm", frame);
    return name;
}

// The outer boundary pixels, in order, of the region where `inside(x, y)` holds within a
// width x height picture (Moore neighbour tracing, clockwise on screen), starting from the
// region's first pixel in row order. Empty when no pixel is inside.
template <class InsideTest>
std::vector<Vec> TraceBoundary(const InsideTest& insideTest, int width, int height) {
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && insideTest(x, y);
    };
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    int sx = -1, sy = -1;
    for (int y = 0; y < height && sx < 0; ++y) {
        for (int x = 0; x < width; ++x) {
            if (inside(x, y)) {
                sx = x;
                sy = y;
                break;
            }
        }
    }
    std::vector<Vec> boundary;
    if (sx < 0) {
        return boundary;
    }
    int cx = sx, cy = sy, back = 4;  // came from the west
    do {
        boundary.push_back({double(cx), double(cy)});
        for (int i = 1; i <= 8; ++i) {
            const int d = (back + i) % 8;
            if (inside(cx + dx[d], cy + dy[d])) {
                const int previous = (back + i - 1) % 8;
                const int bx = cx + dx[previous], by = cy + dy[previous];
                cx += dx[d];
                cy += dy[d];
                for (int k = 0; k < 8; ++k) {
                    if (cx + dx[k] == bx && cy + dy[k] == by) {
                        back = k;
                    }
                }
                break;
            }
        }
    } while ((cx != sx || cy != sy) && boundary.size() < 100000);
    return boundary;
}

// The hand's outer boundary pixels in order.
inline std::vector<Vec> TraceBoundary(const Hand& hand) {
    return TraceBoundary([&](int x, int y) { return Inside(hand, x, y); }, kWidth, kHeight);
}

inline double DistanceTo(const std::vector<Vec>& outline, Vec p) {
    double best = 1e30;
    for (const Vec& q : outline) {
        best = std::min(best, (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
    }
    return std::sqrt(best);
}

// Points on the true outline about `spacing` pixels of outline apart, in order, each the
// outline point nearest to a traced boundary pixel, rounded to whole pixels as a person clicks.
inline std::vector<Vec> OutlinePoints(const Hand& hand, double spacing) {
    const std::vector<Vec> boundary = TraceBoundary(hand);
    const std::vector<Vec> outline = OutlineSamples(hand);
    std::vector<Vec> points;
    double walked = spacing;
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        if (i > 0) {
            walked +=
                std::hypot(boundary[i].x - boundary[i - 1].x, boundary[i].y - boundary[i - 1].y);
        }
        if (walked + 1e-9 < spacing) {
            continue;
        }
        walked = 0;
        Vec best = boundary[i];
        double bestDistance = 1e30;
        for (const Vec& q : outline) {
            const double d = (q.x - boundary[i].x) * (q.x - boundary[i].x) +
                             (q.y - boundary[i].y) * (q.y - boundary[i].y);
            if (d < bestDistance) {
                bestDistance = d;
                best = q;
            }
        }
        points.push_back({std::round(best.x), std::round(best.y)});
    }
    // The walk ends where it began; a last point closer than half the spacing to the first
    // would crowd it.
    if (points.size() > 2 && std::hypot(points.back().x - points.front().x,
                                        points.back().y - points.front().y) < spacing / 2) {
        points.pop_back();
    }
    return points;
}

}  // namespace tavlo::tracksample
