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

void WriteAnnotation(JsonText& out, std::int64_t id, const SegObject& object,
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

    out.Raw("{");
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
    const std::vector<double> polygon = object.contours.size() == 1 && area > 0
                                            ? OutlinePolygon(object, height)
                                            : std::vector<double>{};
    if (!polygon.empty()) {
        out.Raw("[[");
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            if (i > 0) {
                out.Raw(",");
            }
            out.Number(polygon[i]);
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
    if (area > 0) {
        out.Integer(minCol);
        out.Raw(",");
        out.Integer(minRow);
        out.Raw(",");
        out.Integer(maxCol - minCol + 1);
        out.Raw(",");
        out.Integer(maxRow - minRow + 1);
    } else {
        out.Raw("0,0,0,0");
    }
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
    for (std::size_t i = 0; i < input.images.size(); ++i) {
        const CocoImage& image = input.images[i];
        out.Raw(i > 0 ? ",\n{" : "\n{");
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
            out.Raw(id > 0 ? ",\n" : "\n");
            WriteAnnotation(out, ++id, object, fingers, int(c) + 1,
                            input.images[std::size_t(object.imageIndex)], person);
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
