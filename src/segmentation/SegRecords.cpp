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

void SegStore::FindCurrentObject(int imageIndex) {
    currentObject = -1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].imageIndex == imageIndex) {
            currentObject = int(i);
        }
    }
}

void SegStore::EnsureCurrentObject(int imageIndex) {
    if (CurrentObject() != nullptr) {
        return;
    }
    SegObject object;
    object.imageIndex = imageIndex;
    objects.push_back(std::move(object));
    currentObject = int(objects.size()) - 1;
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

void SegStore::TakeSnapshot() {
    if (const SegObject* object = CurrentObject()) {
        CopyContoursFrom(snapshot, *object);
        snapshot.imageIndex = object->imageIndex;
    }
}

void SegStore::RestoreSnapshot() {
    SegObject* object = CurrentObject();
    if (object != nullptr && snapshot.imageIndex == object->imageIndex) {
        CopyContoursFrom(*object, snapshot);
    }
    currentContour = -1;
    currentPoint = -1;
}

SegObject* SegStore::CurrentObject() {
    return At(objects, currentObject);
}

const SegObject* SegStore::CurrentObject() const {
    return const_cast<SegStore*>(this)->CurrentObject();
}

Contour* SegStore::CurrentContour() {
    SegObject* object = CurrentObject();
    return object != nullptr ? At(object->contours, currentContour) : nullptr;
}

const Contour* SegStore::CurrentContour() const {
    return const_cast<SegStore*>(this)->CurrentContour();
}

ContourPoint* SegStore::CurrentPoint() {
    Contour* contour = CurrentContour();
    return contour != nullptr ? At(contour->points, currentPoint) : nullptr;
}

const ContourPoint* SegStore::CurrentPoint() const {
    return const_cast<SegStore*>(this)->CurrentPoint();
}

}  // namespace tavlo
