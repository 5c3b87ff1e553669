// What one crash-recovery tick costs the GUI thread on the sample sequence: formatting the
// annotation state and handing it to the writer, whose thread does the writing meanwhile.
//
//   RecoveryTick/<layers>       a tick after a change: format, compare, Submit
//   RecoveryTickUnchanged/<l>   a tick with nothing changed: format and compare only
//   RecoveryFormat/<layers>     the formatting alone
//
// The argument is the number of segmentation layers; the state always holds two Layer 3s with
// an event every four images and the two lists. Each segmentation layer outlines the hand on
// every image with a 160-point contour plus a 48-point inner contour and sets its fingertips,
// so one layer is a fully coded sample and four are far more than anyone codes at once.
// state_bytes is the size of the recovery file.
//
// The sample sequence is <build>/sample (made by the build); TAVLO_SAMPLE_DIR overrides it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/RecoveryController.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "platform/Prompter.h"
#include "segmentation/SegRecords.h"

namespace {

using namespace tavlo;

std::filesystem::path SampleDir() {
    if (const char* dir = std::getenv("TAVLO_SAMPLE_DIR")) {
        return dir;
    }
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
           "sample";
}

std::string FirstSampleImage() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SampleDir(), ec)) {
        if (entry.path().extension() == ".pgm") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths.empty() ? std::string() : paths.front();
}

Contour Ellipse(int points, double cx, double cy, double rx, double ry, bool inner) {
    Contour contour;
    contour.inner = inner;
    for (int i = 0; i < points; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / points;
        contour.points.push_back(ContourPoint{int(std::lround(cx + rx * std::cos(angle))),
                                              int(std::lround(cy + ry * std::sin(angle))),
                                              i == 0 ? 1 : (i == points / 2 ? 2 : 0)});
    }
    return contour;
}

// The sample sequence opened and annotated as described at the top, with the recovery
// controller writing into a temporary data location.
struct AnnotatedSample {
    explicit AnnotatedSample(int segmentationLayers)
        : doc(prompter, nullptr, false), controller(doc, prompter, nullptr) {
        const std::string image = FirstSampleImage();
        controller.SetDataDirectory(dataDir.path().toStdString());
        controller.BeforeOpen();
        opened = !image.empty() && doc.OnOpenDocument(image);
        controller.AfterOpen(opened, image);
        if (!opened) {
            return;
        }
        for (const char* person : {"left_hand", "right_hand"}) {
            doc.model.BuildPersons().AddEntry(person);
        }
        for (const char* gesture : {"beat", "deictic", "iconic", "metaphoric", "emblem", "wave",
                                    "point", "grasp", "release", "rest", "adaptor", "other"}) {
            doc.model.BuildGestures().AddEntry(gesture);
        }
        const std::uint32_t images = std::uint32_t(doc.ImageCount());
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Gestures, l == 0 ? "left" : "right");
            layer->SetModality(l, doc.model.Persons());
            if (l == 0) {
                gestureEvents = layer->Events();
            }
            for (std::uint32_t s = 0; s + 3 < images; s += 4) {
                layer->Events()->Append(
                    GestureEvent{{s, s + 3, true}, {s + 1, s + 2, true}, int(s / 4 % 12)});
            }
        }
        for (int l = 0; l < segmentationLayers; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Segmentation, "hand" + std::to_string(l));
            SegStore& store = *layer->Segmentation();
            for (std::uint32_t i = 0; i < images; ++i) {
                SegObject object;
                object.imageIndex = std::int32_t(i);
                object.contours.push_back(Ellipse(160, 320 + i % 40, 150, 90, 120, false));
                object.contours.push_back(Ellipse(48, 320 + i % 40, 140, 20, 25, true));
                store.objects.push_back(object);
                FingerSet& fingers = store.FingerSetFor(std::int32_t(i));
                for (int f = 0; f < kFingerCount; ++f) {
                    fingers.tips[std::size_t(f)] = FingerTip{250 + 35 * f, 280 + int(i % 7)};
                }
            }
        }
    }

    RecordingPrompter prompter;
    QTemporaryDir dataDir;
    CtavloDoc doc;
    RecoveryController controller;
    bool opened = false;
    EventList* gestureEvents = nullptr;
};

void RecoveryTick(benchmark::State& state) {
    AnnotatedSample sample(int(state.range(0)));
    if (!sample.opened) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    std::uint32_t end = 3;
    for (auto _ : state) {
        // A user's edit between two ticks: the first event's gesture grows and shrinks.
        end = end == 3 ? 2 : 3;
        (*sample.gestureEvents)[0].gesture.end = end;
        sample.controller.Tick();
    }
    sample.controller.Writer().Flush();
    state.counters["state_bytes"] =
        double(sample.doc.FormatAnnotationsFor(sample.controller.TargetPath()).size());
    state.counters["files_written"] = sample.controller.Writer().WriteCount();
}

void RecoveryTickUnchanged(benchmark::State& state) {
    AnnotatedSample sample(int(state.range(0)));
    if (!sample.opened) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    sample.controller.Tick();  // the state differs from the opened one: written once
    sample.controller.Writer().Flush();
    for (auto _ : state) {
        sample.controller.Tick();
    }
    state.counters["files_written"] = sample.controller.Writer().WriteCount();
}

void RecoveryFormat(benchmark::State& state) {
    AnnotatedSample sample(int(state.range(0)));
    if (!sample.opened) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    const std::string target = sample.controller.TargetPath();
    for (auto _ : state) {
        std::string text = sample.doc.FormatAnnotationsFor(target);
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(RecoveryTick)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecoveryTickUnchanged)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecoveryFormat)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
