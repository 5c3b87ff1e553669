// The repaint of the segmentation dialog, computed as a draw list: the widget's paint handler
// only draws what this returns.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "control/SegEditor.h"
#include "segmentation/Truncate.h"

namespace tavlo {

namespace {

std::string Counter(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// "%f" of a value, with '.' whatever the C locale says.
std::string FixedSix(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// Built in place: a dot is the bulk of a repaint's items.
void AddDot(SegDrawList& list, SegPen pen, DialogPoint at) {
    SegDrawItem& dot = list.items.emplace_back();
    dot.pen = pen;
    dot.points.push_back(at);
}

// A red dot on a white one, as wide as a main point.
void AddRedDot(SegDrawList& list, DialogPoint at) {
    AddDot(list, SegPen::Ring, at);
    AddDot(list, SegPen::Main, at);
}

// Lines join consecutive visible positions only; an invisible position breaks the polyline.
// A contour is closed, as its mask is: the last position is joined to the first.
void AddCurve(SegDrawList& list, const SegView& view, SegPen pen,
              const std::vector<ImagePoint>& curve) {
    const std::size_t n = curve.size();
    const bool closed = n > 2 && !(curve.front() == curve.back());
    // Position k of the closed path: 0 … n - 1, then position 0 again.
    const std::size_t count = closed ? n + 1 : n;
    const auto at = [&](std::size_t k) -> const ImagePoint& { return curve[k == n ? 0 : k]; };
    const auto visible = [&](std::size_t k) { return view.IsVisible({at(k).x, at(k).y}); };
    std::size_t first = 0;
    while (first < count) {
        while (first < count && !visible(first)) {
            ++first;
        }
        std::size_t last = first;
        while (last < count && visible(last)) {
            ++last;
        }
        if (last - first >= 2) {
            SegDrawItem& item = list.items.emplace_back();
            item.pen = pen;
            SegPoints& run = item.points;
            run.reserve(last - first);
            for (std::size_t k = first; k != last; ++k) {
                run.push_back({at(k).x, at(k).y});
            }
        }
        first = last;
    }
}

}  // namespace

SegPenStyle PenStyle(SegPen pen) {
    switch (pen) {
        case SegPen::FirstSegment:
            return {255, 0, 0, SegLineStyle::Dot, 1};
        case SegPen::CurrentCurve:
            return {255, 255, 0, SegLineStyle::Solid, 1};
        case SegPen::OtherCurve:
            // White dashes on a solid black line: one of the two shows on any picture.
            return {255, 255, 255, SegLineStyle::DashDotDot, 1, 1, 0, 0, 0};
        case SegPen::Ring:
            return {255, 255, 255, SegLineStyle::Solid, 7};
        case SegPen::Ordinary:
            return {0, 80, 0, SegLineStyle::Solid, 5};
        case SegPen::Main:
            return {255, 0, 0, SegLineStyle::Solid, 5};
    }
    return {};
}

void SegEditor::UpdateCounters() {
    const SegObject* object = sel_.CurrentObject();
    const int firstSegment = int(sel_.firstSegment.size());
    if (object == nullptr) {
        controls_.contourCounter = "Contours: None";
        controls_.pointCounter = Counter("Points: %i", firstSegment, 0);
        return;
    }
    controls_.contourCounter =
        Counter("Contour: %i/%i", sel_.ContourIndex() + 1, int(object->contours.size()));
    if (const Contour* contour = sel_.CurrentContour()) {
        controls_.pointCounter =
            Counter("Point: %i/%i", sel_.PointIndex() + 1, int(contour->points.size()));
    } else {
        controls_.pointCounter = Counter("Points: %i", firstSegment, 0);
    }
}

const std::vector<ImagePoint>& SegEditor::CurveOfContour(std::size_t index,
                                                         std::vector<ImagePoint>& positions,
                                                         float step) {
    if (curves_.size() <= index) {
        curves_.resize(index + 1);
    }
    CachedCurve& cached = curves_[index];
    // The step bit for bit, so that a NaN step, never equal to itself, still finds its curve.
    if (cached.positions != positions ||
        std::bit_cast<std::uint32_t>(cached.step) != std::bit_cast<std::uint32_t>(step)) {
        ContourCurve(positions, step, curveWorkspace_, cached.curve);
        cached.positions.swap(positions);
        cached.step = step;
    }
    return cached.curve;
}

const SegDrawList& SegEditor::Repaint(int windowWidth, int windowHeight) {
    // Emptied rather than replaced: the item list keeps its storage from one repaint to the next.
    SegDrawList& list = drawList_;
    list.items.clear();
    list.painted = false;
    list.drawImage = false;
    list.display = {};
    list.source = {};
    const DecodedImagePtr image = document_.sequence.currentImage;
    if (image == nullptr) {
        return list;
    }
    list.painted = true;
    const bool changed = view_.UpdateImage(image);
    if (changed) {
        sel_.SelectContour(-1);
    }
    sel_.FindCurrentObject(CurrentIndex());
    if (changed && sel_.CurrentObject() != nullptr) {
        sel_.TakeSnapshot();
    }
    UpdateCounters();

    view_.ComputeDisplay(windowWidth, windowHeight);
    list.display = view_.Display();
    list.source = view_.ImageSource();
    list.drawImage = list.display.Width() > 0 && list.display.Height() > 0;

    if (controls_.show) {
        const int set = store_->FindFingerSet(CurrentIndex());
        if (set >= 0) {
            for (const FingerTip& tip : store_->fingers[std::size_t(set)].tips) {
                if (!tip.IsSet()) {
                    continue;
                }
                const DialogPoint at = view_.ImageToDisplay(tip.x, tip.y);
                if (view_.IsVisible(at)) {
                    AddRedDot(list, at);
                }
            }
        }
    } else {
        if (sel_.firstSegment.size() == 2) {
            const DialogPoint a =
                view_.ImageToDisplay(sel_.firstSegment[0].x, sel_.firstSegment[0].y);
            const DialogPoint b =
                view_.ImageToDisplay(sel_.firstSegment[1].x, sel_.firstSegment[1].y);
            if (view_.IsVisible(b)) {
                list.items.push_back({SegPen::FirstSegment, {a, b}});
            }
        }
        const SegObject* object = sel_.CurrentObject();
        const int currentContour = sel_.ContourIndex();
        const int currentPoint = sel_.PointIndex();
        const float step = ToFloat(ReadLeadingDouble(controls_.smooth));
        for (std::size_t c = 0; object != nullptr && c < object->contours.size(); ++c) {
            const Contour& contour = object->contours[c];
            const bool isCurrent = int(c) == currentContour;
            std::vector<ImagePoint>& positions = curvePositions_;
            positions.clear();
            for (std::size_t i = 0; i < contour.points.size(); ++i) {
                const ContourPoint& point = contour.points[i];
                const DialogPoint at = view_.ImageToDisplay(point.x, point.y);
                positions.push_back({at.x, at.y});
                if (!view_.IsVisible(at)) {
                    continue;
                }
                AddDot(list, SegPen::Ring, at);
                // The current point stays a plain white dot.
                if (!(isCurrent && int(i) == currentPoint)) {
                    AddDot(list, point.mainMark != 0 ? SegPen::Main : SegPen::Ordinary, at);
                }
            }
            if (contour.points.size() > 1) {
                const std::vector<ImagePoint>& curve = CurveOfContour(c, positions, step);
                controls_.energy = FixedSix(0.0);
                if (curve.size() > 1) {
                    AddCurve(list, view_, isCurrent ? SegPen::CurrentCurve : SegPen::OtherCurve,
                             curve);
                }
            }
        }
    }
    if (sel_.firstSegment.size() == 1) {
        AddRedDot(list, view_.ImageToDisplay(sel_.firstSegment[0].x, sel_.firstSegment[0].y));
    }
    return list;
}

}  // namespace tavlo
