#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sequence/DecodedImage.h"

namespace tavlo {

struct VideoOptions {
    // Decoder threads; 0 lets the decoder choose from the number of processors.
    int threads = 0;
    // Limits on what a file may make us allocate: the pixels of one frame (at most 16384 per
    // side in any case) and the packets of the index. A frame of 2^28 pixels is 768 MiB as a
    // picture, far beyond any camera of the research setups; 2^22 packets are some 19 hours at
    // 60 frames per second.
    std::int64_t maxPixels = std::int64_t{1} << 28;
    std::int64_t maxPackets = std::int64_t{1} << 22;
    // A folder for index cache files; empty for none. The index of a file opened from a path is
    // then written there once built, and read back on the next open of the same file (same
    // path, size, modification time and inode) instead of reading the whole file again. A cache
    // file that cannot be written is skipped; one that is damaged or stale is rebuilt.
    std::string indexCacheDirectory;
};

// What decoding has cost so far, for tests and benchmarks that check how frames are reached.
struct VideoStats {
    std::int64_t seeks = 0;           // repositionings of the file
    std::int64_t packetsDecoded = 0;  // compressed frames handed to the decoder
    bool indexFromCache = false;      // the index was read from the index cache
};

// The frames of one video file as a sequence of pictures in presentation order.
//
// Opening reads every packet of the video stream once, without decoding, to build an index: each
// frame's presentation time and whether it is a keyframe. Frame N is then found by that index
// alone: the file is repositioned to the keyframe from which frame N can be decoded and decoding
// runs forward until the frame labelled N comes out, so a frame is the same picture however it
// is reached. Asking for the frame after the last one continues decoding without repositioning.
//
// Not thread-safe: one thread (the loader) asks for frames. The class is an interface so that
// the program can hold a video without linking FFmpeg's libraries (see VideoLibrary.h).
//
// Reading every packet takes most of a second for an hour of video; an index cache folder in
// the options keeps the index of each file opened, so that opening it again is at once.
class VideoSource {
  public:
    // Opens a video file. Only regular files are read, so a named pipe or a device never blocks
    // the caller. On failure returns null with `error` set to the reason. Defined by the video
    // reader: the program itself opens videos through OpenVideo (VideoLibrary.h), which loads
    // the reader when it is first needed.
    static std::unique_ptr<VideoSource> Open(const std::string& path, std::string* error,
                                             const VideoOptions& options = {});
    // The same from bytes in memory (the fuzz target feeds it without files).
    static std::unique_ptr<VideoSource> OpenMemory(std::vector<std::uint8_t> bytes,
                                                   std::string* error,
                                                   const VideoOptions& options = {});
    virtual ~VideoSource() = default;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    virtual int FrameCount() const = 0;
    // Frame n's time from the first frame in milliseconds, rounded to the nearest; -1 when n is
    // not a frame of the video.
    virtual std::int64_t FrameTimeMs(int n) const = 0;
    virtual bool IsKeyframe(int n) const = 0;
    // The video's own average rate in frames per second.
    virtual double FrameRate() const = 0;
    // The frame size the file declares; a decoded frame reports its own size.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Frame n as a bottom-up BGR picture, or null with `error` set when it cannot be decoded.
    virtual DecodedImagePtr Frame(int n, std::string* error) = 0;

    virtual const VideoStats& Stats() const = 0;

    // The index cache file of the video at `path` in `directory`: named by a hash of the path
    // made absolute, so that one file's cache is replaced when it changes.
    static std::string IndexCachePath(const std::string& directory, const std::string& path);

  protected:
    VideoSource() = default;
    struct Impl;
};

}  // namespace tavlo

// The video reader's entry, found by name when the reader is loaded as a module: opens `path`
// as VideoSource::Open does and hands the source over (null with `error` set on failure).
extern "C" tavlo::VideoSource* tavlo_open_video(const std::string* path, std::string* error,
                                                const tavlo::VideoOptions* options);
