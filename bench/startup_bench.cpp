// Time from starting the program to the first image shown, on Qt's offscreen platform.
//
//   EmptyWindow           a plain Qt window created, shown until its first paint, then closed
//                         and destroyed: what any Qt program pays to put a window up
//   FirstImage            the program started as `tavlo <sample>/img0000.pgm` starts it (the
//                         application object, its settings, the document with its loader
//                         thread, the main window and the tool windows, the sample opened),
//                         until the Video Viewer has painted the first image; then shut down
//   ratio (FirstImage)    FirstImage / EmptyWindow, both measured in this run
//
// The sample sequence is <build>/sample (made by the build); TAVLO_SAMPLE_DIR overrides it.
// Settings go to a scratch file and the data location to Qt's test location, so that a run
// leaves nothing in the user's own profile.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "platform/Prompter.h"
#include "document/CtavloDoc.h"
#include "ui/CVideoViewDlg.h"

namespace {

using namespace tavlo;

double emptyWindowSeconds = 0.0;

std::string SampleFirstImage() {
    std::filesystem::path dir;
    if (const char* override = std::getenv("TAVLO_SAMPLE_DIR")) {
        dir = override;
    } else {
        dir = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
              "sample";
    }
    const std::filesystem::path first = dir / "img0000.pgm";
    return std::filesystem::exists(first) ? first.string() : std::string();
}

// Quits `loop` at the first paint of the watched widget for which `shown` holds.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* widget, QEventLoop& loop, std::function<bool()> shown)
        : loop_(loop), shown_(std::move(shown)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && shown_()) {
            painted_ = true;
            // After this paint has been delivered, not before it.
            QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        }
        return false;
    }
    bool painted() const { return painted_; }

  private:
    QEventLoop& loop_;
    std::function<bool()> shown_;
    bool painted_ = false;
};

// Runs `loop` until it quits or ten seconds have passed.
void RunBounded(QEventLoop& loop) {
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

void EmptyWindow(benchmark::State& state) {
    double seconds = 0.0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        {
            auto window = std::make_unique<QWidget>();
            window->resize(640, 480);
            QEventLoop loop;
            FirstPaint paint(window.get(), loop, [] { return true; });
            window->show();
            RunBounded(loop);
            if (!paint.painted()) {
                state.SkipWithError("the window was never painted");
                return;
            }
            window->close();
        }
        QCoreApplication::processEvents();
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
    }
    emptyWindowSeconds = seconds / double(state.iterations());
    state.counters["ms"] = emptyWindowSeconds * 1e3;
}

void FirstImage(benchmark::State& state) {
    const std::string first = SampleFirstImage();
    if (first.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        QTemporaryDir settingsDir;
        QElapsedTimer elapsed;
        elapsed.start();
        {
            QSettings settings(settingsDir.filePath(QStringLiteral("Tavlo.conf")),
                               QSettings::IniFormat);
            RecordingPrompter prompter;
            prompter.answers.assign(10, false);
            CtavloApp app(settings, prompter);
            if (!app.InitInstance(QString::fromStdString(first))) {
                state.SkipWithError("the sample does not open");
                return;
            }
            CtavloDoc& doc = app.Document();
            QEventLoop loop;
            FirstPaint paint(app.MainFrame().VideoViewer(), loop,
                             [&doc] { return doc.sequence.currentImage != nullptr; });
            RunBounded(loop);
            if (!paint.painted()) {
                state.SkipWithError("the first image was never shown");
                return;
            }
        }
        QCoreApplication::processEvents();
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
    }
    const double perStart = seconds / double(state.iterations());
    state.counters["ms"] = perStart * 1e3;
    if (emptyWindowSeconds > 0.0) {
        state.counters["ratio"] = perStart / emptyWindowSeconds;
    }
}

BENCHMARK(EmptyWindow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstImage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
