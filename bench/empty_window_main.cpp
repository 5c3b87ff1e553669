// The start-up benchmark's yardstick as a program of its own: a plain Qt window of the size of
// the sample's pictures, shown, and once its first paint has been delivered a line
// "first-image <monotonic clock, ns> <processor time of the process, ns>" on standard output,
// then the program quits. It links Qt Widgets and nothing else: what any Qt program pays, from
// its launch, to put a window up.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, this, [] {
                const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
                const std::int64_t cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
                std::printf("first-image %lld %lld\n", static_cast<long long>(wall),
                            static_cast<long long>(cpu));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(640, 480);
    FirstPaint paint;
    window.installEventFilter(&paint);
    window.show();
    return application.exec();
}
