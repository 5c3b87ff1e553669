#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "SampleAccuracy.h"
#include "SampleSequence.h"
#include "TrackAccuracy.h"
#include "segmentation/SegView.h"
#include "support/TestFiles.h"
#include "tracking/BoxOutline.h"
#include "tracking/Tracking.h"

namespace tavlo {
namespace {

// A bright textured disc of radius 40 centred at (cx, cy) on a darker textured background,
// 3 bytes per pixel, rows bottom-up like every decoded picture (positions are record
// coordinates).
DecodedImagePtr Disc(int width, int height, double cx, double cy) {
    PixelBuffer pixels = PixelBuffer::Create(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            const double cover = std::clamp(40.5 - d, 0.0, 1.0);
            const double skin =
                170 + 60 * (tracksample::Noise(x - cx + 300, y - cy + 300, 4, 5) - 0.5);
            const double back = 70 + 60 * (tracksample::Noise(x, y, 4, 6) - 0.5);
            const auto v = std::uint8_t(back + (skin - back) * cover);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    return std::make_shared<DecodedImage>(std::move(pixels));
}

SegObject DiscObject(double cx, double cy) {
    SegObject object;
    Contour contour;
    contour.inner = false;
    for (int i = 0; i < 25; ++i) {
        const double a = 2 * tracksample::kPi * i / 25;
        contour.points.push_back({int(std::lround(cx + 40 * std::cos(a))),
                                  int(std::lround(cy + 40 * std::sin(a))), i == 3 ? 1 : 0});
    }
    object.contours.push_back(contour);
    return object;
}

TEST(Tracking, FollowsAShiftedDiscWithItsTipsAndKeepsUnsetTipsUnset) {
    const TrackOptions options;
    const TrackImage from(Disc(200, 160, 90, 80));
    const TrackImage to(Disc(200, 160, 94, 77));
    FingerSet tips(4);
    tips.tips[kThumb] = {90, 80};
    tips.tips[kRing] = {100, 95};
    const TrackResult result = TrackObject(DiscObject(90, 80), &tips, from, to, 5, options);

    EXPECT_EQ(result.object.imageIndex, 5);
    ASSERT_EQ(result.object.contours.size(), 1u);
    const Contour& contour = result.object.contours[0];
    ASSERT_EQ(contour.points.size(), 25u);
    EXPECT_FALSE(contour.inner);
    EXPECT_EQ(MainPointIndex(contour, 1), 3);
    // The flow finds the shift; the points then go through the very snapping FIT does on the
    // dialog's working copy of the image.
    SegView view;
    ASSERT_TRUE(view.UpdateImage(to.Picture()));
    SegObject expected = DiscObject(94, 77);
    for (std::size_t i = 0; i < expected.contours[0].points.size(); ++i) {
        SnapPointToEdge(expected.contours[0], int(i), view.Working(), options.snap);
    }
    EXPECT_EQ(contour, expected.contours[0]);
    ASSERT_TRUE(result.fingers.has_value());
    EXPECT_EQ(result.fingers->imageIndex, 5);
    EXPECT_EQ(result.fingers->tips[kThumb], (FingerTip{94, 77}));
    EXPECT_EQ(result.fingers->tips[kRing], (FingerTip{104, 92}));
    EXPECT_FALSE(result.fingers->tips[kIndex].IsSet());
    EXPECT_EQ(result.fingers->tips[kIndex], (FingerTip{-1, -1}));
    EXPECT_EQ(result.trackedPoints + result.lostPoints, 27);
}

TEST(Tracking, PointsTheFlowCannotFollowStayAndAreSnapped) {
    // Images of different sizes give the flow nothing to compare: every point is lost, the
    // object's motion is none, and the points are still snapped to the new image's edges.
    const TrackOptions options;
    const TrackImage from(Disc(200, 160, 90, 80));
    const TrackImage to(Disc(210, 160, 90, 80));
    SegObject object = DiscObject(90, 80);
    for (ContourPoint& p : object.contours[0].points) {
        p.x += 3;  // three pixels right of the disc's edge
    }
    FingerSet tips(0);
    tips.tips[kLittle] = {50, 60};
    const TrackResult result = TrackObject(object, &tips, from, to, 1, options);
    EXPECT_EQ(result.lostPoints, 26);
    EXPECT_EQ(result.trackedPoints, 0);
    EXPECT_EQ(result.fingers->tips[kLittle], (FingerTip{50, 60}));
    std::vector<double> distances;
    for (const ContourPoint& p : result.object.contours[0].points) {
        distances.push_back(std::fabs(std::hypot(p.x - 90.0, p.y - 80.0) - 40.0));
    }
    std::sort(distances.begin(), distances.end());
    EXPECT_LE(distances[distances.size() / 2], 1.0);
}

TEST(Tracking, EmptyObjectAndTwoPointContourCarryOver) {
    const TrackOptions options;
    const TrackImage from(Disc(200, 160, 90, 80));
    const TrackImage to(Disc(200, 160, 92, 80));
    SegObject object;
    object.contours.push_back(Contour{{{50, 80, 0}, {130, 80, 2}}, true});
    object.contours.push_back(Contour{});
    const TrackResult result = TrackObject(object, nullptr, from, to, 2, options);
    ASSERT_EQ(result.object.contours.size(), 2u);
    EXPECT_EQ(result.object.contours[0].points.size(), 2u);
    EXPECT_EQ(result.object.contours[0].points[1].mainMark, 2);
    EXPECT_TRUE(result.object.contours[0].inner);
    EXPECT_TRUE(result.object.contours[1].points.empty());
    EXPECT_FALSE(result.fingers.has_value());
}

// Each step keeps the pyramids of the image it lands on for the next step. Whether a step finds
// them kept or makes them, and whatever image was tracked before on the thread (even one freed
// since, whose memory a new image may take), it must give the same contours.
TEST(Tracking, AStepGivesTheSameContoursWhateverWasTrackedBefore) {
    const TrackOptions options;
    test::TempDir dir;
    const auto hand = [&](int frame) {
        return LoadImageFile(
            dir.Write(tracksample::FrameName(frame), tracksample::FrameBytes(frame)),
            DecodeOptions{}, nullptr);
    };
    const DecodedImagePtr one = hand(1), two = hand(2);
    ASSERT_TRUE(one && two);
    const SegObject start =
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(1), 10.0));
    const auto step = [&] {
        return TrackObject(start, nullptr, TrackImage(one), TrackImage(two), 2, options).object;
    };
    SegObject fresh, afterAStep, afterAFreedImage;
    // A thread of its own starts with nothing kept.
    std::thread([&] { fresh = step(); }).join();
    std::thread([&] {
        const SegObject first =
            tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10.0));
        TrackObject(first, nullptr, TrackImage(hand(0)), TrackImage(one), 1, options);
        afterAStep = step();
    }).join();
    std::thread([&] {
        // Frames 5 and 1 in turn under the name of the image tracked before; the first is
        // freed before the second is decoded.
        TrackObject(start, nullptr, TrackImage(hand(5)), TrackImage(two), 2, options);
        afterAFreedImage = step();
    }).join();
    ASSERT_EQ(fresh.contours.size(), 1u);
    EXPECT_GT(fresh.contours[0].points.size(), 100u);
    // And it did follow the hand (a pyramid of the wrong image would leave points behind).
    double median = 0, p95 = 0;
    int count = 0;
    tracksample::DistanceFigures(fresh, tracksample::OutlineSamples(tracksample::MakeHand(2)),
                                 median, p95, count);
    EXPECT_LE(median, 1.0);
    EXPECT_LE(p95, 3.0);
    for (const SegObject* other : {&afterAStep, &afterAFreedImage}) {
        ASSERT_EQ(other->contours.size(), 1u);
        ASSERT_EQ(other->contours[0].points.size(), fresh.contours[0].points.size());
        for (std::size_t i = 0; i < fresh.contours[0].points.size(); ++i) {
            EXPECT_EQ(other->contours[0].points[i].x, fresh.contours[0].points[i].x) << i;
            EXPECT_EQ(other->contours[0].points[i].y, fresh.contours[0].points[i].y) << i;
        }
    }
}

TEST(Tracking, FollowsTheGeneratedHandToTheLastImage) {
    test::TempDir dir;
    ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), tracksample::kFrames));
    const std::vector<tracksample::AccuracyRow> rows = tracksample::MeasureTracking(
        dir.Path().string(), tracksample::kFrames, 10.0, TrackOptions{}, true);
    ASSERT_EQ(rows.size(), 1u);
    const tracksample::AccuracyRow& last = rows[0];
    std::printf(
        "[ tracking ] image %d: median %.2f px, p95 %.2f px, IoU %.4f (Copy + FIT: median "
        "%.2f px, IoU %.4f)\n",
        last.image, last.trackMedian, last.trackP95, last.trackIoU, last.copyMedian, last.copyIoU);
    EXPECT_EQ(last.image, 29);
    EXPECT_GT(last.points, 100);
    EXPECT_LE(last.trackMedian, 0.7);
    EXPECT_LE(last.trackP95, 2.0);
    EXPECT_GE(last.trackIoU, last.sampledIoU - 0.03);
    EXPECT_FALSE(last.lost);
}

// Box on every sixth image of the sample: a box 10 pixels outside the skin's bounding box gives
// the skin's outline, a point about every 10 pixels, never crossing itself.
TEST(BoxOutline, FindsTheSampleHandFromABoxAroundIt) {
    for (int frame = 0; frame < 48; frame += 6) {
        SCOPED_TRACE(frame);
        const std::vector<std::uint8_t> bytes = sample::FrameBytes(frame, 48);
        test::TempDir dir;
        const DecodedImagePtr image =
            LoadImageFile(dir.Write("f.pgm", bytes), DecodeOptions{}, nullptr);
        ASSERT_TRUE(image);
        const sampleaccuracy::SkinMask skin = sampleaccuracy::Skin(*image);
        const std::optional<SegObject> object =
            ObjectFromBox(image, sampleaccuracy::SkinBox(skin, 10), frame, SnapParameters{});
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(object->imageIndex, frame);
        ASSERT_EQ(object->contours.size(), 1u);
        EXPECT_FALSE(object->contours[0].inner);
        EXPECT_FALSE(SelfCrossing(object->contours[0]));
        EXPECT_GE(sampleaccuracy::IoU(*object, skin), 0.95);
        // About every 10 pixels: no gap much longer, none much shorter once snapped.
        const auto& p = object->contours[0].points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const ContourPoint& a = p[i];
            const ContourPoint& b = p[(i + 1) % p.size()];
            EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 14.0) << i;
        }
    }
    // Boxes too small, or off the picture, find nothing.
    const DecodedImagePtr image = Disc(200, 160, 90, 80);
    EXPECT_FALSE(ObjectFromBox(image, PixelBox{10, 10, 14, 14}, 0, SnapParameters{}));
    EXPECT_FALSE(ObjectFromBox(image, PixelBox{500, 500, 900, 900}, 0, SnapParameters{}));
    EXPECT_FALSE(ObjectFromBox(image, PixelBox{-2147483647 - 1, 0, 2147483647, 5}, 0,
                               SnapParameters{}));
}

// Crossing edges are told from edges that only share a point.
TEST(BoxOutline, SelfCrossing) {
    const struct {
        std::vector<ContourPoint> points;
        bool crossing;
    } cases[] = {
        {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, false},
        {{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, true},   // a bow tie
        {{{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true},      // back along itself
        {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false},              // a triangle
        {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 0, 0}, {0, 4, 0}}, true},  // touches an edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelfCrossing(Contour{c.points, false, {}}), c.crossing);
    }
}

// The outline is the outer boundary of the part with the most pixels: a hole does not make a
// part, and a part inside another's hole is a part of its own, chosen when it is larger.
TEST(BoxOutline, LargestOutlineTakesThePartWithTheMostPixels) {
    struct Fill {
        int x0, y0, x1, y1;  // inclusive
        std::uint8_t value;
    };
    const struct {
        const char* name;
        std::vector<Fill> fills;
        int left, top, right, bottom;
        std::size_t points;
    } cases[] = {
        {"one part", {{2, 3, 11, 8, 255}}, 2, 3, 11, 8, 28},
        {"one part with a hole", {{2, 3, 11, 8, 255}, {5, 5, 8, 6, 0}}, 2, 3, 11, 8, 28},
        {"two parts, the second larger", {{1, 1, 4, 4, 1}, {10, 10, 15, 14, 7}}, 10, 10, 15, 14, 18},
        // A one-pixel ring of 76 pixels round a 12 x 12 island of 144.
        {"an island larger than the ring round it",
         {{0, 0, 19, 19, 255}, {1, 1, 18, 18, 0}, {4, 4, 15, 15, 255}},
         4, 4, 15, 15, 44},
        {"a ring larger than its island",
         {{0, 0, 19, 19, 255}, {1, 1, 18, 18, 0}, {8, 8, 10, 10, 255}},
         0, 0, 19, 19, 76},
        {"nothing", {}, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 24, height = 20;
        std::vector<std::uint8_t> mask(std::size_t(width * height), 0);
        for (const Fill& f : c.fills) {
            for (int y = f.y0; y <= f.y1; ++y) {
                for (int x = f.x0; x <= f.x1; ++x) {
                    mask[std::size_t(y * width + x)] = f.value;
                }
            }
        }
        const std::vector<ContourPoint> outline = LargestOutline(mask.data(), width, height);
        ASSERT_EQ(outline.size(), c.points);
        if (outline.empty()) {
            continue;
        }
        int left = outline[0].x, right = left, top = outline[0].y, bottom = top;
        for (const ContourPoint& p : outline) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
    }
}

// The program's own sample: a hand moving over a fabric texture, where the flow alone slides
// its points onto the background. From image 0's skin outline to the last image, every
// contour covers the image's skin and never crosses itself; and the same box on the same
// picture gives the same outline, whatever ran before.
TEST(Tracking, FollowsTheSampleHandOverTexture) {
    test::TempDir dir;
    for (int frame = 0; frame < 48; ++frame) {
        dir.Write(sampleaccuracy::FrameName(frame), sample::FrameBytes(frame, 48));
    }
    const std::vector<DecodedImagePtr> images = sampleaccuracy::Decode(dir.Path().string(), 48);
    ASSERT_EQ(images.size(), 48u);
    const std::vector<sampleaccuracy::TrackRow> rows =
        sampleaccuracy::MeasureTrack(images, 0, 47, TrackOptions{});
    ASSERT_EQ(rows.size(), 48u);
    double lowest = 1;
    for (const sampleaccuracy::TrackRow& row : rows) {
        EXPECT_GE(row.iou, 0.95) << "image " << row.image;
        EXPECT_FALSE(row.crossing) << "image " << row.image;
        EXPECT_GT(row.points, 60) << "image " << row.image;
        EXPECT_FALSE(row.lost) << "image " << row.image;
        lowest = std::min(lowest, row.iou);
    }
    std::printf("[ tracking ] sample: lowest IoU %.4f\n", lowest);
    // Backward from the last image as well.
    const std::vector<sampleaccuracy::TrackRow> back =
        sampleaccuracy::MeasureTrack(images, 47, 36, TrackOptions{});
    ASSERT_EQ(back.size(), 12u);
    EXPECT_EQ(back.back().image, 36);
    for (const sampleaccuracy::TrackRow& row : back) {
        EXPECT_GE(row.iou, 0.95) << "image " << row.image;
        EXPECT_FALSE(row.lost) << "image " << row.image;
    }
}

}  // namespace
}  // namespace tavlo
