#pragma once

#include <string>
#include <vector>

#include "sequence/DecodedImage.h"

// Test videos whose frames carry their own number in big blocks of black and white, so that a
// test reads back which frame it was given even after lossy coding. Made with the ffmpeg
// program at run time; the tests, the fuzz seeds and the benchmarks share them.
namespace tavlo::video_fixtures {

// The path of the ffmpeg program, or "" when it is not installed.
std::string FfmpegPath();

// Writes `count` frames of `width` x `height` raw RGB (24 bits) to `path`, frame n showing n
// in its upper two thirds: a 4 x 4 grid of blocks, bit k of n white in block k (row by row from
// the top left), black otherwise. The lower third holds stripes that move from frame to frame so
// that the encoders predict between frames. False when the file cannot be written.
bool WriteNumberedFrames(const std::string& path, int width, int height, int count);

// Runs ffmpeg with `args` (no shell, standard input closed); "" when it succeeded, otherwise
// its exit status and error output.
std::string RunFfmpeg(const std::vector<std::string>& args);

// Encodes `count` numbered frames at `rate` frames per second into `output` with the ffmpeg
// arguments `codecArgs` placed between the input and the output. "" on success, else why not.
std::string MakeNumberedVideo(const std::string& output, int width, int height, int count,
                              const std::string& rate, const std::vector<std::string>& codecArgs);

// The number a picture of WriteNumberedFrames shows, or -1 when a block is neither clearly
// black nor clearly white.
int ReadFrameNumber(const DecodedImage& image);

}  // namespace tavlo::video_fixtures
