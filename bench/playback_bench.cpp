// Playback speed of the Video Viewer on the sample sequence, on Qt's offscreen platform.
//
//   LoaderDecodeRate     images per second one thread decodes, the decoder's own speed, with
//                        the pictures kept as the image buffer keeps them
//   LoaderDeliveryRate   images per second the document steps through a cold sequence with
//                        no window at all: what the loader thread delivers
//   ViewerPaint          one paint of the viewer at its default size, smoothly scaled
//   ViewerShownRate/0    images per second the viewer shows with playDelay 0, from a cold
//                        buffer (every image decoded on the way); ratio = shown / delivery
//   ViewerShownRate/40   images per second shown with playDelay 40 over 10 seconds, and the
//                        longest gap between two shown images
//
// The sample sequence is <build>/sample (made by the build); TAVLO_SAMPLE_DIR overrides it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "app/CMainFrame.h"
#include "control/RecentFileList.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "sequence/ImageBuffer.h"
#include "sequence/ImageDecoding.h"
#include "ui/CVideoViewDlg.h"

namespace {

using namespace tavlo;
using Clock = std::chrono::steady_clock;

std::filesystem::path SampleDir() {
    if (const char* dir = std::getenv("TAVLO_SAMPLE_DIR")) {
        return dir;
    }
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
           "sample";
}

std::vector<std::string> SamplePaths() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SampleDir(), ec)) {
        if (entry.path().extension() == ".pgm") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

double decodeRate = 0.0;
double deliveryRate = 0.0;

void LoaderDecodeRate(benchmark::State& state) {
    const std::vector<std::string> paths = SamplePaths();
    if (paths.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    std::int64_t decoded = 0;
    // Pictures are kept as the image buffer keeps them on a walk forward (up to its entry
    // limit and byte budget, the oldest going first), so that each decode touches memory as
    // it does in the program rather than reusing the block of the picture just dropped.
    std::deque<DecodedImagePtr> kept;
    std::size_t keptBytes = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            DecodedImagePtr image = LoadImageFile(path, DecodeOptions{}, nullptr);
            const std::size_t bytes = image ? image->Pixels().memory.size() : 0;
            kept.push_back(std::move(image));
            keptBytes += bytes;
            while (kept.size() > std::size_t(ImageBuffer::kCapacity) ||
                   keptBytes + bytes > ImageBuffer::kDefaultByteBudget) {
                keptBytes -= kept.front() ? kept.front()->Pixels().memory.size() : 0;
                kept.pop_front();
            }
            ++decoded;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    decodeRate = double(decoded) / seconds;
    state.counters["images_per_s"] = decodeRate;
}

void LoaderDeliveryRate(benchmark::State& state) {
    const std::vector<std::string> paths = SamplePaths();
    if (paths.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    RecordingPrompter prompter;
    prompter.answers.assign(1000, false);
    CtavloDoc doc(prompter);
    std::int64_t steps = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // Opening again empties the buffer: every image has to be decoded on the way.
        if (!doc.OnOpenDocument(paths.front())) {
            state.SkipWithError("the sample does not open");
            return;
        }
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 1; i < paths.size(); ++i) {
            doc.NextImage(1);
            ++steps;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    deliveryRate = double(steps) / seconds;
    state.counters["images_per_s"] = deliveryRate;
}

// Counts the paints of the viewer that show an image other than the one painted before.
class ShownCounter : public QObject {
  public:
    ShownCounter(CtavloDoc& doc, QWidget* viewer) : doc_(doc) { viewer->installEventFilter(this); }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && doc_.sequence.currentImage &&
            doc_.sequence.currentImage != lastShown_) {
            lastShown_ = doc_.sequence.currentImage;
            const Clock::time_point now = Clock::now();
            if (shown > 0) {
                longestGap = std::max(longestGap, now - lastTime_);
            }
            lastTime_ = now;
            ++shown;
        }
        return false;
    }

    std::int64_t shown = 0;
    Clock::duration longestGap{};

  private:
    CtavloDoc& doc_;
    DecodedImagePtr lastShown_;
    Clock::time_point lastTime_;
};

// The program as it runs: document, main frame and viewer, settings in a scratch file.
struct Program {
    Program()
        : settings(settingsDir.filePath("Tavlo.conf"), QSettings::IniFormat),
          doc(prompter),
          frame(doc, settings, prompter, recentFiles) {
        doc.SetHost(&frame);
        frame.SetSaveFileChooser([](DocumentHost::FileKind, const std::string&) {
            return std::optional<std::string>();
        });
        prompter.answers.assign(100, false);
        frame.show();
    }
    ~Program() {
        doc.StopLoader();
        doc.SetHost(nullptr);
    }

    QTemporaryDir settingsDir;
    QSettings settings;
    RecordingPrompter prompter;
    RecentFileList recentFiles;
    CtavloDoc doc;
    CMainFrame frame;
};

// One paint of the viewer (default size) showing a sample image, into an image of its size.
void ViewerPaint(benchmark::State& state) {
    const std::vector<std::string> paths = SamplePaths();
    if (paths.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    Program program;
    if (!program.frame.OpenDocumentFile(QString::fromStdString(paths.front()))) {
        state.SkipWithError("the sample does not open");
        return;
    }
    CVideoViewDlg* viewer = program.frame.VideoViewer();
    QImage target(viewer->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer->render(&target);
    }
    state.counters["paints_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void ViewerShownRate(benchmark::State& state) {
    const std::vector<std::string> paths = SamplePaths();
    if (paths.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    const auto playDelay = std::uint32_t(state.range(0));
    Program program;
    std::int64_t shown = 0;
    double seconds = 0.0;
    Clock::duration longestGap{};
    for (auto _ : state) {
        // Opening again empties the buffer, so every image has to be decoded on the way.
        if (!program.frame.OpenDocumentFile(QString::fromStdString(paths.front()))) {
            state.SkipWithError("the sample does not open");
            return;
        }
        CVideoViewDlg* viewer = program.frame.VideoViewer();
        program.frame.playback.playDelay = playDelay;
        RunEventsFor(50);
        ShownCounter counter(program.doc, viewer);
        QElapsedTimer elapsed;
        elapsed.start();
        program.frame.ApplyViewerButton(ViewerButton::Play);
        if (playDelay == 0) {
            // One pass through the sequence, cold.
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (program.doc.sequence.currentIndex == int(paths.size()) - 1) {
                    loop.quit();
                }
            });
            poll.start(0);
            loop.exec();
        } else {
            RunEventsFor(10000);
        }
        program.frame.ApplyViewerButton(ViewerButton::Stop);
        QCoreApplication::processEvents();
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
        shown += counter.shown;
        longestGap = std::max(longestGap, counter.longestGap);
    }
    const double rate = double(shown) / seconds;
    state.counters["shown_per_s"] = rate;
    state.counters["longest_gap_ms"] =
        std::chrono::duration<double, std::milli>(longestGap).count();
    if (playDelay == 0 && deliveryRate > 0.0) {
        state.counters["ratio_to_delivery"] = rate / deliveryRate;
    }
    if (playDelay == 0 && decodeRate > 0.0) {
        state.counters["ratio_to_decode"] = rate / decodeRate;
    }
}

BENCHMARK(LoaderDecodeRate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(LoaderDeliveryRate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(ViewerPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ViewerShownRate)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ViewerShownRate)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
