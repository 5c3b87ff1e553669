#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QVarLengthArray>

#include "segmentation/SegPaint.h"

// Writing the segmentation window's dots and thin lines straight into the pixels of the
// picture a painter paints on, where that is exactly what the painter would do: the window
// draws thousands of them per repaint, and a painter call costs several times the few pixels
// each sets.
namespace tavlo {

// A round dot as the dialog draws it: a picture whose pixels are all fully opaque or fully
// transparent, where its centre lies, and its opaque pixels as runs along its rows.
struct SegDotSprite {
    struct Run {
        int y = 0;
        int x = 0;
        int length = 0;
        const QRgb* pixels = nullptr;  // in `image`
    };
    QImage image;  // premultiplied ARGB
    int half = 0;  // from the top-left corner to the centre, across and down
    std::vector<Run> runs;
};

// The opaque pixels of a picture whose pixels are all fully opaque or fully transparent. The
// runs point into the picture, which must not change afterwards.
std::vector<SegDotSprite::Run> OpaqueRuns(const QImage& image);

// The pixels under a painter, for writing opaque dots into directly: a painter call per dot costs
// several times the few dozen pixels it sets, and a repaint draws thousands of dots. Only where a
// write is exactly what the painter would do with the dot: a raster engine on a 32-bit image
// held by nothing else, moved by whole pixels, blending source over at full opacity, clipped by
// the system clip alone (device coordinates) to a few rectangles.
class DirectPixels {
  public:
    static std::optional<DirectPixels> Of(QPainter& painter) {
        QPaintEngine* engine = painter.paintEngine();
        if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
            return std::nullopt;
        }
        // A shared image would be copied away from the painter's pixels by bits().
        auto* image = dynamic_cast<QImage*>(engine->paintDevice());
        if (image == nullptr || !image->isDetached()) {
            return std::nullopt;
        }
        const QImage::Format format = image->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
            format != QImage::Format_ARGB32_Premultiplied) {
            return std::nullopt;
        }
        if (painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
            painter.opacity() != 1.0 || painter.hasClipping()) {
            return std::nullopt;
        }
        const QTransform transform = painter.deviceTransform();
        if (transform.type() > QTransform::TxTranslate ||
            transform.dx() != std::trunc(transform.dx()) ||
            transform.dy() != std::trunc(transform.dy()) || std::abs(transform.dx()) > 1e6 ||
            std::abs(transform.dy()) > 1e6) {
            return std::nullopt;
        }
        DirectPixels target;
        target.dx_ = int(transform.dx());
        target.dy_ = int(transform.dy());
        const QRegion system = engine->systemClip();
        if (system.isEmpty()) {
            target.clip_.push_back(image->rect());
        } else {
            if (system.rectCount() > kMaxClipRects) {
                return std::nullopt;
            }
            for (const QRect& rect : system) {
                const QRect inside = rect & image->rect();
                if (!inside.isEmpty()) {
                    target.clip_.push_back(inside);
                }
            }
        }
        target.pixels_ = reinterpret_cast<QRgb*>(image->bits());
        target.stride_ = image->bytesPerLine() / qsizetype(sizeof(QRgb));
        return target;
    }

    // The dot's opaque pixels, its top-left corner at (left, top) in the painter's coordinates.
    // An opaque premultiplied pixel is the same value in all three formats.
    void Put(const SegDotSprite& dot, int left, int top) const {
        const int x0 = left + dx_;
        const int y0 = top + dy_;
        const int size = dot.image.width();
        for (const QRect& rect : clip_) {
            // Most dots lie wholly inside the one clip rectangle: no run needs cutting.
            if (x0 >= rect.left() && y0 >= rect.top() && x0 + size - 1 <= rect.right() &&
                y0 + size - 1 <= rect.bottom()) {
                QRgb* corner = pixels_ + qsizetype(y0) * stride_ + x0;
                for (const SegDotSprite::Run& run : dot.runs) {
                    QRgb* target = corner + qsizetype(run.y) * stride_ + run.x;
                    for (int i = 0; i < run.length; ++i) {
                        target[i] = run.pixels[i];
                    }
                }
                return;
            }
            const int clipTop = rect.top();
            const int clipBottom = rect.bottom();
            const int clipLeft = rect.left();
            const int clipEnd = rect.right() + 1;
            for (const SegDotSprite::Run& run : dot.runs) {
                const int y = y0 + run.y;
                if (y < clipTop || y > clipBottom) {
                    continue;
                }
                const int start = x0 + run.x;
                const int from = std::max(start, clipLeft);
                const int count = std::min(start + run.length, clipEnd) - from;
                const QRgb* source = run.pixels + (from - start);
                QRgb* target = pixels_ + qsizetype(y) * stride_ + from;
                for (int i = 0; i < count; ++i) {
                    target[i] = source[i];
                }
            }
        }
    }

    // A one-pixel polyline: from each point to the next, the pixels a Bresenham line steps
    // through, every joint once. Along the whole polyline the pattern's lengths (pixels on,
    // pixels off, on, …; empty: all on) repeat from its start; an off pixel takes `off` when
    // given and is left as it is otherwise. False, having drawn nothing, for a polyline too far
    // off the picture for the stepping to stay cheap: the painter draws that one.
    bool Polyline(const QPoint* points, int count, QRgb on, std::optional<QRgb> off,
                  std::span<const int> pattern) const {
        QRect bounds;
        for (int i = 0; i < count; ++i) {
            const QPoint p = points[i];
            if (std::abs(p.x()) > kFarOff || std::abs(p.y()) > kFarOff) {
                return false;
            }
            bounds |= QRect(p, QSize(1, 1));
        }
        bounds.translate(dx_, dy_);
        // Unchecked writes when one clip rectangle holds the whole polyline, as it mostly does.
        bool inside = false;
        for (const QRect& rect : clip_) {
            inside = inside || rect.contains(bounds);
        }
        int phase = 0;                                // index into the pattern
        int left = pattern.empty() ? 0 : pattern[0];  // pixels left in this phase
        const auto plot = [&](int x, int y) {
            bool lit = true;
            if (!pattern.empty()) {
                while (left == 0) {
                    phase = (phase + 1) % int(pattern.size());
                    left = pattern[std::size_t(phase)];
                }
                --left;
                lit = phase % 2 == 0;
            }
            if (!lit && !off) {
                return;
            }
            if (!inside && std::none_of(clip_.begin(), clip_.end(),
                                        [&](const QRect& rect) { return rect.contains(x, y); })) {
                return;
            }
            pixels_[qsizetype(y) * stride_ + x] = lit ? on : *off;
        };
        for (int i = 0; i + 1 < count; ++i) {
            int x = points[i].x() + dx_;
            int y = points[i].y() + dy_;
            const int x1 = points[i + 1].x() + dx_;
            const int y1 = points[i + 1].y() + dy_;
            const int stepX = x < x1 ? 1 : -1;
            const int stepY = y < y1 ? 1 : -1;
            const int spanX = std::abs(x1 - x);
            const int spanY = -std::abs(y1 - y);
            int error = spanX + spanY;
            // A segment's first pixel is the previous one's last.
            if (i == 0) {
                plot(x, y);
            }
            while (x != x1 || y != y1) {
                const int twice = 2 * error;
                if (twice >= spanY) {
                    error += spanY;
                    x += stepX;
                }
                if (twice <= spanX) {
                    error += spanX;
                    y += stepY;
                }
                plot(x, y);
            }
        }
        return true;
    }

  private:
    static constexpr int kMaxClipRects = 16;
    // Beyond this distance from the origin a line is left to the painter, which clips it
    // before stepping through it.
    static constexpr int kFarOff = 1 << 15;
    QRgb* pixels_ = nullptr;
    qsizetype stride_ = 0;
    int dx_ = 0;
    int dy_ = 0;
    QVarLengthArray<QRect, kMaxClipRects> clip_;
};

// A line of one pixel, over a one-pixel band of its halo colour or none, goes straight into the
// pixels: the painter spends far longer per pixel on a thin line than on the picture it lies
// on, and the curves are most of a repaint. False, drawing nothing, for a pen it cannot draw.
bool DrawLineDirect(const DirectPixels& direct, SegPen pen, const std::vector<QPoint>& line);

}  // namespace tavlo
