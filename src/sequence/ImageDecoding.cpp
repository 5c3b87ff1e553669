#include "sequence/ImageDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/RegularFile.h"
#include "sequence/DecodePnm.h"
#include "sequence/DecodeRows.h"

namespace tavlo {

namespace {

std::nullopt_t Fail(std::string* error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return std::nullopt;
}

// The reason for a file that could not be opened for reading: a special file (a named pipe, a
// device) is named, since it looks like a picture by its name alone.
std::nullopt_t FailOpen(std::string* error, const char* kind) {
    if (error != nullptr) {
        *error = kind != nullptr ? std::string("not a regular file (") + kind + ")"
                                 : std::string("cannot open file");
    }
    return std::nullopt;
}

// Files up to this size keep their read buffer for the next file of the thread: a sequence has
// files of one size, and fresh pages cost more than the decoding.
constexpr std::size_t kKeptScratchBytes = std::size_t{64} << 20;

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads the whole file in one block read and returns its bytes. They land in `kept`, a buffer
// that outlives the call, unless the file is too large to keep, then in `once`. The amount is
// bounded by the file's actual size, never by what a header claims.
std::optional<std::span<const std::uint8_t>> ReadWholeFile(const std::string& path,
                                                           PixelMemory& kept, PixelMemory& once,
                                                           std::string* error) {
    std::string reason;
    const char* kind = nullptr;
    FileHandle file(OpenRegularFile(path, reason, &kind));
    if (file.get() < 0) {
        return FailOpen(error, kind);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return Fail(error, "cannot read file");
    }
    const auto size = std::size_t(info.st_size);
    PixelMemory& buffer = size > kKeptScratchBytes ? once : kept;
    if (size > buffer.size()) {
        buffer = PixelMemory();  // the old block goes back before a bigger one is taken
        buffer = PixelMemory::Allocate(size);
        if (buffer.empty()) {
            return Fail(error, "out of memory");
        }
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), buffer.data() + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Fail(error, "cannot read file");
        }
        if (got == 0) {
            break;  // the file shrank since it was measured
        }
        done += std::size_t(got);
    }
    return std::span<const std::uint8_t>(buffer.data(), done);
}

// Runs `decode` on the bytes of the file at `path`.
template <class Decode>
std::optional<PixelBuffer> DecodeFile(const std::string& path, std::string* error,
                                      Decode&& decode) {
    thread_local PixelMemory kept;
    PixelMemory once;
    const std::optional<std::span<const std::uint8_t>> bytes =
        ReadWholeFile(path, kept, once, error);
    if (!bytes) {
        return std::nullopt;
    }
    return decode(*bytes);
}

bool IsPnmFormat(const QByteArray& format) {
    return format == "pbm" || format == "pgm" || format == "ppm" || format == "pnm";
}

// Every other picture type goes through Qt's image reader and is brought into the same
// bottom-up BGR layout the PNM readers produce.
std::optional<PixelBuffer> ReadWithQt(const std::string& path, std::string* error) {
    // The file is opened here, without blocking and only when it is a regular file, and handed
    // to Qt already open: Qt's own open would wait forever on a named pipe. The QFile keeps
    // the name, from which the reader takes the extension as it does for a path.
    std::string reason;
    const char* kind = nullptr;
    const FileHandle fd(OpenRegularFile(path, reason, &kind));
    if (fd.get() < 0) {
        return FailOpen(error, kind);
    }
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return Fail(error, "cannot open file");
    }
    QImageReader reader(&file);
    // PNM files are ours to read: one that lacks the exact lower-case extension is not read
    // at all, rather than read by Qt with a different scaling of its samples.
    if (IsPnmFormat(reader.format())) {
        return Fail(error, "unsupported picture format");
    }
    QImage image;
    if (!reader.read(&image)) {
        switch (reader.error()) {
            case QImageReader::FileNotFoundError:
                return Fail(error, "cannot open file");
            case QImageReader::UnsupportedFormatError:
                return Fail(error, "unsupported picture format");
            default:
                return Fail(error, "cannot decode picture");
        }
    }
    image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull()) {
        return Fail(error, "out of memory");
    }
    PixelBuffer out = PixelBuffer::Create(image.width(), image.height());
    if (out.memory.empty()) {
        return Fail(error, "out of memory");
    }
    const std::size_t rowBytes = 3 * std::size_t(out.width);
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.Row(out.height - 1 - y), image.constScanLine(y), rowBytes);
    }
    return out;
}

}  // namespace

DecodedImagePtr LoadImageFile(const std::string& path, const DecodeOptions& options,
                              Prompter* prompter, std::string* error) {
    try {
        const std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
        std::optional<PixelBuffer> pixels;
        if (tail == ".pgm") {
            pixels = DecodeFile(path, error, [&](std::span<const std::uint8_t> bytes) {
                return decode::DecodePGM(bytes, options.bigEndian, options.bayerPattern, prompter,
                                         error);
            });
            if (pixels && options.alwaysRotate) {
                RotateClockwise(*pixels);
                if (pixels->memory.empty()) {
                    Fail(error, "out of memory");
                    return nullptr;
                }
            }
        } else if (tail == ".ppm") {
            pixels = DecodeFile(path, error, [&](std::span<const std::uint8_t> bytes) {
                return decode::DecodePPM(bytes, prompter, error);
            });
        } else {
            pixels = ReadWithQt(path, error);
        }
        if (!pixels) {
            return nullptr;
        }
        return std::make_shared<const DecodedImage>(std::move(*pixels));
    } catch (const std::bad_alloc&) {
        Fail(error, "out of memory");
        return nullptr;
    }
}

std::optional<PixelBuffer> ReadPGM(const std::string& path, bool bigEndian, Prompter* prompter,
                                   std::string* error) {
    try {
        return DecodeFile(path, error, [&](std::span<const std::uint8_t> bytes) {
            return decode::DecodePGM(bytes, bigEndian, 0, prompter, error);
        });
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
}

std::optional<PixelBuffer> ReadPPM(const std::string& path, Prompter* prompter,
                                   std::string* error) {
    try {
        return DecodeFile(path, error, [&](std::span<const std::uint8_t> bytes) {
            return decode::DecodePPM(bytes, prompter, error);
        });
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
}

std::optional<PixelBuffer> ReadPGMData(std::span<const std::uint8_t> file, bool bigEndian,
                                       Prompter* prompter, std::string* error) {
    try {
        return decode::DecodePGM(file, bigEndian, 0, prompter, error);
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
}

std::optional<PixelBuffer> ReadPPMData(std::span<const std::uint8_t> file, Prompter* prompter,
                                       std::string* error) {
    try {
        return decode::DecodePPM(file, prompter, error);
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
}

void DemosaicBayer(PixelBuffer& buffer, int pattern) {
    if (pattern < 1 || pattern > 4 || buffer.memory.empty()) {
        return;
    }
    PixelBuffer out = PixelBuffer::Create(buffer.width, buffer.height);
    if (!out.memory.empty()) {
        // The raw value of a site is the grey pixel's first byte (all three are equal in a
        // PGM reader's output).
        decode::DemosaicRows(out, pattern, [&](int row, std::uint8_t* grey) {
            const std::uint8_t* pixel = buffer.Row(row);
            for (int c = 0; c < buffer.width; ++c) {
                grey[c] = pixel[3 * std::size_t(c)];
            }
        });
    }
    buffer = std::move(out);
}

void RotateClockwise(PixelBuffer& buffer) {
    if (buffer.memory.empty()) {
        return;
    }
    const int oldWidth = buffer.width;
    const int oldHeight = buffer.height;
    PixelBuffer out = PixelBuffer::Create(oldHeight, oldWidth);
    if (!out.memory.empty()) {
        // New bottom-up row r, column j is old bottom-up row j, column oldWidth - 1 - r. Tiles
        // keep the old rows a tile reads from in cache while the new rows are written.
        constexpr int kTile = 64;
        for (int r0 = 0; r0 < oldWidth; r0 += kTile) {
            const int r1 = std::min(r0 + kTile, oldWidth);
            for (int j0 = 0; j0 < oldHeight; j0 += kTile) {
                const int j1 = std::min(j0 + kTile, oldHeight);
                for (int r = r0; r < r1; ++r) {
                    std::uint8_t* dst = out.Row(r);
                    const std::size_t column = 3 * std::size_t(oldWidth - 1 - r);
                    for (int j = j0; j < j1; ++j) {
                        std::memcpy(dst + 3 * std::size_t(j), buffer.Row(j) + column, 3);
                    }
                }
            }
        }
    }
    buffer = std::move(out);
}

}  // namespace tavlo
