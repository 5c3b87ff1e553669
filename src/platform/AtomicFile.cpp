#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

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

// Creates a new file with a name no other writer has, beside `path`. The mode 0666 lets the
// kernel apply the umask (and a default ACL) exactly as for any new file.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // Only the start of a long name, so that the additions never push it past NAME_MAX.
    const std::string base =
        (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
    // A leading dot and a suffix after the extension keep the file out of sequence listings.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i) {
            suffix += kDigits[random() % (sizeof kDigits - 1)];
        }
        temporary = dir + "." + base + "." + suffix + ".tmp";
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

    std::string temporary;
    int fd = -1;
    if (!Run(options, WriteStep::Open, [&] {
            fd = CreateTemporary(target, temporary);
            if (fd < 0) {
                return false;
            }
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
