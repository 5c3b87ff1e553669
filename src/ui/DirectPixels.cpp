#include "ui/DirectPixels.h"

namespace tavlo {

std::vector<SegDotSprite::Run> OpaqueRuns(const QImage& image) {
    std::vector<SegDotSprite::Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) != 0) {
                ++x;
            }
            runs.push_back({y, start, x - start, row + start});
        }
    }
    return runs;
}

namespace {

// The painter's patterns for a one-pixel pen, in pixels: on, off, on, off, …
std::span<const int> DashPattern(SegLineStyle style) {
    static constexpr int kDot[] = {1, 2};
    static constexpr int kDashDotDot[] = {4, 2, 1, 2, 1, 2};
    switch (style) {
        case SegLineStyle::Dot:
            return kDot;
        case SegLineStyle::DashDotDot:
            return kDashDotDot;
        case SegLineStyle::Solid:
            break;
    }
    return {};
}

// A line of one pixel, over a one-pixel band of its halo colour or none, goes straight into the
// pixels: the painter spends far longer per pixel on a thin line than on the picture it lies
// on, and the curves are most of a repaint.
}  // namespace

bool DrawLineDirect(const DirectPixels& direct, SegPen pen, const std::vector<QPoint>& line) {
    const SegPenStyle style = PenStyle(pen);
    if (style.width != 1 || style.haloWidth > 1) {
        return false;
    }
    std::optional<QRgb> off;
    if (style.haloWidth == 1) {
        off = qRgb(style.haloRed, style.haloGreen, style.haloBlue);
    }
    return direct.Polyline(line.data(), int(line.size()), qRgb(style.red, style.green, style.blue),
                           off, DashPattern(style.style));
}

}  // namespace tavlo
