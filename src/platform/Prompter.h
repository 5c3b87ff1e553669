#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavlo {

// Everything the program tells or asks the user goes through this interface, so that the
// core never depends on a widget toolkit and tests can script the answers.
class Prompter {
  public:
    virtual ~Prompter() = default;

    // A message box with an OK button. May be called from the loader thread; the Qt
    // implementation then shows it on the GUI thread without waiting for it.
    virtual void Message(const std::string& text) = 0;

    // A Yes/No question; every answer but No counts as Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

    // An OK/Cancel question; true for OK. Without a box of its own it is asked as Yes/No.
    virtual bool AskOkCancel(const std::string& text) { return AskYesNo(text); }
};

// Records every text and answers questions from a script (Yes when the script runs out).
// Messages may arrive from the loader thread, hence the lock.
class RecordingPrompter : public Prompter {
  public:
    void Message(const std::string& text) override {
        std::lock_guard lock(mutex_);
        messages.push_back(text);
    }
    bool AskYesNo(const std::string& text) override {
        std::lock_guard lock(mutex_);
        questions.push_back(text);
        if (answers.empty()) {
            return true;
        }
        bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<bool> answers;

    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages;
    }

  private:
    mutable std::mutex mutex_;
};

}  // namespace tavlo
