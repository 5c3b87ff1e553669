#include "sequence/Sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "platform/RegularFile.h"

namespace tavlo {

namespace {

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The names a listing found, one after another in one buffer: a sequence of tens of thousands
// of images is listed every time one of its annotation files is opened, and a string apiece,
// moved on every growth and again by the sort, cost more than reading the directory.
struct Names {
    std::string bytes;
    std::vector<std::uint32_t> starts{0};  // name i is bytes[starts[i], starts[i + 1])

    std::size_t Count() const { return starts.size() - 1; }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
    }
    void Add(std::string_view name) {
        bytes.append(name);
        starts.push_back(std::uint32_t(bytes.size()));
    }
};

// Case-insensitive order, ties in plain byte order: the order a user of the original platform
// saw in a directory listing, so sequences keep their frame order whatever the file system.
// Each name is folded once, and the sort compares first the eight bytes that follow the prefix
// all folded names share (big-endian, so that integer order is byte order; a shorter name is
// padded with zero bytes, which no file name holds, so a name that is the start of another
// still comes first) and whole names only on a tie. Returns the positions of `names` in order.
std::vector<std::uint32_t> ListingOrder(const Names& names) {
    std::string foldedBytes(names.bytes.size(), '\0');
    std::transform(names.bytes.begin(), names.bytes.end(), foldedBytes.begin(),
                   [](char c) { return char(FoldCase(static_cast<unsigned char>(c))); });
    const auto folded = [&](std::size_t i) {
        return std::string_view(foldedBytes)
            .substr(names.starts[i], names.starts[i + 1] - names.starts[i]);
    };
    const std::size_t count = names.Count();

    std::size_t shared = count == 0 ? 0 : folded(0).size();
    for (std::size_t i = 1; i < count && shared > 0; ++i) {
        const std::string_view key = folded(i);
        shared = std::min(shared, key.size());
        shared = std::size_t(
            std::mismatch(key.begin(), key.begin() + std::ptrdiff_t(shared), folded(0).begin())
                .first -
            key.begin());
    }

    struct Keyed {
        std::uint64_t head;
        std::uint32_t index;
    };
    std::vector<Keyed> keyed(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view rest = folded(i).substr(shared);
        std::uint64_t head = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            head = (head << 8) | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0U);
        }
        keyed[i] = Keyed{head, std::uint32_t(i)};
    }
    // string_view compares bytes as unsigned char, as the heads do.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
        if (x.head != y.head) {
            return x.head < y.head;
        }
        const int byKey = folded(x.index).compare(folded(y.index));
        return byKey != 0 ? byKey < 0 : names[x.index] < names[y.index];
    });

    std::vector<std::uint32_t> order(count);
    std::transform(keyed.begin(), keyed.end(), order.begin(),
                   [](const Keyed& k) { return k.index; });
    return order;
}

// What follows "<image name>_" in the name of a mask: "<layer>_<person>_NN.pgm", NN being the
// object's number as "%02i" prints it (two digits, more only from 100 on and then without a
// leading zero). Layer and person names may be empty or hold "_" themselves, so the two
// separators before NN cannot be told apart from the names; what can be checked is the number,
// the extension and that at least one "_" comes before the number's own.
bool IsMaskTail(std::string_view rest) {
    constexpr std::string_view kExtension = ".pgm";
    if (rest.size() < kExtension.size() ||
        rest.substr(rest.size() - kExtension.size()) != kExtension) {
        return false;
    }
    rest.remove_suffix(kExtension.size());
    const std::size_t separator = rest.rfind('_');
    if (separator == std::string_view::npos) {
        return false;
    }
    const std::string_view number = rest.substr(separator + 1);
    if (number.size() < 2 || (number.size() > 2 && number.front() == '0') ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return rest.substr(0, separator).find('_') != std::string_view::npos;
}

// Segmentation masks are written next to their images as "<image name>_<layer>_<person>_NN.pgm";
// one of the same type as the sequence would otherwise become an image of it when the sequence
// is opened again, shifting every later image index (and with it every event and ELAN time).
// A name that is another listed name followed by "_" and a mask's tail is such a mask; any other
// name is an image, "img0003.pgm_extra.pgm" beside "img0003.pgm" included. Returns which names
// are masks; empty when none is.
std::vector<bool> FindMasks(const Names& names) {
    // Most sequences have no "_" in any name: then nothing can be a mask, and the table of
    // names is not worth building.
    if (names.bytes.find('_') == std::string::npos) {
        return {};
    }
    std::unordered_set<std::string_view> listed;
    listed.reserve(names.Count());
    for (std::size_t i = 0; i < names.Count(); ++i) {
        listed.insert(names[i]);
    }
    std::vector<bool> masks(names.Count());
    for (std::size_t i = 0; i < names.Count(); ++i) {
        const std::string_view name = names[i];
        for (std::size_t at = name.find('_'); at != std::string_view::npos && !masks[i];
             at = name.find('_', at + 1)) {
            masks[i] = listed.count(name.substr(0, at)) != 0 && IsMaskTail(name.substr(at + 1));
        }
    }
    return masks;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> ListSequence(const std::string& directory, const std::string& pattern) {
    Names names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return {};
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !WildcardMatch(pattern, name)) {
            continue;
        }
        // Directories are no images, nor are links to them. The entry's type says so without a
        // look at the inode, except where the file system does not tell or the entry is a link;
        // a link that leads nowhere is listed like a file.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            isDirectory = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (!isDirectory) {
            names.Add(name);
        }
    }
    ::closedir(dir);

    const std::vector<bool> masks = FindMasks(names);
    std::vector<std::string> images;
    images.reserve(names.Count());
    for (const std::uint32_t i : ListingOrder(names)) {
        if (masks.empty() || !masks[i]) {
            images.emplace_back(names[i]);
        }
    }
    return images;
}

std::string NoFilesMessage(const std::string& directory, const std::string& pattern) {
    return "No files of type " + pattern + " in directory " + directory;
}

Sequence::Sequence(Prompter& prompter) : prompter_(prompter) {}

Sequence::~Sequence() {
    buffer.Stop();
}

bool Sequence::Build(std::vector<std::string>& list, const std::string& directory,
                     const std::string& pattern) {
    std::vector<std::string> matches = ListSequence(directory, pattern);
    if (matches.empty()) {
        prompter_.Message(NoFilesMessage(directory, pattern));
        return false;
    }
    list.insert(list.end(), std::make_move_iterator(matches.begin()),
                std::make_move_iterator(matches.end()));
    return true;
}

int Sequence::FindFileIndex(const std::string& name) const {
    const auto it = std::find(fileNames.begin(), fileNames.end(), name);
    return it == fileNames.end() ? 0 : int(it - fileNames.begin());
}

int Sequence::StepIndex(long long step) const {
    // Wraps around both ways, whatever the step's size.
    const long long n = static_cast<long long>(fileNames.size());
    return int(((currentIndex + step) % n + n) % n);
}

std::string Sequence::TitleText() const {
    const int index = currentIndex;
    const std::string name =
        index >= 0 && std::size_t(index) < fileNames.size() ? fileNames[std::size_t(index)] : "";
    return "Tavlo - " + name + " - [" + std::to_string(index) + "/" +
           std::to_string(int(fileNames.size()) - 1) + "]";
}

bool Sequence::Load(const std::string& path, const std::string& type) {
    if (!path.empty()) {
        sequenceDir = path;
    }
    imageType = type;
    fileNames.clear();
    video_.reset();
    if (const std::string videoName = VideoOfSavedType(type); !videoName.empty()) {
        // The video is found beside the annotation file (or in the directory it names), so a
        // folder holding both can move.
        const std::string videoPath = sequenceDir + videoName;
        std::string error;
        std::unique_ptr<VideoFrameSource> video = VideoFrameSource::Open(videoPath, error);
        if (video == nullptr) {
            prompter_.Message("Cannot open \"" + videoPath + "\": " + error + ".");
            return false;
        }
        UseVideo(std::move(video));
        return true;
    }
    return Build(fileNames, sequenceDir, "*." + type);
}

void Sequence::UseVideo(std::unique_ptr<VideoFrameSource> video) {
    const std::string& path = video->MediaPath();
    const std::size_t slash = path.rfind('/');
    sequenceDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The type names the video itself: two videos of one folder are two sequences, with
    // recovery files of their own.
    imageType = video->SavedType();
    fileNames = video->FrameNames();
    video_ = std::move(video);
}

void Sequence::ForgetReportedFiles() {
    std::lock_guard lock(reportedMutex_);
    reportedFiles_.clear();
}

void Sequence::ToggleBayerPattern(int pattern) {
    bayerPattern = bayerPattern == pattern ? 0 : pattern;
}

DecodeOptions Sequence::CurrentDecodeOptions() const {
    DecodeOptions options;
    options.bigEndian = bigEndian;
    options.bayerPattern = bayerPattern;
    options.alwaysRotate = alwaysRotate;
    return options;
}

namespace {

// Collects the decoder's messages about one file, so that they can be shown with its name.
class DecoderMessages : public Prompter {
  public:
    void Message(const std::string& text) override { texts.push_back(text); }
    bool AskYesNo(const std::string& /*text*/) override { return false; }
    std::vector<std::string> texts;
    bool named = false;  // the texts name the file already
};

}  // namespace

DecodedImagePtr Sequence::DecodeImage(int index) {
    if (index < 0 || std::size_t(index) >= fileNames.size()) {
        return nullptr;
    }
    FrameSource& source = Source();
    const std::string path = source.MessageKey(index);
    DecoderMessages messages;
    std::string error;
    DecodedImagePtr image = source.Decode(index, CurrentDecodeOptions(), error, &messages);
    if (image == nullptr && messages.texts.empty()) {
        // A picture that Qt's reader or the file system refused, or a frame the video decoder
        // could not give, has no message of its own: without one the user sees a blank image
        // and no reason.
        messages.texts.push_back("Cannot open \"" + path + "\": " +
                                 (error.empty() ? std::string("cannot decode the picture") : error));
        messages.named = true;
    }
    if (!messages.texts.empty()) {
        // The loader reads ahead, so the file a message is about is often not the one the user
        // is looking at: the message names it. The decoders' texts end in a newline, so the
        // name takes a line of its own. Each file speaks once per open, not at every retry.
        bool first = false;
        {
            std::lock_guard lock(reportedMutex_);
            first = reportedFiles_.insert(path).second;
        }
        if (first) {
            for (const std::string& text : messages.texts) {
                prompter_.Message(messages.named ? text : text + path);
            }
        }
    }
    if (image) {
        imageWidth = image->Width();
        imageHeight = image->Height();
    }
    return image;
}

DecodedImagePtr Sequence::DecodeFrame(int index, const DecodeOptions& options, std::string* error,
                                      Prompter* prompter) const {
    std::string reason;
    DecodedImagePtr image;
    if (index >= 0 && std::size_t(index) < fileNames.size()) {
        image = Source().Decode(index, options, reason, prompter);
    } else {
        reason = "image " + std::to_string(index) + " is not in the sequence";
    }
    if (error != nullptr) {
        *error = image ? std::string() : reason;
    }
    return image;
}

void Sequence::RepaintVisibleLayers() {
    if (repaintLayers_) {
        repaintLayers_();
    }
}

}  // namespace tavlo
