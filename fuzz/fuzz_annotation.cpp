// Fuzzes the annotation file reader: any text must end in success or a message, never in a
// crash, a hang or an allocation sized by a number in the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace {

class SilentPrompter : public tavlo::Prompter {
  public:
    void Message(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return true; }
};

// The program's document, without windows or loader thread, whose directory scan always finds
// the same few images without touching the disk.
class FuzzDocument : public tavlo::CtavloDoc {
  public:
    explicit FuzzDocument(tavlo::Prompter& prompter) : CtavloDoc(prompter, nullptr, false) {}

  protected:
    bool LoadSequence(const std::string&, const std::string& type) override {
        sequence.fileNames = {"img0000.pgm", "img0001.pgm", "img0002.pgm", "img 3.pgm"};
        return type != "none";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input's own bytes, with nothing after them: a read past their end is caught.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SilentPrompter prompter;
    FuzzDocument doc(prompter);
    doc.ParseAnnotations(text);
    // What was read must also write out again.
    (void)doc.FormatAnnotationsFor("/fuzz/a.txt");
    return 0;
}
