#include "segmentation/SegRecords.h"

#include <cstddef>

namespace tavlo {

namespace {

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
    if (&destination == &source) {
        return;
    }
    destination.contours.clear();
    for (const Contour& contour : source.contours) {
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

void SegSelection::Attach(SegStore& store) {
    if (store_ == &store) {
        return;
    }
    store_ = &store;
    currentObject = -1;
    currentContour = -1;
    currentPoint = -1;
    firstSegment.clear();
}

void SegSelection::FindCurrentObject(int imageIndex) {
    const std::vector<SegObject>& objects = store_->objects;
    currentObject = -1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].imageIndex == imageIndex) {
            currentObject = int(i);
        }
    }
}

void SegSelection::EnsureCurrentObject(int imageIndex) {
    if (CurrentObject() != nullptr) {
        return;
    }
    SegObject object;
    object.imageIndex = imageIndex;
    store_->objects.push_back(std::move(object));
    currentObject = int(store_->objects.size()) - 1;
}

int SegStore::FindFingerSet(int imageIndex) const {
    for (std::size_t i = 0; i < fingers.size(); ++i) {
        if (fingers[i].imageIndex == imageIndex) {
            return int(i);
        }
    }
    return -1;
}

FingerSet& SegStore::FingerSetFor(int imageIndex) {
    const int found = FindFingerSet(imageIndex);
    if (found >= 0) {
        return fingers[std::size_t(found)];
    }
    fingers.emplace_back(imageIndex);
    return fingers.back();
}

void SegSelection::TakeSnapshot() {
    if (const SegObject* object = CurrentObject()) {
        CopyContoursFrom(snapshot, *object);
        snapshot.imageIndex = object->imageIndex;
    }
}

void SegSelection::DropStale() {
    if (currentObject >= int(store_->objects.size())) {
        currentObject = -1;
    }
    const SegObject* object = CurrentObject();
    if (object == nullptr || currentContour >= int(object->contours.size())) {
        currentContour = -1;
    }
    const Contour* contour = CurrentContour();
    if (contour == nullptr || currentPoint >= int(contour->points.size())) {
        currentPoint = -1;
    }
}

void SegSelection::RestoreSnapshot() {
    SegObject* object = CurrentObject();
    if (object != nullptr && snapshot.imageIndex == object->imageIndex) {
        CopyContoursFrom(*object, snapshot);
    }
    currentContour = -1;
    currentPoint = -1;
}

SegObject* SegSelection::CurrentObject() {
    return At(store_->objects, currentObject);
}

const SegObject* SegSelection::CurrentObject() const {
    return const_cast<SegSelection*>(this)->CurrentObject();
}

Contour* SegSelection::CurrentContour() {
    SegObject* object = CurrentObject();
    return object != nullptr ? At(object->contours, currentContour) : nullptr;
}

const Contour* SegSelection::CurrentContour() const {
    return const_cast<SegSelection*>(this)->CurrentContour();
}

ContourPoint* SegSelection::CurrentPoint() {
    Contour* contour = CurrentContour();
    return contour != nullptr ? At(contour->points, currentPoint) : nullptr;
}

const ContourPoint* SegSelection::CurrentPoint() const {
    return const_cast<SegSelection*>(this)->CurrentPoint();
}

}  // namespace tavlo
