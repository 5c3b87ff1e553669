// Painting the Layer 3 thumbnail strip, on Qt's offscreen platform.
//
//   StripPaint/2048   one paint of a strip of 25 thumbnails of 2048 x 2048 pictures
//   StripPaint/640    the same with 640 x 480 pictures
//   FullSizeStrip/2048  for comparison: the 25 full-size 2048 x 2048 pictures scaled into the
//                       strip at every paint, which is what the kept thumbnails save
//   MakeThumbnail/<width>/<height>  the loader's thumbnail of one picture, taken in turn from 40
//                       pictures (240 MB at 1920 x 1080, so each is out of the processor's
//                       caches as a freshly decoded one may be), against reading every byte of
//                       the same pictures (the sum of all their bytes, which the compiler
//                       vectorises). Counters: thumbnail_us, read_us, ratio (thumbnail / read).
//   Playback/0, /1      images per second the Video Viewer shows playing the sample sequence
//                       once from a cold buffer (playDelay 0), without and with a Layer 3 open
//                       (target: the layer costs at most 10 %)
//
// The strip draws the small copies the loader keeps with every buffered picture, so its cost
// should hardly depend on the size of the pictures; the ratio 2048 / 640 is printed at the end
// (target: at most 1.5), and so is the playback rate with the layer against without.
// The sample sequence is <build>/sample (made by the build); TAVLO_SAMPLE_DIR overrides it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "app/CMainFrame.h"
#include "control/RecentFileList.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "ui/CAnnotateGestDlg.h"
#include "ui/CVideoViewDlg.h"
#include "sequence/Thumbnail.h"

namespace {

using namespace tavlo;

constexpr int kThumbnails = 25;
constexpr int kWindowWidth = 3200;
constexpr int kWindowHeight = 296;

std::map<int, double> nanosecondsPerPaint;
std::map<int, double> playbackRate;

// 25 binary PGM pictures of width x height with a gradient, each a little different.
bool WriteSequence(const QString& dir, int width, int height) {
    for (int i = 0; i < kThumbnails; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/img%04d.pgm", i);
        std::FILE* file =
            std::fopen((dir + QString::fromLatin1(name)).toLocal8Bit().constData(), "wb");
        if (file == nullptr) {
            return false;
        }
        std::fprintf(file, "P5\n%d %d\n255\n", width, height);
        std::vector<unsigned char> row(std::size_t(width), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                row[std::size_t(x)] = static_cast<unsigned char>((x + y + 9 * i) & 0xFF);
            }
            std::fwrite(row.data(), 1, row.size(), file);
        }
        std::fclose(file);
    }
    return true;
}

// A document on the 25 pictures, all of them decoded and buffered, at the middle one.
struct StripFixture {
    StripFixture(int width, int height) : doc(prompter, nullptr, false) {
        doc.sequence.bayerPattern = 0;
        ok = directory.isValid() && WriteSequence(directory.path(), width, height) &&
             doc.OnOpenDocument((directory.path() + QStringLiteral("/img0012.pgm")).toStdString());
        for (int i = 0; ok && i < kThumbnails; ++i) {
            ok = doc.sequence.buffer.WaitForImage(i) != nullptr;
        }
    }

    QTemporaryDir directory;
    RecordingPrompter prompter;
    CtavloDoc doc;
    bool ok = false;
};

void StripPaint(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = width == 2048 ? 2048 : 480;
    StripFixture fixture(width, height);
    if (!fixture.ok) {
        state.SkipWithError("the pictures could not be written or decoded");
        return;
    }
    CAnnotateGestDlg layer(fixture.doc, *fixture.doc.model.AddLayer(LayerType::Gestures, "strip"), fixture.prompter,
                           {});
    layer.setFixedSize(kWindowWidth, kWindowHeight);
    QImage target(kWindowWidth, kStripHeight, QImage::Format_ARGB32_Premultiplied);
    // The first paint lets the sliders count; then 25 thumbnails.
    layer.render(&target);
    layer.findChild<QSlider*>(QStringLiteral("1021"))->setValue(kThumbnails);
    layer.render(&target);
    if (layer.ThumbnailRects().size() != std::size_t(kThumbnails)) {
        state.SkipWithError("the strip does not hold 25 thumbnails");
        return;
    }
    const QRegion strip(0, 0, kWindowWidth, kStripHeight);
    for (auto _ : state) {
        // The layer alone, without its controls: the strip band.
        layer.render(&target, QPoint(), strip, QWidget::DrawWindowBackground);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double seconds = double(state.iterations());
    state.counters["paints_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void FullSizeStrip(benchmark::State& state) {
    StripFixture fixture(2048, 2048);
    if (!fixture.ok) {
        state.SkipWithError("the pictures could not be written or decoded");
        return;
    }
    std::vector<DecodedImagePtr> pictures;
    for (int i = 0; i < kThumbnails; ++i) {
        pictures.push_back(fixture.doc.sequence.buffer.FindBufferedImage(i));
    }
    QImage target(kWindowWidth, kStripHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        for (int i = 0; i < kThumbnails; ++i) {
            const DecodedImage& picture = *pictures[std::size_t(i)];
            const QImage rows(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(),
                              QImage::Format_BGR888);
            painter.drawImage(QRect(i * 126, 0, 120, kStripHeight), rows);
        }
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

std::vector<std::string> SamplePaths() {
    std::filesystem::path dir;
    if (const char* override = std::getenv("TAVLO_SAMPLE_DIR")) {
        dir = override;
    } else {
        dir = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
              "sample";
    }
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".pgm") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Counts the viewer's paints that show another image than the paint before.
class ShownCounter : public QObject {
  public:
    ShownCounter(CtavloDoc& doc, QWidget* viewer) : doc_(doc) { viewer->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && doc_.sequence.currentImage && doc_.sequence.currentImage != last_) {
            last_ = doc_.sequence.currentImage;
            ++shown;
        }
        return false;
    }
    std::int64_t shown = 0;

  private:
    CtavloDoc& doc_;
    DecodedImagePtr last_;
};

// The program as it runs, with its settings in a scratch file.
struct Program {
    Program()
        : settings(settingsDir.filePath(QStringLiteral("Tavlo.conf")), QSettings::IniFormat),
          doc(prompter),
          frame(doc, settings, prompter, recentFiles) {
        doc.SetHost(&frame);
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

void Playback(benchmark::State& state) {
    const bool withLayer = state.range(0) != 0;
    const std::vector<std::string> paths = SamplePaths();
    if (paths.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    Program program;
    std::int64_t shown = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // Opening again empties the buffer (and the layers): every image is decoded on the way.
        if (!program.frame.OpenDocumentFile(QString::fromStdString(paths.front()))) {
            state.SkipWithError("the sample does not open");
            return;
        }
        if (withLayer) {
            program.doc.model.AddLayer(LayerType::Gestures, "bench");
        }
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        ShownCounter counter(program.doc, program.frame.VideoViewer());
        program.frame.playback.playDelay = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        program.frame.ApplyViewerButton(ViewerButton::Play);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (program.doc.sequence.currentIndex == int(paths.size()) - 1) {
                loop.quit();
            }
        });
        poll.start(0);
        loop.exec();
        program.frame.ApplyViewerButton(ViewerButton::Stop);
        QCoreApplication::processEvents();
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
        shown += counter.shown;
    }
    playbackRate[withLayer ? 1 : 0] = double(shown) / seconds;
    state.counters["shown_per_s"] = double(shown) / seconds;
}

// Google Benchmark's per-iteration time, kept for the ratio printed at the end.
void MakeThumbnailOf(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    std::vector<DecodedImagePtr> pictures;
    for (int k = 0; k < 40; ++k) {
        PixelBuffer pixels = PixelBuffer::Create(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 3 * width; ++x) {
                pixels.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 3 + k);
            }
        }
        pictures.push_back(std::make_shared<const DecodedImage>(std::move(pixels)));
    }
    double thumbnailSeconds = 0;
    double readSeconds = 0;
    std::size_t turn = 0;
    std::uint64_t total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DecodedImagePtr thumbnail = MakeThumbnail(pictures[turn % pictures.size()]);
        benchmark::DoNotOptimize(thumbnail);
        thumbnailSeconds += double(clock.nsecsElapsed()) * 1e-9;
        // The next picture in turn, so that neither side finds the other's picture cached.
        const DecodedImage& other = *pictures[(turn + 20) % pictures.size()];
        clock.start();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = other.Pixels().Row(y);
            for (int x = 0; x < 3 * width; ++x) {
                total += row[x];
            }
        }
        benchmark::DoNotOptimize(total);
        readSeconds += double(clock.nsecsElapsed()) * 1e-9;
        ++turn;
    }
    const double n = double(state.iterations());
    state.counters["thumbnail_us"] = thumbnailSeconds / n * 1e6;
    state.counters["read_us"] = readSeconds / n * 1e6;
    state.counters["ratio"] = thumbnailSeconds / readSeconds;
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.benchmark_name().rfind("StripPaint/", 0) == 0 && !run.error_occurred &&
                run.iterations > 0) {
                const int width = std::stoi(run.benchmark_name().substr(11));
                nanosecondsPerPaint[width] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(StripPaint)->Arg(2048)->Arg(640)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullSizeStrip)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(MakeThumbnailOf)
    ->Name("MakeThumbnail")
    ->Args({1920, 1080})
    ->Args({2048, 2048})
    ->Args({320, 240})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Playback)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (nanosecondsPerPaint.count(2048) != 0 && nanosecondsPerPaint.count(640) != 0 &&
        nanosecondsPerPaint[640] > 0.0) {
        const double ratio = nanosecondsPerPaint[2048] / nanosecondsPerPaint[640];
        std::printf("strip of 25 thumbnails, 2048x2048 / 640x480 pictures: %.2f (target <= 1.5)\n",
                    ratio);
    }
    if (playbackRate.count(0) != 0 && playbackRate.count(1) != 0 && playbackRate[0] > 0.0) {
        std::printf("playback with a Layer 3 open / without: %.2f (target >= 0.90)\n",
                    playbackRate[1] / playbackRate[0]);
    }
    return 0;
}
