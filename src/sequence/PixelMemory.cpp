#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "sequence/DecodedImage.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_ASAN 1
#endif
#endif

#ifdef TAVLO_ASAN
#include <sanitizer/asan_interface.h>
#define TAVLO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TAVLO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TAVLO_POISON(p, n) ((void)(p), (void)(n))
#define TAVLO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tavlo {

namespace {

// Below this size the C library's allocator is as good as any pool.
constexpr std::size_t kPooledMinimum = std::size_t{64} << 10;
constexpr std::size_t kMediumGranule = std::size_t{64} << 10;
// Blocks from this size on are aligned to and rounded up to whole huge pages, so that the
// kernel can back them with 2 MiB pages: first touch of a 4 KiB page costs about as much as
// decoding a thousand pixels on the machines we run on.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Idle blocks kept for reuse. A loader cache drops pictures of one size over and over, so a
// few hundred megabytes cover any realistic working set without hoarding memory. The image
// buffer lowers the limit to what its byte budget leaves free.
constexpr std::size_t kPoolByteLimit = std::size_t{256} << 20;
constexpr std::size_t kPoolBlockLimit = 48;

std::size_t RoundUp(std::size_t value, std::size_t granule) {
    return (value + granule - 1) / granule * granule;
}

// The capacity actually reserved for a request, or 0 when the request cannot be met.
std::size_t CapacityFor(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
        return 0;
    }
    if (bytes < kPooledMinimum) {
        return RoundUp(bytes == 0 ? 1 : bytes, 64);
    }
    if (bytes < kHugePage) {
        return RoundUp(bytes, kMediumGranule);
    }
    return RoundUp(bytes, kHugePage);
}

std::uint8_t* AllocateBlock(std::size_t capacity) {
    const std::size_t alignment = capacity >= kHugePage ? kHugePage : 64;
    void* block = nullptr;
    if (::posix_memalign(&block, alignment, capacity) != 0) {
        return nullptr;
    }
    if (capacity >= kHugePage) {
        // Advice only; a kernel without transparent huge pages simply ignores it.
        ::madvise(block, capacity, MADV_HUGEPAGE);
    }
    return static_cast<std::uint8_t*>(block);
}

void FreeBlock(std::uint8_t* block, std::size_t capacity) {
    TAVLO_UNPOISON(block, capacity);
    (void)capacity;
    std::free(block);
}

class BlockPool {
  public:
    // A block of exactly `capacity` bytes released earlier, or null.
    std::uint8_t* Take(std::size_t capacity) {
        std::lock_guard lock(mutex_);
        // Most recently released first: its pages are the likeliest to still be in cache.
        for (std::size_t i = blocks_.size(); i-- > 0;) {
            if (blocks_[i].capacity == capacity) {
                std::uint8_t* data = blocks_[i].data;
                blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
                idleBytes_ -= capacity;
                return data;
            }
        }
        return nullptr;
    }

    void Give(std::uint8_t* data, std::size_t capacity) {
        if (capacity > limit_.load(std::memory_order_relaxed)) {
            FreeBlock(data, capacity);
            return;
        }
        // Idle blocks are poisoned so that a use after release is still caught under ASan.
        TAVLO_POISON(data, capacity);
        std::vector<Block> evicted;
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back({data, capacity});
            idleBytes_ += capacity;
            evicted = TrimLocked();
        }
        for (const Block& block : evicted) {
            FreeBlock(block.data, block.capacity);
        }
    }

    void SetLimit(std::size_t bytes) {
        std::vector<Block> evicted;
        {
            std::lock_guard lock(mutex_);
            limit_.store(std::min(bytes, kPoolByteLimit), std::memory_order_relaxed);
            evicted = TrimLocked();
        }
        for (const Block& block : evicted) {
            FreeBlock(block.data, block.capacity);
        }
    }

    std::size_t IdleBytes() {
        std::lock_guard lock(mutex_);
        return idleBytes_;
    }

  private:
    struct Block {
        std::uint8_t* data;
        std::size_t capacity;
    };

    // Removes the oldest blocks beyond the limits; the caller frees them outside the lock.
    std::vector<Block> TrimLocked() {
        const std::size_t limit = limit_.load(std::memory_order_relaxed);
        std::size_t drop = 0;
        while (drop < blocks_.size() &&
               (idleBytes_ > limit || blocks_.size() - drop > kPoolBlockLimit)) {
            idleBytes_ -= blocks_[drop].capacity;
            ++drop;
        }
        std::vector<Block> evicted(blocks_.begin(), blocks_.begin() + std::ptrdiff_t(drop));
        blocks_.erase(blocks_.begin(), blocks_.begin() + std::ptrdiff_t(drop));
        return evicted;
    }

    std::mutex mutex_;
    std::vector<Block> blocks_;  // oldest first
    std::size_t idleBytes_ = 0;
    std::atomic<std::size_t> limit_{kPoolByteLimit};
};

// Never destroyed: pictures held by other static or thread-local objects may be released after
// static destruction has begun. The idle blocks stay reachable through it, so leak checkers do
// not count them.
BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

}  // namespace

void SetIdlePixelMemoryLimit(std::size_t bytes) {
    Pool().SetLimit(bytes);
}

std::size_t IdlePixelMemoryBytes() {
    return Pool().IdleBytes();
}

PixelMemory::~PixelMemory() {
    Release();
}

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PixelMemory PixelMemory::Allocate(std::size_t bytes) {
    const std::size_t capacity = CapacityFor(bytes);
    if (capacity == 0) {
        return {};
    }
    std::uint8_t* data = capacity >= kPooledMinimum ? Pool().Take(capacity) : nullptr;
    if (data == nullptr) {
        data = AllocateBlock(capacity);
        if (data == nullptr) {
            return {};
        }
    }
    // Only the requested bytes are addressable; the rounding tail stays poisoned.
    TAVLO_UNPOISON(data, bytes);
    TAVLO_POISON(data + bytes, capacity - bytes);
    return PixelMemory(data, bytes, capacity);
}

void PixelMemory::Release() {
    if (data_ == nullptr) {
        return;
    }
    if (capacity_ >= kPooledMinimum) {
        Pool().Give(data_, capacity_);
    } else {
        FreeBlock(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

PixelBuffer PixelBuffer::Create(int width, int height) {
    PixelBuffer buffer;
    if (width <= 0 || height <= 0) {
        return buffer;
    }
    const std::int64_t stride = PaddedStride(width);
    if (stride > std::numeric_limits<int>::max()) {
        return buffer;
    }
    const auto bytes = std::uint64_t(stride) * std::uint64_t(height);
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
        return buffer;
    }
    buffer.memory = PixelMemory::Allocate(std::size_t(bytes));
    if (buffer.memory.empty()) {
        return buffer;
    }
    buffer.width = width;
    buffer.height = height;
    buffer.stride = int(stride);
    const std::size_t used = std::size_t(width) * 3;
    const std::size_t padding = std::size_t(stride) - used;
    if (padding != 0) {
        for (int row = 0; row < height; ++row) {
            std::memset(buffer.Row(row) + used, 0, padding);
        }
    }
    return buffer;
}

}  // namespace tavlo
