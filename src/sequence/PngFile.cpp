/*
 * Copies a decoded image into a QImage and has Qt encode it as PNG in memory, replacing the
 * caller's bytes only on success.
 */
#include "sequence/PngFile.h"

#include <QBuffer>
#include <QImage>

#include <cstring>

namespace tavlo {

bool EncodePng(const DecodedImage& image, std::string& bytes) {
    if (image.Width() <= 0 || image.Height() <= 0) {
        return false;
    }
    QImage picture(image.Width(), image.Height(), QImage::Format_BGR888);
    if (picture.isNull()) {
        return false;
    }
    // Our rows run bottom-up.
    const std::size_t rowBytes = std::size_t(image.Width()) * 3;
    // QImage pads scan lines to four-byte multiples, so rows are copied singly; with height 3, y =
    // 0 takes row 2.
    for (int y = 0; y < image.Height(); ++y) {
        std::memcpy(picture.scanLine(y), image.Pixels().Row(image.Height() - 1 - y), rowBytes);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        return false;
    }
    bytes.assign(encoded.constData(), std::size_t(encoded.size()));
    return true;
}

}  // namespace tavlo
