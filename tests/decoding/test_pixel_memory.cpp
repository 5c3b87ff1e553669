/*
 * Checks how the memory behind decoded pictures is sized, padded, reused and moved. The
 * PixelBuffer cases look at the row layout for good and impossible sizes, the PixelMemory cases at
 * the raw block under it. Reuse is seen by comparing addresses, so the scopes and the joined
 * thread matter: they fix the moment at which each block is released.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>

#include "sequence/DecodedImage.h"

namespace tavlo {
namespace {

TEST(PixelBuffer, CreateSizesRowsAndZeroesPadding) {
    struct Case {
        int width;
        int height;
        int stride;
    };
    // Three bytes per pixel are rounded up to a multiple of four: width 2 needs 6 bytes and gets
    // 8, width 4 needs 12 and gets no padding.
    for (const Case& c : std::vector<Case>{{1, 1, 4}, {2, 3, 8}, {4, 2, 12}, {641, 5, 1924}}) {
        SCOPED_TRACE(c.width);
        // Dirty a released block of the same size first: the pool may hand it back.
        {
            PixelMemory dirty = PixelMemory::Allocate(std::size_t(c.stride) * c.height);
            std::memset(dirty.data(), 0xAB, dirty.size());
        }
        const PixelBuffer buffer = PixelBuffer::Create(c.width, c.height);
        ASSERT_FALSE(buffer.memory.empty());
        EXPECT_EQ(buffer.stride, c.stride);
        EXPECT_EQ(buffer.memory.size(), std::size_t(c.stride) * c.height);
        for (int row = 0; row < c.height; ++row) {
            for (int i = 3 * c.width; i < c.stride; ++i) {
                ASSERT_EQ(buffer.Row(row)[i], 0) << "row " << row << " byte " << i;
            }
        }
    }
}

TEST(PixelBuffer, CreateRefusesSizesNoBitmapCanHave) {
    // 800000000 is a valid int, but its row would take 2400000000 bytes, more than an int stride
    // can hold.
    for (auto [width, height] : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 0}, {-4, 2}, {2, INT_MIN}, {INT_MAX, 1}, {800000000, 1}}) {
        const PixelBuffer buffer = PixelBuffer::Create(width, height);
        EXPECT_TRUE(buffer.memory.empty()) << width << "x" << height;
        EXPECT_EQ(buffer.width, 0);
    }
}

TEST(PixelMemory, ReleasedPictureMemoryIsReused) {
    // Large blocks are what a sequence of frames allocates over and over.
    const std::size_t bytes = std::size_t(2048) * 2048 * 3;
    const std::uint8_t* first = nullptr;
    {
        PixelMemory block = PixelMemory::Allocate(bytes);
        ASSERT_FALSE(block.empty());
        first = block.data();
    }
    PixelMemory again = PixelMemory::Allocate(bytes);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.size(), bytes);

    // A block released on another thread comes back too.
    const std::uint8_t* second = nullptr;
    // The first block is still held by again, so the thread gets another one, and join makes its
    // release happen before the next request.
    std::thread([&] {
        PixelMemory block = PixelMemory::Allocate(bytes);
        second = block.data();
    }).join();
    EXPECT_EQ(PixelMemory::Allocate(bytes).data(), second);
}

TEST(PixelMemory, MovesTransferOwnership) {
    PixelMemory a = PixelMemory::Allocate(100);
    std::uint8_t* data = a.data();
    PixelMemory b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.data(), data);
    PixelMemory c;
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.data(), data);
    EXPECT_EQ(c.size(), 100u);
}

}  // namespace
}  // namespace tavlo
