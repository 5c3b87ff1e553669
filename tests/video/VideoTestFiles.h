#pragma once

#include <string>
#include <vector>

// The numbered test videos of the video tests, each made on first use in a folder that lives as
// long as the test process.
namespace tavlo::test {

struct VideoRecipe {
    std::string name;  // file name, its extension choosing the container
    std::vector<std::string> codecArgs;
    int count = 48;
    std::string rate = "25";
    // When set, the video is made from this one's file by ffmpeg with `inputArgs` before its
    // input and `codecArgs` after it (a stream copy that cuts, for instance).
    const VideoRecipe* derivedFrom = nullptr;
    std::vector<std::string> inputArgs;
};

// The path of the video made from `recipe`, or "" with `error` set when ffmpeg failed.
std::string MakeVideo(const VideoRecipe& recipe, std::string& error);

// A file in the process's folder of test videos.
std::string VideoFolderPath(const std::string& name);

std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace tavlo::test
