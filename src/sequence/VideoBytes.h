#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tavlo {

// Where the demuxer of a video reads its bytes: an open regular file or a block of memory. The
// demuxer never opens a path itself, so it reads nothing but the one file it was given.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Bytes read into `buffer`, AVERROR_EOF at the end, or a negative error code.
    virtual int Read(std::uint8_t* buffer, int size) = 0;
    // As lseek, plus AVSEEK_SIZE (the size in bytes, or a negative error when unknown).
    virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
};

// Reads the descriptor, which the source closes; `size` is the file's size, -1 when unknown.
std::unique_ptr<ByteSource> FileBytes(int fd, std::int64_t size);
std::unique_ptr<ByteSource> MemoryBytes(std::vector<std::uint8_t> bytes);

}  // namespace tavlo
