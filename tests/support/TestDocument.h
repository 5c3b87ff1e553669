#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo::test {

// Passes what the document says to whichever prompter the test hands it for the moment, and
// swallows it otherwise (building a document in memory says nothing worth checking).
class RelayPrompter : public Prompter {
  public:
    void Message(const std::string& text) override {
        if (target != nullptr) {
            target->Message(text);
        }
    }
    bool AskYesNo(const std::string& text) override {
        return target != nullptr && target->AskYesNo(text);
    }
    std::unique_ptr<ProgressReport> StartProgress(const std::string& text,
                                                  std::size_t total) override {
        return target != nullptr ? target->StartProgress(text, total)
                                 : Prompter::StartProgress(text, total);
    }
    Prompter* target = nullptr;
};

struct RelayPrompterHolder {
    RelayPrompter relay;
};

// The program's document without windows and without a loader thread, for tests that build
// annotations in memory, write them, and read files back. Read reports through the prompter
// given for that call, as a one-off open would.
class TestDocument : private RelayPrompterHolder, public CtavloDoc {
  public:
    TestDocument() : CtavloDoc(relay, nullptr, false) {}

    bool Read(const std::string& path, Prompter& prompter) {
        relay.target = &prompter;
        const bool ok = ReadAnnotations(path);
        relay.target = nullptr;
        return ok;
    }
    // Reads annotation text into the document as the file reader does.
    bool Parse(const std::string& text, Prompter& prompter) {
        relay.target = &prompter;
        const bool ok = ParseAnnotations(text);
        relay.target = nullptr;
        return ok;
    }
    // File ▸ Export COCO... to `path`, telling and asking through `prompter`.
    bool ExportCoco(const std::string& path, Prompter& prompter) {
        relay.target = &prompter;
        const bool ok = ExportCocoTo(path);
        relay.target = nullptr;
        return ok;
    }
};

}  // namespace tavlo::test
