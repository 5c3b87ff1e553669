#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavlo {

// Bytes per row of a 24-bit bitmap: 3 × width rounded up to a multiple of 4.
constexpr std::int64_t PaddedStride(std::int64_t width) {
    return (width * 3 + 3) & ~std::int64_t{3};
}

// An owning block of pixel memory. Blocks come from a process-wide pool and go back to it when
// released: decoding a sequence creates and drops pictures of the same size over and over, and
// touching fresh pages for every picture costs more than decoding it.
class PixelMemory {
  public:
    PixelMemory() = default;
    ~PixelMemory();
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // An uninitialised block of `bytes` bytes, or an empty one when memory is short.
    static PixelMemory Allocate(std::size_t bytes);

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return data_ == nullptr; }

  private:
    PixelMemory(std::uint8_t* data, std::size_t size, std::size_t capacity)
        : data_(data), size_(size), capacity_(capacity) {}
    void Release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Released blocks of picture size stay idle for reuse up to a limit (256 MiB at most). The image
// buffer sets it to what its byte budget leaves free; 0 hands every idle block back at once.
void SetIdlePixelMemoryLimit(std::size_t bytes);
// The bytes of idle blocks.
std::size_t IdlePixelMemoryBytes();

// The intermediate picture of the PNM readers and the final bitmap of every decoded image:
// 3 bytes per pixel in the order blue, green, red; rows bottom-up (the first row in memory is
// the bottom of the picture); each row padded with zero bytes to a multiple of 4 bytes.
struct PixelBuffer {
    PixelMemory memory;
    int width = 0;
    int height = 0;
    int stride = 0;

    // A buffer of the given size with its padding bytes zeroed; empty memory when the size is
    // not positive or memory is short.
    static PixelBuffer Create(int width, int height);

    std::uint8_t* Row(int bottomUpRow) { return memory.data() + std::size_t(bottomUpRow) * stride; }
    const std::uint8_t* Row(int bottomUpRow) const {
        return memory.data() + std::size_t(bottomUpRow) * stride;
    }
};

// One decoded picture. Immutable once made, and shared between the image buffer (which owns
// it), the document's current image and the painters, so nobody sees it freed mid-draw.
class DecodedImage {
  public:
    explicit DecodedImage(PixelBuffer pixels) : pixels_(std::move(pixels)) {}

    int Width() const { return pixels_.width; }
    int Height() const { return pixels_.height; }
    int Stride() const { return pixels_.stride; }
    // Bottom-up BGR rows, Stride() bytes each.
    const std::uint8_t* Bits() const { return pixels_.memory.data(); }
    const PixelBuffer& Pixels() const { return pixels_; }

  private:
    PixelBuffer pixels_;
};

using DecodedImagePtr = std::shared_ptr<const DecodedImage>;

}  // namespace tavlo
