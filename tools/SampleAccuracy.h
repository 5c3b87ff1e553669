// Measures Track and the outline from a box on the program's sample sequence (SampleSequence.h)
// against each image's skin pixels: red above 150 and above blue + 40, opened by a 3 x 3
// square. Shared by the accuracy program, the tests and the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "segmentation/SegMask.h"
#include "sequence/ImageDecoding.h"
#include "tracking/BoxOutline.h"
#include "tracking/Tracking.h"

namespace tavlo::sampleaccuracy {

// width x height bytes, 1 on skin, rows bottom-up like the decoded picture and the records.
struct SkinMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline SkinMask Skin(const DecodedImage& picture) {
    SkinMask raw{picture.Width(), picture.Height(), {}};
    raw.pixels.assign(std::size_t(raw.width) * std::size_t(raw.height), 0);
    for (int y = 0; y < raw.height; ++y) {
        const std::uint8_t* row = picture.Bits() + std::size_t(y) * std::size_t(picture.Stride());
        for (int x = 0; x < raw.width; ++x) {
            const int b = row[3 * x], r = row[3 * x + 2];
            raw.pixels[std::size_t(y) * std::size_t(raw.width) + std::size_t(x)] =
                r > 150 && r > b + 40 ? 1 : 0;
        }
    }
    // Opening by a 3 x 3 square: erosion then dilation; outside the picture counts as skin for
    // the erosion and as none for the dilation, as OpenCV's defaults do.
    const auto pass = [&](const SkinMask& in, bool erode) {
        SkinMask out = in;
        for (int y = 0; y < in.height; ++y) {
            for (int x = 0; x < in.width; ++x) {
                bool any = false, all = true;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = x + dx, v = y + dy;
                        if (u < 0 || v < 0 || u >= in.width || v >= in.height) {
                            continue;
                        }
                        const bool on = in.At(u, v) != 0;
                        any = any || on;
                        all = all && on;
                    }
                }
                out.pixels[std::size_t(y) * std::size_t(in.width) + std::size_t(x)] =
                    (erode ? all : any) ? 1 : 0;
            }
        }
        return out;
    };
    return pass(pass(raw, true), false);
}

inline double IoU(const SegObject& object, const SkinMask& skin) {
    const MaskRaster mask = RasteriseMask(object, skin.width, skin.height);
    std::int64_t both = 0, either = 0;
    for (std::size_t i = 0; i < skin.pixels.size(); ++i) {
        const bool a = mask.pixels[i] != 0, b = skin.pixels[i] != 0;
        both += a && b;
        either += a || b;
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

// The start of a run: the outer contour of the skin, a point about every 10 pixels.
inline SegObject SkinOutline(const SkinMask& skin, int imageIndex) {
    SegObject object;
    object.imageIndex = imageIndex;
    object.contours.push_back(
        SpaceOutline(LargestOutline(skin.pixels.data(), skin.width, skin.height), 10.0));
    return object;
}

// The skin's bounding box grown by `margin` pixels.
inline PixelBox SkinBox(const SkinMask& skin, int margin) {
    PixelBox box{skin.width, skin.height, -1, -1};
    for (int y = 0; y < skin.height; ++y) {
        for (int x = 0; x < skin.width; ++x) {
            if (skin.At(x, y) != 0) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    return {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
}

inline std::string FrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "img%04d.pgm", frame);
    return name;
}

inline std::vector<DecodedImagePtr> Decode(const std::string& dir, int frames) {
    std::vector<DecodedImagePtr> images;
    for (int frame = 0; frame < frames; ++frame) {
        DecodedImagePtr image = LoadImageFile(dir + "/" + FrameName(frame), DecodeOptions{}, nullptr);
        if (!image) {
            return {};
        }
        images.push_back(std::move(image));
    }
    return images;
}

struct TrackRow {
    int image = 0;
    int points = 0;
    double iou = 0;
    bool crossing = false;
    bool lost = false;  // the run's TrackWatch said the outline was lost on this image
};

// Track from image `from`'s skin outline to image `to` (either direction), one row per image
// including the start.
inline std::vector<TrackRow> MeasureTrack(const std::vector<DecodedImagePtr>& images, int from,
                                          int to, const TrackOptions& options) {
    std::vector<TrackRow> rows;
    const int step = to >= from ? 1 : -1;
    SegObject object = SkinOutline(Skin(*images[std::size_t(from)]), from);
    TrackWatch watch;
    for (int i = from;; i += step) {
        bool lost = false;
        if (i != from) {
            TrackResult result = TrackObject(object, nullptr, TrackImage(images[std::size_t(i - step)]),
                                             TrackImage(images[std::size_t(i)]), i, options);
            lost = watch.Lost(result);
            object = std::move(result.object);
        }
        TrackRow row;
        row.image = i;
        row.lost = lost;
        for (const Contour& c : object.contours) {
            row.points += int(c.points.size());
            row.crossing = row.crossing || SelfCrossing(c);
        }
        row.iou = IoU(object, Skin(*images[std::size_t(i)]));
        rows.push_back(row);
        if (i == to) {
            break;
        }
    }
    return rows;
}

// Keyframes on the given images, each holding its skin outline, and a run from each to the
// next as tavlo-cli track --to KEYFRAME makes it: forward from one, backward from the next,
// blended by place (BlendTracked). One row per image from the first keyframe to the last.
inline std::vector<TrackRow> MeasureKeyframes(const std::vector<DecodedImagePtr>& images,
                                              const std::vector<int>& keys,
                                              const TrackOptions& options) {
    std::vector<TrackRow> rows;
    const auto row = [&](const SegObject& object, int i) {
        TrackRow r;
        r.image = i;
        for (const Contour& c : object.contours) {
            r.points += int(c.points.size());
            r.crossing = r.crossing || SelfCrossing(c);
        }
        r.iou = IoU(object, Skin(*images[std::size_t(i)]));
        rows.push_back(r);
    };
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        const int from = keys[k], to = keys[k + 1];
        const SegObject first = SkinOutline(Skin(*images[std::size_t(from)]), from);
        const SegObject last = SkinOutline(Skin(*images[std::size_t(to)]), to);
        std::vector<SegObject> ahead(std::size_t(to - from + 1)), back(ahead.size());
        ahead[0] = first;
        back.back() = last;
        for (int i = from + 1; i < to; ++i) {
            ahead[std::size_t(i - from)] =
                TrackObject(ahead[std::size_t(i - from - 1)], nullptr,
                            TrackImage(images[std::size_t(i - 1)]), TrackImage(images[std::size_t(i)]),
                            i, options)
                    .object;
        }
        for (int i = to - 1; i > from; --i) {
            back[std::size_t(i - from)] =
                TrackObject(back[std::size_t(i - from + 1)], nullptr,
                            TrackImage(images[std::size_t(i + 1)]), TrackImage(images[std::size_t(i)]),
                            i, options)
                    .object;
        }
        if (k == 0) {
            row(first, from);
        }
        for (int i = from + 1; i < to; ++i) {
            row(BlendTracked(ahead[std::size_t(i - from)], back[std::size_t(i - from)],
                             double(i - from) / double(to - from)),
                i);
        }
        row(last, to);
    }
    return rows;
}

}  // namespace tavlo::sampleaccuracy
