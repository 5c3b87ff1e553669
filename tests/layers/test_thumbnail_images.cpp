/*
 * Checks the conversion of a decoded picture to a QImage and the cache that keeps such images
 * between paints. A paint is bracketed by BeginPaint and EndPaint, and EndPaint drops the entries
 * that were not fetched in between.
 */
#include <gtest/gtest.h>

#include <memory>

#include "layers/ThumbnailImages.h"

namespace tavlo {
namespace {

// A 3 x 2 picture: the top row red, green, blue; the bottom row grey levels 10, 20, 30.
DecodedImagePtr Picture() {
    // Row 0 is the bottom line of the picture, so the conversion must flip the rows as well as
    // swap blue and red.
    PixelBuffer pixels = PixelBuffer::Create(3, 2);
    const std::uint8_t bottom[] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    const std::uint8_t top[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // blue, green, red order
    std::copy(std::begin(bottom), std::end(bottom), pixels.Row(0));
    std::copy(std::begin(top), std::end(top), pixels.Row(1));
    return std::make_shared<const DecodedImage>(std::move(pixels));
}

TEST(ScreenImage, IsTopDownRgb) {
    const QImage image = ToScreenImage(*Picture());
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(10, 10, 10));
    EXPECT_EQ(image.pixel(2, 1), qRgb(30, 30, 30));
}

TEST(ThumbnailImageCache, KeepsWhatThePaintShowsAndNothingElse) {
    ThumbnailImageCache cache;
    DecodedImagePtr first = Picture();
    // Its pixels equal those of the first, yet it gets its own entry: the cache tells pictures
    // apart by object, not content.
    const DecodedImagePtr second = Picture();

    cache.BeginPaint();
    const QImage made = cache.Get(first);
    cache.Get(second);
    cache.EndPaint();
    EXPECT_EQ(cache.Size(), 2);

    cache.BeginPaint();
    // Equal addresses prove reuse, since "made" still holds the pixel data and keeps its address
    // from being given out again.
    EXPECT_EQ(cache.Get(first).constBits(), made.constBits()) << "made once, then reused";
    cache.EndPaint();
    EXPECT_EQ(cache.Size(), 1) << "the second was not shown";

    // A released picture is never matched again, whatever address its successor gets.
    first.reset();
    const DecodedImagePtr third = Picture();
    cache.BeginPaint();
    EXPECT_EQ(cache.Get(third).pixel(0, 0), qRgb(255, 0, 0));
    cache.EndPaint();
    EXPECT_EQ(cache.Size(), 1);
}

}  // namespace
}  // namespace tavlo
