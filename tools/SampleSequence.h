// The sample sequence's pictures and the hand they show, shared by the generator and by the
// tests that measure how well contours snap to the hand's known outline.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tavlo::sample {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// A small deterministic hash for sensor noise and texture grain.
inline double Hash(int x, int y, int salt) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                      std::uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return double(h & 0xffff) / 65535.0;
}

// Distance from point p to the segment a-b.
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = ax + t * dx - px;
    const double cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

struct Finger {
    double baseX, baseY, length, radius, angle;
};

// The hand of frame `frame`: palm centre and five fingers, in picture coordinates (y down).
struct Hand {
    double palmX, palmY, palmRx, palmRy;
    Finger fingers[5];
};

inline Hand MakeHand(int frame, int frames) {
    const double phase = 2.0 * kPi * frame / frames;
    Hand hand{};
    hand.palmX = 320 + 40 * std::sin(phase);
    hand.palmY = 330 + 10 * std::cos(phase);
    hand.palmRx = 78;
    hand.palmRy = 92;
    const double spread = 0.5 + 0.5 * std::sin(phase * 2);           // 0 closed … 1 open
    const double baseAngles[5] = {-1.25, -0.42, -0.12, 0.18, 0.48};  // thumb first
    const double lengths[5] = {95, 130, 145, 135, 105};
    const double radii[5] = {19, 16, 17, 16, 14};
    const double offsets[5] = {-70, -45, -15, 15, 42};
    for (int f = 0; f < 5; ++f) {
        Finger& finger = hand.fingers[f];
        finger.baseX = hand.palmX + offsets[f];
        finger.baseY = hand.palmY - (f == 0 ? 20 : 70);
        // Each finger bends on its own rhythm so that the outline changes every frame.
        const double bend = 0.25 * std::sin(phase * 3 + f);
        finger.angle = baseAngles[f] * (0.6 + 0.8 * spread) + bend;
        finger.length = lengths[f] * (0.85 + 0.15 * std::cos(phase * 2 + f));
        finger.radius = radii[f];
    }
    return hand;
}

// Coverage of the hand at (x, y): 1 inside, 0 outside, a soft edge of about two pixels.
inline double HandCoverage(const Hand& hand, double x, double y) {
    const double nx = (x - hand.palmX) / hand.palmRx;
    const double ny = (y - hand.palmY) / hand.palmRy;
    double inside = 1.0 - (std::sqrt(nx * nx + ny * ny) - 1.0) * hand.palmRx / 2.0;
    for (const Finger& f : hand.fingers) {
        const double tipX = f.baseX + f.length * std::sin(f.angle);
        const double tipY = f.baseY - f.length * std::cos(f.angle);
        const double d = SegmentDistance(x, y, f.baseX, f.baseY, tipX, tipY);
        inside = std::max(inside, 1.0 - (d - f.radius) / 2.0);
    }
    return std::clamp(inside, 0.0, 1.0);
}

inline Rgb Background(int x, int y, int frame) {
    // Fabric-like texture: two crossed waves plus grain, slowly drifting.
    const double u = x + frame * 0.7;
    const double weave =
        0.5 + 0.25 * std::sin(u * 0.21) * std::cos(y * 0.19) + 0.15 * std::sin((u + y) * 0.045);
    const double grain = Hash(x / 3, y / 3, 7) * 0.2;
    const double v = 0.18 + 0.22 * weave + grain * 0.5;
    return {v * 0.75, v * 0.9, v * 1.1};
}

inline Rgb Skin(const Hand& hand, double x, double y) {
    // Brighter towards the palm's centre, as if lit from the front.
    const double dx = (x - hand.palmX) / 300.0;
    const double dy = (y - hand.palmY) / 300.0;
    const double light = 1.0 - 0.5 * (dx * dx + dy * dy);
    return {0.95 * light, 0.72 * light, 0.58 * light};
}

// The bytes of the PGM file of frame `frame` of `frames`.
inline std::vector<std::uint8_t> FrameBytes(int frame, int frames) {
    const Hand hand = MakeHand(frame, frames);
    std::vector<std::uint8_t> bytes;
    const std::string header = "P5\n# tavlo sample sequence, RG Bayer\n" + std::to_string(kWidth) +
                               " " + std::to_string(kHeight) + "\n4095\n";
    bytes.assign(header.begin(), header.end());
    bytes.reserve(bytes.size() + std::size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        // The demosaicing counts rows from the bottom of the picture.
        const int r = kHeight - 1 - y;
        for (int x = 0; x < kWidth; ++x) {
            const double cover = HandCoverage(hand, x, y);
            const Rgb bg = Background(x, y, frame);
            const Rgb skin = Skin(hand, x, y);
            const Rgb c{bg.r + (skin.r - bg.r) * cover, bg.g + (skin.g - bg.g) * cover,
                        bg.b + (skin.b - bg.b) * cover};
            double value;
            if ((r & 1) == 0) {
                value = (x & 1) == 0 ? c.r : c.g;
            } else {
                value = (x & 1) == 0 ? c.g : c.b;
            }
            value += (Hash(x, y, frame) - 0.5) * 0.02;
            const int sample = std::clamp(int(value * 4095.0), 0, 4095);
            bytes.push_back(std::uint8_t(sample >> 8));
            bytes.push_back(std::uint8_t(sample & 0xff));
        }
    }
    return bytes;
}

}  // namespace tavlo::sample
