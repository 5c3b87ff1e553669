#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavlo {

// The identity of a record (an object or a contour) for as long as the program runs: what a
// window's selection and the undo commands hold. Positions in the lists shift whenever an undo
// takes a record out or puts one back, so a position kept across an edit may come to name
// another record; an identity never does. A copy is another record and gets an identity of its
// own; a move keeps it. It takes no part in comparing records: equal records are equal in what
// the annotation file holds.
class RecordId {
  public:
    RecordId() noexcept : value_(Next()) {}
    RecordId(const RecordId&) noexcept : value_(Next()) {}
    RecordId(RecordId&& other) noexcept : value_(other.value_) {}
    RecordId& operator=(const RecordId& other) noexcept {
        if (this != &other) {
            value_ = Next();
        }
        return *this;
    }
    RecordId& operator=(RecordId&& other) noexcept {
        value_ = other.value_;
        return *this;
    }
    std::uint64_t Value() const { return value_; }

  private:
    static std::uint64_t Next() noexcept;
    std::uint64_t value_;
};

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
    RecordId id;
    bool operator==(const Contour& other) const {
        return points == other.points && inner == other.inner;
    }
};

// The annotation of one object on the image at `imageIndex` of the document's file list.
struct SegObject {
    std::int32_t imageIndex = 0;
    std::vector<Contour> contours;
    RecordId id;
    bool operator==(const SegObject& other) const {
        return imageIndex == other.imageIndex && contours == other.contours;
    }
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
    // Position of the object with identity `id`, -1 when the store holds none. `hint` is where
    // it was last seen: the position is checked there first, so that a caller who kept it pays
    // for a search only when the list changed around the object.
    int FindObject(std::uint64_t id, int hint = -1) const;
};

// Position of the contour with identity `id` in `object`, -1 when there is none.
int FindContour(const SegObject& object, std::uint64_t id, int hint = -1);

// What a window showing a segmentation layer has selected in its records: one object, one
// contour and one point, the positions clicked before a contour exists, and the snapshot the
// window's Undo restores. It is the window's, not the layer's: two windows could select apart.
// The object and the contour are held by identity, so an undo that takes records out of the
// lists or puts them back never makes the selection name another record: what is gone is no
// longer selected, what moved is found where it went. The point is held by its position in its
// contour together with the contour's length: an edit that inserts or removes points in that
// contour deselects it rather than let it name a neighbour.
class SegSelection {
  public:
    explicit SegSelection(const SegStore& store) : store_(&store) {}
    // The records selected in; the selection is cleared when they are other records. A
    // selection only reads them: edits go through the commands.
    void Attach(const SegStore& store);
    const SegStore& Store() const { return *store_; }

    // What Undo restores; an empty object of image 0 until the first snapshot.
    SegObject snapshot;
    // Positions clicked before a contour exists (0 to 2 entries).
    std::vector<ImagePoint> firstSegment;

    // The positions of the selected records in the records as they are now, -1 for none.
    int ObjectIndex() const;
    int ContourIndex() const;
    int PointIndex() const;
    // Selects the record at a position (of the current object's contours, of the current
    // contour's points); a position that names none selects nothing at that level.
    void SelectObject(int index);
    void SelectContour(int index);
    void SelectPoint(int index);
    // Selects the object and contour with these identities (0: none).
    void SelectById(std::uint64_t object, std::uint64_t contour);
    std::uint64_t ObjectId() const { return ObjectIndex() >= 0 ? objectId_ : 0; }
    std::uint64_t ContourId() const { return ContourIndex() >= 0 ? contourId_ : 0; }

    // The last object of the image becomes the current object (none when there is none).
    void FindCurrentObject(int imageIndex);

    // Copies the current object, if any, into the snapshot.
    void TakeSnapshot();
    // Forgets whatever the records no longer hold (an undo took it away, an edit changed the
    // length of the selected point's contour).
    void DropStale();

    // The selected records, or null when nothing is selected at that level.
    const SegObject* CurrentObject() const;
    const Contour* CurrentContour() const;
    const ContourPoint* CurrentPoint() const;

  private:
    const SegStore* store_;
    std::uint64_t objectId_ = 0;
    std::uint64_t contourId_ = 0;
    // Where the records were last found; checked first, searched again when they moved.
    mutable int objectAt_ = -1;
    mutable int contourAt_ = -1;
    mutable int pointAt_ = -1;
    std::size_t pointContourLength_ = 0;
};

}  // namespace tavlo
