/*
 * The open comes before the check: the type is read with fstat from the descriptor already held,
 * so the file that was examined is the very one the caller goes on to read, whatever happens to
 * the path meanwhile.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavlo {

int OpenRegularFile(const std::string& path, std::string& reason, const char** kind) {
    // O_NONBLOCK makes the open of a pipe return at once; on a regular file it changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The text is taken before close, which may overwrite errno.
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = std::string("Is ") + FileKindName(info.st_mode);
        if (kind != nullptr) {
            *kind = FileKindName(info.st_mode);
        }
        ::close(fd);
        return -1;
    }
    return fd;
}

const char* FileKindName(unsigned mode) {
    // The mask drops the permission bits, so a directory of mode 040755 compares as 040000. A
    // regular file has no case here and falls to the default.
    switch (mode & S_IFMT) {
        case S_IFIFO:
            return "a named pipe";
        case S_IFDIR:
            return "a directory";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "a special file";
    }
}

}  // namespace tavlo
