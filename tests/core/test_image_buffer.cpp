#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "document/CtavloDoc.h"
#include "sequence/ImageBuffer.h"
#include "sequence/Thumbnail.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace std::chrono_literals;

namespace {

// Stands in for the document: a sequence of `count` images that decode to 1 × 1 pictures,
// except the ones marked undecodable. Records every decode in order.
class FakeClient : public LoaderClient {
  public:
    bool SequenceLoaded() const override { return loaded.load(); }
    int CurrentIndex() const override { return current.load(); }
    int ImageCount() const override { return count.load(); }

    DecodedImagePtr DecodeImage(int index) override {
        {
            std::unique_lock lock(mutex_);
            decoded_.push_back(index);
            changed_.notify_all();
            if (index == blockIndex) {
                insideBlockedDecode = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            if (undecodable.count(index) != 0) {
                return nullptr;
            }
        }
        decodesFinished++;
        auto picture = std::make_shared<const DecodedImage>(PixelBuffer::Create(side, side));
        {
            std::lock_guard lock(mutex_);
            memory_.insert(picture->Bits());
        }
        return picture;
    }

    // The distinct blocks of pixel memory the pictures were decoded into.
    std::size_t DistinctMemory() {
        std::lock_guard lock(mutex_);
        return memory_.size();
    }

    void RepaintVisibleLayers() override { repaints++; }

    std::vector<int> Decoded() {
        std::lock_guard lock(mutex_);
        return decoded_;
    }

    // Waits until at least `n` decodes happened, then until the loader has been idle for a
    // while, and returns the decode order. The limits only guard against a hang.
    std::vector<int> WaitForDecodes(std::size_t n) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, 20s, [&] { return decoded_.size() >= n; });
        }
        std::size_t seen = 0;
        do {
            seen = Decoded().size();
            std::this_thread::sleep_for(40ms);
        } while (Decoded().size() != seen);
        return Decoded();
    }

    void WaitUntilBlocked() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [this] { return insideBlockedDecode; });
    }

    void ReleaseBlockedDecode() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::atomic<bool> loaded{true};
    std::atomic<int> current{0};
    std::atomic<int> count{100};
    int side = 1;               // pictures are side × side; set before the loader starts
    std::set<int> undecodable;  // set before the loader starts
    int blockIndex = -1;        // set before the loader starts
    std::atomic<int> repaints{0};
    std::atomic<int> decodesFinished{0};
    bool insideBlockedDecode = false;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> decoded_;
    std::set<const std::uint8_t*> memory_;
    bool released_ = false;
};

struct OrderCase {
    const char* name;
    int count;
    int current;
    int loadStep;
    int loadWindow;
    std::vector<int> expected;
};

class LoaderOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LoaderOrder, DecodesCurrentThenNeighboursInOrderThenStaysIdle) {
    const OrderCase& c = GetParam();
    FakeClient client;
    client.count = c.count;
    client.current = c.current;
    ImageBuffer buffer(client);
    buffer.loadStep = c.loadStep;
    buffer.loadWindow = c.loadWindow;
    ASSERT_TRUE(buffer.Start());
    EXPECT_EQ(client.WaitForDecodes(c.expected.size()), c.expected);
    EXPECT_EQ(buffer.Size(), int(c.expected.size()));
    EXPECT_GE(client.repaints.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderOrder,
    ::testing::Values(
        OrderCase{"Defaults", 100, 10, 1, 6, {10, 9, 11, 12, 13, 8, 7}},
        OrderCase{"WideStride", 100, 20, 5, 10, {20, 19, 21, 25, 30, 35, 40, 45, 15, 10, 5, 0}},
        OrderCase{"FirstImageSkipsNegatives", 100, 0, 1, 6, {0, 1, 2, 3}},
        OrderCase{"LastImageSkipsBeyondEnd", 10, 9, 1, 6, {9, 8, 7, 6}},
        OrderCase{"SingleImage", 1, 0, 1, 6, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageBuffer, StepForwardDecodesOnlyWhatIsMissing) {
    FakeClient client;
    client.current = 10;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    client.WaitForDecodes(7);

    client.current = 11;
    ASSERT_NE(buffer.WaitForImage(11), nullptr);
    const std::vector<int> all = client.WaitForDecodes(8);
    EXPECT_EQ(std::vector<int>(all.begin() + 7, all.end()), std::vector<int>{14});
}

TEST(ImageBuffer, EvictsOldestEntriesFartherThanOneFromCurrent) {
    FakeClient client;
    client.count = 200;
    ImageBuffer buffer(client);
    buffer.loadWindow = 0;  // only current − 1 … current + 1
    ASSERT_TRUE(buffer.Start());
    for (int i = 0; i <= 120; ++i) {
        client.current = i;
        ASSERT_NE(buffer.WaitForImage(i), nullptr) << i;
        client.WaitForDecodes(std::size_t(i) + 2);
    }
    std::vector<int> expected;
    for (int i = 22; i <= 121; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(buffer.BufferedIndices(), expected);
    EXPECT_EQ(buffer.Size(), ImageBuffer::kCapacity);
}

TEST(ImageBuffer, UndecodableCurrentImageIsStoredAsNoneAndNotRetried) {
    FakeClient client;
    client.current = 5;
    client.undecodable = {5};
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    EXPECT_EQ(buffer.WaitForImage(5), nullptr);
    client.WaitForDecodes(6);
    const auto decodesOf5 = [&] {
        const auto all = client.Decoded();
        return std::count(all.begin(), all.end(), 5);
    };
    const auto before = decodesOf5();
    EXPECT_GE(before, 1);

    client.current = 6;
    EXPECT_NE(buffer.WaitForImage(6), nullptr);
    client.current = 5;
    EXPECT_EQ(buffer.WaitForImage(5), nullptr);
    client.WaitForDecodes(0);
    EXPECT_EQ(decodesOf5(), before);
}

TEST(ImageBuffer, FindBufferedImageNeverWaits) {
    FakeClient client;
    client.current = 3;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    ASSERT_NE(buffer.WaitForImage(3), nullptr);
    EXPECT_NE(buffer.FindBufferedImage(3), nullptr);
    EXPECT_EQ(buffer.FindBufferedImage(90), nullptr);
}

TEST(ImageBuffer, StopDuringDecodeFinishesThatFileThenEmptiesTheBuffer) {
    FakeClient client;
    client.current = 4;
    client.blockIndex = 5;  // the second decode (current + 1) blocks
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    client.WaitUntilBlocked();

    std::thread stopper([&] { buffer.Stop(); });
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(buffer.LoaderRunning());  // still waiting for the decode in progress
    client.ReleaseBlockedDecode();
    stopper.join();

    EXPECT_FALSE(buffer.LoaderRunning());
    EXPECT_EQ(client.decodesFinished.load(), int(client.Decoded().size()));
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_TRUE(buffer.BufferedIndices().empty());
}

TEST(ImageBuffer, WithoutLoaderThreadWaitForImageDecodesItself) {
    FakeClient client;
    ImageBuffer buffer(client);  // never started: as if the thread had been refused
    EXPECT_NE(buffer.WaitForImage(7), nullptr);
    EXPECT_EQ(client.Decoded(), std::vector<int>{7});
    EXPECT_NE(buffer.FindBufferedImage(7), nullptr);
}

TEST(ImageBuffer, WaitForImageReturnsAtOnceWhenNothingCanCome) {
    FakeClient client;
    client.loaded = false;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    EXPECT_EQ(buffer.WaitForImage(0), nullptr);
    client.loaded = true;
    EXPECT_EQ(buffer.WaitForImage(100), nullptr);  // beyond the list
    EXPECT_EQ(buffer.WaitForImage(-1), nullptr);
}

TEST(ImageBuffer, EmptyReleasesEverything) {
    FakeClient client;
    client.current = 50;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    client.WaitForDecodes(7);
    client.loaded = false;
    buffer.Empty();
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.FindBufferedImage(50), nullptr);
}

// Pictures of 400 × 400 (480000 bytes) have 120 × 120 thumbnails (43200 bytes).
constexpr std::size_t kPicture = 480000;
constexpr std::size_t kThumb = 43200;

struct BudgetCase {
    const char* name;
    std::size_t budget;
    std::vector<int> pictures;  // buffered, in order
};

class ByteBudget : public ::testing::TestWithParam<BudgetCase> {};

// Current 50, window 10: the loader wants 49, 50, 51, then 52 … 55, then 48 … 45.
TEST_P(ByteBudget, KeepsTheNearestPicturesThatFitAndThumbnailsOfTheRest) {
    const BudgetCase& c = GetParam();
    FakeClient client;
    client.current = 50;
    client.side = 400;
    ImageBuffer buffer(client);
    buffer.loadWindow = 10;
    buffer.SetByteBudget(c.budget);
    ASSERT_TRUE(buffer.Start());
    // Each image is decoded once, nearest first, and the loader then rests: a picture that did
    // not fit is not decoded again and again.
    EXPECT_EQ(client.WaitForDecodes(11),
              (std::vector<int>{50, 49, 51, 52, 53, 54, 55, 48, 47, 46, 45}));
    EXPECT_EQ(buffer.BufferedIndices(), c.pictures);
    EXPECT_EQ(buffer.BufferedBytes(), c.pictures.size() * kPicture + 11 * kThumb);
    for (int index = 45; index <= 55; ++index) {
        EXPECT_NE(buffer.FindBufferedThumbnail(index), nullptr) << index;
    }
    EXPECT_EQ(buffer.FindBufferedImage(53), nullptr);
    EXPECT_LE(IdlePixelMemoryBytes(), c.budget > buffer.BufferedBytes()
                                          ? c.budget - buffer.BufferedBytes()
                                          : std::size_t{0});
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteBudget,
                         ::testing::Values(
                             // Four pictures, eleven thumbnails and room for the next decode.
                             BudgetCase{
                                 "FourPictures", 5 * kPicture + 11 * kThumb, {50, 49, 51, 52}},
                             // The current image and its neighbours stay whatever the budget.
                             BudgetCase{"NoBudget", 0, {50, 49, 51}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageBuffer, SteppingKeepsToTheByteBudget) {
    FakeClient client;
    client.current = 10;
    client.side = 400;
    ImageBuffer buffer(client);
    const std::size_t budget = 8 * kPicture + 20 * kThumb;
    buffer.SetByteBudget(budget);
    ASSERT_TRUE(buffer.Start());
    for (int i = 10; i < 40; ++i) {
        client.current = i;
        ASSERT_NE(buffer.WaitForImage(i), nullptr) << i;
        client.WaitForDecodes(0);
        ASSERT_LE(buffer.BufferedBytes() + kPicture, budget) << i;
        ASSERT_NE(buffer.FindBufferedImage(i + 1), nullptr) << i;
    }
    // Without the byte budget the 30 pictures visited would all still be there.
    EXPECT_EQ(buffer.Size(), 7);
}

// A first pass through new pictures decodes each one into the memory of a picture it passed
// (out of the window by then) instead of fresh memory, however much budget is left: with the
// default window the loader holds the current image and three on either side, seven blocks in
// all, and 40 steps reuse them.
TEST(ImageBuffer, AFirstPassReusesTheMemoryOfPicturesItPassed) {
    SetIdlePixelMemoryLimit(0);  // no idle blocks left by other tests
    FakeClient client;
    client.side = 400;
    ImageBuffer buffer(client);
    ASSERT_GT(buffer.ByteBudget(), 100 * kPicture);
    ASSERT_TRUE(buffer.Start());
    for (int i = 0; i <= 40; ++i) {
        client.current = i;
        ASSERT_NE(buffer.WaitForImage(i), nullptr) << i;
        client.WaitForDecodes(std::size_t(i) + 4);
    }
    EXPECT_EQ(client.Decoded().size(), 44u);
    EXPECT_EQ(client.DistinctMemory(), 7u);
    std::vector<int> held = buffer.BufferedIndices();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<int>{37, 38, 39, 40, 41, 42, 43}));
}

TEST(ImageBuffer, PurgeKeepsOnlyTheCurrentImageUntilTheUserMoves) {
    FakeClient client;
    client.current = 20;
    client.side = 400;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    client.WaitForDecodes(7);
    // Pictures released earlier are kept idle for reuse; the purge hands them back too.
    { PixelMemory idle = PixelMemory::Allocate(kPicture); }

    buffer.Purge();
    EXPECT_EQ(buffer.BufferedIndices(), std::vector<int>{20});
    EXPECT_EQ(buffer.BufferedBytes(), kPicture + kThumb);
    EXPECT_EQ(buffer.FindBufferedThumbnail(21), nullptr);
    EXPECT_NE(buffer.FindBufferedThumbnail(20), nullptr);
    EXPECT_EQ(IdlePixelMemoryBytes(), 0u);
    EXPECT_EQ(client.WaitForDecodes(0).size(), 7u);  // the loader rests
    EXPECT_EQ(buffer.Size(), 1);

    client.current = 21;
    ASSERT_NE(buffer.WaitForImage(21), nullptr);
    EXPECT_EQ(client.WaitForDecodes(13).size(), 13u);  // 21 and its window, decoded anew
}

}  // namespace

namespace {

TEST(Thumbnail, KeepsTheAspectAtStripHeightAndAveragesSamples) {
    PixelBuffer pixels = PixelBuffer::Create(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = pixels.Row(y) + 3 * x;
            p[0] = std::uint8_t(x & 1 ? 200 : 100);  // fine stripes average to 150
            p[1] = 7;
            p[2] = std::uint8_t(y < 240 ? 0 : 255);  // bottom half dark, top half bright
        }
    }
    const auto image = std::make_shared<const DecodedImage>(std::move(pixels));
    const DecodedImagePtr thumb = MakeThumbnail(image);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Width(), 160);
    EXPECT_EQ(thumb->Height(), 120);
    EXPECT_EQ(thumb->Stride(), 480);
    EXPECT_EQ(thumb->Bits()[0], 150);
    EXPECT_EQ(thumb->Bits()[1], 7);
    EXPECT_EQ(thumb->Bits()[2], 0);
    EXPECT_EQ(thumb->Pixels().Row(119)[2], 255);

    // A picture no higher than the strip is its own thumbnail.
    const auto small = std::make_shared<const DecodedImage>(PixelBuffer::Create(30, 20));
    EXPECT_EQ(MakeThumbnail(small), small);
    EXPECT_EQ(MakeThumbnail(nullptr), nullptr);
    const DecodedImagePtr thin =
        MakeThumbnail(std::make_shared<const DecodedImage>(PixelBuffer::Create(1, 500)));
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(thin->Width(), 1);
}

// Wide pictures take their samples where they lie, pictures the thumbnail samples densely add
// whole rows first; both must give every thumbnail pixel the rounded mean of its two 2 x 2
// blocks, on pictures of odd and even sizes whose every byte differs.
TEST(Thumbnail, EverySizeAveragesTheSameBlocks) {
    for (const auto& [w, h] : {std::pair{2048, 2048}, std::pair{320, 240}, std::pair{641, 481},
                               std::pair{1920, 1080}, std::pair{5, 300}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        PixelBuffer pixels = PixelBuffer::Create(w, h);
        std::uint32_t state = 12345;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < 3 * w; ++x) {
                state = state * 1103515245u + 12345u;
                pixels.Row(y)[x] = std::uint8_t(state >> 24);
            }
        }
        const auto image = std::make_shared<const DecodedImage>(std::move(pixels));
        const DecodedImagePtr thumb = MakeThumbnail(image, 120);
        ASSERT_NE(thumb, nullptr);
        const int tw = thumb->Width();
        ASSERT_EQ(tw, std::max(1, w * 120 / h));
        const auto at = [](long long i, int n, int scaled, int quarter) {
            return int(std::min<long long>((i * 4 + quarter) * n / (4LL * scaled), n - 2));
        };
        int wrong = 0;
        for (int y = 0; y < 120; ++y) {
            const int ya = at(y, h, 120, 1), yb = at(y, h, 120, 3);
            for (int x = 0; x < tw; ++x) {
                const int xa = at(x, w, tw, 1), xb = at(x, w, tw, 3);
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (const auto& [bx, by] : {std::pair{xa, ya}, std::pair{xb, yb}}) {
                        for (int dy = 0; dy < 2; ++dy) {
                            for (int dx = 0; dx < 2; ++dx) {
                                sum += image->Pixels().Row(by + dy)[3 * (bx + dx) + c];
                            }
                        }
                    }
                    wrong += thumb->Pixels().Row(y)[3 * x + c] != std::uint8_t((sum + 4) / 8);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The loader thread on real files through the real decoder, under a byte budget of a few
// pictures, while the test thread steps, reads ahead wider as a Layer 3 window makes it, paints
// (reads pixels under the buffer lock), purges and opens the sequence again. Run under
// ThreadSanitizer in CI.
TEST(ImageBuffer, RealDecoderStepsAndPlaysThroughPgmFiles) {
    constexpr int kImages = 24;
    constexpr int kWidth = 160;
    constexpr int kHeight = 130;  // above the thumbnail height, so thumbnails are made
    test::TempDir dir;
    for (int i = 0; i < kImages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        // A 16-bit picture whose first sample is 0 and all others i * 1000 / 23: stretched from
        // its own range, the others become 255, or 254 where the reader's double steps fall
        // just short (a range of 217 does).
        std::vector<int> samples(std::size_t(kWidth) * kHeight, i * 1000 / (kImages - 1));
        samples[0] = 0;
        dir.Write(name, test::MakePGM(kWidth, kHeight, 65535, samples));
    }
    auto expected = [](int i) {
        const int range = i * 1000 / (kImages - 1);
        return range == 0 ? 0 : int(double(range) * (255.0 / double(range)));
    };
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    doc.sequence.ToggleBayerPattern(doc.sequence.bayerPattern);  // grey, so every byte of a pixel is the sample
    const std::size_t picture = std::size_t(PaddedStride(kWidth)) * kHeight;
    const std::size_t thumbnail =
        std::size_t(PaddedStride(kWidth * kThumbnailHeight / kHeight)) * kThumbnailHeight;
    doc.sequence.buffer.SetByteBudget(6 * picture);

    auto paint = [&] {
        std::lock_guard lock(doc.sequence.buffer.BufferLock());
        const int current = doc.sequence.currentIndex;
        const DecodedImagePtr image = doc.sequence.buffer.FindBufferedImage(current);
        ASSERT_NE(image, nullptr) << current;
        // The bottom-up buffer's last row holds the file's first row, whose first sample is 0.
        EXPECT_EQ(image->Pixels().Row(kHeight - 1)[0], 0) << current;
        EXPECT_EQ(image->Bits()[0], expected(current)) << current;
        for (int k = -10; k <= 10; k += 2) {
            if (const DecodedImagePtr thumb = doc.sequence.buffer.FindBufferedThumbnail(current + k)) {
                EXPECT_EQ(thumb->Height(), kThumbnailHeight);
            }
        }
    };

    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0000.pgm"));
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i < kImages; ++i) {
            doc.NextImage(1);
            ASSERT_NE(doc.sequence.currentImage, nullptr) << i;
            EXPECT_EQ(doc.sequence.currentImage->Bits()[0], expected(i)) << i;
            paint();
            if (i == kImages / 2) {
                doc.sequence.buffer.loadStep = 2;  // a Layer 3 window of 10 thumbnails, step 2
                doc.sequence.buffer.loadWindow = 10;
            }
        }
        for (int i = kImages - 4; i >= 0; i -= 3) {
            doc.PreviousImage(3);
            EXPECT_EQ(doc.sequence.currentIndex, i);
            ASSERT_NE(doc.sequence.currentImage, nullptr) << i;
            paint();
        }
        doc.sequence.buffer.Purge();
        EXPECT_EQ(doc.sequence.buffer.Size(), 1);
        // Opening again empties the buffer while the loader may be decoding.
        ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0005.pgm"));
        EXPECT_EQ(doc.sequence.currentImage->Bits()[0], expected(5));
        // Pictures keep to the budget; the window's thumbnails (13 at most) stay beyond it.
        EXPECT_LE(doc.sequence.buffer.BufferedBytes(), 6 * picture + 13 * thumbnail);
        doc.PreviousImage(5);
        ASSERT_EQ(doc.sequence.currentIndex, 0);
        EXPECT_EQ(doc.sequence.currentImage->Bits()[0], expected(0));
    }
    EXPECT_TRUE(prompter.Messages().empty());
}

TEST(ImageBuffer, ThumbnailsGoWhenTheBufferIsEmptied) {
    FakeClient client;
    client.current = 2;
    ImageBuffer buffer(client);
    ASSERT_TRUE(buffer.Start());
    ASSERT_NE(buffer.WaitForImage(2), nullptr);
    EXPECT_NE(buffer.FindBufferedThumbnail(2), nullptr);
    client.loaded = false;
    buffer.Empty();
    EXPECT_EQ(buffer.FindBufferedThumbnail(2), nullptr);
}

}  // namespace
