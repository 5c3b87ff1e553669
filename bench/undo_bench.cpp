// What the undo stack costs an edit. On a document of 2 segmentation layers of 1,000 objects x
// 3 contours x 40 points and 2 gesture layers of 10,000 events over 1,000 images (scale 1; scale
// 10 has ten times the records over ten times the images, so that an image holds as much as
// before), each edit is measured three ways (mode):
//   0  the edit alone, without the stack: the baseline, run in the same process just before
//   1  the edit through the document's stack (the command recorded and pushed)
//   2  the edit through the stack, then undo and redo
// for a point dragged, a tagging command and a Copy, and for a drag as the window makes it (a
// press, five moves and a release, each followed by the repaint it causes). The counter x_alone
// is the mean time of modes 1 and 2 over mode 0's at the same scale, x_alone_cpu the same in
// processor time. Also the memory that 10,000 point-move steps keep on the stack. Run with
//   build/bench/tavlo_bench_undo --benchmark_counters_tabular=true
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "SegTestImages.h"
#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo {
namespace {

constexpr int kImages = 1000;
constexpr int kCurrent = 500;

// Mean seconds per iteration of mode 0 (wall, processor), by benchmark and scale, for the
// x_alone and x_alone_cpu counters.
std::map<std::pair<std::string, int>, std::pair<double, double>>& Baselines() {
    static std::map<std::pair<std::string, int>, std::pair<double, double>> baselines;
    return baselines;
}

// Runs `step` once per iteration, timing the loop by hand, and records or compares with the
// baseline of the same benchmark and scale. A tenth as many untimed steps go first: the first
// case at each scale would otherwise pay alone for growing the heap to its working size.
template <class Step>
void Timed(benchmark::State& state, const std::string& name, Step&& step) {
    for (benchmark::IterationCount i = 0; i < state.max_iterations / 10; ++i) {
        step();
    }
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        step();
    }
    const double n = double(state.iterations());
    const double mean =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
    const double cpuMean = double(std::clock() - cpuStart) / CLOCKS_PER_SEC / n;
    const std::pair<std::string, int> key{name, int(state.range(0))};
    if (state.range(1) == 0) {
        Baselines()[key] = {mean, cpuMean};
    } else if (const auto it = Baselines().find(key); it != Baselines().end()) {
        state.counters["x_alone"] = mean / it->second.first;
        state.counters["x_alone_cpu"] = cpuMean / it->second.second;
    }
}

Contour Ring(int points, int cx, int cy, int r) {
    Contour contour;
    for (int i = 0; i < points; ++i) {
        // A square ring: integer positions, no trigonometry needed.
        const int side = i * 4 / points;
        const int t = (i * 4 % points) * 2 * r / points - r;
        const int x = side == 0 ? t : side == 1 ? r : side == 2 ? -t : -r;
        const int y = side == 0 ? -r : side == 1 ? t : side == 2 ? r : -t;
        contour.points.push_back({cx + x, cy + y, 0});
    }
    return contour;
}

struct BigDocument {
    explicit BigDocument(int scale) {
        for (int i = 0; i < kImages * scale; ++i) {
            doc.sequence.fileNames.push_back("img" + std::to_string(i) + ".pgm");
        }
        doc.sequence.sequenceDir = "/seq/";
        doc.model.BuildPersons().AddEntry("anna");
        doc.model.BuildGestures().AddEntry("wave");
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "seg" + std::to_string(l));
            SegStore& store = *layer->Segmentation();
            for (int o = 0; o < 1000 * scale; ++o) {
                SegObject object;
                object.imageIndex = o % (kImages * scale);
                for (int c = 0; c < 3; ++c) {
                    object.contours.push_back(Ring(40, 100, 100, 20 + 20 * c));
                    object.contours.back().inner = c != 0;
                }
                store.objects.push_back(std::move(object));
            }
            segLayers.push_back(layer);
        }
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Gestures, "gest" + std::to_string(l));
            EventList& events = *layer->Events();
            const int count = 10000 * scale;
            for (int e = 0; e < count; ++e) {
                const auto start = std::uint32_t(std::int64_t(e) * kImages * scale / count);
                events.Append({{start, start + 5, true}, {start + 1, start + 3, true}, 0});
            }
            gestureLayers.push_back(layer);
        }
        doc.sequence.currentIndex = kCurrent;
        doc.sequence.currentImage =
            test::GreyPicture(200, 200, [](int x, int) { return x < 100 ? 40 : 200; });
        doc.model.UndoStack().clear();
    }

    // An editor of the first segmentation layer, through the stack or (without) on a copy of
    // its records, painted once so that its view maps the dialog onto the image.
    std::unique_ptr<SegEditor> Editor(bool withStack) {
        auto editor = std::make_unique<SegEditor>(doc, prompter);
        if (withStack) {
            editor->SetLayer(segLayers[0]);
        } else {
            editor->OwnStore() = *segLayers[0]->Segmentation();
        }
        editor->Repaint(400, 400);
        editor->Modify();
        // A drag moves a point of the current contour: the outline is the current one.
        editor->Selection().SelectContour(0);
        return editor;
    }

    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    std::vector<Layer*> segLayers;
    std::vector<Layer*> gestureLayers;
};

// The first point of the current object's outline, dragged one pixel right and back on
// alternate iterations.
void Drag(SegEditor& editor, bool right) {
    const ContourPoint& point = editor.Selection().CurrentObject()->contours[0].points[0];
    const DialogPoint at = editor.View().ImageToDisplay(point.x, point.y);
    editor.LeftPress(at.x, at.y);
    editor.LeftRelease(at.x + (right ? 1 : -1), at.y);
}

// Undo and redo of the last step in mode 2.
void UndoRedo(benchmark::State& state, CtavloDoc& doc) {
    if (state.range(1) == 2) {
        doc.model.UndoStack().undo();
        doc.model.UndoStack().redo();
    }
}

void BM_MovePoint(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    auto editor = big.Editor(state.range(1) != 0);
    bool right = true;
    const ContourPoint start = editor->Selection().CurrentObject()->contours[0].points[0];
    Timed(state, "MovePoint", [&] {
        Drag(*editor, right);
        right = !right;
        UndoRedo(state, big.doc);
    });
    // Every drag moved the point (an even number of them brings it back), and through the
    // stack every drag was one step.
    const ContourPoint end = editor->Selection().CurrentObject()->contours[0].points[0];
    if (end.x != start.x + (right ? 0 : 1) || end.y != start.y ||
        (state.range(1) != 0 &&
         big.doc.model.UndoStack().count() != int(state.iterations() + state.max_iterations / 10))) {
        state.SkipWithError("the drags did not move the point");
    }
}
BENCHMARK(BM_MovePoint)
    ->ArgNames({"scale", "mode"})
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Iterations(100000)
    ->Unit(benchmark::kMicrosecond);

// A real drag of the first point of the current outline: press, five moves of one pixel, release,
// with the editor's repaint after each as the window does it; right and back on alternate
// iterations.
void BM_DragWithRepaint(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    auto editor = big.Editor(state.range(1) != 0);
    int direction = 1;
    Timed(state, "DragWithRepaint", [&] {
        const ContourPoint& point = editor->Selection().CurrentObject()->contours[0].points[0];
        const DialogPoint at = editor->View().ImageToDisplay(point.x, point.y);
        editor->LeftPress(at.x, at.y);
        editor->Repaint(400, 400);
        for (int i = 1; i <= 5; ++i) {
            editor->MouseMove(at.x + direction * i, at.y);
            editor->Repaint(400, 400);
        }
        editor->LeftRelease(at.x + direction * 5, at.y);
        benchmark::DoNotOptimize(editor->Repaint(400, 400).items.size());
        direction = -direction;
        UndoRedo(state, big.doc);
    });
}
BENCHMARK(BM_DragWithRepaint)
    ->ArgNames({"scale", "mode"})
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

void BM_TagGestureStop(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    const bool withStack = state.range(1) != 0;
    Layer& layer = *big.gestureLayers[0];
    const std::uint32_t cur = kCurrent;
    std::uint32_t stop = kCurrent + 10;
    Timed(state, "TagGestureStop", [&] {
        const FrameRange selection{stop, stop, true};
        if (withStack) {
            big.doc.model.Tag(layer, AnnotationModel::TagCommand::GestureStop, selection, cur);
            UndoRedo(state, big.doc);
        } else {
            GestureStop(*layer.Events(), selection, cur);
        }
        stop = stop == kCurrent + 10 ? kCurrent + 11 : kCurrent + 10;
    });
}
BENCHMARK(BM_TagGestureStop)
    ->ArgNames({"scale", "mode"})
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

void BM_Copy(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    auto editor = big.Editor(state.range(1) != 0);
    Timed(state, "Copy", [&] {
        editor->Copy();
        UndoRedo(state, big.doc);
    });
}
BENCHMARK(BM_Copy)
    ->ArgNames({"scale", "mode"})
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// The heap that 10,000 point-move steps keep on the stack, in bytes.
void BM_MemoryOf10000PointMoves(benchmark::State& state) {
    BigDocument big(1);
    auto editor = big.Editor(true);
    double bytes = 0;
    for (auto _ : state) {
        big.doc.model.UndoStack().clear();
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 10000; ++i) {
            Drag(*editor, i % 2 == 0);
        }
        bytes = double(mallinfo2().uordblks - before);
    }
    state.counters["steps"] = big.doc.model.UndoStack().count();
    state.counters["bytes"] = bytes;
    state.counters["bytes_per_step"] = bytes / 10000;
}
BENCHMARK(BM_MemoryOf10000PointMoves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlo

BENCHMARK_MAIN();
