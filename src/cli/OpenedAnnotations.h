#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Prompter.h"
#include "document/CtavloDoc.h"

namespace tavlo::cli {

// What the program would have shown in message boxes, kept in order for standard error.
class CollectedMessages : public Prompter {
  public:
    void Message(const std::string& text) override { texts.push_back(text); }
    // Nothing is asked without a window: every question is answered No.
    bool AskYesNo(const std::string& text) override {
        texts.push_back(text);
        return false;
    }
    // Each text on its own line(s), as one block for standard error.
    std::string Text() const;
    std::vector<std::string> texts;
};

// An annotation file opened without windows, exactly as the program's open opens it: the same
// path checks, the same reader, the image list rebuilt from the sequence directory.
class OpenedAnnotations {
  public:
    // Opens `path` (made absolute, so that "#PATH ./" yields a full sequence directory). Null
    // when the open failed; `messages` then holds what the program would have said.
    static std::unique_ptr<OpenedAnnotations> Open(const std::string& path,
                                                   CollectedMessages& messages);

    CtavloDoc& Doc() { return doc_; }

  private:
    explicit OpenedAnnotations(Prompter& prompter) : doc_(prompter, nullptr, false) {}
    CtavloDoc doc_;
};

// The tool's failures in the words of the program's own message boxes, one line each:
// Cannot open "IMAGE": reason.   Cannot save "OUT": reason.
// A reason the system did not give reads "unknown error".
std::string CannotOpen(const std::string& path, const std::string& reason);
std::string CannotSave(const std::string& path, const std::string& reason);

// Whether the program's open takes `path` for an annotation file: its type (the file name's
// extension, or the last three characters without one) is exactly "txt".
bool IsAnnotationFileName(const std::string& path);

}  // namespace tavlo::cli
