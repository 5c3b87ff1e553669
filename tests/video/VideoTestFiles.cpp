/*
 * Builds test videos with ffmpeg in one temporary folder and reads and writes whole files as
 * bytes. MakeVideo turns a recipe into a path in that folder and remembers the outcome by file
 * name, so later calls in the process get the same file or the same error. A recipe derived from
 * another first has its source made through the same function.
 */
#include "VideoTestFiles.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "support/TestFiles.h"
#include "video/NumberedVideo.h"

namespace tavlo::test {

namespace {

// Created on the first call and destroyed when the process exits, so paths handed out stay usable
// across tests.
TempDir& Folder() {
    static TempDir folder;
    return folder;
}

}  // namespace

std::string VideoFolderPath(const std::string& name) {
    return (Folder().Path() / name).string();
}

std::string MakeVideo(const VideoRecipe& recipe, std::string& error) {
    // Maps a recipe's name to its error text, empty for success. The name alone is the key, so two
    // recipes sharing a name would share the first one's file. A failure is kept too, so ffmpeg is
    // not run again for it.
    static std::map<std::string, std::string> made;
    const std::string path = VideoFolderPath(recipe.name);
    if (auto found = made.find(recipe.name); found != made.end()) {
        error = found->second;
        return error.empty() ? path : "";
    }
    if (recipe.derivedFrom != nullptr) {
        const std::string source = MakeVideo(*recipe.derivedFrom, error);
        if (source.empty()) {
            return "";
        }
        std::vector<std::string> args = recipe.inputArgs;
        // The order matters to ffmpeg: options before -i apply to the input, those after it to the
        // output, and the output path comes last.
        args.insert(args.end(), {"-i", source});
        args.insert(args.end(), recipe.codecArgs.begin(), recipe.codecArgs.end());
        args.push_back(path);
        error = video_fixtures::RunFfmpeg(args);
    } else {
        error = video_fixtures::MakeNumberedVideo(path, 128, 96, recipe.count, recipe.rate,
                                                  recipe.codecArgs);
    }
    made[recipe.name] = error;
    return error.empty() ? path : "";
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace tavlo::test
