#include "annotation/CocoExport.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "sequence/ImageDecoding.h"

namespace tavlo {

namespace {

// The JSON is written by hand rather than through a document tree: an export of a long
// sequence holds hundreds of thousands of coordinates, and std::to_chars writes each one as the
// shortest text that reads back as exactly the same double, without building a tree first.
class JsonText {
  public:
    std::string text;

    void Raw(std::string_view part) { text.append(part); }
    void Number(double value) {
        if (!std::isfinite(value)) {
            value = 0;
        }
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.append(buffer, result.ptr);
    }
    // A coordinate as hundredths of a pixel: "12", "12.5", "12.25", never more decimals.
    // Training tools read polygons as single floats anyway, and 17 digits per coordinate made
    // the file many times larger than the outline it describes.
    void Hundredths(double value) {
        if (!std::isfinite(value)) {
            value = 0;
        }
        const auto cents = std::int64_t(std::llround(value * 100));
        const std::int64_t magnitude = cents < 0 ? -cents : cents;
        if (cents < 0) {
            text.push_back('-');
        }
        Integer(magnitude / 100);
        const int fraction = int(magnitude % 100);
        if (fraction != 0) {
            text.push_back('.');
            text.push_back(char('0' + fraction / 10));
            if (fraction % 10 != 0) {
                text.push_back(char('0' + fraction % 10));
            }
        }
    }
    void Integer(std::int64_t value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.append(buffer, result.ptr);
    }
    // Names are UTF-8; bytes that are not (a file name from another system) become U+FFFD so
    // that the document stays valid JSON.
    void String(const std::string& value) {
        const QByteArray utf8 = QString::fromUtf8(value.data(), qsizetype(value.size())).toUtf8();
        text.push_back('"');
        for (const char c : utf8) {
            switch (c) {
                case '"':
                    text.append("\\\"");
                    break;
                case '\\':
                    text.append("\\\\");
                    break;
                case '\n':
                    text.append("\\n");
                    break;
                case '\r':
                    text.append("\\r");
                    break;
                case '\t':
                    text.append("\\t");
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char escape[8];
                        std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                        text.append(escape);
                    } else {
                        text.push_back(c);
                    }
            }
        }
        text.push_back('"');
    }
    void Key(std::string_view key) {
        text.push_back('"');
        text.append(key);
        text.append("\":");
    }
};

constexpr std::array<const char*, kFingerCount> kKeypointNames = {"thumb", "index", "middle",
                                                                  "ring", "little"};

bool Exported(const Layer& layer, const std::string& onlyLayer) {
    return layer.GetType() == LayerType::Segmentation && layer.Segmentation() != nullptr &&
           (onlyLayer.empty() || layer.GetName() == onlyLayer);
}

// Point on a quadratic Bezier piece.
void PieceAt(const MaskPiece& p, double t, double& x, double& y) {
    if (!p.quadratic) {
        x = p.sx + t * (p.ex - p.sx);
        y = p.sy + t * (p.ey - p.sy);
        return;
    }
    const double u = 1 - t;
    x = u * u * p.sx + 2 * u * t * p.cx + t * t * p.ex;
    y = u * u * p.sy + 2 * u * t * p.cy + t * t * p.ey;
}

// A rectangle of pixels of the image.
struct PixelWindow {
    int col = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};

// The pixels of `window` whose centre (col + 0.5, row + 0.5) lies inside the polygon
// (even-odd), in top-down rows of the window: the pixel-centre rule, the one the mask itself
// follows. Each row's crossings are found once and the spans between pairs filled.
std::vector<std::uint8_t> FillPolygon(const std::vector<double>& flat, const PixelWindow& window) {
    const int width = window.width;
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(window.height), 0);
    const std::size_t n = flat.size() / 2;
    std::vector<double> crossings;
    for (int r = 0; r < window.height; ++r) {
        const double y = window.row + r + 0.5;
        crossings.clear();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = flat[2 * i], yi = flat[2 * i + 1];
            const double xj = flat[2 * j], yj = flat[2 * j + 1];
            if ((yi > y) != (yj > y)) {
                crossings.push_back((xj - xi) * (y - yi) / (yj - yi) + xi);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        std::uint8_t* line = mask.data() + std::size_t(r) * std::size_t(width);
        // A centre x is inside when an odd number of crossings lie right of it: x in [c0, c1),
        // [c2, c3), ...
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double from = std::ceil(crossings[k] - 0.5) - window.col;
            const double to = std::ceil(crossings[k + 1] - 0.5) - window.col;
            const int first = int(std::clamp(from, 0.0, double(width)));
            const int end = int(std::clamp(to, 0.0, double(width)));
            for (int col = first; col < end; ++col) {
                line[col] = 1;
            }
        }
    }
    return mask;
}

// Intersection over union of a filled window and the same window of the image's mask.
double WindowIoU(const std::vector<std::uint8_t>& filled, const std::vector<std::uint8_t>& mask,
                 int imageWidth, const PixelWindow& window) {
    std::size_t both = 0, either = 0;
    for (int r = 0; r < window.height; ++r) {
        const std::uint8_t* a = filled.data() + std::size_t(r) * std::size_t(window.width);
        const std::uint8_t* b = mask.data() + std::size_t(window.row + r) * std::size_t(imageWidth) +
                                std::size_t(window.col);
        for (int c = 0; c < window.width; ++c) {
            both += std::size_t(a[c] & b[c]);
            either += std::size_t(a[c] | b[c]);
        }
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

// Douglas-Peucker over the open run of vertices first..last of `points` (x, y pairs): keeps
// the vertex farthest from the chord when it is farther than `tolerance`, and recurses.
void KeepFarVertices(const std::vector<double>& points, std::size_t first, std::size_t last,
                     double tolerance, std::vector<bool>& keep) {
    std::vector<std::pair<std::size_t, std::size_t>> runs = {{first, last}};
    while (!runs.empty()) {
        const auto [a, b] = runs.back();
        runs.pop_back();
        if (b <= a + 1) {
            continue;
        }
        const double ax = points[2 * a], ay = points[2 * a + 1];
        const double dx = points[2 * b] - ax, dy = points[2 * b + 1] - ay;
        const double length = std::hypot(dx, dy);
        double farthest = -1;
        std::size_t at = a;
        for (std::size_t k = a + 1; k < b; ++k) {
            const double px = points[2 * k] - ax, py = points[2 * k + 1] - ay;
            const double distance =
                length > 0 ? std::abs(dx * py - dy * px) / length : std::hypot(px, py);
            if (distance > farthest) {
                farthest = distance;
                at = k;
            }
        }
        if (farthest > tolerance) {
            keep[at] = true;
            runs.push_back({a, at});
            runs.push_back({at, b});
        }
    }
}

// The closed outline simplified at `tolerance`, its coordinates rounded to hundredths as they
// are written, repeated vertices dropped. The ring is cut at its first vertex and the vertex
// farthest from it, which both stay.
std::vector<double> SimplifiedRing(const std::vector<double>& ring, double tolerance) {
    const std::size_t n = ring.size() / 2;
    std::size_t opposite = 0;
    double farthest = -1;
    for (std::size_t k = 1; k < n; ++k) {
        const double distance = std::hypot(ring[2 * k] - ring[0], ring[2 * k + 1] - ring[1]);
        if (distance > farthest) {
            farthest = distance;
            opposite = k;
        }
    }
    std::vector<double> closed(ring);
    closed.push_back(ring[0]);
    closed.push_back(ring[1]);
    std::vector<bool> keep(n + 1, false);
    keep[0] = keep[opposite] = true;
    KeepFarVertices(closed, 0, opposite, tolerance, keep);
    KeepFarVertices(closed, opposite, n, tolerance, keep);
    std::vector<double> simplified;
    for (std::size_t k = 0; k < n; ++k) {
        if (!keep[k]) {
            continue;
        }
        const double x = std::round(ring[2 * k] * 100) / 100;
        const double y = std::round(ring[2 * k + 1] * 100) / 100;
        const std::size_t size = simplified.size();
        if (size >= 2 && simplified[size - 2] == x && simplified[size - 1] == y) {
            continue;
        }
        simplified.push_back(x);
        simplified.push_back(y);
    }
    return simplified;
}

// Writes the object's annotation, after a separator unless it is the first; false, writing
// nothing, when its mask is empty: an area of 0 and a box of no size are refused by the common
// loaders, and there is nothing to learn from them.
bool WriteAnnotation(JsonText& out, std::int64_t id, bool first, const SegObject& object,
                     const FingerSet* fingers, int categoryId, const CocoImage& image,
                     const std::string& person) {
    const int width = image.width;
    const int height = image.height;
    const std::vector<std::uint8_t> mask = TopDownMask(object, width, height);
    std::int64_t area = 0;
    int minCol = width, minRow = height, maxCol = -1, maxRow = -1;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = mask.data() + std::size_t(row) * std::size_t(width);
        for (int col = 0; col < width; ++col) {
            if (line[col] != 0) {
                ++area;
                minCol = std::min(minCol, col);
                maxCol = std::max(maxCol, col);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }

    if (area == 0) {
        return false;
    }

    out.Raw(first ? "\n{" : ",\n{");
    out.Key("id");
    out.Integer(id);
    out.Raw(",");
    out.Key("image_id");
    out.Integer(std::int64_t(object.imageIndex) + 1);
    out.Raw(",");
    out.Key("category_id");
    out.Integer(categoryId);
    out.Raw(",");
    out.Key("iscrowd");
    out.Raw("0,");
    out.Key("segmentation");
    // A polygon cannot cut a hole and the tools take the union of several polygons, so only
    // an object of one contour goes as a polygon; every other object as its exact mask.
    // One whose outline no polygon within the vertex limit matches closely enough goes as
    // its mask too.
    const std::vector<double> polygon = TrainingPolygon(object, mask, width, height);
    if (!polygon.empty()) {
        out.Raw("[[");
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            if (i > 0) {
                out.Raw(",");
            }
            out.Hundredths(polygon[i]);
        }
        out.Raw("]]");
    } else {
        out.Raw("{");
        out.Key("size");
        out.Raw("[");
        out.Integer(height);
        out.Raw(",");
        out.Integer(width);
        out.Raw("],");
        out.Key("counts");
        out.String(CompressedCounts(RunLengths(mask, width, height)));
        out.Raw("}");
    }
    out.Raw(",");
    out.Key("area");
    out.Integer(area);
    out.Raw(",");
    out.Key("bbox");
    out.Raw("[");
    out.Integer(minCol);
    out.Raw(",");
    out.Integer(minRow);
    out.Raw(",");
    out.Integer(maxCol - minCol + 1);
    out.Raw(",");
    out.Integer(maxRow - minRow + 1);
    out.Raw("],");
    out.Key("keypoints");
    out.Raw("[");
    int labelled = 0;
    for (int k = 0; k < kFingerCount; ++k) {
        if (k > 0) {
            out.Raw(",");
        }
        const FingerTip* tip = fingers != nullptr ? &fingers->tips[std::size_t(k)] : nullptr;
        if (tip != nullptr && tip->IsSet()) {
            // Tips are pixel positions like contour points: the pixel's centre.
            out.Number(double(tip->x) + 0.5);
            out.Raw(",");
            out.Number(double(height) - 0.5 - double(tip->y));
            out.Raw(",2");
            ++labelled;
        } else {
            out.Raw("0,0,0");
        }
    }
    out.Raw("],");
    out.Key("num_keypoints");
    out.Integer(labelled);
    out.Raw(",");
    out.Key("attributes");
    out.Raw("{");
    out.Key("person_modality");
    out.String(person);
    out.Raw("}}");
    return true;
}

}  // namespace

bool CocoExportsLayer(const Layer& layer, const std::string& onlyLayer) {
    return Exported(layer, onlyLayer);
}

std::vector<std::uint8_t> TopDownMask(const SegObject& object, int width, int height) {
    const MaskRaster raster = RasteriseMask(object, width, height);
    std::vector<std::uint8_t> mask(std::size_t(raster.width) * std::size_t(raster.height));
    for (int u = 0; u < raster.height; ++u) {
        const std::uint8_t* from =
            raster.pixels.data() + std::size_t(u) * std::size_t(raster.width);
        std::uint8_t* to =
            mask.data() + std::size_t(raster.height - 1 - u) * std::size_t(raster.width);
        for (int x = 0; x < raster.width; ++x) {
            to[x] = from[x] != 0 ? 1 : 0;
        }
    }
    return mask;
}

std::vector<std::uint32_t> RunLengths(const std::vector<std::uint8_t>& mask, int width,
                                      int height) {
    std::vector<std::uint32_t> counts;
    std::uint8_t value = 0;
    std::uint32_t run = 0;
    for (int col = 0; col < width; ++col) {
        for (int row = 0; row < height; ++row) {
            const std::uint8_t pixel = mask[std::size_t(row) * std::size_t(width) + col] != 0;
            if (pixel != value) {
                counts.push_back(run);
                run = 0;
                value = pixel;
            }
            ++run;
        }
    }
    counts.push_back(run);
    return counts;
}

std::string CompressedCounts(const std::vector<std::uint32_t>& counts) {
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::int64_t x = counts[i];
        // As the common COCO tools write it (maskApi's rleToString): from the fourth count on,
        // each is written as its difference to the count two places before.
        if (i > 2) {
            x -= std::int64_t(counts[i - 2]);
        }
        bool more = true;
        while (more) {
            int c = int(x & 0x1f);
            x >>= 5;
            more = (c & 0x10) != 0 ? x != -1 : x != 0;
            if (more) {
                c |= 0x20;
            }
            text.push_back(char(c + 48));
        }
    }
    return text;
}

std::vector<double> OutlinePolygon(const SegObject& object, int height) {
    std::vector<double> polygon;
    for (const MaskPiece& piece : MaskPieces(object)) {
        // A quadratic piece moves at most 2 max(|C - S|, |E - C|) per unit of t: with that many
        // steps, consecutive vertices are at most one pixel apart.
        const double reach =
            piece.quadratic ? 2 * std::max(std::hypot(piece.cx - piece.sx, piece.cy - piece.sy),
                                           std::hypot(piece.ex - piece.cx, piece.ey - piece.cy))
                            : std::hypot(piece.ex - piece.sx, piece.ey - piece.sy);
        // Points far outside any picture would make millions of vertices: such an object goes
        // as its mask instead.
        if (!std::isfinite(reach) || reach > 1e6) {
            return {};
        }
        const int steps = std::max(1, int(std::ceil(reach)));
        for (int k = 0; k < steps; ++k) {
            double x = 0, y = 0;
            PieceAt(piece, double(k) / steps, x, y);
            // The mask tests pixel (col, u) at its own coordinates: the COCO pixel centre.
            polygon.push_back(x + 0.5);
            polygon.push_back(double(height) - 0.5 - y);
        }
    }
    if (polygon.size() < 6) {
        return {};
    }
    return polygon;
}

std::vector<double> TrainingPolygon(const SegObject& object,
                                    const std::vector<std::uint8_t>& mask, int width,
                                    int height) {
    if (object.contours.size() != 1 || width <= 0 || height <= 0 ||
        mask.size() != std::size_t(width) * std::size_t(height)) {
        return {};
    }
    const std::vector<double> ring = OutlinePolygon(object, height);
    if (ring.empty()) {
        return {};
    }
    // Only the pixels near the object can differ: the window holds the mask's pixels and the
    // outline's reach (a polygon fills nothing beyond the pixels its vertices span).
    double left = width, top = height, right = 0, bottom = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); k += 2) {
        left = std::min(left, ring[k]);
        right = std::max(right, ring[k]);
        top = std::min(top, ring[k + 1]);
        bottom = std::max(bottom, ring[k + 1]);
    }
    int minCol = std::clamp(int(std::floor(left)) - 1, 0, width);
    int maxCol = std::clamp(int(std::ceil(right)) + 1, 0, width);
    int minRow = std::clamp(int(std::floor(top)) - 1, 0, height);
    int maxRow = std::clamp(int(std::ceil(bottom)) + 1, 0, height);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = mask.data() + std::size_t(row) * std::size_t(width);
        for (int col = 0; col < width; ++col) {
            if (line[col] != 0) {
                minCol = std::min(minCol, col);
                maxCol = std::max(maxCol, col + 1);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row + 1);
            }
        }
    }
    const PixelWindow window{minCol, minRow, maxCol - minCol, maxRow - minRow};
    if (window.width <= 0 || window.height <= 0) {
        return {};
    }
    const std::size_t vertexLimit = kCocoVerticesPerPoint * object.contours[0].points.size();
    // The coarsest outline that still fills the same pixels: tolerances in pixels, largest
    // first; the last keeps every vertex that is not on a straight line.
    for (const double tolerance : {2.0, 1.5, 1.0, 0.7, 0.5, 0.35, 0.25, 0.15, 0.1, 0.05, 0.0}) {
        std::vector<double> polygon = SimplifiedRing(ring, tolerance);
        if (polygon.size() < 6 || polygon.size() / 2 > vertexLimit) {
            continue;
        }
        if (WindowIoU(FillPolygon(polygon, window), mask, width, window) >= kCocoPolygonIoU) {
            return polygon;
        }
    }
    return {};
}

std::string FormatCocoFile(const CocoInput& input) {
    JsonText out;
    out.Raw("{");
    out.Key("info");
    out.Raw("{");
    out.Key("description");
    out.String("Tavlo segmentation annotations");
    out.Raw(",");
    out.Key("version");
    out.String("1.0");
    out.Raw(",");
    out.Key("date_created");
    out.String(input.dateCreated);
    out.Raw("},\n");

    out.Key("images");
    out.Raw("[");
    bool firstImage = true;
    for (std::size_t i = 0; i < input.images.size(); ++i) {
        const CocoImage& image = input.images[i];
        if (image.width <= 0 || image.height <= 0) {
            continue;  // undecodable and without objects: a loader could not open it either
        }
        out.Raw(firstImage ? "\n{" : ",\n{");
        firstImage = false;
        out.Key("id");
        out.Integer(std::int64_t(i) + 1);
        out.Raw(",");
        out.Key("file_name");
        out.String(image.fileName);
        out.Raw(",");
        out.Key("width");
        out.Integer(image.width);
        out.Raw(",");
        out.Key("height");
        out.Integer(image.height);
        out.Raw("}");
    }
    out.Raw("],\n");

    out.Key("categories");
    out.Raw("[");
    std::vector<const Layer*> exported;
    for (const Layer* layer : input.layers) {
        if (layer != nullptr && Exported(*layer, input.onlyLayer)) {
            out.Raw(exported.empty() ? "\n{" : ",\n{");
            exported.push_back(layer);
            out.Key("id");
            out.Integer(std::int64_t(exported.size()));
            out.Raw(",");
            out.Key("name");
            out.String(layer->GetName());
            out.Raw(",");
            out.Key("supercategory");
            out.String("");
            out.Raw(",");
            out.Key("keypoints");
            out.Raw("[");
            for (std::size_t k = 0; k < kKeypointNames.size(); ++k) {
                out.Raw(k > 0 ? ",\"" : "\"");
                out.Raw(kKeypointNames[k]);
                out.Raw("\"");
            }
            out.Raw("],");
            out.Key("skeleton");
            out.Raw("[]}");
        }
    }
    out.Raw("],\n");

    out.Key("annotations");
    out.Raw("[");
    std::int64_t id = 0;
    for (std::size_t c = 0; c < exported.size(); ++c) {
        const Layer& layer = *exported[c];
        const SegStore& store = *layer.Segmentation();
        const std::string person =
            input.persons != nullptr ? input.persons->EntryName(layer.GetModality()) : "";
        for (const SegObject& object : store.objects) {
            if (object.imageIndex < 0 || std::size_t(object.imageIndex) >= input.images.size()) {
                continue;
            }
            const int set = store.FindFingerSet(object.imageIndex);
            const FingerSet* fingers = set >= 0 ? &store.fingers[std::size_t(set)] : nullptr;
            if (WriteAnnotation(out, id + 1, id == 0, object, fingers, int(c) + 1,
                                input.images[std::size_t(object.imageIndex)], person)) {
                ++id;
            }
        }
    }
    out.Raw("]}\n");
    return std::move(out.text);
}

bool WriteCocoFile(const std::string& path, const CocoInput& input, std::string& error,
                   const WriteOptions& options) {
    return WriteFileAtomically(path, FormatCocoFile(input), error, options);
}

}  // namespace tavlo
