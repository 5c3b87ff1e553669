/*
 * Checks the segmentation view with worked numbers: where the picture lands in the dialog, how
 * points convert both ways, and what zooming and dragging do to that. The expected points follow
 * one mapping, x = panX + (dx - left) / zoom and y = H - panY - (dy - top) / zoom, with the
 * quotients cut to whole numbers. The fixture loads a picture and computes its display first; the
 * tests then set zoom and pan directly. The last test leaves geometry for the working copy that
 * edits go to.
 */
#include <gtest/gtest.h>

#include "SegTestImages.h"
#include "segmentation/SegView.h"

namespace tavlo {
namespace {

// A 100 x 80 picture in a 300 x 260 dialog: the display is 100 x 80 at (100, 47).
class SegViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.UpdateImage(test::GreyPicture(100, 80, [](int x, int) { return x; }));
        // Needs the picture first, since its aspect ratio sets the width: 260 - 180 = 80 high, 100
        // / 80 * 80 = 100 wide.
        view.ComputeDisplay(300, 260);
    }
    SegView view;
};

TEST_F(SegViewTest, DisplayRectangleFollowsTheWindowAndTheAspectRatio) {
    EXPECT_EQ(view.Display(), (DisplayRect{100, 47, 200, 127}));
    SegView wide;
    wide.UpdateImage(test::GreyPicture(640, 480, [](int, int) { return 0; }));
    wide.ComputeDisplay(800, 700);
    // Height 700 - 180 = 520, width trunc(640 / 480 * 520) = 693.
    EXPECT_EQ(wide.Display(), (DisplayRect{54, 47, 747, 567}));
}

TEST_F(SegViewTest, MappingAtTheEdgesOfTheDisplay) {
    // The top line maps to y = H, the left edge to x = 0, the last visible line to y = 1.
    EXPECT_EQ(view.DisplayToImage(100, 47), (ImagePoint{0, 80}));
    EXPECT_EQ(view.DisplayToImage(199, 126), (ImagePoint{99, 1}));
    EXPECT_EQ(view.ImageToDisplay(0, 80), (DialogPoint{100, 47}));
    EXPECT_EQ(view.ImageToDisplay(99, 1), (DialogPoint{199, 126}));
    // Left of the origin the division cuts toward zero.
    view.zoom = 2.0;
    // One pixel outside gives -1 / 2, cut to 0, so it maps like the corner itself. At (97, 44), -3
    // / 2 cuts to -1 and y becomes 80 + 1.
    EXPECT_EQ(view.DisplayToImage(99, 46), (ImagePoint{0, 80}));
    EXPECT_EQ(view.DisplayToImage(97, 44), (ImagePoint{-1, 81}));
    EXPECT_EQ(view.ImageToDisplay(10, 70), (DialogPoint{120, 67}));
}

TEST_F(SegViewTest, VisibleAndClickableAreas) {
    // The visible area leaves out its right and bottom edges (x = 200, y = 127), while the image
    // area accepts both and ends one pixel later.
    EXPECT_TRUE(view.IsVisible({100, 47}));
    EXPECT_FALSE(view.IsVisible({200, 50}));
    EXPECT_FALSE(view.IsVisible({150, 127}));
    EXPECT_FALSE(view.IsVisible({99, 50}));
    EXPECT_TRUE(view.IsInsideImageArea(200, 127));
    EXPECT_FALSE(view.IsInsideImageArea(201, 127));
    EXPECT_FALSE(view.IsInsideImageArea(150, 46));
}

TEST_F(SegViewTest, ZoomStopsAtItsLimits) {
    view.zoom = 9.5;
    EXPECT_TRUE(view.ZoomIn());
    EXPECT_DOUBLE_EQ(view.zoom, 10.45);
    const int panX = view.panX;
    // A refused step must leave the pan alone as well as the zoom, or the picture would creep at
    // the limit.
    EXPECT_FALSE(view.ZoomIn());
    EXPECT_DOUBLE_EQ(view.zoom, 10.45);
    EXPECT_EQ(view.panX, panX);

    view.zoom = 0.105;
    EXPECT_TRUE(view.ZoomOut());
    EXPECT_DOUBLE_EQ(view.zoom, 0.105 / 1.1);
    EXPECT_FALSE(view.ZoomOut());
}

TEST_F(SegViewTest, ZoomKeepsTheImagePositionUnderHalfTheDisplaySize) {
    // The fixed point is the dialog position (50, 40), left of and above the display.
    const ImagePoint before = view.DisplayToImage(50, 40);
    EXPECT_EQ(before, (ImagePoint{-50, 87}));
    view.ZoomIn();
    // At zoom 1.1 the offset -50 shrinks to -45 and -7 to -6, so pans of -5 and -1 bring the point
    // back to (-50, 87).
    EXPECT_EQ(view.panX, -5);
    EXPECT_EQ(view.panY, -1);
    EXPECT_EQ(view.DisplayToImage(50, 40), before);
    view.ZoomOut();
    EXPECT_DOUBLE_EQ(view.zoom, 1.0);
    EXPECT_EQ(view.DisplayToImage(50, 40), before);
}

TEST_F(SegViewTest, RightDragMovesThePictureWithTheMouse) {
    struct Case {
        double zoom;
        int dx, dy;          // mouse movement, dialog pixels
        int panDx, panDy;    // pan change, image pixels
        int movedX, movedY;  // how far an image point moves on screen
    };
    const Case cases[] = {
        {1.0, 50, 0, -50, 0, 50, 0},
        {2.0, 50, 0, -25, 0, 50, 0},  // 50 dialog pixels at zoom 2 are 25 image pixels
        {2.0, -30, 40, 15, -20, -30, 40},
        {0.5, 20, -10, -40, 20, 20, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        view.zoom = c.zoom;
        view.panX = 0;
        view.panY = 0;
        const DialogPoint before = view.ImageToDisplay(10, 40);
        view.RightPress(120, 60);
        // The halfway move checks that no remainder is lost between events: at zoom 2 two moves of
        // 25 would each cut to 12, giving 24 instead of 25.
        view.RightMove(120 + c.dx / 2, 60 + c.dy / 2);
        view.RightRelease(120 + c.dx, 60 + c.dy);
        EXPECT_EQ(view.panX, c.panDx);
        EXPECT_EQ(view.panY, c.panDy);
        const DialogPoint after = view.ImageToDisplay(10, 40);
        EXPECT_EQ(after.x - before.x, c.movedX);
        EXPECT_EQ(after.y - before.y, c.movedY);
    }
}

TEST_F(SegViewTest, SourceRectangleOfTheBottomUpBitmap) {
    EXPECT_EQ(view.ImageSource(), (SourceRect{0, 1, 99, 79}));
    EXPECT_EQ(view.ImageSource().TopDownY(80), 0);
    view.zoom = 2.0;
    view.panX = 10;
    view.panY = 5;
    // a = (10, 75), b = DialogToImage(99, 79) = (59, 80 - 44).
    EXPECT_EQ(view.ImageSource(), (SourceRect{10, 36, 49, 39}));
    // Counted from the top, the source starts at 80 - 36 - 39 = 5, which is panY.
    EXPECT_EQ(view.ImageSource().TopDownY(80), 5);
}

TEST_F(SegViewTest, WorkingCopyDropsRowPaddingAndIsTakenOnlyOnChange) {
    // Width 5: 15 bytes per row in the copy, 16 in the picture.
    const DecodedImagePtr picture =
        test::GreyPicture(5, 2, [](int x, int y) { return y * 10 + x; });
    SegView fresh;
    EXPECT_TRUE(fresh.UpdateImage(picture));
    ASSERT_EQ(fresh.Working().bgr.size(), 30u);
    EXPECT_EQ(fresh.Working().Pixel(4, 0)[0], 4);
    EXPECT_EQ(fresh.Working().Pixel(0, 1)[2], 10);
    const auto generation = fresh.WorkingGeneration();
    WorkingImage edited = fresh.Working();
    edited.bgr[0] = 77;
    fresh.ReplaceWorking(edited);
    // Offering the same picture again must not take a new copy, or the edit in byte 0 would be
    // lost.
    EXPECT_FALSE(fresh.UpdateImage(picture));
    EXPECT_EQ(fresh.Working().bgr[0], 77);
    EXPECT_FALSE(fresh.UpdateImage(nullptr));
    EXPECT_TRUE(fresh.UpdateImage(test::GreyPicture(5, 2, [](int, int) { return 0; })));
    EXPECT_EQ(fresh.Working().bgr[0], 0);
    // One step comes from ReplaceWorking and one from the new picture; the two refused updates add
    // none.
    EXPECT_EQ(fresh.WorkingGeneration(), generation + 2);
}

}  // namespace
}  // namespace tavlo
