/*
 * Edits contour and fingertip records, and keeps a selection that survives changes to the lists it
 * refers to. Objects and contours carry numbers that are unique within the process; the selection
 * stores those numbers together with last known positions, which serve only as search hints. Its
 * queries resolve downwards, from object to contour to point, so a level that is gone makes the
 * levels below it read as unselected. A failed lookup gives -1 or null, and identity 0 stands for
 * no record.
 */
#include "segmentation/SegRecords.h"

#include <atomic>
#include <cstddef>

namespace tavlo {

namespace {

// Saturation loses distance: 2147483640 shifted by 10 stops at 2147483647, and shifting back by 10
// gives 2147483637, not the starting value.
std::int32_t Add(std::int32_t a, int b) {
    // Shifting a point past the edge of the number range would wrap it to the far side.
    const std::int64_t sum = std::int64_t(a) + b;
    if (sum > INT32_MAX) {
        return INT32_MAX;
    }
    if (sum < INT32_MIN) {
        return INT32_MIN;
    }
    return std::int32_t(sum);
}

template <typename T>
T* At(std::vector<T>& list, int index) {
    return (index >= 0 && std::size_t(index) < list.size()) ? &list[std::size_t(index)] : nullptr;
}

}  // namespace

void CopyContoursFrom(SegObject& destination, const SegObject& source) {
    // Clearing the destination would also empty the source if both were the same object.
    if (&destination == &source) {
        return;
    }
    destination.contours.clear();
    for (const Contour& contour : source.contours) {
        // A default-constructed contour draws a new identity and the move into the list keeps it,
        // so a copy cannot be found under the source contour's id.
        Contour copy;
        copy.inner = contour.inner;
        copy.points.reserve(contour.points.size());
        for (const ContourPoint& point : contour.points) {
            copy.points.push_back({point.x, point.y, point.mainMark});
        }
        destination.contours.push_back(std::move(copy));
    }
}

void ShiftObject(SegObject& object, int dx, int dy) {
    for (Contour& contour : object.contours) {
        for (ContourPoint& point : contour.points) {
            point.x = Add(point.x, dx);
            point.y = Add(point.y, dy);
        }
    }
}

void SetMainPoint(Contour& contour, int index, int mark) {
    if ((mark != 1 && mark != 2) || index < 0 || std::size_t(index) >= contour.points.size()) {
        return;
    }
    for (ContourPoint& point : contour.points) {
        if (point.mainMark == mark) {
            point.mainMark = 0;
            break;
        }
    }
    // A point holds one mark at a time: giving mark 2 to the point that held mark 1 leaves the
    // contour without a mark 1.
    contour.points[std::size_t(index)].mainMark = mark;
}

int MainPointIndex(const Contour& contour, int mark) {
    for (std::size_t i = 0; i < contour.points.size(); ++i) {
        if (contour.points[i].mainMark == mark) {
            return int(i);
        }
    }
    return -1;
}

std::uint64_t RecordId::Next() noexcept {
    // Identities are handed out in blocks, so that records made on several threads (the file
    // reader, tracking) need one atomic step per million records, not one per record.
    static std::atomic<std::uint64_t> blocks{1};
    constexpr std::uint64_t kBlock = std::uint64_t(1) << 20;
    thread_local std::uint64_t next = 0;
    thread_local std::uint64_t end = 0;
    // Both counters start at 0 in each thread, so a thread's first call fetches a block. `blocks`
    // starts at 1, which makes the first identity 1048576 and keeps 0 free to mean no record.
    // Relaxed order is enough because only the uniqueness of the block number matters.
    if (next == end) {
        next = blocks.fetch_add(1, std::memory_order_relaxed) * kBlock;
        end = next + kBlock;
    }
    return next++;
}

int SegStore::FindFingerSet(int imageIndex) const {
    for (std::size_t i = 0; i < fingers.size(); ++i) {
        if (fingers[i].imageIndex == imageIndex) {
            return int(i);
        }
    }
    return -1;
}

// The reference points into `fingers` and holds only until that list next grows or is rearranged.
FingerSet& SegStore::FingerSetFor(int imageIndex) {
    const int found = FindFingerSet(imageIndex);
    if (found >= 0) {
        return fingers[std::size_t(found)];
    }
    fingers.emplace_back(imageIndex);
    return fingers.back();
}

namespace {

template <typename Record>
int FindRecord(const std::vector<Record>& list, std::uint64_t id, int hint) {
    if (id == 0) {
        return -1;
    }
    // The identity at the hinted position is compared before the hint is used, so a stale or
    // out-of-range hint costs a full search but cannot give a wrong record.
    if (hint >= 0 && std::size_t(hint) < list.size() && list[std::size_t(hint)].id.Value() == id) {
        return hint;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id.Value() == id) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace

int SegStore::FindObject(std::uint64_t id, int hint) const {
    return FindRecord(objects, id, hint);
}

int FindContour(const SegObject& object, std::uint64_t id, int hint) {
    return FindRecord(object.contours, id, hint);
}

void SegSelection::Attach(const SegStore& store) {
    if (store_ == &store) {
        return;
    }
    store_ = &store;
    // Clearing the object is enough to hide the contour and the point, since both are looked up
    // through it. The snapshot is kept.
    SelectObject(-1);
    firstSegment.clear();
}

// Stores the position found as the next hint, so even this const call writes to the selection.
int SegSelection::ObjectIndex() const {
    objectAt_ = store_->FindObject(objectId_, objectAt_);
    return objectAt_;
}

int SegSelection::ContourIndex() const {
    const SegObject* object = CurrentObject();
    contourAt_ = object != nullptr ? FindContour(*object, contourId_, contourAt_) : -1;
    return contourAt_;
}

int SegSelection::PointIndex() const {
    const Contour* contour = CurrentContour();
    if (contour == nullptr || pointAt_ < 0 || contour->points.size() != pointContourLength_ ||
        std::size_t(pointAt_) >= contour->points.size()) {
        // The deselection is lasting: if the contour later regains its old length, the point stays
        // unselected.
        pointAt_ = -1;
    }
    return pointAt_;
}

// The contour identity is left as it was. It does not resolve inside another object, but is found
// again if its own object is reselected before DropStale runs.
void SegSelection::SelectObject(int index) {
    const bool valid = index >= 0 && std::size_t(index) < store_->objects.size();
    objectId_ = valid ? store_->objects[std::size_t(index)].id.Value() : 0;
    objectAt_ = valid ? index : -1;
}

void SegSelection::SelectContour(int index) {
    const SegObject* object = CurrentObject();
    const bool valid =
        object != nullptr && index >= 0 && std::size_t(index) < object->contours.size();
    const std::uint64_t id = valid ? object->contours[std::size_t(index)].id.Value() : 0;
    // Selecting the same contour again keeps the selected point; another contour, or none, drops
    // it.
    if (id != contourId_ || id == 0) {
        pointAt_ = -1;
    }
    contourId_ = id;
    contourAt_ = valid ? index : -1;
}

void SegSelection::SelectPoint(int index) {
    const Contour* contour = CurrentContour();
    const bool valid =
        contour != nullptr && index >= 0 && std::size_t(index) < contour->points.size();
    pointAt_ = valid ? index : -1;
    pointContourLength_ = valid ? contour->points.size() : 0;
}

// The identities are stored unchecked and resolved at the next query; the -1 hints make that query
// search the lists.
void SegSelection::SelectById(std::uint64_t object, std::uint64_t contour) {
    objectId_ = object;
    contourId_ = contour;
    objectAt_ = -1;
    contourAt_ = -1;
    pointAt_ = -1;
}

void SegSelection::FindCurrentObject(int imageIndex) {
    const std::vector<SegObject>& objects = store_->objects;
    int found = -1;
    // The loop runs to the end so that a later match replaces an earlier one: with image indexes
    // 4, 7, 4, asking for image 4 selects position 2.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].imageIndex == imageIndex) {
            found = int(i);
        }
    }
    SelectObject(found);
}

// With no current object the previous snapshot stays in place.
void SegSelection::TakeSnapshot() {
    if (const SegObject* object = CurrentObject()) {
        CopyContoursFrom(snapshot, *object);
        snapshot.imageIndex = object->imageIndex;
    }
}

// A failed lookup alone keeps the identity, so a record put back into the list would become
// selected again. Zeroing it here makes the loss final.
void SegSelection::DropStale() {
    if (ObjectIndex() < 0) {
        objectId_ = 0;
    }
    if (ContourIndex() < 0) {
        contourId_ = 0;
    }
    PointIndex();
}

// The pointer leads into the store's list and must not be kept across an edit of that list.
const SegObject* SegSelection::CurrentObject() const {
    const int index = ObjectIndex();
    return index >= 0 ? &store_->objects[std::size_t(index)] : nullptr;
}

const Contour* SegSelection::CurrentContour() const {
    const SegObject* object = CurrentObject();
    const int index = ContourIndex();
    return object != nullptr && index >= 0 ? &object->contours[std::size_t(index)] : nullptr;
}

const ContourPoint* SegSelection::CurrentPoint() const {
    const Contour* contour = CurrentContour();
    const int index = PointIndex();
    return contour != nullptr && index >= 0 ? &contour->points[std::size_t(index)] : nullptr;
}

}  // namespace tavlo
