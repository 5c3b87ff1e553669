#include <gtest/gtest.h>

#include <vector>

#include "layers/ThumbnailStrip.h"

using namespace tavlo;

namespace {

std::vector<std::uint32_t> Images(const StripLayout& layout) {
    std::vector<std::uint32_t> images;
    for (const StripPosition& p : layout.positions) {
        images.push_back(p.image);
    }
    return images;
}

std::vector<bool> InSequence(const StripLayout& layout) {
    std::vector<bool> in;
    for (const StripPosition& p : layout.positions) {
        in.push_back(p.inSequence);
    }
    return in;
}

TEST(ThumbnailStrip, PositionsAroundTheCurrentImage) {
    struct Case {
        int count, step, current, imageCount;
        std::vector<std::uint32_t> images;
        std::vector<bool> inSequence;
    } const cases[] = {
        {6, 1, 10, 100, {7, 8, 9, 10, 11, 12}, {true, true, true, true, true, true}},
        {5, 10, 0, 21, {4294967276u, 4294967286u, 0, 10, 20}, {false, false, true, true, true}},
        {6, 1, 5, 6, {2, 3, 4, 5, 6, 7}, {true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.step << " at " << c.current);
        const StripLayout layout =
            ComputeStripLayout(640, 480, 1200, c.count, c.step, c.current, c.imageCount);
        EXPECT_EQ(Images(layout), c.images);
        EXPECT_EQ(InSequence(layout), c.inSequence);
        for (std::size_t i = 0; i < layout.positions.size(); ++i) {
            if (!c.inSequence[i]) {
                EXPECT_EQ(layout.hitRects[i], (StripRect{-1, -1, -1, -1}));
            }
        }
    }
}

TEST(ThumbnailStrip, WidthAndGap) {
    // A 320 × 240 picture: 160 wide at 120 high; six across 1200 pixels leave gaps of 20.
    StripLayout layout = ComputeStripLayout(320, 240, 1200, 6, 1, 10, 100);
    EXPECT_EQ(layout.thumbWidth, 160);
    EXPECT_EQ(layout.gap, 20);
    EXPECT_EQ(layout.positions[0].rect, (StripRect{20, 0, 180, 120}));
    EXPECT_EQ(layout.positions[1].rect, (StripRect{220, 0, 380, 120}));

    // Too narrow a window: the width shrinks to (W − 2n) / n.
    layout = ComputeStripLayout(640, 480, 600, 6, 1, 10, 100);
    EXPECT_EQ(layout.thumbWidth, 98);
    EXPECT_EQ(layout.gap, 1);
}

TEST(ThumbnailStrip, HitTestIsStrict) {
    const StripLayout layout = ComputeStripLayout(320, 240, 1200, 6, 1, 10, 100);
    EXPECT_EQ(StripHitTest(layout.hitRects, 21, 1), 0);
    EXPECT_EQ(StripHitTest(layout.hitRects, 20, 60), -1);
    EXPECT_EQ(StripHitTest(layout.hitRects, 180, 60), -1);
    EXPECT_EQ(StripHitTest(layout.hitRects, 100, 0), -1);
    EXPECT_EQ(StripHitTest(layout.hitRects, 100, 120), -1);
    EXPECT_EQ(StripHitTest(layout.hitRects, 379, 119), 1);
    const StripLayout early = ComputeStripLayout(320, 240, 1200, 6, 1, 0, 100);
    EXPECT_EQ(StripHitTest(early.hitRects, 100, 60), -1);  // dark red: image before the first
}

TEST(ThumbnailStrip, ClicksSetAndExtendTheSelection) {
    const FrameRange none{0, 0, false};
    EXPECT_EQ(ApplyStripClick(none, 12, false), (FrameRange{12, 12, true}));
    EXPECT_EQ(ApplyStripClick(none, 12, true), (FrameRange{12, 12, true}));
    const FrameRange sel{10, 20, true};
    EXPECT_EQ(ApplyStripClick(sel, 5, true), (FrameRange{5, 10, true}));
    EXPECT_EQ(ApplyStripClick(sel, 40, true), (FrameRange{10, 40, true}));
    EXPECT_EQ(ApplyStripClick(sel, 15, true), (FrameRange{10, 15, true}));
    EXPECT_EQ(ApplyStripClick(sel, 15, false), (FrameRange{15, 15, true}));
}

TEST(ThumbnailStrip, ScrollCodes) {
    // step 2 × 6 thumbnails: t = 12.
    EXPECT_EQ(ScrollTarget(ScrollCode::LineLeft, 30, 0, 2, 6, 100), 29);
    EXPECT_EQ(ScrollTarget(ScrollCode::LineRight, 30, 0, 2, 6, 100), 31);
    EXPECT_EQ(ScrollTarget(ScrollCode::PageLeft, 30, 0, 2, 6, 100), 18);
    EXPECT_EQ(ScrollTarget(ScrollCode::PageRight, 30, 0, 2, 6, 100), 42);
    EXPECT_EQ(ScrollTarget(ScrollCode::ThumbPosition, 30, 77, 2, 6, 100), 77);
    EXPECT_EQ(ScrollTarget(ScrollCode::Top, 30, 0, 2, 6, 100), 6);
    EXPECT_EQ(ScrollTarget(ScrollCode::Bottom, 30, 0, 2, 6, 100), 94);
    EXPECT_EQ(ScrollTarget(ScrollCode::ThumbTrack, 30, 77, 2, 6, 100), std::nullopt);
    EXPECT_EQ(ScrollTarget(ScrollCode::EndScroll, 30, 0, 2, 6, 100), std::nullopt);
}

}  // namespace
