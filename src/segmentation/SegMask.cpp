#include "segmentation/SegMask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"

namespace tavlo {

namespace {

MaskPiece Line(const MaskNode& s, const MaskNode& e) {
    MaskPiece piece;
    piece.quadratic = false;
    piece.sx = s.x;
    piece.sy = s.y;
    piece.ex = e.x;
    piece.ey = e.y;
    return piece;
}

// Appends the x of every crossing of the piece with the horizontal line at height y. A pixel at
// column X of that row counts the crossings whose x is below X.
void AppendCrossings(const MaskPiece& p, double y, std::vector<double>& out) {
    if (!p.quadratic) {
        if ((p.sy < y && y <= p.ey) || (p.ey < y && y <= p.sy)) {
            out.push_back((y - p.sy) / (p.ey - p.sy) * (p.ex - p.sx) + p.sx);
        }
        return;
    }
    double cy = p.cy;
    double a = 2 * (p.sy + p.ey - 2 * cy);
    if (a == 0) {
        // A piece whose y runs linearly in t: the control point is nudged so that the root
        // formula below has no division by zero.
        cy = cy + 0.0001;
        a = a - 0.0004;
    }
    const double b = 2 * (cy - p.sy);
    const double d = b * b - (p.sy - y) * 2 * a;
    if (d < 0) {
        return;
    }
    const double root = std::sqrt(d);
    // Both roots count, also when they coincide.
    for (const double t : {(2 * (p.sy - cy) + root) / a, (2 * (p.sy - cy) - root) / a}) {
        if (t >= 0 && t <= 1) {
            const double px = p.sx + t * (p.cx - p.sx);
            const double qx = p.cx + t * (p.ex - p.cx);
            out.push_back(px + t * (qx - px));
        }
    }
}

// Rows [first, last] in which the piece may have a crossing. A crossing needs the row within
// the piece's y extent; the margin covers rounding in the root formula, which grows with the
// coordinates. Pieces with enormous coordinates are simply tried on every row.
bool RowRange(const MaskPiece& p, int height, int& first, int& last) {
    double low = std::min(p.sy, p.ey);
    double high = std::max(p.sy, p.ey);
    double magnitude = std::max(std::fabs(p.sy), std::fabs(p.ey));
    if (p.quadratic) {
        low = std::min(low, p.cy);
        high = std::max(high, p.cy + 0.0001);
        magnitude = std::max(magnitude, std::fabs(p.cy));
    }
    if (magnitude > double(1 << 24)) {
        first = 0;
        last = height - 1;
        return true;
    }
    const double margin = 2.0 + magnitude * 1e-4;
    const double from = std::max(std::floor(low - margin), 0.0);
    const double to = std::min(std::ceil(high + margin), double(height - 1));
    if (from > to) {
        return false;
    }
    first = int(from);
    last = int(to);
    return true;
}

// floor(x) limited to [-2, width + 1]: enough to decide every pixel of a row.
int FloorWithin(double x, int width) {
    if (x < -2.0) {
        return -2;
    }
    if (x > double(width) + 1.0) {
        return width + 1;
    }
    return int(std::floor(x));
}

std::string Format02(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02i", value);
    return text;
}

}  // namespace

std::vector<std::vector<MaskNode>> MaskRings(const SegObject& object) {
    std::vector<std::vector<MaskNode>> rings;
    for (std::size_t c = 0; c < object.contours.size(); ++c) {
        std::vector<MaskNode> ring;
        const auto& points = object.contours[c].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            ring.push_back({double(points[i].x), double(points[i].y), c >= 1 && i == 0});
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

std::vector<MaskPiece> MaskPieces(const SegObject& object) {
    std::vector<MaskPiece> pieces;
    for (const auto& ring : MaskRings(object)) {
        const std::size_t n = ring.size();
        for (std::size_t j = 0; j < n; ++j) {
            const MaskNode& a = ring[j];
            const MaskNode& b = ring[(j + 1) % n];
            const MaskNode& c = ring[(j + 2) % n];
            if (a.onOutline && b.onOutline) {
                pieces.push_back(Line(a, b));
            } else if (!b.onOutline) {
                MaskPiece piece;
                piece.cx = b.x;
                piece.cy = b.y;
                piece.sx = a.onOutline ? a.x : (a.x + b.x) / 2;
                piece.sy = a.onOutline ? a.y : (a.y + b.y) / 2;
                piece.ex = c.onOutline ? c.x : (b.x + c.x) / 2;
                piece.ey = c.onOutline ? c.y : (b.y + c.y) / 2;
                pieces.push_back(piece);
            }
            // A control node followed by an on-outline node: that stretch belongs to the piece
            // made at the node before.
        }
    }
    return pieces;
}

MaskRaster RasteriseMask(const SegObject& object, int width, int height) {
    MaskRaster mask;
    mask.width = std::max(width, 0);
    mask.height = std::max(height, 0);
    mask.pixels.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
    if (mask.width == 0 || mask.height == 0) {
        return mask;
    }

    struct Active {
        int first;
        int last;
        MaskPiece piece;
    };
    std::vector<Active> pending;
    for (const MaskPiece& piece : MaskPieces(object)) {
        Active entry{0, 0, piece};
        if (RowRange(piece, mask.height, entry.first, entry.last)) {
            pending.push_back(entry);
        }
    }
    std::sort(pending.begin(), pending.end(),
              [](const Active& a, const Active& b) { return a.first < b.first; });

    std::vector<Active> active;
    std::vector<double> crossings;
    std::size_t next = 0;
    for (int u = 0; u < mask.height; ++u) {
        while (next < pending.size() && pending[next].first <= u) {
            active.push_back(pending[next++]);
        }
        std::erase_if(active, [u](const Active& a) { return a.last < u; });
        if (active.empty()) {
            continue;
        }
        const double y = u + 0.000001;
        crossings.clear();
        for (const Active& a : active) {
            AppendCrossings(a.piece, y, crossings);
        }
        if (crossings.empty()) {
            continue;
        }
        std::sort(crossings.begin(), crossings.end());
        // Pixel x is inside when an odd number of crossings lie below x: between the crossings
        // 2i and 2i + 1, and after the last one when their number is odd.
        std::uint8_t* row = mask.pixels.data() + std::size_t(u) * std::size_t(mask.width);
        for (std::size_t i = 0; i < crossings.size(); i += 2) {
            const int from = std::max(FloorWithin(crossings[i], mask.width) + 1, 0);
            const int to = i + 1 < crossings.size()
                               ? std::min(FloorWithin(crossings[i + 1], mask.width), mask.width - 1)
                               : mask.width - 1;
            if (from <= to) {
                std::memset(row + from, 255, std::size_t(to - from + 1));
            }
        }
    }
    return mask;
}

std::string MaskFileBytes(const MaskRaster& mask) {
    std::string bytes =
        "P5\n" + std::to_string(mask.width) + " " + std::to_string(mask.height) + "\n255\n";
    bytes.reserve(bytes.size() + mask.pixels.size());
    for (int u = mask.height - 1; u >= 0; --u) {
        const auto* row = mask.pixels.data() + std::size_t(u) * std::size_t(mask.width);
        bytes.append(reinterpret_cast<const char*>(row), std::size_t(mask.width));
    }
    return bytes;
}

std::string MaskNamePart(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters (line breaks, tabs, escape) would make a name that lists and
        // scripts break apart or show as something else.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            c = '_';
        }
    }
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
        safe.replace(at, 2, "__");
    }
    return safe;
}

std::string MaskFileName(const std::string& sequenceDir, const std::string& imageName,
                         const std::string& layerName, const std::string& personName,
                         int objectIndex) {
    // The sequence directory is held with its separator at the end ("/seq/"); a directory given
    // without one gets it, and no directory means the current one, as the images are read.
    const bool separated = sequenceDir.empty() || sequenceDir.back() == '/';
    return sequenceDir + (separated ? "" : "/") + imageName + "_" + MaskNamePart(layerName) + "_" +
           MaskNamePart(personName) + "_" + Format02(objectIndex) + ".pgm";
}

std::string MaskSavedReport(const std::string& saved, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return saved + "\nNo object is selected: no mask was written.";
    }
    if (paths.size() <= kMaskReportNamesAtMost) {
        std::string text = saved;
        for (const std::string& path : paths) {
            text += "\n" + path;
        }
        return text;
    }
    // Many files: their folder and how many, and the first and last to show the naming.
    const std::size_t slash = paths.front().rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string("./") : paths.front().substr(0, slash + 1);
    const auto fileName = [](const std::string& path) {
        const std::size_t at = path.rfind('/');
        return at == std::string::npos ? path : path.substr(at + 1);
    };
    return saved + "\n" + std::to_string(paths.size()) + " masks in " + folder + "\n" +
           fileName(paths.front()) + " ... " + fileName(paths.back());
}

std::vector<MaskFile> SelectMaskFiles(const std::vector<SegObject>& objects,
                                      std::optional<int> onlyImage, const MaskSaveTarget& target) {
    std::vector<MaskFile> files;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SegObject& object = objects[i];
        if (onlyImage && object.imageIndex != *onlyImage) {
            continue;
        }
        const bool known =
            object.imageIndex >= 0 && std::size_t(object.imageIndex) < target.fileNames.size();
        const std::string imageName = known ? target.fileNames[std::size_t(object.imageIndex)] : "";
        files.push_back(MaskFile{i, MaskFileName(target.sequenceDir, imageName, target.layerName,
                                                 target.personName, int(i))});
    }
    return files;
}

bool WriteMaskFile(const std::string& path, const SegObject& object, int width, int height,
                   std::string& error, std::optional<WriteFault> fault) {
    // The sequence folder may be shared: a link planted at a mask's name must not make this
    // write land on the file it points to.
    WriteOptions options;
    options.refuseSymlink = true;
    options.fault = fault;
    return WriteFileAtomically(path, MaskFileBytes(RasteriseMask(object, width, height)), error,
                               options);
}

int SaveMasks(const std::vector<SegObject>& objects, std::optional<int> onlyImage,
              const MaskSaveTarget& target, Prompter& prompter) {
    int failures = 0;
    std::string firstFailure;
    std::vector<std::string> written;
    const std::vector<MaskFile> files = SelectMaskFiles(objects, onlyImage, target);
    // Each mask is drawn at the image's size and written: the objects of a long sequence take
    // a while, and the user may stop. The masks written by then stay, each of them whole.
    std::unique_ptr<ProgressReport> progress =
        prompter.StartProgress("Saving the segmentation masks...", files.size());
    std::size_t done = 0;
    for (const MaskFile& file : files) {
        if (!progress->Step(done)) {
            break;
        }
        ++done;
        std::string error;
        if (!WriteMaskFile(file.path, objects[file.objectIndex], target.width, target.height, error,
                           target.writeFault)) {
            if (failures == 0) {
                firstFailure = file.path + "\n" + error;
            }
            ++failures;
        } else {
            written.push_back(file.path);
        }
    }
    progress.reset();  // the box goes before the report comes
    const bool stopped = done < files.size();
    const std::string stop = "Saving was stopped after " + std::to_string(done) + " of " +
                             std::to_string(files.size()) + " masks.";
    if (failures == 0 && !stopped) {
        prompter.Inform(
            MaskSavedReport(onlyImage ? kMaskSavedMessage : kAllMasksSavedMessage, written));
    } else if (failures == 0) {
        prompter.Inform(written.empty() ? stop : MaskSavedReport(stop, written));
    } else {
        std::string text = "Segmentation mask not saved:\n" + firstFailure;
        if (failures > 1) {
            text += "\n(" + std::to_string(failures - 1) + " more masks not saved)";
        }
        if (stopped) {
            text += "\n" + stop;
        }
        prompter.Message(text);
    }
    return failures;
}

}  // namespace tavlo
