// What the undo stack costs an edit. On a document of 2 segmentation layers of 1,000 objects x
// 3 contours x 40 points and 2 gesture layers of 10,000 events (argument 1; 10 for ten times
// the records), each edit is measured alone without the stack (the baseline, run in the same
// process) and as edit + undo + redo through the document's stack: a point dragged, a tagging
// command, a Copy. Also the memory that 10,000 point-move steps keep on the stack.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "SegTestImages.h"
#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo {
namespace {

constexpr int kImages = 1000;
constexpr int kCurrent = 500;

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
        for (int i = 0; i < kImages; ++i) {
            doc.fileNames.push_back("img" + std::to_string(i) + ".pgm");
        }
        doc.sequenceDir = "/seq/";
        doc.persons.AddEntry("anna");
        doc.gestures.AddEntry("wave");
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.AddSegmentationLayer("seg" + std::to_string(l));
            SegStore& store = *layer->Segmentation();
            for (int o = 0; o < 1000 * scale; ++o) {
                SegObject object;
                object.imageIndex = o % kImages;
                for (int c = 0; c < 3; ++c) {
                    object.contours.push_back(Ring(40, 100, 100, 20 + 20 * c));
                    object.contours.back().inner = c != 0;
                }
                store.objects.push_back(std::move(object));
            }
            segLayers.push_back(layer);
        }
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.AddGestureLayer("gest" + std::to_string(l));
            EventList& events = *layer->Events();
            const int count = 10000 * scale;
            for (int e = 0; e < count; ++e) {
                const auto start = std::uint32_t(std::int64_t(e) * kImages / count);
                events.Append({{start, start + 5, true}, {start + 1, start + 3, true}, 0});
            }
            gestureLayers.push_back(layer);
        }
        doc.currentIndex = kCurrent;
        doc.currentImage =
            test::GreyPicture(200, 200, [](int x, int) { return x < 100 ? 40 : 200; });
        doc.UndoStack().clear();
    }

    // An editor of the first segmentation layer, through the stack or (without) on a copy of
    // its records, painted once so that its view maps the dialog onto the image.
    std::unique_ptr<SegEditor> Editor(bool withStack) {
        auto editor = std::make_unique<SegEditor>(doc, prompter);
        if (withStack) {
            editor->SetLayer(segLayers[0]);
        } else {
            editor->Store() = *segLayers[0]->Segmentation();
        }
        editor->Repaint(400, 400);
        editor->Modify();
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
    const ContourPoint& point = editor.Store().CurrentObject()->contours[0].points[0];
    const DialogPoint at = editor.View().ImageToDisplay(point.x, point.y);
    editor.LeftPress(at.x, at.y);
    editor.LeftRelease(at.x + (right ? 1 : -1), at.y);
}

void BM_MovePoint(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    const bool withStack = state.range(1) != 0;
    auto editor = big.Editor(withStack);
    bool right = true;
    for (auto _ : state) {
        Drag(*editor, right);
        right = !right;
        if (withStack) {
            big.doc.UndoStack().undo();
            big.doc.UndoStack().redo();
        }
    }
}
BENCHMARK(BM_MovePoint)
    ->ArgNames({"scale", "stack"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_TagGestureStop(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    const bool withStack = state.range(1) != 0;
    Layer& layer = *big.gestureLayers[0];
    const std::uint32_t cur = kCurrent;
    std::uint32_t stop = kCurrent + 10;
    for (auto _ : state) {
        const FrameRange selection{stop, stop, true};
        if (withStack) {
            big.doc.Tag(layer, CtavloDoc::TagCommand::GestureStop, selection, cur);
            big.doc.UndoStack().undo();
            big.doc.UndoStack().redo();
        } else {
            GestureStop(*layer.Events(), selection, cur);
        }
        stop = stop == kCurrent + 10 ? kCurrent + 11 : kCurrent + 10;
    }
}
BENCHMARK(BM_TagGestureStop)
    ->ArgNames({"scale", "stack"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

void BM_Copy(benchmark::State& state) {
    BigDocument big(int(state.range(0)));
    const bool withStack = state.range(1) != 0;
    auto editor = big.Editor(withStack);
    for (auto _ : state) {
        editor->Copy();
        if (withStack) {
            big.doc.UndoStack().undo();
            big.doc.UndoStack().redo();
        }
    }
}
BENCHMARK(BM_Copy)
    ->ArgNames({"scale", "stack"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// The heap that 10,000 point-move steps keep on the stack, in bytes.
void BM_MemoryOf10000PointMoves(benchmark::State& state) {
    BigDocument big(1);
    auto editor = big.Editor(true);
    double bytes = 0;
    for (auto _ : state) {
        big.doc.UndoStack().clear();
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 10000; ++i) {
            Drag(*editor, i % 2 == 0);
        }
        bytes = double(mallinfo2().uordblks - before);
    }
    state.counters["steps"] = big.doc.UndoStack().count();
    state.counters["bytes"] = bytes;
    state.counters["bytes_per_step"] = bytes / 10000;
}
BENCHMARK(BM_MemoryOf10000PointMoves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlo

BENCHMARK_MAIN();
