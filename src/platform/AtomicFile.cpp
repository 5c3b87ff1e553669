#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace tavlo {

namespace {

// Runs one step of the write, or fails it on purpose when the fault names it. Returns whether
// the step succeeded; on failure errno holds the reason.
template <class Step>
bool Run(const WriteOptions& options, WriteStep step, Step&& run) {
    if (options.fault && options.fault->step == step) {
        errno = options.fault->error;
        return false;
    }
    return run();
}

std::string SystemError(int error) {
    return std::strerror(error);
}

// The directory part of `path` ("." for a bare name), where the temporary file must live so
// that the rename stays on one file system.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file is named "." + the start of the target's name + "." + a random suffix +
// ".tmp": the leading dot and the suffix after the extension keep it out of sequence listings.
// Only the start of a long name is used, so that the additions never push it past NAME_MAX.
constexpr std::size_t kBaseAtMost = 200;
constexpr std::size_t kSuffixLength = 8;
constexpr std::string_view kSuffixDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kTemporaryEnd = ".tmp";

// Whether `name` has exactly the shape CreateTemporary gives its files.
bool IsTemporaryName(std::string_view name) {
    const std::size_t fixed = 2 + kSuffixLength + kTemporaryEnd.size();  // the two dots and more
    if (name.size() <= fixed || name.size() > fixed + kBaseAtMost || name.front() != '.' ||
        !name.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::size_t suffixAt = name.size() - kTemporaryEnd.size() - kSuffixLength;
    return name[suffixAt - 1] == '.' &&
           name.substr(suffixAt, kSuffixLength).find_first_not_of(kSuffixDigits) ==
               std::string_view::npos;
}

// When this program started, as near as it can tell: static data is set up before main runs.
// Read from the coarse clock, the one the kernel stamps files with: the precise clock runs up
// to a tick ahead of it, so a file written a moment after the start could otherwise carry a
// time before it and be taken for a leftover.
const timespec kProgramStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}();

// A temporary file that a save of an earlier run left behind: it was last written before this
// program started, so no save of ours is writing it. A save running now in another Tavlo that
// started earlier could still be behind such a file; that save holds a lock on it, which is
// checked apart. Only our own user's regular files count: a link, a folder or a FIFO of the
// same name was never one of our temporary files.
bool IsLeftover(const struct stat& info) {
    const timespec& written = info.st_mtim;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (written.tv_sec < kProgramStart.tv_sec ||
            (written.tv_sec == kProgramStart.tv_sec && written.tv_nsec < kProgramStart.tv_nsec));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open at `dirFd` (described by `info`) is visited for the first time by
// this program. Files older than the program found on the first visit are removed then; files
// made later are younger than the program and never qualify, so a second look would only cost
// a listing of a folder that can hold a whole sequence of images. A folder is known by its
// device, inode and birth time: a folder removed and made anew can get the inode of the old
// one, and is still a folder never visited.
bool FirstVisit(int dirFd, const struct stat& info) {
    struct statx born {};
    std::pair<std::int64_t, std::uint32_t> birth{0, 0};
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
        (born.stx_mask & STATX_BTIME) != 0) {
        birth = {born.stx_btime.tv_sec, born.stx_btime.tv_nsec};
    }
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::int64_t, std::uint32_t>> visited;
    const std::lock_guard lock(mutex);
    return visited.emplace(info.st_dev, info.st_ino, birth.first, birth.second).second;
}

void RemoveIfLeftover(int dirFd, const char* name) {
    struct stat found {};
    if (::fstatat(dirFd, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !IsLeftover(found)) {
        return;
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // A save still running holds the lock; a killed one's went with its process. The name is
    // looked at once more, in case the file was replaced meanwhile.
    struct stat opened {};
    struct stat again {};
    if (::fstat(fd, &opened) == 0 && SameFile(opened, found) && IsLeftover(opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, opened)) {
        ::unlinkat(dirFd, name, 0);
    }
    ::close(fd);
}

// Removes what saves that were killed (or whose machine went down) left in `dir`: a temporary
// file holds a whole copy of what was being saved and would otherwise stay for good, unseen
// because of its leading dot. Nothing here can make the save that calls it fail.
void RemoveLeftoverTemporaries(const std::string& dir) {
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return;
    }
    struct stat info {};
    DIR* listing = nullptr;
    if (::fstat(dirFd, &info) != 0 || !FirstVisit(dirFd, info) ||
        (listing = ::fdopendir(dirFd)) == nullptr) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (IsTemporaryName(entry->d_name)) {
            RemoveIfLeftover(dirFd, entry->d_name);
        }
    }
    ::closedir(listing);
}

// Creates a new file with a name no other writer has, beside `path`. The mode 0666 lets the
// kernel apply the umask (and a default ACL) exactly as for any new file.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base =
        (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, kBaseAtMost);
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (std::size_t i = 0; i < kSuffixLength; ++i) {
            suffix += kSuffixDigits[random() % kSuffixDigits.size()];
        }
        temporary = dir + "." + base + "." + suffix + std::string(kTemporaryEnd);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += std::size_t(wrote);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error,
                         const WriteOptions& options) {
    if (path.empty()) {
        error = SystemError(ENOENT);
        return false;
    }
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (options.refuseSymlink) {
            error = kSymlinkRefusedReason;
            return false;
        }
        // Replace the file the link names, not the link: the link stays a link.
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        target = resolved.string();
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        error = SystemError(EISDIR);
        return false;
    }

    RemoveLeftoverTemporaries(DirectoryOf(target));

    std::string temporary;
    int fd = -1;
    if (!Run(options, WriteStep::Open, [&] {
            fd = CreateTemporary(target, temporary);
            if (fd < 0) {
                return false;
            }
            // Tells a Tavlo started while this save runs that the file is no leftover. Locks are
            // advisory and not every file system has them: the save goes on without one.
            ::flock(fd, LOCK_EX | LOCK_NB);
            // The new file takes the old one's place, so it takes its permissions too.
            return !exists || ::fchmod(fd, old.st_mode & 07777) == 0;
        })) {
        error = SystemError(errno);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        return false;
    }
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Only possible with privileges; without them the file simply becomes the writer's.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }

    const auto cancel = [&](int reason, bool open) {
        error = SystemError(reason);
        if (open) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return false;
    };
    if (!Run(options, WriteStep::Write, [&] { return WriteAll(fd, bytes); })) {
        return cancel(errno, true);
    }
    if (!Run(options, WriteStep::Sync, [&] { return ::fsync(fd) == 0; })) {
        return cancel(errno, true);
    }
    // close() releases the descriptor even when it reports an error, so it is never retried.
    if (!Run(options, WriteStep::Close, [&] { return ::close(fd) == 0; })) {
        const int reason = errno;
        if (options.fault && options.fault->step == WriteStep::Close) {
            ::close(fd);
        }
        return cancel(reason, false);
    }
    if (!Run(options, WriteStep::Rename,
             [&] { return ::rename(temporary.c_str(), target.c_str()) == 0; })) {
        return cancel(errno, false);
    }
    // Make the rename itself durable. The complete new file is in place by now, so a failure
    // here (some file systems cannot sync a directory) does not make the save a failed one.
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<WriteStep> WriteStepNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, WriteStep> kNames[] = {
        {"open", WriteStep::Open},   {"write", WriteStep::Write},   {"sync", WriteStep::Sync},
        {"close", WriteStep::Close}, {"rename", WriteStep::Rename},
    };
    for (const auto& [text, step] : kNames) {
        if (text == name) {
            return step;
        }
    }
    return std::nullopt;
}

}  // namespace tavlo
