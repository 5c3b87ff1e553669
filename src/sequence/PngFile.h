#pragma once

#include <string>

#include "sequence/DecodedImage.h"

namespace tavlo {

// The picture as PNG file bytes, top row first as it is shown; false when it cannot be encoded.
bool EncodePng(const DecodedImage& image, std::string& bytes);

}  // namespace tavlo
