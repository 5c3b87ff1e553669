/*
 * Converts decoded pictures to QImage and keeps the copies between paints by mark and sweep.
 * BeginPaint clears the marks, Get sets them on a hit or a new entry, and EndPaint erases what
 * stayed unmarked, so calling EndPaint without the Get calls in between empties the cache.
 */
#include "layers/ThumbnailImages.h"

#include <algorithm>

namespace tavlo {

QImage ToScreenImage(const DecodedImage& picture) {
    if (picture.Bits() == nullptr || picture.Width() <= 0 || picture.Height() <= 0) {
        return QImage();
    }
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.Height(); ++y) {
        // Row y from the top is row (height - 1 - y) from the bottom.
        const std::uint8_t* bgr = picture.Pixels().Row(picture.Height() - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.Width(); ++x) {
            // Source bytes run blue, green, red: pixel 2 takes red from byte 8, green from 7 and
            // blue from 6.
            out[x] = qRgb(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
        }
    }
    return image;
}

void ThumbnailImageCache::BeginPaint() {
    for (Entry& entry : entries_) {
        entry.used = false;
    }
}

void ThumbnailImageCache::EndPaint() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return !entry.used; }),
                   entries_.end());
}

QImage ThumbnailImageCache::Get(const DecodedImagePtr& thumbnail) {
    for (Entry& entry : entries_) {
        // Comparing addresses first spares locking the weak pointer of every other entry.
        if (entry.address == thumbnail.get() && entry.source.lock() == thumbnail) {
            entry.used = true;
            return entry.image;
        }
    }
    entries_.push_back(Entry{thumbnail, thumbnail.get(), ToScreenImage(*thumbnail), true});
    return entries_.back().image;
}

}  // namespace tavlo
