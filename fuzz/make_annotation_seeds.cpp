// Writes seed annotation files for the reader's fuzz target: one rich file made by the writer
// and a few small variations of its troublesome corners.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "document/AnnotationDocument.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tavlo_fuzz_annotation_seeds DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    tavlo::AnnotationDocument doc;
    doc.sequenceDir = "/seq with blank/";
    doc.fileNames = {"img0000.pgm", "img0001.pgm", "img0002.pgm", "img 3.pgm"};
    doc.persons.AddEntry("left hand");
    doc.persons.AddEntry("");
    doc.gestures.AddEntry("wave");
    tavlo::DataLayer& seg = doc.Add(1, "seg layer", 1);
    tavlo::SegObject object;
    object.imageIndex = 1;
    tavlo::Contour contour;
    contour.inner = false;
    contour.points = {{1, 2, 1}, {30, 40, 0}, {5, 60, 2}};
    object.contours = {contour, contour};
    seg.store.objects = {object, tavlo::SegObject{}};
    tavlo::FingerSet fingers(3);
    fingers.tips[2] = tavlo::FingerTip{7, 8};
    seg.store.fingers = {fingers};
    tavlo::DataLayer& gestures = doc.Add(3, "g", 0);
    gestures.events.AddFromSelection(0, tavlo::FrameRange{0, 2, true});
    const std::string rich = tavlo::FormatAnnotationFile(doc.Source("/elsewhere/a.txt"));

    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("rich.txt", rich);
    write("truncated.txt", rich.substr(0, rich.size() / 2));
    std::string badCount = rich;
    badCount.replace(badCount.find("\t0 0 3 0 2"), 10, "\t0 0 99999999 0 2");
    write("count.txt", badCount);
    write("empty.txt", "#PATH ./\n#TYPE pgm\n");
    return 0;
}
