#pragma once

#include "sequence/DecodedImage.h"

namespace tavlo {

// The height thumbnails are kept at: the timeline strip draws them 120 pixels high.
inline constexpr int kThumbnailHeight = 120;

// A small copy of `image` for the timeline strip, `height` pixels high with the picture's
// aspect (pictures no higher than that are shared as they are). Each thumbnail pixel averages
// four samples spread over its source area, which is plenty for a 120-pixel preview and costs
// next to nothing beside the decoding.
DecodedImagePtr MakeThumbnail(const DecodedImagePtr& image, int height = kThumbnailHeight);

}  // namespace tavlo
