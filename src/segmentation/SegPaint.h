#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "segmentation/SegView.h"

namespace tavlo {

// The six pens of the segmentation dialog.
enum class SegPen {
    FirstSegment,  // line between two first-segment points
    CurrentCurve,  // curve of the current contour
    OtherCurve,    // curves of the other contours (white dashes on a black band)
    Ring,          // white dot under every point
    Ordinary,      // ordinary point
    Main,          // main point, fingertip, single first-segment point
};

enum class SegLineStyle { Solid, Dot, DashDotDot };

struct SegPenStyle {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    SegLineStyle style = SegLineStyle::Solid;
    int width = 1;
    // A line may be drawn over a solid band of another colour first (haloWidth 0: none), so
    // that it shows on dark and on bright pictures alike.
    int haloWidth = 0;
    std::uint8_t haloRed = 0;
    std::uint8_t haloGreen = 0;
    std::uint8_t haloBlue = 0;
};

SegPenStyle PenStyle(SegPen pen);

// The positions of one draw item. A repaint draws thousands of dots, so a dot or a two-point line
// keeps its positions inline and allocates nothing; a longer polyline moves them to the heap.
class SegPoints {
  public:
    using value_type = DialogPoint;
    using const_iterator = const DialogPoint*;
    using iterator = const_iterator;

    SegPoints() = default;
    SegPoints(std::initializer_list<DialogPoint> points) {
        for (const DialogPoint& p : points) {
            push_back(p);
        }
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const DialogPoint* data() const { return size_ <= kInline ? inline_.data() : heap_.data(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    const DialogPoint& operator[](std::size_t i) const { return data()[i]; }
    const DialogPoint& front() const { return data()[0]; }
    const DialogPoint& back() const { return data()[size_ - 1]; }

    void reserve(std::size_t capacity) {
        if (capacity > kInline) {
            heap_.reserve(capacity);
        }
    }

    void push_back(DialogPoint p) {
        if (size_ < kInline) {
            inline_[size_] = p;
        } else {
            if (size_ == kInline) {
                heap_.assign(inline_.begin(), inline_.end());
            }
            heap_.push_back(p);
        }
        ++size_;
    }

    friend bool operator==(const SegPoints& a, const SegPoints& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SegPoints& a, const std::vector<DialogPoint>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    static constexpr std::size_t kInline = 2;
    std::size_t size_ = 0;
    std::array<DialogPoint, kInline> inline_{};
    std::vector<DialogPoint> heap_;  // all the positions once there are more than kInline
};

// One thing to draw with one pen: a single position is a round dot as wide as the pen (a
// zero-length line with a round cap); two or more positions are a connected polyline.
struct SegDrawItem {
    SegPen pen = SegPen::Ring;
    SegPoints points;
};

// Everything one repaint draws, in drawing order, as plain data: the painter draws the source
// rectangle of the working copy stretched into the display rectangle, then every item.
struct SegDrawList {
    bool painted = false;  // false: no current image, nothing is drawn
    bool drawImage = false;
    DisplayRect display;
    SourceRect source;  // y from the bottom row (see SourceRect::TopDownY)
    std::vector<SegDrawItem> items;
};

}  // namespace tavlo
