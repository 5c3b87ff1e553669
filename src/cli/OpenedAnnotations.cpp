#include "cli/OpenedAnnotations.h"

#include <filesystem>

namespace tavlo::cli {

std::string CollectedMessages::Text() const {
    std::string text;
    for (const std::string& message : texts) {
        text += message + "\n";
    }
    return text;
}

namespace {

std::string Failure(const char* verb, const std::string& path, const std::string& reason) {
    std::string text = std::string("Cannot ") + verb + " \"" + path + "\": " +
                       (reason.empty() ? std::string("unknown error") : reason);
    if (text.back() != '.') {
        text += '.';
    }
    return text + "\n";
}

}  // namespace

std::string CannotOpen(const std::string& path, const std::string& reason) {
    return Failure("open", path, reason);
}

std::string CannotSave(const std::string& path, const std::string& reason) {
    return Failure("save", path, reason);
}

bool IsAnnotationFileName(const std::string& path) {
    // The open's dispatch: the type is the file name's extension, or the last three characters
    // of the path when the name has no dot; only exactly "txt" reads annotations.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string type = dot == std::string::npos
                                 ? path.substr(path.size() >= 3 ? path.size() - 3 : 0)
                                 : name.substr(dot + 1);
    return type == "txt";
}

std::unique_ptr<OpenedAnnotations> OpenedAnnotations::Open(const std::string& path,
                                                           CollectedMessages& messages) {
    // The program's file dialog gives full paths; the reader takes the sequence directory of a
    // file saved beside its images ("#PATH ./") from it, and the writer compares it with the
    // directory of the file it writes.
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    std::unique_ptr<OpenedAnnotations> opened(new OpenedAnnotations(messages));
    if (!opened->doc_.OnOpenDocument(absolute.empty() ? path : absolute)) {
        return nullptr;
    }
    return opened;
}

}  // namespace tavlo::cli
