#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// How far a long task has come, for as long as the task runs.
class ProgressReport {
  public:
    virtual ~ProgressReport() = default;
    // `done` of the task's steps are finished. False once the user has asked to stop: the task
    // then stops and keeps nothing half made.
    virtual bool Step(std::size_t done) = 0;
};

// Everything the program tells or asks the user goes through this interface, so that the
// core never depends on a widget toolkit and tests can script the answers.
class Prompter {
  public:
    virtual ~Prompter() = default;

    // A message box with an OK button. May be called from the loader thread; the Qt
    // implementation then shows it on the GUI thread without waiting for it.
    virtual void Message(const std::string& text) = 0;
    // A message that reports success rather than warns (an information icon where the box
    // has one). GUI thread only.
    virtual void Inform(const std::string& text) { Message(text); }

    // A Yes/No question; every answer but No counts as Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

    // An OK/Cancel question; true for OK. Without a box of its own it is asked as Yes/No.
    virtual bool AskOkCancel(const std::string& text) { return AskYesNo(text); }

    // A Yes/No/Cancel question, for the moments where the user may want to go back instead of
    // going on. Without a box of its own it is asked as Yes/No, which never cancels.
    enum class Answer { Yes, No, Cancel };
    virtual Answer AskYesNoCancel(const std::string& text) {
        return AskYesNo(text) ? Answer::Yes : Answer::No;
    }

    // A task of `total` steps begins (GUI thread only). Without a window of its own nothing is
    // shown and nothing stops the task.
    virtual std::unique_ptr<ProgressReport> StartProgress(const std::string& text,
                                                          std::size_t total);
};

inline std::unique_ptr<ProgressReport> Prompter::StartProgress(const std::string& /*text*/,
                                                               std::size_t /*total*/) {
    struct Unseen : ProgressReport {
        bool Step(std::size_t /*done*/) override { return true; }
    };
    return std::make_unique<Unseen>();
}

// Records every text and answers questions from a script (Yes when the script runs out).
// Yes/No/Cancel questions take their answer from `choices` while it holds one, else from
// `answers`. Messages may arrive from the loader thread, hence the lock.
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
    void Inform(const std::string& text) override {
        std::lock_guard lock(mutex_);
        informations.push_back(text);
    }
    Answer AskYesNoCancel(const std::string& text) override {
        {
            std::lock_guard lock(mutex_);
            if (!choices.empty()) {
                questions.push_back(text);
                const Answer answer = choices.front();
                choices.erase(choices.begin());
                return answer;
            }
        }
        return AskYesNo(text) ? Answer::Yes : Answer::No;
    }

    // Records the task's text; the user asks to stop once `stopAt` steps are done, when set.
    std::unique_ptr<ProgressReport> StartProgress(const std::string& text,
                                                  std::size_t total) override {
        struct Scripted : ProgressReport {
            explicit Scripted(std::optional<std::size_t> stop) : stopAt(stop) {}
            bool Step(std::size_t done) override { return !stopAt || done < *stopAt; }
            std::optional<std::size_t> stopAt;
        };
        std::lock_guard lock(mutex_);
        progress.push_back(text + " (" + std::to_string(total) + ")");
        return std::make_unique<Scripted>(stopAt);
    }

    std::vector<std::string> messages;
    std::vector<std::string> informations;  // success reports, kept apart from warnings
    std::vector<std::string> progress;      // long tasks begun: "text (total)"
    std::optional<std::size_t> stopAt;
    std::vector<std::string> questions;
    std::vector<bool> answers;
    std::vector<Answer> choices;

    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages;
    }

  private:
    mutable std::mutex mutex_;
};

}  // namespace tavlo
