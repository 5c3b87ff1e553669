#pragma once

#include <memory>
#include <string>

#include "sequence/VideoSource.h"

namespace tavlo {

// Opens a video file through the video reader, as VideoSource::Open does.
//
// FFmpeg's libraries bring a hundred libraries of codecs with them, and the dynamic loader's
// work on them at start was most of the program's start-up: a plain Qt window program linked
// with them takes more than twice as long to show its window. So the program does not link
// them: the reader (VideoSource.cpp with FFmpeg behind it) is the module libtavlo_video.so,
// loaded when the first video is opened. A program that has the reader linked in (the tests
// of the reader, the fuzz target, the video benchmark) uses it directly.
//
// The module is looked for beside the program (the build tree) and in ../lib/tavlo/modules/
// from the program's folder (an installed tree). When it cannot be loaded, opening fails with the
// reason; images are not affected.
std::unique_ptr<VideoSource> OpenVideo(const std::string& path, std::string* error,
                                       const VideoOptions& options = {});

}  // namespace tavlo
