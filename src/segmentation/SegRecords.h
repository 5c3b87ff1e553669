#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavlo {

// Image coordinates throughout the segmentation layer: x from the left edge, y counted from the
// bottom row upwards, integer pixels, never clamped to the image.
struct ImagePoint {
    int x = 0;
    int y = 0;
    bool operator==(const ImagePoint&) const = default;
};

struct ContourPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t mainMark = 0;  // 0 ordinary, 1 main point 1, 2 main point 2
    bool operator==(const ContourPoint&) const = default;
};

// One closed outline. A fresh contour is inner; whoever creates it sets the flag it needs.
struct Contour {
    std::vector<ContourPoint> points;
    bool inner = true;
    bool operator==(const Contour&) const = default;
};

// The annotation of one object on the image at `imageIndex` of the document's file list.
struct SegObject {
    std::int32_t imageIndex = 0;
    std::vector<Contour> contours;
    bool operator==(const SegObject&) const = default;
};

enum Finger { kThumb = 0, kIndex, kMiddle, kRing, kLittle, kFingerCount };

struct FingerTip {
    std::int32_t x = -1;
    std::int32_t y = -1;
    // x alone decides: a tip with x = -1 is unset whatever its y.
    bool IsSet() const { return x != -1; }
    bool operator==(const FingerTip&) const = default;
};

// The five fingertips of one image, in the order Thumb, Index, Middle, Ring, Little.
struct FingerSet {
    explicit FingerSet(std::int32_t image = 0) : imageIndex(image) {}
    std::array<FingerTip, kFingerCount> tips{};
    std::int32_t imageIndex = 0;
    bool operator==(const FingerSet&) const = default;
};

// Replaces the contours of `destination` by copies of those of `source` (flags, positions and
// marks); `imageIndex` is left alone. Copying an object onto itself leaves it unchanged.
void CopyContoursFrom(SegObject& destination, const SegObject& source);
// Moves every point of every contour of the object by (dx, dy).
void ShiftObject(SegObject& object, int dx, int dy);
// Takes `mark` (1 or 2) from the first point holding it and gives it to the point at `index`.
// Does nothing for an index outside the contour or another mark, so a corrupt file cannot
// address a point that does not exist.
void SetMainPoint(Contour& contour, int index, int mark);
// Index of the first point holding `mark`, -1 when none does.
int MainPointIndex(const Contour& contour, int mark);

// The records of one segmentation layer: what the annotation file holds of it.
class SegStore {
  public:
    std::vector<SegObject> objects;
    std::vector<FingerSet> fingers;

    // Index of the first finger set of the image, -1 when there is none.
    int FindFingerSet(int imageIndex) const;
    // The first finger set of the image, appended (all tips unset) when there is none.
    FingerSet& FingerSetFor(int imageIndex);
};

// What a window showing a segmentation layer has selected in its records: one object, one
// contour and one point, the positions clicked before a contour exists, and the snapshot the
// window's Undo restores. It is the window's, not the layer's: two windows could select apart,
// and an undo of the records leaves it to the window to drop what no longer exists. The
// indices may go stale (a contour is deleted, a file is read); the accessors check them, so a
// stale index is never dereferenced.
class SegSelection {
  public:
    explicit SegSelection(SegStore& store) : store_(&store) {}
    // The records selected in; the selection is cleared when they are other records.
    void Attach(SegStore& store);
    SegStore& Store() { return *store_; }
    const SegStore& Store() const { return *store_; }

    // What Undo restores; an empty object of image 0 until the first snapshot.
    SegObject snapshot;
    // Positions clicked before a contour exists (0 to 2 entries).
    std::vector<ImagePoint> firstSegment;
    int currentObject = -1;
    int currentContour = -1;
    int currentPoint = -1;

    // The last object of the image becomes the current object (-1 when there is none).
    void FindCurrentObject(int imageIndex);
    // Appends an empty object for the image when there is no current object.
    void EnsureCurrentObject(int imageIndex);

    // Copies the current object, if any, into the snapshot.
    void TakeSnapshot();
    // Undo: copies the snapshot back when it belongs to the current object's image; the
    // selection of contour and point is cleared in any case.
    void RestoreSnapshot();
    // Drops a current object, contour or point the records no longer hold.
    void DropStale();

    // The selected records, or null when the index names none.
    SegObject* CurrentObject();
    const SegObject* CurrentObject() const;
    Contour* CurrentContour();
    const Contour* CurrentContour() const;
    ContourPoint* CurrentPoint();
    const ContourPoint* CurrentPoint() const;

  private:
    SegStore* store_;
};

}  // namespace tavlo
