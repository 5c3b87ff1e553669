/*
 * Gives tests a small file system they can fill up or turn read-only, a folder's entries as a set,
 * and an environment variable that lasts for one scope. A ScratchMount that cannot be set up does
 * not throw: it keeps the reason, so a caller asks Mounted() before using Fill or MakeReadOnly.
 * The destructors undo only what the constructors managed to do.
 */
#include "SafetyTools.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavlo::test {

ScratchMount::ScratchMount(int kilobytes) : options_("size=" + std::to_string(kilobytes) + "k") {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-mount-XXXXXX").string();
    // mkdtemp replaces the six X characters inside pattern itself, so path_ is taken from pattern
    // afterwards. Until then path_ stays empty, which tells the destructor that there is no
    // directory to remove.
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason_ = std::string("cannot make a directory: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
        reason_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

ScratchMount::~ScratchMount() {
    if (mounted_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    if (!path_.empty()) {
        ::rmdir(path_.c_str());
    }
}

bool ScratchMount::Fill(std::string& reason) const {
    const std::string filler = (path_ / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const std::vector<char> block(4096, 'f');
    for (;;) {
        // The last write may be a short one, so the loop goes on until a write fails with ENOSPC,
        // the one error that means success here.
        const ssize_t wrote = ::write(fd, block.data(), block.size());
        if (wrote < 0 && errno == ENOSPC) {
            break;
        }
        if (wrote <= 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool ScratchMount::MakeReadOnly(std::string& reason) const {
    // The size option is passed again with the remount.
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options_.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the setenv below may invalidate the pointer
    // from getenv.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    ::setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace tavlo::test
