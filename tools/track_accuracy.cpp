// Prints how closely Track follows a hand, per image.
//
//   tavlo-track-accuracy [DIR]
//       the generated bending hand (written into DIR): how far Track and Copy + FIT leave the
//       contour points from the hand's true outline and how well their masks cover the true mask.
//   tavlo-track-accuracy --sample DIR [FROM TO]
//       the program's sample sequence in DIR (tavlo-make-sample DIR 48): Track from image
//       FROM's skin outline (default 0) to image TO (default the last; before FROM tracks
//       backward), the mask IoU against each image's skin.
//   tavlo-track-accuracy --keyframes DIR K1 K2 ...
//       the sample again: the skin outline placed on each keyframe image, a run from each
//       keyframe to the next (forward and backward, blended), the mask IoU per image.
//   tavlo-track-accuracy --box DIR [EVERY]
//       the sample again: on every EVERY-th image (default 6), the outline from a box 10 pixels
//       outside the skin's bounding box, its IoU against the skin and its processor time.
//   tavlo-track-accuracy --start DIR OUT.txt
//       writes an annotation file of the sample whose segmentation layer "hand" holds image 0's
//       skin outline: the start of a run of tavlo-cli track.
//   tavlo-track-accuracy --score DIR FILE.txt LAYER
//       the mask IoU of layer LAYER's object on each image of FILE.txt (a run of tavlo-cli
//       track, say) against the sample's skin; an image without an object scores 0.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "SampleAccuracy.h"
#include "TrackAccuracy.h"
#include "document/CtavloDoc.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int CountSample(const std::string& dir) {
    int frames = 0;
    while (std::filesystem::exists(dir + "/" + tavlo::sampleaccuracy::FrameName(frames))) {
        ++frames;
    }
    return frames;
}

int Sample(const std::string& dir, int argc, char** argv) {
    using namespace tavlo::sampleaccuracy;
    const int frames = CountSample(dir);
    const std::vector<tavlo::DecodedImagePtr> images = Decode(dir, frames);
    if (images.empty()) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot decode the sample in %s\n", dir.c_str());
        return 1;
    }
    const int from = argc > 0 ? std::atoi(argv[0]) : 0;
    const int to = argc > 1 ? std::atoi(argv[1]) : frames - 1;
    if (from < 0 || to < 0 || from >= frames || to >= frames) {
        std::fprintf(stderr, "tavlo-track-accuracy: images 0 to %d only\n", frames - 1);
        return 2;
    }
    const double start = CpuSeconds();
    const std::vector<TrackRow> rows = MeasureTrack(images, from, to, tavlo::TrackOptions{});
    const double cpu = CpuSeconds() - start;
    std::printf("image points IoU crossing\n");
    double lowest = 1;
    bool crossing = false;
    for (const TrackRow& r : rows) {
        std::printf("%5d %6d %6.4f %s%s\n", r.image, r.points, r.iou, r.crossing ? "yes" : "no",
                    r.lost ? " lost" : "");
        lowest = std::min(lowest, r.iou);
        crossing = crossing || r.crossing;
    }
    std::printf("lowest IoU %.4f over %zu images, %s; %.1f ms of processor time per image "
                "(with the skin masks)\n",
                lowest, rows.size(), crossing ? "a contour crosses itself" : "no crossing",
                cpu * 1e3 / double(rows.size()));
    return 0;
}

int Keyframes(const std::string& dir, int argc, char** argv) {
    using namespace tavlo::sampleaccuracy;
    const int frames = CountSample(dir);
    const std::vector<tavlo::DecodedImagePtr> images = Decode(dir, frames);
    std::vector<int> keys;
    for (int i = 0; i < argc; ++i) {
        keys.push_back(std::atoi(argv[i]));
        if (keys.back() < 0 || keys.back() >= frames || (i > 0 && keys.back() <= keys[keys.size() - 2])) {
            std::fprintf(stderr, "tavlo-track-accuracy: keyframes rising within 0 to %d\n", frames - 1);
            return 2;
        }
    }
    if (images.empty() || keys.size() < 2) {
        std::fprintf(stderr, "tavlo-track-accuracy: a decodable sample and two keyframes needed\n");
        return 1;
    }
    std::printf("image points IoU crossing\n");
    double lowest = 1;
    bool crossing = false;
    for (const TrackRow& r : MeasureKeyframes(images, keys, tavlo::TrackOptions{})) {
        std::printf("%5d %6d %6.4f %s\n", r.image, r.points, r.iou, r.crossing ? "yes" : "no");
        lowest = std::min(lowest, r.iou);
        crossing = crossing || r.crossing;
    }
    std::printf("lowest IoU %.4f, %s\n", lowest, crossing ? "a contour crosses itself" : "no crossing");
    return 0;
}

int Boxes(const std::string& dir, int every) {
    using namespace tavlo::sampleaccuracy;
    const int frames = CountSample(dir);
    const std::vector<tavlo::DecodedImagePtr> images = Decode(dir, frames);
    if (images.empty() || every < 1) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot decode the sample in %s\n", dir.c_str());
        return 1;
    }
    std::printf("image box(x0 y0 x1 y1) points IoU grabCut-alone-IoU cpu_ms\n");
    double lowest = 1, slowest = 0;
    for (int i = 0; i < frames; i += every) {
        const SkinMask skin = Skin(*images[std::size_t(i)]);
        const tavlo::PixelBox box = SkinBox(skin, 10);
        const double t0 = CpuSeconds();
        const std::optional<tavlo::SegObject> object =
            tavlo::ObjectFromBox(images[std::size_t(i)], box, i, tavlo::SnapParameters{});
        const double ms = (CpuSeconds() - t0) * 1e3;
        tavlo::SegObject dense;
        dense.contours.push_back({tavlo::SegmentBox(*images[std::size_t(i)], box), false, {}});
        const double iou = object ? IoU(*object, skin) : 0.0;
        std::printf("%5d %4d %4d %4d %4d %5zu %6.4f %6.4f %6.1f\n", i, box.x0, box.y0, box.x1,
                    box.y1, object ? object->contours[0].points.size() : 0, iou, IoU(dense, skin),
                    ms);
        lowest = std::min(lowest, iou);
        slowest = std::max(slowest, ms);
    }
    std::printf("lowest IoU %.4f, slowest %.1f ms of processor time\n", lowest, slowest);
    return 0;
}

std::string Absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

int Start(const std::string& dir, const std::string& out) {
    using namespace tavlo;
    using namespace tavlo::sampleaccuracy;
    const std::vector<DecodedImagePtr> first = Decode(dir, 1);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    if (first.empty() || !doc.OnOpenDocument(Absolute(dir + "/" + FrameName(0)))) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot open the sample in %s\n", dir.c_str());
        return 1;
    }
    Layer& layer = doc.model.NewLayer(LayerType::Segmentation, "hand");
    layer.Segmentation()->objects.push_back(SkinOutline(Skin(*first[0]), 0));
    const std::string path = Absolute(out);
    std::string error;
    if (!WriteFileAtomically(path, doc.FormatAnnotationsFor(path), error)) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot write %s: %s\n", out.c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}

int Score(const std::string& dir, const std::string& file, const std::string& layerName) {
    using namespace tavlo;
    using namespace tavlo::sampleaccuracy;
    const int frames = CountSample(dir);
    const std::vector<DecodedImagePtr> images = Decode(dir, frames);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    if (images.empty() || !doc.OnOpenDocument(Absolute(file))) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot open %s on the sample in %s\n",
                     file.c_str(), dir.c_str());
        return 1;
    }
    const SegStore* store = nullptr;
    for (const Layer* layer : doc.model.Layers()) {
        if (layer->GetName() == layerName && layer->Segmentation() != nullptr) {
            store = layer->Segmentation();
        }
    }
    if (store == nullptr) {
        std::fprintf(stderr, "tavlo-track-accuracy: no segmentation layer %s\n", layerName.c_str());
        return 2;
    }
    std::printf("image points IoU crossing\n");
    double lowest = 1;
    int missing = 0;
    bool crossing = false;
    for (int i = 0; i < frames; ++i) {
        const auto found = std::find_if(store->objects.begin(), store->objects.end(),
                                        [i](const SegObject& o) { return o.imageIndex == i; });
        TrackRow row;
        row.image = i;
        if (found != store->objects.end()) {
            for (const Contour& c : found->contours) {
                row.points += int(c.points.size());
                row.crossing = row.crossing || SelfCrossing(c);
            }
            row.iou = IoU(*found, Skin(*images[std::size_t(i)]));
        } else {
            ++missing;
        }
        std::printf("%5d %6d %6.4f %s\n", row.image, row.points, row.iou,
                    row.crossing ? "yes" : "no");
        lowest = std::min(lowest, row.iou);
        crossing = crossing || row.crossing;
    }
    std::printf("lowest IoU %.4f over %d images, %d without an object, %s\n", lowest, frames,
                missing, crossing ? "a contour crosses itself" : "no crossing");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavlo::tracksample;
    if (argc >= 3 && std::string(argv[1]) == "--sample") {
        return Sample(argv[2], argc - 3, argv + 3);
    }
    if (argc >= 3 && std::string(argv[1]) == "--keyframes") {
        return Keyframes(argv[2], argc - 3, argv + 3);
    }
    if (argc == 4 && std::string(argv[1]) == "--start") {
        return Start(argv[2], argv[3]);
    }
    if (argc == 5 && std::string(argv[1]) == "--score") {
        return Score(argv[2], argv[3], argv[4]);
    }
    if (argc >= 3 && std::string(argv[1]) == "--box") {
        return Boxes(argv[2], argc > 3 ? std::atoi(argv[3]) : 6);
    }
    std::string dir;
    if (argc == 2) {
        dir = argv[1];
    } else {
        dir = (std::filesystem::temp_directory_path() / "tavlo-track-accuracy").string();
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!WriteSequence(dir, kFrames)) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot write the sequence into %s\n",
                     dir.c_str());
        return 1;
    }
    tavlo::TrackOptions options;  // Length 20, Gradient 7: the layer's defaults
    const std::vector<AccuracyRow> rows = MeasureTracking(dir, kFrames, 10.0, options);
    if (rows.empty()) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot decode the sequence in %s\n",
                     dir.c_str());
        return 1;
    }
    std::printf(
        "image points | Track median p95 IoU | Copy+FIT median p95 IoU | sampled truth IoU | "
        "sampled truth + FIT median p95 IoU\n");
    bool met = true;
    for (const AccuracyRow& r : rows) {
        std::printf("%5d %6d | %6.2f %6.2f %6.4f | %6.2f %6.2f %6.4f | %6.4f | %6.2f %6.2f %6.4f\n",
                    r.image, r.points, r.trackMedian, r.trackP95, r.trackIoU, r.copyMedian,
                    r.copyP95, r.copyIoU, r.sampledIoU, r.fitMedian, r.fitP95, r.fitIoU);
        met = met && r.trackMedian <= 0.5 && r.trackP95 <= 1.5 &&
              r.trackIoU >= r.sampledIoU - 0.015;
    }
    std::printf(
        "goals (median <= 0.5, p95 <= 1.5, IoU within 0.015 of sampled truth) on every image: %s\n",
        met ? "met" : "NOT met");
    return 0;
}
