/*
 * Supplies numbered pictures to a sequence from a folder's image files or from one open video. The
 * folder source turns a number into a path and loads that file afresh on each call, while the
 * video source keeps one decoder open and takes a mutex around each frame it fetches. A video is
 * opened through the static factory, which yields an object only once the decoder exists, so the
 * other methods use it without a null test. The free functions at the end choose the index folder
 * and recognise videos by path or by saved type.
 */
#include "sequence/FrameSource.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cctype>

#include "sequence/VideoFrameName.h"
#include "sequence/VideoLibrary.h"

namespace tavlo {

DecodedImagePtr ImageFolderSource::Decode(int n, const DecodeOptions& options,
                                          std::string& reason, Prompter* prompter) const {
    // The sign is tested first because a negative number cast to size_t would become huge.
    // `reason` is left as the caller passed it.
    if (n < 0 || std::size_t(n) >= names_.size()) {
        return nullptr;
    }
    // The message key doubles as the path to load, so `directory_` must bring its own trailing
    // slash: the name is appended directly.
    return LoadImageFile(MessageKey(n), options, prompter, &reason);
}

std::string ImageFolderSource::MessageKey(int n) const {
    return n >= 0 && std::size_t(n) < names_.size() ? directory_ + names_[std::size_t(n)]
                                                     : directory_;
}

VideoFrameSource::VideoFrameSource(std::string path, std::unique_ptr<VideoSource> video)
    : path_(std::move(path)), video_(std::move(video)) {
    // Reads the member, since the parameter `path` has already been moved from.
    const std::size_t slash = path_.rfind('/');
    fileName_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

// Defined here because destroying the unique_ptr needs the complete VideoSource, which the header
// only declares.
VideoFrameSource::~VideoFrameSource() = default;

std::unique_ptr<VideoFrameSource> VideoFrameSource::Open(const std::string& path,
                                                         std::string& error) {
    VideoOptions options;
    options.indexCacheDirectory = VideoIndexCacheDirectory();
    std::unique_ptr<VideoSource> video = OpenVideo(path, &error, options);
    if (video == nullptr) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<VideoFrameSource>(new VideoFrameSource(path, std::move(video)));
}

int VideoFrameSource::FrameCount() const {
    return video_->FrameCount();
}

std::vector<std::string> VideoFrameSource::FrameNames() const {
    const int count = FrameCount();
    std::vector<std::string> names;
    names.reserve(std::size_t(count));
    for (int n = 0; n < count; ++n) {
        names.push_back(VideoFrameName(fileName_, n, count));
    }
    return names;
}

DecodedImagePtr VideoFrameSource::Decode(int n, const DecodeOptions& /*options*/,
                                         std::string& reason, Prompter* /*prompter*/) const {
    // The options are those of raw camera pictures (byte order, Bayer pattern, turning): a
    // video's frames are shown as the video holds them.
    std::lock_guard lock(decodeMutex_);
    return video_->Frame(n, &reason);
}

std::string VideoFrameSource::MessageKey(int n) const {
    const std::size_t slash = path_.rfind('/');
    // Keeps the slash: "/a/clip.mp4" gives "/a/", and a bare file name gives "".
    const std::string directory = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    return directory + VideoFrameName(fileName_, n, FrameCount());
}

std::int64_t VideoFrameSource::FrameTimeMs(int n) const {
    return video_->FrameTimeMs(n);
}

double VideoFrameSource::FrameRate() const {
    return video_->FrameRate();
}

// VideoOfSavedType undoes this: "clip.mp4#" gives back "clip.mp4".
std::string VideoFrameSource::SavedType() const {
    return fileName_ + "#";
}

std::string VideoIndexCacheDirectory() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        return {};
    }
    return QFile::encodeName(cache + QStringLiteral("/tavlo/video-index")).toStdString();
}

bool IsVideoFileName(const std::string& path) {
    static constexpr std::array<const char*, 6> kExtensions = {"mp4", "m4v", "mov",
                                                               "mkv", "webm", "avi"};
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "/a.mp4/clip".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find_if(kExtensions.begin(), kExtensions.end(), [&](const char* known) {
               return extension == known;
           }) != kExtensions.end();
}

std::string VideoOfSavedType(const std::string& type) {
    // A lone "#" has no file name before it and gives "".
    return type.size() > 1 && type.back() == '#' ? type.substr(0, type.size() - 1) : std::string();
}

}  // namespace tavlo
