#pragma once

#include <memory>
#include <vector>

#include <QImage>

#include "sequence/DecodedImage.h"

namespace tavlo {

// A picture as the screen takes it: 32-bit RGB, rows top-down. Drawing the buffer's bottom-up
// BGR rows directly means converting and mirroring them at every paint, which costs more than
// the rest of the strip's paint together.
QImage ToScreenImage(const DecodedImage& picture);

// Screen copies of the thumbnails a strip shows, kept from one paint to the next: while the
// sequence plays, all but one thumbnail of the strip stay the same. A copy is made once per
// thumbnail and dropped when a paint no longer shows it.
class ThumbnailImageCache {
  public:
    // Call around each paint; Get between them.
    void BeginPaint();
    void EndPaint();
    // The screen copy of `thumbnail` (which must not be null); QImage shares its pixels, so
    // the copy handed out costs nothing and stays valid whatever the cache does next.
    QImage Get(const DecodedImagePtr& thumbnail);
    int Size() const { return int(entries_.size()); }

  private:
    struct Entry {
        // Weak, so that the cache never keeps a picture the buffer has released; a new picture
        // that happens to get the old one's address does not match an expired entry.
        std::weak_ptr<const DecodedImage> source;
        const DecodedImage* address = nullptr;
        QImage image;
        bool used = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace tavlo
