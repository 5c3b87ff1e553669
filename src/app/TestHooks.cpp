#include "app/TestHooks.h"

#include <cstdio>

#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "resources/CommandIds.h"

namespace tavlo {

namespace {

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
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

std::unique_ptr<Prompter> ScriptedPrompterFromEnvironment() {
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
    return next_ < answers_.size() ? answers_[next_++] : Answer::No;
}

bool ScriptedPrompter::AskYesNo(const std::string& text) {
    return Next(text) == Answer::Yes;
}

Prompter::Answer ScriptedPrompter::AskYesNoCancel(const std::string& text) {
    return Next(text);
}

void QueueTestActions(CtavloApp& app) {
    if (!TestHooksEnabled()) {
        return;
    }
    const QStringList actions = ListFromEnvironment("TAVLO_TEST_ACTIONS");
    if (actions.isEmpty()) {
        return;
    }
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
