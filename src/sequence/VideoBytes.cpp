/*
 * Gives a demuxer its bytes from a file descriptor or from a block of memory, behind one
 * interface. The callbacks in VideoSource.cpp pass FFmpeg's requests straight to Read and Seek, so
 * both classes answer in its terms, with negative AVERROR codes for failure. Each source keeps one
 * position, which Read advances and Seek moves.
 */
#include "sequence/VideoBytes.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tavlo {

namespace {

class FileSource : public ByteSource {
  public:
    FileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }

    int Read(std::uint8_t* buffer, int size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, std::size_t(size));
            if (got > 0) {
                return int(got);
            }
            if (got == 0) {
                return AVERROR_EOF;
            }
            // A signal may interrupt the read before any byte arrives; that is no failure, so the
            // loop tries again.
            if (errno != EINTR) {
                return AVERROR(errno);
            }
        }
    }

    std::int64_t Seek(std::int64_t offset, int whence) override {
        if (whence == AVSEEK_SIZE) {
            return size_;
        }
        // lseek does not know AVSEEK_FORCE, an FFmpeg flag, so it is masked off to leave a plain
        // SEEK_ value.
        const off_t at = ::lseek(fd_, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : std::int64_t(at);
    }

  private:
    int fd_;
    std::int64_t size_;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int Read(std::uint8_t* buffer, int size) override {
        if (position_ >= bytes_.size()) {
            return AVERROR_EOF;
        }
        const std::size_t count = std::min(std::size_t(size), bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return int(count);
    }

    std::int64_t Seek(std::int64_t offset, int whence) override {
        const auto size = std::int64_t(bytes_.size());
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                base = std::int64_t(position_);
                break;
            case SEEK_END:
                base = size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        // The base is never negative, so neither bound overflows: from position 100 an offset of
        // -100 reaches 0 and -101 is refused.
        if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) {
            return AVERROR(EINVAL);
        }
        const std::int64_t target = base + offset;
        // Past the end the position stops at the size, so the next Read reports the end and its
        // subtraction cannot wrap.
        position_ = std::size_t(std::min(target, size));
        return target;
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FileBytes(int fd, std::int64_t size) {
    return std::make_unique<FileSource>(fd, size);
}

std::unique_ptr<ByteSource> MemoryBytes(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace tavlo
