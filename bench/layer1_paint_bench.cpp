// The segmentation layer's paint on Qt's offscreen platform: a 2048 x 2048 picture alone, and
// the same picture under 10 contours of 100 points each (every point a ringed dot, every contour
// a sampled curve, the first one current). The dialog paints into a QImage through
// QWidget::render without its child controls, which cost the same in both cases.
//
//   ImageOnly/<zoom>      one paint of the picture alone
//   WithContours/<zoom>   one paint with the contours; `ratio` = its processor time / ImageOnly's
//   DrawListOnly/<zoom>   the editor's repaint alone (the draw list, curves included), no drawing
//   Ratio/<zoom>          the same two paints taken turn about in one scene (the contours hidden
//                         and shown with the Show box), so that load from other programs falls on
//                         both alike: `ratio` = contours' processor time / picture's
//   RatioMoving/<zoom>    as Ratio, but the object moves 8 image pixels before every paint with
//                         contours, so that every curve is computed anew
//
// <zoom> 0: zoom 1.0 (one screen pixel per picture pixel, the display shows a corner);
// <zoom> 16: sixteen steps out (zoom 0.218), the whole picture in view;
// <zoom> -1: zoomed in as far as the window goes (zoom 10.8), a few picture pixels in view.
// Target: ratio <= 2 (the curves must not dominate a paint).

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <map>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QRegion>

#include "support/Arrange.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "ui/AnnotateLayer1.h"

namespace {

using namespace tavlo;

constexpr int kSize = 2048;
constexpr int kContours = 10;
constexpr int kPointsPerContour = 100;

DecodedImagePtr TestPicture() {
    PixelBuffer pixels = PixelBuffer::Create(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < kSize; ++x) {
            row[x * 3] = std::uint8_t(x);
            row[x * 3 + 1] = std::uint8_t(y);
            row[x * 3 + 2] = std::uint8_t((x ^ y) & 0xff);
        }
    }
    return std::make_shared<const DecodedImage>(std::move(pixels));
}

struct Scene {
    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    std::unique_ptr<AnnotateLayer1> layer;
    QImage target;

    Scene(int zoomOutSteps, bool contours) {
        doc.sequence.currentImage = TestPicture();
        layer = std::make_unique<AnnotateLayer1>(doc, *doc.model.AddLayer(LayerType::Segmentation, "hand"), prompter);
        target = QImage(layer->size(), QImage::Format_RGB32);
        Paint();
        for (int step = 0; step < zoomOutSteps; ++step) {
            layer->Editor().ZoomOut();
        }
        if (zoomOutSteps < 0) {
            while (layer->Editor().ZoomIn() != Redraw::None) {
            }
        }
        Paint();
        if (contours) {
            AddContours();
        }
        // Fills the picture cache and the dots before anything is timed.
        Paint();
    }

    // Concentric rings around the picture position at the middle of the display, the largest
    // reaching 45 % of the display's smaller side.
    void AddContours() {
        const SegView& view = layer->Editor().View();
        const DisplayRect& display = view.Display();
        const ImagePoint centre = view.DisplayToImage(display.left + display.Width() / 2,
                                                      display.top + display.Height() / 2);
        const double largest = 0.45 * std::min(display.Width(), display.Height()) / view.zoom;
        SegObject object;
        object.imageIndex = doc.sequence.currentIndex;
        for (int c = 0; c < kContours; ++c) {
            Contour contour;
            contour.inner = c > 0;
            const double radius = largest * (c + 1) / kContours;
            for (int i = 0; i < kPointsPerContour; ++i) {
                const double a = 2 * 3.14159265358979 * i / kPointsPerContour;
                contour.points.push_back({centre.x + int(radius * std::cos(a)),
                                          centre.y + int(radius * std::sin(a)), i == 0 ? 1 : 0});
            }
            object.contours.push_back(contour);
        }
        SegStore& store = test::Arrange(*layer->GetLayer().Segmentation());
        store.objects.push_back(object);
        layer->Editor().Selection().SelectObject(int(store.objects.size()) - 1);
        layer->Editor().Selection().SelectContour(0);
        layer->Editor().Selection().SelectPoint(5);
    }

    void Paint() { layer->render(&target, QPoint(), QRegion(), QWidget::DrawWindowBackground); }
};

std::map<int, double> imageOnlySeconds;

// The thread's processor time: other programs sharing the machine do not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Mean processor time of one paint.
double TimedPaints(benchmark::State& state, Scene& scene) {
    std::int64_t paints = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        scene.Paint();
        ++paints;
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    return paints > 0 ? (ThreadSeconds() - start) / double(paints) : 0;
}

void ImageOnly(benchmark::State& state) {
    Scene scene(int(state.range(0)), false);
    imageOnlySeconds[int(state.range(0))] = TimedPaints(state, scene);
}

void WithContours(benchmark::State& state) {
    Scene scene(int(state.range(0)), true);
    const double seconds = TimedPaints(state, scene);
    const QSize size = scene.layer->frameGeometry().size();
    const SegDrawList& list = scene.layer->Editor().Repaint(size.width(), size.height());
    std::size_t dots = 0, linePoints = 0;
    for (const SegDrawItem& item : list.items) {
        (item.points.size() == 1 ? dots : linePoints) += item.points.size();
    }
    state.counters["dots"] = double(dots);
    state.counters["line_points"] = double(linePoints);
    const auto base = imageOnlySeconds.find(int(state.range(0)));
    if (base != imageOnlySeconds.end() && base->second > 0) {
        state.counters["ratio"] = seconds / base->second;
    }
}

// The core's share of WithContours: the draw list (curves included) without any drawing.
void DrawListOnly(benchmark::State& state) {
    Scene scene(int(state.range(0)), true);
    const QSize size = scene.layer->frameGeometry().size();
    for (auto _ : state) {
        const SegDrawList& list = scene.layer->Editor().Repaint(size.width(), size.height());
        benchmark::DoNotOptimize(list.items.data());
    }
}

// Paints the picture alone and with the contours in turn; `move` shifts the object back and forth
// before each paint with contours.
void TakenInTurn(benchmark::State& state, bool move) {
    Scene scene(int(state.range(0)), true);
    SegEditor& editor = scene.layer->Editor();
    SegObject& object = test::Arrange(*scene.layer->GetLayer().Segmentation()).objects.front();
    double imageSeconds = 0;
    double contourSeconds = 0;
    int shift = 8;
    for (auto _ : state) {
        editor.ShowClicked(true);
        const double start = ThreadSeconds();
        scene.Paint();
        const double middle = ThreadSeconds();
        editor.ShowClicked(false);
        if (move) {
            ShiftObject(object, shift, 0);
            shift = -shift;
        }
        const double moved = ThreadSeconds();
        scene.Paint();
        const double end = ThreadSeconds();
        imageSeconds += middle - start;
        contourSeconds += end - moved;
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    const double paints = double(state.iterations());
    if (paints > 0 && imageSeconds > 0) {
        state.counters["image_us"] = imageSeconds / paints * 1e6;
        state.counters["contours_us"] = contourSeconds / paints * 1e6;
        state.counters["ratio"] = contourSeconds / imageSeconds;
    }
}

void Ratio(benchmark::State& state) {
    TakenInTurn(state, false);
}

void RatioMoving(benchmark::State& state) {
    TakenInTurn(state, true);
}

BENCHMARK(ImageOnly)->Arg(0)->Arg(16)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WithContours)->Arg(0)->Arg(16)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawListOnly)->Arg(0)->Arg(16)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio)->Arg(0)->Arg(16)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RatioMoving)->Arg(0)->Arg(16)->Arg(-1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Measured without a display, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
