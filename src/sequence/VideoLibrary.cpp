#include "sequence/VideoLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

// Linked in, this is the reader's entry; otherwise null, and the module is loaded instead.
extern "C" [[gnu::weak]] tavlo::VideoSource* tavlo_open_video(const std::string* path,
                                                              std::string* error,
                                                              const tavlo::VideoOptions* options);

namespace tavlo {

namespace {

using OpenFunction = VideoSource* (*)(const std::string*, std::string*, const VideoOptions*);

constexpr const char* kModuleName = "libtavlo_video.so";

struct Reader {
    OpenFunction open = nullptr;
    std::string failure;  // why there is none
};

std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed) {
        candidates.push_back(program.parent_path() / kModuleName);
        candidates.push_back(program.parent_path() / ".." / "lib" / "tavlo" / "modules" /
                             kModuleName);
    }
    return candidates;
}

Reader LoadReader() {
    Reader reader;
    if (&tavlo_open_video != nullptr) {
        reader.open = &tavlo_open_video;
        return reader;
    }
    for (const std::filesystem::path& candidate : ModuleCandidates()) {
        std::error_code failed;
        if (!std::filesystem::is_regular_file(candidate, failed)) {
            continue;
        }
        // Every symbol now, so that a module that does not fit the program fails here, with
        // its reason, and not in the middle of a decode.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* reason = ::dlerror();
            reader.failure = std::string("the video reader cannot be loaded: ") +
                             (reason != nullptr ? reason : candidate.string());
            continue;
        }
        void* entry = ::dlsym(module, "tavlo_open_video");
        if (entry == nullptr) {
            reader.failure = "the video reader " + candidate.string() + " has no entry";
            ::dlclose(module);
            continue;
        }
        reader.open = reinterpret_cast<OpenFunction>(entry);
        return reader;
    }
    if (reader.failure.empty()) {
        reader.failure = std::string("the video reader (") + kModuleName +
                         ") is not installed beside the program";
    }
    return reader;
}

}  // namespace

std::unique_ptr<VideoSource> OpenVideo(const std::string& path, std::string* error,
                                       const VideoOptions& options) {
    // Loaded once, on the first video; a failure is the answer for the rest of the run.
    static const Reader reader = LoadReader();
    if (reader.open == nullptr) {
        if (error != nullptr) {
            *error = reader.failure;
        }
        return nullptr;
    }
    return std::unique_ptr<VideoSource>(reader.open(&path, error, &options));
}

}  // namespace tavlo
