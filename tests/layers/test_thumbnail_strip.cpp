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

    // The bar never wraps: at the last image its right arrow stays there, at the first its
    // left arrow does.
    EXPECT_EQ(ScrollTarget(ScrollCode::LineRight, 49, 0, 1, 6, 50), 49);
    EXPECT_EQ(ScrollTarget(ScrollCode::PageRight, 47, 0, 1, 6, 50), 49);
    EXPECT_EQ(ScrollTarget(ScrollCode::LineLeft, 0, 0, 1, 6, 50), 0);
    EXPECT_EQ(ScrollTarget(ScrollCode::PageLeft, 1, 0, 1, 6, 50), 0);
    EXPECT_EQ(ScrollTarget(ScrollCode::Bottom, 0, 0, 1, 6, 2), 0) << "a page wider than it all";
}

TEST(ThumbnailStrip, EventBarsLieUnderTheThumbnailsTheyCover) {
    // 6 thumbnails of 320 x 240 in 1200 pixels: w 160, gap 20, pitch 200; current image 10,
    // so the strip shows images 7 to 12 with image 7's thumbnail at 20 ... 180.
    const StripLayout layout = ComputeStripLayout(320, 240, 1200, 6, 1, 10, 100);
    EventList events;
    events.Append({{8, 9, true}, {9, 9, true}, 2});      // thumbnails 8 and 9, stroke on 9
    events.Append({{11, 40, true}, {30, 35, true}, 0});  // runs off the right, stroke too
    events.Append({{0, 3, true}, {1, 2, true}, 1});      // wholly before the strip: no bar
    events.Append({{5, 8, true}, {6, 7, true}, 4});      // starts before the strip
    const std::vector<EventBar> bars = ComputeEventBars(layout, 6, 1, 10, 1200, events);
    const std::vector<EventBar> expected = {
        {0, 2, 220, 580, true, 420, 580, 0},
        {1, 0, 820, 1200, false, 0, 0, 0},
        {3, 4, 0, 380, true, 0, 180, 1},  // touches the first bar's row: one row down
    };
    EXPECT_EQ(bars, expected);
    // Each bar's ends are the edges of the thumbnails at its first and last image.
    EXPECT_EQ(bars[0].left, layout.positions[1].rect.left);
    EXPECT_EQ(bars[0].right, layout.positions[2].rect.right);

    // Step 10: a thumbnail per ten images, a range between two thumbnails gets its share.
    const StripLayout sparse = ComputeStripLayout(320, 240, 1200, 6, 10, 100, 1000);
    EventList one;
    one.Append({{75, 84, true}, {80, 80, true}, 0});
    // Image 70 starts at 20, 20 pixels per image: 75 at 120; the range ends at image 85's left
    // edge (320) less a tenth of the gap between thumbnails (4). The one-image stroke is 20
    // pixels less those 4.
    EXPECT_EQ(ComputeEventBars(sparse, 6, 10, 100, 1200, one),
              (std::vector<EventBar>{{0, 0, 120, 316, true, 220, 236, 0}}));
    // At step 500 an image is less than a pixel wide: a bar is still 2 pixels wide.
    const StripLayout widest = ComputeStripLayout(320, 240, 1200, 6, 500, 1500, 5000);
    EventList single;
    single.Append({{1500, 1500, true}, {1500, 1500, true}, 0});
    EXPECT_EQ(ComputeEventBars(widest, 6, 500, 1500, 1200, single),
              (std::vector<EventBar>{{0, 0, 620, 622, true, 620, 622, 0}}));
}

}  // namespace
