#include <gtest/gtest.h>

#include "segmentation/SegRecords.h"

namespace tavlo {
namespace {

Contour Line(int n, int y = 0) {
    Contour contour;
    for (int i = 0; i < n; ++i) {
        contour.points.push_back({i * 10, y, 0});
    }
    return contour;
}

SegObject Object(int image, std::vector<Contour> contours = {}) {
    SegObject object;
    object.imageIndex = image;
    object.contours = std::move(contours);
    return object;
}

TEST(SegStore, ObjectLookupTakesTheLastMatchAndFingerLookupTheFirst) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(3), Object(4), Object(3), Object(5)};
    selection.FindCurrentObject(3);
    EXPECT_EQ(selection.currentObject, 2);
    selection.FindCurrentObject(9);
    EXPECT_EQ(selection.currentObject, -1);

    store.fingers = {FingerSet(4), FingerSet(3), FingerSet(3)};
    EXPECT_EQ(store.FindFingerSet(3), 1);
    EXPECT_EQ(store.FindFingerSet(8), -1);
    FingerSet& made = store.FingerSetFor(8);
    EXPECT_EQ(store.fingers.size(), 4u);
    EXPECT_EQ(made.imageIndex, 8);
    for (const FingerTip& tip : made.tips) {
        EXPECT_EQ(tip, (FingerTip{-1, -1}));
    }
    EXPECT_EQ(&store.FingerSetFor(3), &store.fingers[1]);
}

TEST(SegStore, EnsureAppendsAnEmptyObjectOnlyWithoutACurrentOne) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(1)};
    selection.EnsureCurrentObject(6);
    EXPECT_EQ(selection.currentObject, 1);
    EXPECT_EQ(store.objects[1], Object(6));
    selection.EnsureCurrentObject(7);
    EXPECT_EQ(store.objects.size(), 2u);
    // A stale index counts as none.
    selection.currentObject = 5;
    selection.EnsureCurrentObject(7);
    EXPECT_EQ(selection.currentObject, 2);
}

TEST(SegStore, AccessorsNeverReachPastTheLists) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(0, {Line(3)})};
    selection.currentObject = 0;
    selection.currentContour = 0;
    selection.currentPoint = 3;
    EXPECT_NE(selection.CurrentContour(), nullptr);
    EXPECT_EQ(selection.CurrentPoint(), nullptr);
    selection.currentPoint = 2;
    EXPECT_EQ(selection.CurrentPoint(), &store.objects[0].contours[0].points[2]);
    selection.currentContour = 1;
    EXPECT_EQ(selection.CurrentPoint(), nullptr);
    selection.currentObject = -1;
    EXPECT_EQ(selection.CurrentContour(), nullptr);
}

TEST(SegRecords, CopyShiftAndMainPoints) {
    SegObject source = Object(4, {Line(3), Line(2, 5)});
    source.contours[1].inner = true;
    source.contours[0].inner = false;
    source.contours[0].points[1].mainMark = 2;
    SegObject destination = Object(9, {Line(7)});
    CopyContoursFrom(destination, source);
    EXPECT_EQ(destination.imageIndex, 9);
    EXPECT_EQ(destination.contours, source.contours);
    CopyContoursFrom(destination, destination);
    EXPECT_EQ(destination.contours, source.contours);

    ShiftObject(destination, -1, 2);
    EXPECT_EQ(destination.contours[0].points[2], (ContourPoint{19, 2, 0}));
    EXPECT_EQ(destination.contours[1].points[0], (ContourPoint{-1, 7, 0}));
    ShiftObject(destination, 0, INT32_MAX);
    EXPECT_EQ(destination.contours[1].points[0].y, INT32_MAX);

    Contour& c = source.contours[0];
    SetMainPoint(c, 0, 1);
    EXPECT_EQ(MainPointIndex(c, 1), 0);
    EXPECT_EQ(MainPointIndex(c, 2), 1);
    // Giving mark 2 to the holder of mark 1 leaves the contour without main point 1.
    SetMainPoint(c, 0, 2);
    EXPECT_EQ(MainPointIndex(c, 1), -1);
    EXPECT_EQ(MainPointIndex(c, 2), 0);
    EXPECT_EQ(c.points[1].mainMark, 0);
    // Indices from a corrupt file change nothing.
    SetMainPoint(c, 3, 1);
    SetMainPoint(c, -1, 2);
    EXPECT_EQ(MainPointIndex(c, 2), 0);
}

TEST(SegStore, UndoRestoresTheSnapshotOfTheSameImageOnly) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(0, {Line(3)}), Object(2, {Line(4)})};
    // Before any snapshot the snapshot is an empty object of image 0.
    selection.currentObject = 0;
    selection.currentContour = 0;
    selection.currentPoint = 1;
    selection.RestoreSnapshot();
    EXPECT_TRUE(store.objects[0].contours.empty());
    EXPECT_EQ(selection.currentContour, -1);
    EXPECT_EQ(selection.currentPoint, -1);

    selection.currentObject = 1;
    selection.TakeSnapshot();
    EXPECT_EQ(selection.snapshot, store.objects[1]);
    store.objects[1].contours[0].points[0].x = 99;
    selection.RestoreSnapshot();
    EXPECT_EQ(store.objects[1].contours[0].points[0].x, 0);
    store.objects[1].imageIndex = 3;
    store.objects[1].contours.clear();
    selection.RestoreSnapshot();
    EXPECT_TRUE(store.objects[1].contours.empty());
}

}  // namespace
}  // namespace tavlo
