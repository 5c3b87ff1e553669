#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sequence/DecodedImage.h"
#include "sequence/ImageDecoding.h"

namespace tavlo {

class VideoSource;

// Where the pictures of a sequence come from: a folder of image files or the frames of one video
// file. The sequence asks its source for "frame N" and nothing else, so the document, the layers
// and the windows never learn which of the two they annotate.
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Picture `n` (bottom-up BGR), or null with a short reason in `reason` (possibly empty)
    // when it cannot be decoded. Texts a decoder has for the user (an unsupported PNM type) go
    // to `prompter` when given, without the name of the file. Thread-safe: the loader thread
    // and the interface thread (exports, tools) may ask at the same time.
    virtual DecodedImagePtr Decode(int n, const DecodeOptions& options, std::string& reason,
                                   Prompter* prompter) const = 0;
    // The file or frame that picture `n`'s messages are about: each is reported once per open.
    virtual std::string MessageKey(int n) const = 0;
    // Picture `n`'s time from the first in milliseconds; -1 when the source has no clock (a
    // folder of images: its times come from a frame rate the user gives).
    virtual std::int64_t FrameTimeMs(int /*n*/) const { return -1; }
    // The source's own frames per second; 0 when it has none.
    virtual double FrameRate() const { return 0; }
    // The "#TYPE" the annotation file names the source by; empty for a folder, whose type is
    // its images' extension.
    virtual std::string SavedType() const { return {}; }
    // The media file the source reads, for exports that link it; empty for a folder.
    virtual std::string MediaPath() const { return {}; }
};

// The images of a folder: the sequence's own directory and list of names, which the sequence
// changes only while nothing decodes.
class ImageFolderSource : public FrameSource {
  public:
    ImageFolderSource(const std::string& directory, const std::vector<std::string>& names)
        : directory_(directory), names_(names) {}
    DecodedImagePtr Decode(int n, const DecodeOptions& options, std::string& reason,
                           Prompter* prompter) const override;
    std::string MessageKey(int n) const override;

  private:
    const std::string& directory_;
    const std::vector<std::string>& names_;
};

// The frames of a video file, named "<file name>#<number>".
class VideoFrameSource : public FrameSource {
  public:
    // Opens the video at `path`, its index cached in VideoIndexCacheDirectory(); null with the
    // reason in `error` when it cannot be read.
    static std::unique_ptr<VideoFrameSource> Open(const std::string& path, std::string& error);
    ~VideoFrameSource() override;

    // The frames' names, in frame order.
    std::vector<std::string> FrameNames() const;
    int FrameCount() const;

    DecodedImagePtr Decode(int n, const DecodeOptions& options, std::string& reason,
                           Prompter* prompter) const override;
    std::string MessageKey(int n) const override;
    std::int64_t FrameTimeMs(int n) const override;
    double FrameRate() const override;
    std::string SavedType() const override;
    std::string MediaPath() const override { return path_; }

  private:
    VideoFrameSource(std::string path, std::unique_ptr<VideoSource> video);
    std::string path_;
    std::string fileName_;
    // The decoder keeps its place in the file between calls and is not reentrant.
    mutable std::mutex decodeMutex_;
    std::unique_ptr<VideoSource> video_;
};

// Where the indexes of the videos a sequence opens are kept: "tavlo/video-index" in the user's
// cache folder ($XDG_CACHE_HOME, else ~/.cache); empty when there is none.
std::string VideoIndexCacheDirectory();

// Whether the file at `path` is opened as a video (by its extension, in any case: ".mp4",
// ".m4v", ".mov", ".mkv", ".webm", ".avi").
bool IsVideoFileName(const std::string& path);
// A "#TYPE" that names a video: the video's file name followed by "#", the part every frame
// name starts with. An image extension never ends in "#". Gives the video's file name, or ""
// when `type` is an image type.
std::string VideoOfSavedType(const std::string& type);

}  // namespace tavlo
