/*
 * Lets environment variables drive the running program: scripted answers replace dialog boxes, and
 * queued steps act on the document and main frame. Both entry points first check the platform and
 * do nothing unless it is offscreen. Answers are parsed once into a prompter, which hands them out
 * in order under a lock. Steps are only queued here and run later from the event loop, so they
 * must be queued after the main frame exists.
 */
#include "app/TestHooks.h"

#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "resources/CommandIds.h"
#include "ui/CVideoViewDlg.h"

namespace tavlo {

namespace {

// Empty parts are dropped, so "y,,n" gives two entries, and an unset variable gives an empty list.
QStringList ListFromEnvironment(const char* variable) {
    return qEnvironmentVariable(variable).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void AddGestureEvent(CtavloApp& app) {
    CtavloDoc& doc = app.Document();
    Layer* layer = doc.model.AddLayer(LayerType::Gestures, "test");
    FrameRange selection{1, 2, true};
    ApplyPersonEntry(layer, 0, doc.model.BuildPersons());
    ApplyGestureEntry(layer, &selection, 0, doc.model.BuildGestures());
    app.MainFrame().UpdateCommandUI();
}

}  // namespace

bool TestHooksEnabled() {
    // The platform name is known only once the QGuiApplication has been constructed, so call this
    // after that.
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

std::unique_ptr<Prompter> ScriptedPrompterFromEnvironment() {
    // A variable that is set but empty still gives a prompter, one that answers No to every
    // question.
    if (!TestHooksEnabled() || !qEnvironmentVariableIsSet("TAVLO_TEST_ANSWERS")) {
        return nullptr;
    }
    std::vector<Prompter::Answer> answers;
    for (const QString& answer : ListFromEnvironment("TAVLO_TEST_ANSWERS")) {
        const QString word = answer.trimmed().toLower();
        answers.push_back(word == QLatin1String("y")   ? Prompter::Answer::Yes
                          : word == QLatin1String("c") ? Prompter::Answer::Cancel
                                                       : Prompter::Answer::No);
    }
    return std::make_unique<ScriptedPrompter>(std::move(answers));
}

void ScriptedPrompter::Message(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "tavlo: message: %s\n", text.c_str());
    std::fflush(stderr);
}

Prompter::Answer ScriptedPrompter::Next(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "tavlo: question: %s\n", text.c_str());
    std::fflush(stderr);
    // The lock spans both the printing and the step of next_, so questions from two threads are
    // logged in the order they take answers. With "y,c", a third question finds next_ at 2 and
    // gets No.
    return next_ < answers_.size() ? answers_[next_++] : Answer::No;
}

bool ScriptedPrompter::AskYesNo(const std::string& text) {
    return Next(text) == Answer::Yes;
}

Prompter::Answer ScriptedPrompter::AskYesNoCancel(const std::string& text) {
    return Next(text);
}

namespace {

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// "first-image": once the Video Viewer's first paint of an image has been delivered, prints
// "first-image <monotonic clock, ns> <processor time of the process, ns>" and quits at once.
// The start-up benchmark times the program from its launch to there.
class FirstImageReport : public QObject {
  public:
    FirstImageReport(QWidget& viewer, const CtavloDoc& doc) : QObject(&viewer), doc_(doc) {
        viewer.installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_ && doc_.sequence.currentImage != nullptr) {
            done_ = true;
            // The filter sees the paint before the viewer does, so the report waits for a zero
            // timer, which fires after this event has been handled. done_ keeps further paints
            // from queuing a second report.
            QTimer::singleShot(0, this, [] {
                const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
                const std::int64_t cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
                std::printf("first-image %lld %lld\n", static_cast<long long>(wall),
                            static_cast<long long>(cpu));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        // False passes the event on; otherwise the viewer would never paint.
        return false;
    }

  private:
    const CtavloDoc& doc_;
    bool done_ = false;
};

}  // namespace

void QueueTestActions(CtavloApp& app) {
    if (!TestHooksEnabled()) {
        return;
    }
    QStringList actions = ListFromEnvironment("TAVLO_TEST_ACTIONS");
    // Taken out of the list so that the loop below doesn't report it as unknown.
    if (actions.removeAll(QStringLiteral("first-image")) > 0 && app.MainFrame().VideoViewer()) {
        // Watched from now on, before the event loop can deliver the first paint.
        new FirstImageReport(*app.MainFrame().VideoViewer(), app.Document());
    }
    if (actions.isEmpty()) {
        return;
    }
    // The list is copied because this function has returned by the time the timer fires; app is
    // held by reference and must outlive the event loop.
    QTimer::singleShot(0, &app.MainFrame(), [&app, actions] {
        for (const QString& action : actions) {
            if (action == QLatin1String("gesture-event")) {
                AddGestureEvent(app);
            } else if (action == QLatin1String("exit")) {
                app.MainFrame().OnCommand(ID_APP_EXIT);
            } else {
                std::fprintf(stderr, "tavlo: unknown test action %s\n", qPrintable(action));
            }
        }
    });
}

}  // namespace tavlo
