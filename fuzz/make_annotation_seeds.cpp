// Writes seed annotation files for the reader's fuzz target: one rich file made by the writer
// and a few small variations of its troublesome corners.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace {

// Stands in for a user so the documents below can be built unattended: messages vanish and each
// question is answered no at once.
class SilentPrompter : public tavlo::Prompter {
  public:
    void Message(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tavlo_fuzz_annotation_seeds DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // Creates missing parents too and accepts a directory that already exists; a failure throws
    // and ends the program before a seed is written.
    std::filesystem::create_directories(dir);

    SilentPrompter prompter;
    tavlo::CtavloDoc doc(prompter, nullptr, false);
    doc.sequence.sequenceDir = "/seq with blank/";
    // The same four names the fuzz target's directory scan reports, so image indices 0 to 3 in
    // this seed mean the same there. The last one has a blank in it.
    doc.sequence.fileNames = {"img0000.pgm", "img0001.pgm", "img0002.pgm", "img 3.pgm"};
    doc.model.BuildPersons().AddEntry("left hand");
    doc.model.BuildPersons().AddEntry("");
    doc.model.BuildGestures().AddEntry("wave");
    tavlo::Layer& seg = doc.model.NewLayer(tavlo::LayerType::Segmentation, "seg layer", 1);
    tavlo::SegObject object;
    object.imageIndex = 1;
    tavlo::Contour contour;
    contour.inner = false;
    contour.points = {{1, 2, 1}, {30, 40, 0}, {5, 60, 2}};
    // One object carries the same contour twice, and a default-constructed object follows it, so
    // repeated and bare entries both reach the writer.
    object.contours = {contour, contour};
    seg.Segmentation()->objects = {object, tavlo::SegObject{}};
    tavlo::FingerSet fingers(3);
    // Only one tip is set; the others keep their default state.
    fingers.tips[2] = tavlo::FingerTip{7, 8};
    seg.Segmentation()->fingers = {fingers};
    tavlo::Layer& gestures = doc.model.NewLayer(tavlo::LayerType::Gestures, "g", 0);
    gestures.Events()->AddFromSelection(0, tavlo::FrameRange{0, 2, true});
    // The target path lies outside the sequence directory, unlike the big document below, whose
    // file sits beside its images.
    const std::string rich = tavlo::FormatAnnotationFile(doc.Source("/elsewhere/a.txt"));

    // A whole annotation file of a working session, far larger than the fuzzer's default input
    // limit: 300 images, several layers of each type, many objects, contours and events.
    tavlo::CtavloDoc big(prompter, nullptr, false);
    big.sequence.sequenceDir = "/data/session 12/";
    // Counting from 1000 keeps the numbers four digits wide, frame1000 to frame1299.
    for (int i = 0; i < 300; ++i) {
        big.sequence.fileNames.push_back("frame" + std::to_string(1000 + i) + ".pgm");
    }
    for (const char* name : {"left hand", "right hand", "head", "torso"}) {
        big.model.BuildPersons().AddEntry(name);
    }
    for (const char* name : {"wave", "point", "grasp", "rest", "beat"}) {
        big.model.BuildGestures().AddEntry(name);
    }
    for (int layer = 0; layer < 3; ++layer) {
        tavlo::Layer& segmentation =
            big.model.NewLayer(tavlo::LayerType::Segmentation, "seg " + std::to_string(layer), layer);
        // Images 0, 7, ... 294 give 43 objects in each layer.
        for (int image = 0; image < 300; image += 7) {
            tavlo::SegObject object;
            object.imageIndex = image;
            for (int c = 0; c < 2; ++c) {
                tavlo::Contour outline;
                outline.inner = c == 1;
                for (int p = 0; p < 24; ++p) {
                    // The remainders keep x in 100 to 499 and y in 80 to 379: p = 23, image = 294,
                    // layer = 2 gives x = 100 + 593 % 400 = 293 and y = 80 + 681 % 300 = 161.
                    outline.points.push_back(
                        {100 + (p * 13 + image) % 400, 80 + (p * 29 + layer * 7) % 300, p % 3});
                }
                object.contours.push_back(outline);
            }
            segmentation.Segmentation()->objects.push_back(object);
        }
        tavlo::FingerSet set(layer * 5);
        set.tips[1] = tavlo::FingerTip{40, 50};
        segmentation.Segmentation()->fingers.push_back(set);
    }
    for (int layer = 0; layer < 2; ++layer) {
        tavlo::Layer& events = big.model.NewLayer(tavlo::LayerType::Gestures,
                                            "gestures " + std::to_string(layer), layer + 1);
        // Starts run 0, 9, ... 288, so the last range ends at 293, inside the 300 images. start %
        // 5 stays within the five gestures added above.
        for (std::uint32_t start = 0; start + 6 < 300; start += 9) {
            events.Events()->AddFromSelection(std::int32_t(start % 5),
                                              tavlo::FrameRange{start, start + 5, true});
        }
    }
    const std::string whole = tavlo::FormatAnnotationFile(big.Source("/data/session 12/a.txt"));

    auto write = [&](const std::string& name, const std::string& text) {
        // Binary mode keeps line ends as the writer made them on every platform. The temporary
        // stream closes the file when the statement ends.
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("rich.txt", rich);
    write("whole-session.txt", whole);
    write("truncated.txt", rich.substr(0, rich.size() / 2));
    std::string badCount = rich;
    // The search text must match what the writer emits for the rich document: if it is not found,
    // replace throws. The 10 is its length, with the tab as one character.
    badCount.replace(badCount.find("\t0 0 3 0 2"), 10, "\t0 0 99999999 0 2");
    write("count.txt", badCount);
    write("empty.txt", "#PATH ./\n#TYPE pgm\n");
    return 0;
}
