// Fuzzes the annotation file reader: any text must end in success or a message, never in a
// crash, a hang or an allocation sized by a number in the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/AnnotationDocument.h"
#include "platform/Prompter.h"

namespace {

// A document whose directory scan always finds the same few images, without touching disk.
class FuzzDocument : public tavlo::AnnotationDocument {
  public:
    bool LoadSequence(const std::string&, const std::string& type) override {
        fileNames = {"img0000.pgm", "img0001.pgm", "img0002.pgm", "img 3.pgm"};
        return type != "none";
    }
};

class SilentPrompter : public tavlo::Prompter {
  public:
    void Message(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzDocument doc;
    SilentPrompter prompter;
    tavlo::ParseAnnotationFile(text, doc, prompter);
    // What was read must also write out again.
    (void)tavlo::FormatAnnotationFile(doc.Source("/fuzz/a.txt"));
    return 0;
}
