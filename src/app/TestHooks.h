#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace tavlo {

class CtavloApp;

// Environment variables through which a test drives the real program from outside, as a user
// would through its windows. They are honoured on Qt's "offscreen" platform only, where nobody
// could answer a dialog anyway, so a user's session never meets them:
//
//   TAVLO_TEST_ANSWERS  Comma-separated "y"/"n"/"c": the answers to the program's questions, in
//                       order; "n" once they run out. "c" is Cancel where a question offers it
//                       and No elsewhere. Every message and question is written to
//                       standard error ("tavlo: message: <text>", "tavlo: question: <text>")
//                       instead of being shown in a box.
//   TAVLO_TEST_ACTIONS  Comma-separated steps, run in order once the event loop has started:
//                       "gesture-event" adds a Layer 3 named "test" and gives it the first
//                       person/modality and an event over images 1 to 2 of the first
//                       gesture/action, as the listers' double-clicks do; "exit" is File > Exit;
//                       "first-image" prints "first-image <monotonic ns> <process CPU ns>" to
//                       standard output once the Video Viewer has painted the first image, and
//                       quits (the start-up benchmark's end mark).
//
// The recovery interval, TAVLO_RECOVERY_INTERVAL_MS, is no test hook: see RecoveryController.
bool TestHooksEnabled();

// A prompter answering from TAVLO_TEST_ANSWERS; null unless the hooks are enabled and the
// variable is set.
std::unique_ptr<Prompter> ScriptedPrompterFromEnvironment();

// Queues the steps of TAVLO_TEST_ACTIONS, when the hooks are enabled, onto the event loop.
void QueueTestActions(CtavloApp& app);

class ScriptedPrompter : public Prompter {
  public:
    explicit ScriptedPrompter(std::vector<Answer> answers) : answers_(std::move(answers)) {}
    void Message(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;

  private:
    Answer Next(const std::string& text);

    std::mutex mutex_;  // messages may come from the loader thread
    std::vector<Answer> answers_;
    std::size_t next_ = 0;
};

}  // namespace tavlo
