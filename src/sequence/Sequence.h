#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Prompter.h"
#include "sequence/DecodedImage.h"
#include "sequence/FrameSource.h"
#include "sequence/ImageBuffer.h"
#include "sequence/ImageDecoding.h"

namespace tavlo {

// The sequence being annotated: the list of its images, which one is current, how images are
// decoded, and the buffer that decodes them ahead on its loader thread. It knows nothing of the
// annotations; the document owns it and tells the windows when the current image changes.
class Sequence : private LoaderClient {
  public:
    explicit Sequence(Prompter& prompter);
    ~Sequence() override;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Called on the loader thread when an image that a visible layer shows has been decoded.
    void SetRepaintLayers(std::function<void()> repaint) { repaintLayers_ = std::move(repaint); }

    // Appends every file of `directory` matching `pattern` (case-sensitive wildcard with * and
    // ?) to `list`, sorted case-insensitively. Reports "No files of type ..." and leaves the
    // list alone when nothing matches. Returns whether anything was appended.
    bool Build(std::vector<std::string>& list, const std::string& directory,
               const std::string& pattern);
    // Lists the images of type `type` in `path` (the sequence directory when empty) as the
    // sequence; false, with the message, when there are none. A type that names a video (see
    // VideoOfSavedType) opens that video in the directory instead; false, with "Cannot open
    // ...", when it cannot be read.
    bool Load(const std::string& path, const std::string& type);
    // The frames of an opened video become the sequence, in the video's directory.
    void UseVideo(std::unique_ptr<VideoFrameSource> video);
    // The sequence is a folder of images again: `fileNames` in `sequenceDir`.
    void UseFolder() { video_.reset(); }

    // What the pictures come from: the video in use, or else the folder of `fileNames`.
    FrameSource& Source() { return video_ ? static_cast<FrameSource&>(*video_) : folder_; }
    const FrameSource& Source() const {
        return video_ ? static_cast<const FrameSource&>(*video_) : folder_;
    }
    // Image `index` decoded with `options` through the source, for tools and exports; null,
    // with the decoder's short reason (possibly empty) in `error`, when it cannot be. The
    // decoder's own texts go to `prompter` when given; nothing else is reported.
    DecodedImagePtr DecodeFrame(int index, const DecodeOptions& options, std::string* error,
                                Prompter* prompter = nullptr) const;
    // Index of the first entry equal to `name`, byte by byte; 0 when there is none.
    int FindFileIndex(const std::string& name) const;
    int ImageCount() const override { return int(fileNames.size()); }
    // The index `step` images on from the current one, wrapping around both ways. Needs images.
    int StepIndex(long long step) const;
    // "Tavlo - <name> - [<index>/<count - 1>]".
    std::string TitleText() const;

    // Decoding options.
    void SetBigEndian(bool value) { bigEndian = value; }
    // Choosing the checked pattern turns demosaicing off; any other pattern becomes the one.
    void ToggleBayerPattern(int pattern);
    void ToggleAlwaysRotate() { alwaysRotate = !alwaysRotate; }
    DecodeOptions CurrentDecodeOptions() const;
    // A new open: each file may report its decoding problems once again.
    void ForgetReportedFiles();

    // `fileNames` and `sequenceDir` change only while `sequenceLoaded` is false and after the
    // buffer has been emptied, which waits for a decode in progress; the loader starts decodes
    // only while it is true and drops those that an emptying overtook.
    std::vector<std::string> fileNames;
    std::string sequenceDir;
    std::string imageType;
    std::atomic<int> currentIndex{0};
    DecodedImagePtr currentImage;
    std::atomic<bool> sequenceLoaded{false};
    std::atomic<bool> bigEndian{true};
    std::atomic<int> bayerPattern{3};
    std::atomic<bool> alwaysRotate{false};
    // Pixel size of the most recently decoded image (not necessarily the current one).
    std::atomic<int> imageWidth{0};
    std::atomic<int> imageHeight{0};

  private:
    // LoaderClient
    bool SequenceLoaded() const override { return sequenceLoaded.load(); }
    int CurrentIndex() const override { return currentIndex.load(); }
    DecodedImagePtr DecodeImage(int index) override;
    void RepaintVisibleLayers() override;

    Prompter& prompter_;
    std::function<void()> repaintLayers_;
    ImageFolderSource folder_{sequenceDir, fileNames};
    // Changes, like `fileNames`, only while nothing decodes.
    std::unique_ptr<VideoFrameSource> video_;
    // Files whose decoding messages have been shown since the last open (loader thread).
    std::mutex reportedMutex_;
    std::set<std::string> reportedFiles_;

  public:
    // Last: made after everything its loader thread reads, and stopped before any of it goes.
    ImageBuffer buffer{*this};
};

// The names of the files (not directories) in `directory` matching `pattern`, sorted
// case-insensitively with ties in byte order: the order a directory listing shows. Names in the
// exact shape of a segmentation mask written next to one of the images are left out.
std::vector<std::string> ListSequence(const std::string& directory, const std::string& pattern);
// "No files of type <pattern> in directory <directory>".
std::string NoFilesMessage(const std::string& directory, const std::string& pattern);

// Case-sensitive wildcard match of a whole file name with * (any run) and ? (one character).
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tavlo
