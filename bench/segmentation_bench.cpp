// Segmentation masks: the scanline rasteriser against the per-pixel definition it must match
// and against Qt's own rasteriser filling the same outline (odd-even, no antialiasing), on a
// 640 x 480 mask of a 40-point first contour with a 12-point hole. Also the core's share of a
// repaint: the draw list for 10 contours of 100 points on a 2048 x 2048 image.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "MaskReference.h"
#include "control/SegEditor.h"
#include "platform/Prompter.h"
#include "segmentation/SegMask.h"

namespace tavlo {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A wavy ring of `n` points around (cx, cy).
Contour Ring(int n, double cx, double cy, double rx, double ry, double wobble) {
    Contour contour;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 1.0 + wobble * std::sin(5 * a);
        contour.points.push_back(
            {int(cx + rx * r * std::cos(a)), int(cy + ry * r * std::sin(a)), 0});
    }
    return contour;
}

SegObject HandObject() {
    SegObject object;
    object.contours.push_back(Ring(40, 320, 240, 220, 180, 0.2));
    object.contours.push_back(Ring(12, 330, 230, 60, 45, 0.1));
    object.contours.back().inner = true;
    return object;
}

void BM_MaskScanline(benchmark::State& state) {
    const SegObject object = HandObject();
    MaskRaster mask;
    for (auto _ : state) {
        mask = RasteriseMask(object, kWidth, kHeight);
        benchmark::DoNotOptimize(mask.pixels.data());
    }
    state.counters["inside"] = double(std::count(mask.pixels.begin(), mask.pixels.end(), 255));
}
BENCHMARK(BM_MaskScanline)->Unit(benchmark::kMicrosecond);

void BM_MaskPerPixelReference(benchmark::State& state) {
    const SegObject object = HandObject();
    for (auto _ : state) {
        auto mask = test::ReferenceMask(object, kWidth, kHeight);
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_MaskPerPixelReference)->Unit(benchmark::kMicrosecond)->Iterations(5);

// The same outline as Qt path: the quadratic pieces of every ring, y flipped to Qt's rows.
QPainterPath QtOutline(const SegObject& object) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const auto flip = [](double y) { return kHeight - y; };
    for (const Contour& contour : object.contours) {
        SegObject single;
        single.contours.push_back(contour);
        const auto pieces = MaskPieces(single);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const MaskPiece& p = pieces[i];
            if (i == 0) {
                path.moveTo(p.sx, flip(p.sy));
            }
            if (p.quadratic) {
                path.quadTo(p.cx, flip(p.cy), p.ex, flip(p.ey));
            } else {
                path.lineTo(p.ex, flip(p.ey));
            }
        }
        path.closeSubpath();
    }
    return path;
}

void QtFill(benchmark::State& state, QImage::Format format) {
    const QPainterPath path = QtOutline(HandObject());
    QImage image(kWidth, kHeight, format);
    for (auto _ : state) {
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(path, Qt::white);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Pixels Qt filled, to show that it filled the same outline (its pixel rule differs).
    long inside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            inside += qGray(image.pixel(x, y)) != 0;
        }
    }
    state.counters["inside"] = double(inside);
}

void BM_MaskQtFillPathGrayscale8(benchmark::State& state) {
    QtFill(state, QImage::Format_Grayscale8);
}
BENCHMARK(BM_MaskQtFillPathGrayscale8)->Unit(benchmark::kMicrosecond);

void BM_MaskQtFillPathArgb32(benchmark::State& state) {
    QtFill(state, QImage::Format_ARGB32_Premultiplied);
}
BENCHMARK(BM_MaskQtFillPathArgb32)->Unit(benchmark::kMicrosecond);

void BM_RepaintDrawList(benchmark::State& state) {
    RecordingPrompter prompter;
    CtavloDoc document(prompter, nullptr, false);
    PixelBuffer pixels = PixelBuffer::Create(2048, 2048);
    document.sequence.currentImage = std::make_shared<const DecodedImage>(std::move(pixels));
    SegEditor editor(document, prompter);
    SegObject object;
    for (int c = 0; c < 10; ++c) {
        object.contours.push_back(Ring(100, 1024, 1024, 100 + 80 * c, 90 + 80 * c, 0.05));
    }
    editor.OwnStore().objects.push_back(object);
    for (auto _ : state) {
        SegDrawList list = editor.Repaint(1200, 1000);
        benchmark::DoNotOptimize(list.items.data());
    }
}
BENCHMARK(BM_RepaintDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavlo

BENCHMARK_MAIN();
