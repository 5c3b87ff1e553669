// Time from starting the program to the first image shown, on Qt's offscreen platform.
//
//   EmptyWindow           a plain Qt window created and shown, until its first paint has been
//                         delivered: what any Qt program pays to put a window up
//   FirstImage            the program started as `tavlo <sample>/img0000.pgm` starts it (the
//                         application object, its settings, the document with its loader
//                         thread, the main window and the tool windows, the sample opened),
//                         until the Video Viewer's first paint of the image has been delivered;
//                         each iteration then shuts the program down and shows one empty
//                         window, its baseline (counters below, at FirstImage)
//   ProcessStart          the same from the launch of a process: the program itself,
//                         `tavlo <sample>/img0000.pgm`, until its Video Viewer has painted the
//                         image, against a program that only shows a plain Qt window, until its
//                         first paint; the two are launched in turns in each iteration. This is
//                         the start a user waits for: loading the libraries, making the
//                         application object and reading the fonts count for both
//
// Each row runs alone (--benchmark_filter=FirstImage gives its ratio). The sample sequence is
// <build>/sample, made by the tavlo-sample target, which this benchmark depends on;
// TAVLO_SAMPLE_DIR overrides it. Settings go to a scratch file in the temporary directory and
// the data location to Qt's test location, so that a run leaves nothing in the user's own
// profile.
//
// Run with
//   QT_QPA_PLATFORM=offscreen build/bench/tavlo_bench_startup --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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

// Seconds of processor time the whole process has used: the loader thread decodes the first
// image, and that is part of the start.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Quits `loop` at the first paint of the watched widget for which `shown` holds, and notes
// when that paint was delivered on `clock`.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* widget, QEventLoop& loop, const QElapsedTimer& clock,
               std::function<bool()> shown)
        : widget_(widget), loop_(loop), clock_(clock), shown_(std::move(shown)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint && !painted_ && shown_()) {
            painted_ = true;
            // After this paint has been delivered, not before it.
            QTimer::singleShot(0, &loop_, [this] {
                seconds_ = double(clock_.nsecsElapsed()) / 1e9;
                cpuSeconds_ = ProcessSeconds();
                loop_.quit();
            });
        }
        return false;
    }
    bool painted() const { return painted_; }
    // From the start of `clock` to the end of the first paint's delivery.
    double seconds() const { return seconds_; }
    // The process's processor time (ProcessSeconds) at that moment.
    double cpuSeconds() const { return cpuSeconds_; }

  private:
    QWidget* widget_;
    QEventLoop& loop_;
    const QElapsedTimer& clock_;
    std::function<bool()> shown_;
    bool painted_ = false;
    double seconds_ = 0.0;
    double cpuSeconds_ = 0.0;
};

// Runs `loop` until it quits or ten seconds have passed.
void RunBounded(QEventLoop& loop) {
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Times {
    double toPaint = -1.0;  // seconds to the first paint; negative when there was none
    double cpuToPaint = 0.0;  // processor seconds of the process to the first paint
    double withExit = 0.0;  // seconds until the window is closed and destroyed again
};

// One show of a plain window until its first paint, then closed and destroyed.
Times ShowEmptyWindowOnce() {
    Times times;
    const double cpuStart = ProcessSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    {
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        QEventLoop loop;
        FirstPaint paint(window.get(), loop, elapsed, [] { return true; });
        window->show();
        RunBounded(loop);
        if (!paint.painted()) {
            return times;
        }
        times.toPaint = paint.seconds();
        times.cpuToPaint = paint.cpuSeconds() - cpuStart;
        window->close();
    }
    QCoreApplication::processEvents();
    times.withExit = double(elapsed.nsecsElapsed()) / 1e9;
    return times;
}

void EmptyWindow(benchmark::State& state) {
    double seconds = 0.0;
    for (auto _ : state) {
        const Times once = ShowEmptyWindowOnce();
        if (once.toPaint < 0.0) {
            state.SkipWithError("the window was never painted");
            return;
        }
        state.SetIterationTime(once.toPaint);
        seconds += once.toPaint;
    }
    state.counters["ms"] = seconds / double(state.iterations()) * 1e3;
}

// The program's start to its first image, timed by hand; right after it, in the same
// iteration, the baseline: one empty window shown. Measured in turns, a drift of the shared
// machine's speed moves both alike, and the row needs no other row to give its ratio.
//   ms, cpu_ms              to the Video Viewer's first paint of the image: wall time, and the
//                           processor time of the whole process (the loader thread decodes)
//   empty_ms, empty_cpu_ms  the same for the empty window, to its first paint
//   ratio, ratio_cpu        ms / empty_ms and cpu_ms / empty_cpu_ms (target: at most 5)
//   exit_ms, empty_exit_ms  for information: until the program, or the window, has been shut
//                           down again (the program then stores its window places)
// The program's time to its first paint against the empty window's, per iteration, in wall and
// processor time, and their ratios.
void ReportAgainstEmptyWindow(benchmark::State& state, double wall, double cpu, double emptyWall,
                              double emptyCpu) {
    const double n = double(state.iterations());
    state.counters["ms"] = wall / n * 1e3;
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["empty_ms"] = emptyWall / n * 1e3;
    state.counters["empty_cpu_ms"] = emptyCpu / n * 1e3;
    state.counters["ratio"] = wall / emptyWall;
    state.counters["ratio_cpu"] = cpu / emptyCpu;
}

void FirstImage(benchmark::State& state) {
    const std::string first = SampleFirstImage();
    if (first.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    Times program;
    program.toPaint = 0.0;
    Times empty;
    empty.toPaint = 0.0;
    for (auto _ : state) {
        QTemporaryDir settingsDir;
        const double cpuStart = ProcessSeconds();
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
            FirstPaint paint(app.MainFrame().VideoViewer(), loop, elapsed,
                             [&doc] { return doc.sequence.currentImage != nullptr; });
            RunBounded(loop);
            if (!paint.painted()) {
                state.SkipWithError("the first image was never shown");
                return;
            }
            state.SetIterationTime(paint.seconds());
            program.toPaint += paint.seconds();
            program.cpuToPaint += paint.cpuSeconds() - cpuStart;
        }
        QCoreApplication::processEvents();
        program.withExit += double(elapsed.nsecsElapsed()) / 1e9;
        const Times once = ShowEmptyWindowOnce();
        if (once.toPaint < 0.0) {
            state.SkipWithError("the empty window was never painted");
            return;
        }
        empty.toPaint += once.toPaint;
        empty.cpuToPaint += once.cpuToPaint;
        empty.withExit += once.withExit;
    }
    const double n = double(state.iterations());
    ReportAgainstEmptyWindow(state, program.toPaint, program.cpuToPaint, empty.toPaint,
                             empty.cpuToPaint);
    state.counters["exit_ms"] = program.withExit / n * 1e3;
    state.counters["empty_exit_ms"] = empty.withExit / n * 1e3;
}

// Launches `program` with `arguments` and waits for its line "first-image <wall ns> <cpu ns>".
// Returns the seconds from just before the launch to that mark and the process's processor
// seconds at it; negative seconds when the program gave no such line.
struct Launch {
    double seconds = -1.0;
    double cpuSeconds = 0.0;
};
Launch LaunchUntilFirstPaint(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    process.start();
    Launch launch;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return launch;
    }
    long long wall = 0;
    long long cpu = 0;
    const QByteArray out = process.readAllStandardOutput();
    if (std::sscanf(out.constData(), "first-image %lld %lld", &wall, &cpu) != 2) {
        return launch;
    }
    const long long startNs = static_cast<long long>(start.tv_sec) * 1000000000 + start.tv_nsec;
    launch.seconds = double(wall - startNs) / 1e9;
    launch.cpuSeconds = double(cpu) / 1e9;
    return launch;
}

// Counters as at FirstImage: ms and cpu_ms for the program, empty_ms and empty_cpu_ms for the
// plain window, ratio and ratio_cpu between them (target: at most 5).
void ProcessStart(benchmark::State& state) {
    const std::string first = SampleFirstImage();
    if (first.empty()) {
        state.SkipWithError("no sample sequence; build the tavlo-sample target");
        return;
    }
    // One scratch profile for the whole row: the first launch is a first start, the others
    // start as a user's program does every day, with its settings in place.
    QTemporaryDir profile;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVLO_TEST_ACTIONS"), QStringLiteral("first-image"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment.insert(QString::fromLatin1(variable), profile.path());
    }
    Launch program;
    program.seconds = 0.0;
    Launch empty;
    empty.seconds = 0.0;
    for (auto _ : state) {
        const Launch tavlo = LaunchUntilFirstPaint(QStringLiteral(TAVLO_PROGRAM),
                                                   {QString::fromStdString(first)}, environment);
        const Launch window =
            LaunchUntilFirstPaint(QStringLiteral(TAVLO_EMPTY_WINDOW_PROGRAM), {}, environment);
        if (tavlo.seconds < 0.0 || window.seconds < 0.0) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        state.SetIterationTime(tavlo.seconds);
        program.seconds += tavlo.seconds;
        program.cpuSeconds += tavlo.cpuSeconds;
        empty.seconds += window.seconds;
        empty.cpuSeconds += window.cpuSeconds;
    }
    ReportAgainstEmptyWindow(state, program.seconds, program.cpuSeconds, empty.seconds,
                             empty.cpuSeconds);
}

BENCHMARK(EmptyWindow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstImage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ProcessStart)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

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
