/*
 * Checks the in-memory lists of segmentation objects and finger sets, and the selection that
 * points into them. SegSelection is built on a SegStore, and the tests edit the store's lists
 * directly, then ask the selection where its records are now. The object, contour and point
 * selections are nested: without a current object there is no current contour, and without a
 * contour no point. The last test covers the free functions that copy, shift and mark contour
 * points.
 */
#include <gtest/gtest.h>

#include "segmentation/SegRecords.h"

namespace tavlo {
namespace {

// Points lie 10 apart in x, so each position has its own value; y tells one contour from another.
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
    EXPECT_EQ(selection.ObjectIndex(), 2);
    // A failed lookup clears the earlier selection instead of keeping index 2.
    selection.FindCurrentObject(9);
    EXPECT_EQ(selection.ObjectIndex(), -1);

    store.fingers = {FingerSet(4), FingerSet(3), FingerSet(3)};
    EXPECT_EQ(store.FindFingerSet(3), 1);
    EXPECT_EQ(store.FindFingerSet(8), -1);
    // No set exists for image 8, so one is appended with its tips at (-1, -1). The later call for
    // image 3 returns the existing entry and adds nothing.
    FingerSet& made = store.FingerSetFor(8);
    EXPECT_EQ(store.fingers.size(), 4u);
    EXPECT_EQ(made.imageIndex, 8);
    for (const FingerTip& tip : made.tips) {
        EXPECT_EQ(tip, (FingerTip{-1, -1}));
    }
    EXPECT_EQ(&store.FingerSetFor(3), &store.fingers[1]);
}

TEST(SegSelection, FollowsItsRecordsWhereverTheListsMoveThem) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(0, {Line(3)}), Object(1, {Line(3), Line(4, 5)}), Object(2)};
    selection.SelectObject(1);
    selection.SelectContour(1);
    selection.SelectPoint(2);
    const ContourPoint* point = selection.CurrentPoint();
    ASSERT_NE(point, nullptr);
    // Copied by value, so the later comparison does not rely on a pointer held across list edits.
    const ContourPoint picked = *point;

    // An object before it goes and a contour comes before its contour: the same records stay
    // selected at their new positions.
    store.objects.erase(store.objects.begin());
    store.objects[0].contours.insert(store.objects[0].contours.begin(), Line(2, 9));
    EXPECT_EQ(selection.ObjectIndex(), 0);
    EXPECT_EQ(selection.ContourIndex(), 2);
    EXPECT_EQ(selection.PointIndex(), 2);
    EXPECT_EQ(*selection.CurrentPoint(), picked);

    // A point inserted into its contour: position 2 now names another point, so none is held.
    store.objects[0].contours[2].points.insert(store.objects[0].contours[2].points.begin(),
                                               ContourPoint{7, 7, 0});
    EXPECT_EQ(selection.PointIndex(), -1);
    EXPECT_NE(selection.CurrentContour(), nullptr);

    // A copy is another record: the original taken out and a copy put in its place selects
    // nothing.
    const SegObject copy = store.objects[0];
    store.objects[0] = copy;
    EXPECT_EQ(selection.CurrentObject(), nullptr);
    EXPECT_EQ(selection.ContourIndex(), -1);

    // A move keeps the identity.
    selection.SelectObject(1);
    SegObject moved = std::move(store.objects[1]);
    store.objects.erase(store.objects.begin() + 1);
    store.objects.insert(store.objects.begin(), std::move(moved));
    EXPECT_EQ(selection.ObjectIndex(), 0);
    EXPECT_EQ(selection.CurrentObject()->imageIndex, 2);
}

TEST(SegStore, AccessorsNeverReachPastTheLists) {
    SegStore store;
    SegSelection selection(store);
    store.objects = {Object(0, {Line(3)})};
    selection.SelectObject(0);
    selection.SelectContour(0);
    // Selecting index 3 of a three-point contour is accepted, but the accessor returns null
    // because valid positions are 0 to 2.
    selection.SelectPoint(3);
    EXPECT_NE(selection.CurrentContour(), nullptr);
    EXPECT_EQ(selection.CurrentPoint(), nullptr);
    selection.SelectPoint(2);
    EXPECT_EQ(selection.CurrentPoint(), &store.objects[0].contours[0].points[2]);
    selection.SelectContour(1);
    EXPECT_EQ(selection.CurrentPoint(), nullptr);
    selection.SelectObject(-1);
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
    // Copying an object onto itself must not empty its contours before they are read.
    CopyContoursFrom(destination, destination);
    EXPECT_EQ(destination.contours, source.contours);

    ShiftObject(destination, -1, 2);
    EXPECT_EQ(destination.contours[0].points[2], (ContourPoint{19, 2, 0}));
    EXPECT_EQ(destination.contours[1].points[0], (ContourPoint{-1, 7, 0}));
    // The y of 7 plus INT32_MAX would overflow, so the shift stops at the limit instead of
    // wrapping to a negative value.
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

}  // namespace
}  // namespace tavlo
