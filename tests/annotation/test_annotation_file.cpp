/*
 * Tests the annotation file format in both directions: FormatAnnotationFile turns a document into
 * text, and Parse or Read turns text back into a document. Where no real files are needed,
 * MemoryDocument supplies the image names a directory scan would find; the tests about real file
 * names use a TempDir. A RecordingPrompter collects what the reader reports, so a test can check
 * the exact message, or that there was none. WithLayers and kNoRecords supply the surrounding
 * sections, letting a test spell out only the records it is about.
 */
#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

#include "MemoryDocument.h"
#include "annotation/AnnotationFile.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;

using tavlo::test::MakePGM;
using tavlo::test::MemoryDocument;
using tavlo::test::TempDir;

namespace {

using tavlo::test::TestDocument;

// Names count from zero and are padded to four digits, so index and number agree: Images(3) gives
// img0000.pgm to img0002.pgm. The padding is a minimum, and index 10999 gives img10999.pgm.
std::vector<std::string> Images(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        names.push_back(name);
    }
    return names;
}

Contour MakeContour(bool inner, std::vector<ContourPoint> points) {
    Contour c;
    c.inner = inner;
    c.points = std::move(points);
    return c;
}

// Takes the four image indices in the order of the file's columns: gesture start, stroke start,
// stroke end, gesture end. The struct pairs them differently, so Event(5, 6, 7, 8, 1) has the
// gesture range 5 to 8, the stroke range 6 to 7 and gesture number 1.
GestureEvent Event(std::uint32_t gs, std::uint32_t ss, std::uint32_t se, std::uint32_t ge, int g) {
    return GestureEvent{{gs, ge, true}, {ss, se, true}, g};
}

// The document of the format example: two lists, a segmentation layer and a hidden gesture
// layer, objects given out of image order, one object outside the image list.
void FillExample(MemoryDocument& doc) {
    doc.sequence.sequenceDir = "/data/seq/";
    doc.sequence.fileNames = Images(10);
    doc.available = doc.sequence.fileNames;
    // The lists come out sorted without regard to case, so alice becomes entry 0 and Bob entry 1;
    // a plain byte comparison would put the capital B first. The numbers used below refer to the
    // sorted lists.
    doc.model.BuildPersons().AddEntry("Bob");
    doc.model.BuildPersons().AddEntry("alice");
    doc.model.BuildGestures().AddEntry("wave");
    doc.model.BuildGestures().AddEntry("point");
    // Modality 1 is an index into the person list, here Bob, whose name also appears in the layer
    // title the reading test expects.
    Layer& seg = doc.model.NewLayer(LayerType::Segmentation, "hand", 1);
    SegObject a;
    a.imageIndex = 3;
    // The third value of a point is its main mark. Marks 1 and 2 on the points at positions 1 and
    // 2 become the header "0 0 3 1 2": contour 0, not inner, three points, main points at 1 and 2.
    // A contour without marks gets -1 for both.
    a.contours.push_back(MakeContour(false, {{10, 20, 0}, {30, 40, 1}, {50, 60, 2}}));
    a.contours.push_back(MakeContour(true, {{1, 2, 0}, {3, 4, 0}}));
    SegObject b;
    b.imageIndex = 1;
    b.contours.push_back(MakeContour(false, {{5, 5, 0}, {6, 6, 0}}));
    SegObject outside;
    // Index 12 lies beyond the ten images, so there is no name to write for this object and the
    // expected text leaves it out.
    outside.imageIndex = 12;
    outside.contours.push_back(MakeContour(false, {{7, 7, 0}, {8, 8, 0}}));
    seg.Segmentation()->objects = {a, b, outside};
    // Only the first of five fingertips is set; the other four are written as -1 -1, so a finger
    // line has ten numbers after the image name.
    FingerSet fingers(3);
    fingers.tips[0] = FingerTip{100, 200};
    seg.Segmentation()->fingers = {fingers};
    Layer& gestures = doc.model.NewLayer(LayerType::Gestures, "walk", 0);
    gestures.SetVisible(false);
    // Appended first, this event starts at image 5 and is expected second in the file, after the
    // one starting at image 2.
    gestures.Events()->Append(Event(5, 6, 7, 8, 1));
    gestures.Events()->Append(Event(2, 2, 9, 9, 0));
}

// The exact text FormatAnnotationFile must give for FillExample, down to tabs, blank lines and
// column widths. Objects stand in image order, so the one on image 1 is number 0 although it was
// added second. The layer lines hold name, type, modality and visibility, which makes "walk 3 0 0"
// a hidden gesture layer.
const char* const kExampleFile =
    "#PATH ./\n"
    "#TYPE pgm\n"
    "\n"
    "#Person_Modality_List\n"
    "\t00 alice\n"
    "\t01 Bob\n"
    "#ENDLIST\n"
    "\n"
    "#Action_Gesture_List\n"
    "\t00 point\n"
    "\t01 wave\n"
    "#ENDLIST\n"
    "\n"
    "Layer Name Type Modality Visible\n"
    "#Annotation_Layers\n"
    "\t00 hand 1 1 1\n"
    "\t01 walk 3 0 0\n"
    "#ENDLIST\n"
    "\n"
    "Object format: object imagenumber layer no_of_contours\n"
    "Contour format: contournumber inner no_of_points mp1 mp2\n"
    "[x y]*no_points\n"
    "#OBJECTLIST\n"
    "0 img0001.pgm 0 1\n"
    "\t#CONTOURLIST\n"
    "\t#NEW\n"
    "\t0 0 2 -1 -1\n"
    "\t\t5 5\n"
    "\t\t6 6\n"
    "\t#ENDLIST\n"
    "1 img0003.pgm 0 2\n"
    "\t#CONTOURLIST\n"
    "\t#NEW\n"
    "\t0 0 3 1 2\n"
    "\t\t10 20\n"
    "\t\t30 40\n"
    "\t\t50 60\n"
    "\t#NEW\n"
    "\t1 1 2 -1 -1\n"
    "\t\t1 2\n"
    "\t\t3 4\n"
    "\t#ENDLIST\n"
    "#ENDLIST\n"
    "\n"
    "#FINGERLIST\n"
    "0 img0003.pgm 100 200 -1 -1 -1 -1 -1 -1 -1 -1\n"
    "#ENDLIST\n"
    "\n"
    "Event Layer Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n"
    "#EVENTLIST\n"
    "\t0000    01    00     00    img0002.pgm img0002.pgm img0009.pgm img0009.pgm\n"
    "\t0001    01    00     01    img0005.pgm img0006.pgm img0007.pgm img0008.pgm\n"
    "#ENDLIST\n"
    "\n";

TEST(AnnotationFile, WritesTheFormatExactly) {
    MemoryDocument doc;
    FillExample(doc);
    EXPECT_EQ(FormatAnnotationFile(doc.Source("/data/seq/notes.txt")), kExampleFile);

    // Saved elsewhere, the file names the sequence directory.
    const std::string elsewhere = FormatAnnotationFile(doc.Source("/home/me/notes.txt"));
    // The compared prefix has 23 characters: 17 for the path line with its line break and 6 for
    // "#TYPE ".
    EXPECT_EQ(elsewhere.substr(0, 23), "#PATH /data/seq/\n#TYPE ");
}

TEST(AnnotationFile, ReadsBackEveryRecord) {
    MemoryDocument doc;
    doc.available = Images(10);
    RecordingPrompter prompter;
    // ASSERT rather than EXPECT, because the checks below index into layers and objects that exist
    // only after a successful read.
    ASSERT_TRUE(doc.Parse(kExampleFile, prompter));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(doc.loadedPath, "");  // "./": the annotation file's own directory
    EXPECT_EQ(doc.loadedType, "pgm");
    EXPECT_EQ(doc.model.Persons().Entries(), (std::vector<std::string>{"alice", "Bob"}));
    EXPECT_EQ(doc.model.Gestures().Entries(), (std::vector<std::string>{"point", "wave"}));
    ASSERT_EQ(doc.model.Layers().size(), 2u);
    const Layer& seg = *doc.model.Layers()[0];
    EXPECT_EQ(seg.GetName(), "hand");
    EXPECT_EQ(seg.GetModality(), 1);
    EXPECT_EQ(seg.Title(), "Annotation Layer 1 - hand - Bob");
    EXPECT_FALSE(seg.IsLayerVisible());  // segmentation layers always come back hidden
    ASSERT_EQ(seg.Segmentation()->objects.size(), 2u);
    EXPECT_EQ(seg.Segmentation()->objects[0].imageIndex, 1);
    EXPECT_EQ(seg.Segmentation()->objects[1].imageIndex, 3);
    ASSERT_EQ(seg.Segmentation()->objects[1].contours.size(), 2u);
    // The main point positions 1 and 2 of the contour header come back as marks on those points;
    // the other points keep mark 0.
    EXPECT_EQ(seg.Segmentation()->objects[1].contours[0],
              MakeContour(false, {{10, 20, 0}, {30, 40, 1}, {50, 60, 2}}));
    EXPECT_EQ(seg.Segmentation()->objects[1].contours[1],
              MakeContour(true, {{1, 2, 0}, {3, 4, 0}}));
    ASSERT_EQ(seg.Segmentation()->fingers.size(), 1u);
    EXPECT_EQ(seg.Segmentation()->fingers[0].imageIndex, 3);
    EXPECT_EQ(seg.Segmentation()->fingers[0].tips[0], (FingerTip{100, 200}));
    EXPECT_FALSE(seg.Segmentation()->fingers[0].tips[1].IsSet());
    const Layer& gestures = *doc.model.Layers()[1];
    EXPECT_FALSE(gestures.IsLayerVisible());
    ASSERT_EQ(gestures.Events()->Count(), 2);
    EXPECT_EQ((*gestures.Events())[0], Event(2, 2, 9, 9, 0));
    EXPECT_EQ((*gestures.Events())[1], Event(5, 6, 7, 8, 1));

    // Written again, the file is the same but for the segmentation layer's visibility.
    doc.sequence.sequenceDir = "/data/seq/";
    std::string expected = kExampleFile;
    expected.replace(expected.find("\t00 hand 1 1 1"), 14, "\t00 hand 1 1 0");
    EXPECT_EQ(FormatAnnotationFile(doc.Source("/data/seq/notes.txt")), expected);
}

// Blanks separate the fields of a line, so a name cannot hold one as it stands. A blank is written
// as %20, a percent sign as %25 and an empty name as a single "%", which keeps its field from
// vanishing.
TEST(AnnotationFile, NamesWithBlanksAndEmptyNamesRoundTrip) {
    MemoryDocument doc;
    doc.sequence.sequenceDir = "/home/me/My Data/";
    doc.sequence.fileNames = {"frame 1.pgm", "frame 2.pgm", "50%.pgm"};
    doc.available = doc.sequence.fileNames;
    doc.model.BuildPersons().AddEntry("");
    doc.model.BuildPersons().AddEntry("left hand");
    doc.model.BuildGestures().AddEntry("tab\there");
    // A line break written as it is would end the record early. In the sorted list this entry is
    // number 0 and the one with the tab number 1, which the first event uses.
    doc.model.BuildGestures().AddEntry("line\r\nbreak");
    Layer& layer = doc.model.NewLayer(LayerType::Gestures, "my layer", 1);
    layer.Events()->Append(Event(1, 1, 2, 2, 1));
    layer.Events()->Append(Event(2, 2, 2, 2, 0));
    doc.model.NewLayer(LayerType::Segmentation, "");

    const std::string text = FormatAnnotationFile(doc.Source("/elsewhere/a.txt"));
    EXPECT_NE(text.find("#PATH /home/me/My%20Data/\n"), std::string::npos);
    EXPECT_NE(text.find("\t00 %\n\t01 left%20hand\n"), std::string::npos);
    EXPECT_NE(text.find("\t00 my%20layer 3 1 1\n\t01 % 1 0 1\n"), std::string::npos);
    // Event 0 in layer 0: person 01 is the layer's modality, gesture 01 comes from the event, and
    // the image indices 1 and 2 become the escaped names of "frame 2.pgm" and "50%.pgm".
    EXPECT_NE(
        text.find("\t0000    00    01     01    frame%202.pgm frame%202.pgm 50%25.pgm 50%25.pgm\n"),
        std::string::npos);

    MemoryDocument back;
    back.available = doc.sequence.fileNames;
    RecordingPrompter prompter;
    ASSERT_TRUE(back.Parse(text, prompter));
    EXPECT_EQ(back.loadedPath, "/home/me/My Data/");
    EXPECT_EQ(back.model.Persons().Entries(), doc.model.Persons().Entries());
    EXPECT_EQ(back.model.Gestures().Entries(), doc.model.Gestures().Entries());
    ASSERT_EQ(back.model.Layers().size(), 2u);
    EXPECT_EQ(back.model.Layers()[0]->GetName(), "my layer");
    EXPECT_EQ(back.model.Layers()[1]->GetName(), "");
    EXPECT_EQ(back.model.Layers()[0]->Events()->Events(), layer.Events()->Events());

    // A name that already looks escaped must survive: its percent signs are escaped themselves, so
    // undoing one level gives back "%25 %" and not "% %".
    EXPECT_EQ(UnescapeName(EscapeName("%25 %")), "%25 %");
    EXPECT_EQ(UnescapeName("50%_done%2"), "50%_done%2");  // not one of ours: kept literally
}

// Every byte value inside a name, alone and between other characters, reads back byte for
// byte: list entries, layer names, image names and the sequence directory. Image names and
// directories are real files here, since the reader finds the images by listing the directory;
// those skip the two bytes a file name cannot hold, '/' and NUL.
TEST(AnnotationFile, EveryByteInANameReadsBack) {
    // The byte goes in with an explicit length, because a C string would end at a NUL.
    auto withByte = [](int byte) { return "x" + std::string(1, char(byte)) + "y"; };
    auto fileNameByte = [](int byte) { return byte != 0 && byte != '/'; };
    RecordingPrompter prompter;

    {
        SCOPED_TRACE("list entries and layer names");
        MemoryDocument doc;
        doc.sequence.sequenceDir = "/data/seq/";
        doc.sequence.fileNames = Images(2);
        doc.available = doc.sequence.fileNames;
        for (int byte = 0; byte < 256; ++byte) {
            // Each byte is tried as a whole name and between two letters, which gives 512 names;
            // byte 0 alone is a name of length one, not an empty one.
            for (const std::string& name : {std::string(1, char(byte)), withByte(byte)}) {
                doc.model.BuildPersons().AddEntry(name);
                doc.model.BuildGestures().AddEntry(name);
                // Count() - 1 is the last valid position at that moment, so the modality and
                // gesture numbers stay inside the lists while these grow.
                doc.model.NewLayer(LayerType::Gestures, name, doc.model.Persons().Count() - 1)
                    .Events()
                    ->Append(Event(1, 1, 1, 1, doc.model.Gestures().Count() - 1));
            }
        }
        const std::string text = FormatAnnotationFile(doc.Source("/data/seq/a.txt"));
        MemoryDocument back;
        // The in-memory LoadSequence fills in only the image names, so the directory is set by
        // hand; the second write below needs it to produce the same path line.
        back.sequence.sequenceDir = doc.sequence.sequenceDir;
        back.available = doc.sequence.fileNames;
        ASSERT_TRUE(back.Parse(text, prompter));
        EXPECT_EQ(back.model.Persons().Entries(), doc.model.Persons().Entries());
        EXPECT_EQ(back.model.Gestures().Entries(), doc.model.Gestures().Entries());
        ASSERT_EQ(back.model.Layers().size(), doc.model.Layers().size());
        for (std::size_t i = 0; i < doc.model.Layers().size(); ++i) {
            EXPECT_EQ(back.model.Layers()[i]->GetName(), doc.model.Layers()[i]->GetName()) << i;
            EXPECT_EQ(back.model.Layers()[i]->GetModality(), doc.model.Layers()[i]->GetModality()) << i;
            EXPECT_EQ(back.model.Layers()[i]->Events()->Events(), doc.model.Layers()[i]->Events()->Events()) << i;
        }
        EXPECT_EQ(FormatAnnotationFile(back.Source("/data/seq/a.txt")), text);
    }

    {
        SCOPED_TRACE("image names");
        TempDir sequence;
        TestDocument doc;
        doc.sequence.sequenceDir = sequence.DirWithSeparator();
        for (int byte = 0; byte < 256; ++byte) {
            if (fileNameByte(byte)) {
                sequence.Write(withByte(byte) + ".pgm", MakePGM(1, 1, 255, {byte}));
            }
        }
        doc.sequence.fileNames = ListSequence(doc.sequence.sequenceDir, "*.pgm");
        // The 256 byte values less '/' and NUL leave 254 files. A file system that merged or
        // refused some of these names would be noticed here, before the comparison with the
        // reader's result.
        ASSERT_EQ(doc.sequence.fileNames.size(), 254u);
        doc.model.BuildGestures().AddEntry("wave");
        Layer& layer = doc.model.NewLayer(LayerType::Gestures, "events");
        for (std::uint32_t i = 0; i < doc.sequence.fileNames.size(); ++i) {
            // Each image starts one event and ends the one before, so every name is read twice.
            layer.Events()->Append(
                Event(i, i, i + 1 < 254 ? i + 1 : i, i + 1 < 254 ? i + 1 : i, 0));
        }
        const std::string path = (sequence.Path() / "a.txt").string();
        const std::string text = FormatAnnotationFile(doc.Source(path));
        sequence.Write("a.txt", text);
        TestDocument back;
        ASSERT_TRUE(back.Read(path, prompter));
        EXPECT_EQ(back.sequence.fileNames, doc.sequence.fileNames);
        ASSERT_EQ(back.model.Layers().size(), 1u);
        EXPECT_EQ(back.model.Layers()[0]->Events()->Events(), layer.Events()->Events());
        EXPECT_EQ(FormatAnnotationFile(back.Source(path)), text);
    }

    {
        SCOPED_TRACE("sequence directory");
        TempDir root;
        // The annotation file stays in the parent directory, so each sequence directory has to be
        // spelled out in the path line instead of the short "./".
        const std::string path = (root.Path() / "a.txt").string();
        for (int byte = 0; byte < 256; ++byte) {
            if (!fileNameByte(byte)) {
                continue;
            }
            SCOPED_TRACE(byte);
            const std::filesystem::path dir = root.Path() / ("seq" + withByte(byte));
            std::filesystem::create_directory(dir);
            // The directory needs an image, since reading ends without success when the sequence
            // is empty.
            root.Write(dir.filename().string() + "/img.pgm", MakePGM(1, 1, 255, {0}));
            TestDocument doc;
            doc.sequence.sequenceDir = dir.string() + "/";
            doc.sequence.fileNames = {"img.pgm"};
            const std::string text = FormatAnnotationFile(doc.Source(path));
            root.Write("a.txt", text);
            TestDocument back;
            ASSERT_TRUE(back.Read(path, prompter));
            EXPECT_EQ(back.sequence.sequenceDir, doc.sequence.sequenceDir);
            EXPECT_EQ(back.sequence.fileNames, doc.sequence.fileNames);
        }
    }
    EXPECT_EQ(prompter.Messages(), std::vector<std::string>{});
}

// The column widths of an event line are minimums. This list needs five digits for serial numbers
// and images and three for layers and persons, so cutting the fields to four or two characters
// would lose part of them.
TEST(AnnotationFile, ManyEventsAndLargeIndicesReadBackCompletely) {
    MemoryDocument doc;
    doc.sequence.fileNames = Images(12000);
    doc.available = doc.sequence.fileNames;
    for (int i = 0; i < 150; ++i) {
        // Starting at 1000 keeps the names equally long, so sorting by text keeps the numeric
        // order from p1000 to p1149.
        doc.model.BuildPersons().AddEntry("p" + std::to_string(1000 + i));
    }
    // These layers take the numbers 0 to 119, which gives the event layer below the three-digit
    // number 120.
    for (int i = 0; i < 120; ++i) {
        doc.model.NewLayer(LayerType::Segmentation, "filler");
    }
    Layer& layer = doc.model.NewLayer(LayerType::Gestures, "many", 140);
    for (std::uint32_t i = 0; i < 11000; ++i) {
        // The highest index used is 11000, within the 12000 images. Gesture numbers run from 0 to
        // 129 although no gesture was added to the list, and they are still expected back
        // unchanged.
        layer.Events()->Append(Event(i, i, i, i + 1, int(i % 130)));
    }
    const std::string text = FormatAnnotationFile(doc.Source("/x/a.txt"));
    // The last event, i = 10999: layer 120, person 140, and gesture 79, since 10999 is 84 times
    // 130 plus 79.
    EXPECT_NE(text.find("\t10999    120    140     79    img10999.pgm"), std::string::npos);

    MemoryDocument back;
    back.available = doc.sequence.fileNames;
    RecordingPrompter prompter;
    ASSERT_TRUE(back.Parse(text, prompter));
    ASSERT_EQ(back.model.Layers().size(), 121u);
    EXPECT_EQ(back.model.Layers()[120]->Events()->Events(), layer.Events()->Events());
}

TEST(AnnotationFile, AnObjectWithoutContoursReadsBack) {
    MemoryDocument doc;
    doc.sequence.fileNames = Images(3);
    doc.available = doc.sequence.fileNames;
    Layer& seg = doc.model.NewLayer(LayerType::Segmentation, "s");
    SegObject empty;
    empty.imageIndex = 2;
    seg.Segmentation()->objects = {empty};
    const std::string text = FormatAnnotationFile(doc.Source("/x/a.txt"));
    // An object with a contour count of 0 still gets its empty contour list, so two end marks
    // follow: one for the contours and one for the objects.
    EXPECT_NE(text.find("0 img0002.pgm 0 0\n\t#CONTOURLIST\n\t#ENDLIST\n#ENDLIST\n"),
              std::string::npos);
    MemoryDocument back;
    back.available = doc.sequence.fileNames;
    RecordingPrompter prompter;
    ASSERT_TRUE(back.Parse(text, prompter));
    ASSERT_EQ(back.model.Layers()[0]->Segmentation()->objects.size(), 1u);
    EXPECT_EQ(back.model.Layers()[0]->Segmentation()->objects[0], empty);
}

// A header and the lists, then the given tail.
std::string WithLayers(const std::string& tail) {
    return "#PATH ./\n#TYPE pgm\n#Person_Modality_List\n\t00 a\n#ENDLIST\n"
           "#Action_Gesture_List\n\t00 g\n#ENDLIST\n"
           "#Annotation_Layers\n\t00 seg 1 0 1\n\t01 ges 3 0 1\n\t02 odd 7 0 1\n#ENDLIST\n" +
           tail;
}

// The last two sections, both empty. A text without an event list is refused, so a test about
// objects that expects success needs this tail.
const std::string kNoRecords = "#FINGERLIST\n#ENDLIST\n#EVENTLIST\n#ENDLIST\n";

TEST(AnnotationFile, CorruptFilesFailWithTheirMessage) {
    // The first line of a message tells what was being read and the second what went wrong. A
    // count that fits an int but exceeds the points that follow, such as 2000000000, is a
    // corrupted file; 99999999999 does not fit and is reported with its line, for example 15, the
    // second line of the tail.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    } const cases[] = {
        {"not an annotation file", "hello world\n", "Attempt to read header:\nFile Corrupted"},
        {"empty", "", "Attempt to read header:\nFile Corrupted"},
        {"contour list without #NEW",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t0 0 2 -1 -1\n"),
         "Attempt to read contour:\nFile Corrupted"},
        {"points cut short",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n\t0 0 3 -1 -1\n"
                    "\t\t1 1\n\t\t2 2\n\t#ENDLIST\n#ENDLIST\n"),
         "Attempt to read contour points:\nFile Corrupted"},
        {"enormous point count",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n"
                    "\t0 0 2000000000 -1 -1\n\t\t1 1\n\t#ENDLIST\n#ENDLIST\n"),
         "Attempt to read contour points:\nFile Corrupted"},
        {"garbage after a contour",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n\t0 0 2 -1 -1\n"
                    "\t\t1 1\n\t\t2 2\n\tjunk\n"),
         "Attempt to read contour:\nFile Corrupted"},
        {"more contours announced than follow, not the last object",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 2\n\t#CONTOURLIST\n\t#NEW\n\t0 0 2 -1 -1\n"
                    "\t\t1 1\n\t\t2 2\n\t#ENDLIST\n1 img0001.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n"
                    "\t0 0 2 -1 -1\n\t\t1 1\n\t\t2 2\n\t#ENDLIST\n#ENDLIST\n" +
                    kNoRecords),
         "Attempt to read object:\nFile Corrupted"},
        {"object list not closed", WithLayers("#OBJECTLIST\nstray\n" + kNoRecords),
         "Attempt to read object:\nFile Corrupted"},
        {"file ends before the events",
         WithLayers("#OBJECTLIST\n#ENDLIST\n#FINGERLIST\n#ENDLIST\n"),
         "Attempt to read #EVENTLIST:\nFile Corrupted"},
        // A number beyond 32 bits names its line, wherever it stands.
        {"list position too large",
         "#PATH ./\n#TYPE pgm\n#Person_Modality_List\n\t00 a\n\t4294967296 b\n#ENDLIST\n",
         "Attempt to read line 5:\nNumber out of range"},
        {"contour count too large",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 99999999999\n\t#CONTOURLIST\n"),
         "Attempt to read line 15:\nNumber out of range"},
        {"point count too large",
         WithLayers("#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n"
                    "\t0 0 99999999999 -1 -1\n\t\t1 1\n\t#ENDLIST\n#ENDLIST\n" +
                    kNoRecords),
         "Attempt to read line 18:\nNumber out of range"},
        {"fingertip too large",
         WithLayers(
             "#OBJECTLIST\n#ENDLIST\n#FINGERLIST\n"
             "0 img0000.pgm 1 2 3 4 5 6 7 8 9 -99999999999\n#ENDLIST\n#EVENTLIST\n#ENDLIST\n"),
         "Attempt to read line 17:\nNumber out of range"},
        {"file ends before the layers",
         "#PATH ./\n#TYPE pgm\n#Person_Modality_List\n#ENDLIST\n#Action_Gesture_List\n",
         "Attempt to read #Annotation_Layers:\nFile Corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDocument doc;
        // An empty image list would end the reading without a message, hence the three names.
        doc.available = Images(3);
        RecordingPrompter prompter;
        EXPECT_FALSE(doc.Parse(c.text, prompter));
        // Exactly one message is expected, so a failure must not be reported again on the way out.
        EXPECT_EQ(prompter.messages, std::vector<std::string>{c.message});
    }
}

// Numbers are read as formatted input reads an int: an optional sign, digits (leading zeros
// skipped however many there are), and white space or the end of the file right after. A value
// beyond 32 bits is an error that names its line. Short numbers are read another way than long
// ones, and so are the last bytes of a file.
TEST(AnnotationFile, NumbersReadAsFormattedInputReadsThem) {
    enum Kind { kValue, kNotANumber, kOutOfRange };
    // Lengths matter here as well as values: seven and eight digits, with and without a trailing
    // letter, and long runs of leading zeros. The limits are approached from both sides, with
    // 2147483647 against 2147483648 and -2147483648 against -2147483649. The value field counts
    // only for kValue.
    struct Case {
        const char* token;
        Kind kind;
        int value = 0;
    } const cases[] = {
        {"0", kValue, 0},
        {"7", kValue, 7},
        {"9", kValue, 9},
        {"-7", kValue, -7},
        {"-99", kValue, -99},
        {"+7", kValue, 7},
        {"-0", kValue, 0},
        {"1234567", kValue, 1234567},
        {"9080706", kValue, 9080706},
        {"12345678", kValue, 12345678},
        {"-12345678", kValue, -12345678},
        {"2147483647", kValue, 2147483647},
        {"-2147483648", kValue, std::numeric_limits<int>::min()},
        {"000000000000000012", kValue, 12},
        {"0000000000000000012", kValue, 12},
        {"0000000000000000000007", kValue, 7},
        {"-0000000000000000000000000000007", kValue, -7},
        {"00000000000000000000002147483647", kValue, 2147483647},
        {"2147483648", kOutOfRange},
        {"-2147483649", kOutOfRange},
        {"10000000000", kOutOfRange},
        {"00000000000000000000002147483648", kOutOfRange},
        {"99999999999999999999999999999999", kOutOfRange},
        {"12a", kNotANumber},
        {"1234567a", kNotANumber},
        {"12345678a", kNotANumber},
        {"0000000000000000000000a", kNotANumber},
        {"99999999999999999999999a", kNotANumber},
        {"+-5", kNotANumber},
        {"-", kNotANumber},
        {"1.5", kNotANumber},
        {"0x10", kNotANumber},
    };
    // Each token is tried twice: in the middle of a text, as the x of the only point, and as the
    // very last characters of a text, where no white space follows to end the number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        {
            SCOPED_TRACE("a point's x");
            MemoryDocument doc;
            doc.available = Images(3);
            RecordingPrompter prompter;
            const std::string text = WithLayers(
                "#OBJECTLIST\n0 img0000.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n"
                "\t0 0 1 -1 -1\n\t\t" +
                std::string(c.token) + " 5\n\t#ENDLIST\n#ENDLIST\n" + kNoRecords);
            const bool ok = doc.Parse(text, prompter);
            ASSERT_EQ(ok, c.kind == kValue);
            // A failed read leaves what was already built in the document: the object and its
            // contour exist, and only the points are missing. Both sizes are asserted because the
            // reference below reaches through them.
            ASSERT_EQ(doc.model.Layers()[0]->Segmentation()->objects.size(), 1u);
            ASSERT_EQ(doc.model.Layers()[0]->Segmentation()->objects[0].contours.size(), 1u);
            const auto& points = doc.model.Layers()[0]->Segmentation()->objects[0].contours[0].points;
            switch (c.kind) {
                case kValue:
                    EXPECT_TRUE(prompter.messages.empty());
                    EXPECT_EQ(points, (std::vector<ContourPoint>{{c.value, 5, 0}}));
                    break;
                case kNotANumber:
                    EXPECT_EQ(prompter.messages,
                              std::vector<std::string>{
                                  "Attempt to read contour points:\nFile Corrupted"});
                    EXPECT_TRUE(points.empty());
                    break;
                case kOutOfRange:
                    EXPECT_EQ(
                        prompter.messages,
                        std::vector<std::string>{"Attempt to read line 19:\nNumber out of range"});
                    EXPECT_TRUE(points.empty());
                    break;
            }
        }
        {
            SCOPED_TRACE("the last byte of the file");
            MemoryDocument doc;
            doc.available = Images(3);
            RecordingPrompter prompter;
            // The token is the visibility of the only layer. Since the text stops there, the read
            // fails for a good token too, only later, when "#OBJECTLIST" is looked for.
            EXPECT_FALSE(doc.Parse(
                "#PATH ./\n#TYPE pgm\n#Person_Modality_List\n#ENDLIST\n#Action_Gesture_List\n"
                "#ENDLIST\n#Annotation_Layers\n\t00 ges 3 0 " +
                    std::string(c.token),
                prompter));
            // A malformed token leads to the same message as a good one, so the layer count below
            // tells them apart: the layer is created only when its whole line could be read.
            EXPECT_EQ(prompter.messages,
                      std::vector<std::string>{
                          c.kind == kOutOfRange ? "Attempt to read line 8:\nNumber out of range"
                                                : "Attempt to read #OBJECTLIST:\nFile Corrupted"});
            ASSERT_EQ(doc.model.Layers().size(), c.kind == kValue ? 1u : 0u);
            if (c.kind == kValue) {
                // A gesture layer keeps the visibility given in the file, and a nonzero number
                // such as -7 counts as visible.
                EXPECT_EQ(doc.model.Layers()[0]->IsLayerVisible(), c.value != 0);
            }
        }
    }
}

// The four numbers of an event line are fields of 4, 2, 2 and 2 characters: written apart as
// this program writes them they are read as whole numbers (also when wider than their
// columns), and written touching they are read column by column. Each case is the list's lines
// after a header of 18 lines; the events land in layer 1.
TEST(AnnotationFile, EventLinesReadByColumnsWhenTheirNumbersTouch) {
    const std::string names = " img0000.pgm img0001.pgm img0001.pgm img0002.pgm\n";
    // This line has gesture 0. Where it follows a line with gesture 1, the result shows that the
    // reader found its way to the next event.
    const std::string apart = "\t0001    01    00     00   " + names;
    // Touching digits split as 4, 2, 2 and 2: "0000010001" is event 0, layer 1, person 0, gesture
    // 1, and in "000001-101" the person is -1. "9999010101" would overflow as one number but
    // splits into 9999, 1, 1 and 1. The messages stay empty for cases that must succeed.
    struct Case {
        const char* what;
        std::string lines;
        std::vector<GestureEvent> events;
        std::vector<std::string> messages = {};
    } const cases[] = {
        {"as written",
         "\t0000    01    00     01   " + names + apart,
         {Event(0, 1, 1, 2, 1), Event(0, 1, 1, 2, 0)}},
        {"all four touching, then a line as written",
         "\t0000010001" + names + apart,
         {Event(0, 1, 1, 2, 1), Event(0, 1, 1, 2, 0)}},
        {"the first name touching too", "\t0000010001" + names.substr(1), {Event(0, 1, 1, 2, 1)}},
        {"serial and layer touching", "\t000001    00     01" + names, {Event(0, 1, 1, 2, 1)}},
        {"a minus sign takes one of the characters",
         "\t000001-101" + names,
         {Event(0, 1, 1, 2, 1)}},
        {"ten touching digits, beyond 32 bits as one number",
         "\t9999010101" + names,
         {Event(0, 1, 1, 2, 1)}},
        {"zero-padded beyond the columns",
         "\t000000000000    0001    0000     0001" + names,
         {Event(0, 1, 1, 2, 1)}},
        {"long zero-padded",
         "\t0000    0000000000000000000001    00     0000000000000000000007" + names,
         {Event(0, 1, 1, 2, 7)}},
        {"wider than the columns, apart",
         "\t12345    01    00     100" + names,
         {Event(0, 1, 1, 2, 100)}},
        {"a name of digits only after touching numbers",
         "\t0000010001 99999999999 img0001.pgm img0001.pgm img0002.pgm\n",
         {Event(0, 1, 1, 2, 1)}},
        {"a layer too large",
         apart + "\t0002    99999999999    00     00" + names,
         {Event(0, 1, 1, 2, 0)},
         {"Attempt to read line 20:\nNumber out of range"}},
        {"eleven touching digits",
         "\t99999999999" + names,
         {},
         {"Attempt to read line 19:\nNumber out of range"}},
        {"an event cut short by the end of the list",
         apart + "\t0002    01    00     00    img0000.pgm\n",
         {Event(0, 1, 1, 2, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDocument doc;
        doc.available = Images(3);
        RecordingPrompter prompter;
        const bool ok = doc.Parse(WithLayers("#OBJECTLIST\n#ENDLIST\n#FINGERLIST\n#ENDLIST\n"
                                             "#EVENTLIST\n" +
                                             c.lines + "#ENDLIST\n"),
                                  prompter);
        EXPECT_EQ(ok, c.messages.empty());
        EXPECT_EQ(prompter.messages, c.messages);
        ASSERT_EQ(doc.model.Layers().size(), 2u);
        // Checked after a failure as well: events read before the bad line stay in the layer.
        EXPECT_EQ(doc.model.Layers()[1]->Events()->Events(), c.events);
    }
}

// `count` names of the printf form `form` numbered from `first`.
std::vector<std::string> Numbered(const char* form, int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) {
        char name[64];
        // In the form "%%" stands for one percent sign: "a%%b%02d.pgm" numbered from 1 begins with
        // "a%b01.pgm". Names are cut at 63 characters.
        std::snprintf(name, sizeof name, form, i);
        names.push_back(name);
    }
    return names;
}

// Image names resolve to the first listed image of that name, 0 when none: from the token alone
// in a list of one form counting up, through the numbers of another list numbered one after
// another, and through the table for any other list.
TEST(AnnotationFile, ImageNamesResolveInNumberedAndOtherLists) {
    // The name frame2.pgm stands at positions 2 and 4, and the first is expected. The numbers 1,
    // 10, 2 do not rise one by one, so a position cannot be worked out from the digits.
    const std::vector<std::string> other = {"frame1.pgm", "frame10.pgm", "frame2.pgm", "a b.pgm",
                                            "frame2.pgm"};
    // The third name breaks the pattern without changing the length. img0003.pgm must still be 3,
    // while img0002.pgm is not in the list and gives 0 instead of the 2 its number suggests.
    const std::vector<std::string> oneBroken = {"img0000.pgm", "img0001.pgm", "imgX002.pgm",
                                                "img0003.pgm"};
    // The list holds the names as the directory has them, the token the name as it stands in the
    // annotation file. Index 0 is the first image as well as the answer for an unknown name, so
    // only another index proves a match. For "x%202.pgm", undoing the escape gives "x 2.pgm",
    // which is no image, so the token is taken literally and found at 1.
    struct Case {
        std::vector<std::string> list;
        const char* token;
        int index;
    } const cases[] = {
        {Images(12), "img0007.pgm", 7},
        {Images(12), "img0000.pgm", 0},
        {Images(12), "img0011.pgm", 11},
        {Images(12), "xmg0007.pgm", 0},   // the number of image 7, another name
        {Images(12), "img7.pgm", 0},      // the same number, written shorter
        {Images(12), "img0012.pgm", 0},   // a number past the list
        {Images(12), "img0007.pgmx", 0},  // the same last digits, another name
        {other, "frame2.pgm", 2},         // the first of two
        {other, "frame10.pgm", 1},
        {other, "a%20b.pgm", 3},
        {other, "frame3.pgm", 0},
        {{"", "img1.pgm"}, "img1.pgm", 1},  // a name without a character
        {Images(12), "img%30007.pgm", 0},   // no code the writer makes: read as it stands
        {Numbered("img %04d.pgm", 0, 3), "img%200002.pgm", 2},  // a blank in every name
        {Images(12), "img000a.pgm", 0},
        {Numbered("frame_%06d.png", 100000, 5), "frame_100003.png", 3},  // sixteen bytes
        {Numbered("frame_%06d.png", 100000, 5), "frame_099999.png", 0},
        {Numbered("%07d.png", 5, 5), "0000009.png", 4},  // the number first
        {Numbered("%07d.png", 5, 5), "0000010.png", 0},
        {Numbered("f%02d.p", 7, 3), "f09.p", 2},             // shorter than eight
        {Numbered("img%d.pgm", 8, 3), "img10.pgm", 2},       // numbers unpadded
        {Numbered("a%%b%02d.pgm", 1, 2), "a%25b02.pgm", 1},  // a "%" in every name
        {Numbered("a%%b%02d.pgm", 1, 2), "a%b02.pgm", 1},    // a lone "%" is itself
        {Numbered("take_%08d_of_many.png", 0, 3), "take_00000002_of_many.png", 2},  // long
        // A name as files held it before escaping, when undoing the escapes finds none;
        // when both forms are images, the escaped reading wins.
        {{"a.pgm", "b%20c.pgm"}, "b%20c.pgm", 1},
        {{"a.pgm", "b c.pgm", "b%20c.pgm"}, "b%20c.pgm", 1},
        {{"a.pgm", "b%20c.pgm", "b c.pgm"}, "b%20c.pgm", 2},
        {Numbered("x%%20%d.pgm", 1, 3), "x%202.pgm", 1},
        {Numbered("x%%20%d.pgm", 1, 3), "x%20%202.pgm", 0},  // neither form is an image
        {oneBroken, "img0003.pgm", 3},
        {oneBroken, "img0002.pgm", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        MemoryDocument doc;
        doc.available = c.list;
        RecordingPrompter prompter;
        // An unknown name is no error: the read succeeds and the object is kept on image 0. The
        // object announces no contours, which leaves its name as the only thing that varies.
        ASSERT_TRUE(
            doc.Parse(WithLayers("#OBJECTLIST\n0 " + std::string(c.token) +
                                 " 0 0\n\t#CONTOURLIST\n\t#ENDLIST\n#ENDLIST\n" + kNoRecords),
                      prompter));
        ASSERT_EQ(doc.model.Layers()[0]->Segmentation()->objects.size(), 1u);
        EXPECT_EQ(doc.model.Layers()[0]->Segmentation()->objects[0].imageIndex, c.index);
    }
}

// Files written before names were escaped hold "%" as it is: "b%20c.pgm" there names the image
// "b%20c.pgm". Read from a real sequence folder, such a file and one written today (which holds
// "b%2520c.pgm") put every record on its own image.
TEST(AnnotationFile, NamesWrittenBeforeEscapingStillFindTheirImages) {
    TempDir sequence;
    // These names take the indices 0, 1 and 2 in this order. The code in "b%20c.pgm" is one the
    // writer makes and the one in "d%41.pgm" is not, so a literal percent sign is met in both
    // situations.
    for (const char* name : {"a.pgm", "b%20c.pgm", "d%41.pgm"}) {
        sequence.Write(name, MakePGM(1, 1, 255, {0}));
    }
    const std::string path = (sequence.Path() / "a.txt").string();
    // The objects are listed against the image order, on images 2, 1 and 0. The events stand for
    // the indices 1, 2, 2, 2 and 0, 0, 1, 2.
    const std::string older =
        "#PATH ./\n#TYPE pgm\n\n#Person_Modality_List\n#ENDLIST\n\n"
        "#Action_Gesture_List\n\t00 wave\n#ENDLIST\n\n"
        "#Annotation_Layers\n\t00 seg 1 0 0\n\t01 ges 3 0 1\n#ENDLIST\n\n"
        "#OBJECTLIST\n"
        "0 d%41.pgm 0 0\n\t#CONTOURLIST\n\t#ENDLIST\n"
        "1 b%20c.pgm 0 0\n\t#CONTOURLIST\n\t#ENDLIST\n"
        "2 a.pgm 0 0\n\t#CONTOURLIST\n\t#ENDLIST\n"
        "#ENDLIST\n\n"
        "#FINGERLIST\n0 b%20c.pgm 1 2 -1 -1 -1 -1 -1 -1 -1 -1\n#ENDLIST\n\n"
        "#EVENTLIST\n"
        "\t0000    01    00     00    b%20c.pgm d%41.pgm d%41.pgm d%41.pgm\n"
        "\t0001    01    00     00    a.pgm a.pgm b%20c.pgm d%41.pgm\n"
        "#ENDLIST\n\n";
    // Applied to both documents. A failed ASSERT in here leaves only the lambda, not the test
    // around it.
    auto expectRecords = [](const TestDocument& doc) {
        ASSERT_EQ(doc.sequence.fileNames, (std::vector<std::string>{"a.pgm", "b%20c.pgm", "d%41.pgm"}));
        ASSERT_EQ(doc.model.Layers().size(), 2u);
        const SegStore& store = *doc.model.Layers()[0]->Segmentation();
        // Today's writer puts records in image order, so the two files list them differently.
        std::vector<int> objectImages;
        for (const SegObject& object : store.objects) {
            objectImages.push_back(object.imageIndex);
        }
        std::sort(objectImages.begin(), objectImages.end());
        EXPECT_EQ(objectImages, (std::vector<int>{0, 1, 2}));
        ASSERT_EQ(store.fingers.size(), 1u);
        EXPECT_EQ(store.fingers[0].imageIndex, 1);
        std::vector<std::array<std::uint32_t, 4>> events;
        for (const GestureEvent& e : doc.model.Layers()[1]->Events()->Events()) {
            events.push_back({e.gesture.start, e.stroke.start, e.stroke.end, e.gesture.end});
        }
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, (std::vector<std::array<std::uint32_t, 4>>{{0, 0, 1, 2}, {1, 2, 2, 2}}));
    };

    RecordingPrompter prompter;
    sequence.Write("a.txt", older);
    TestDocument fromOlder;
    ASSERT_TRUE(fromOlder.Read(path, prompter));
    {
        SCOPED_TRACE("written before escaping");
        expectRecords(fromOlder);
    }

    // Writing escapes the percent sign itself, so "b%20c.pgm" becomes "b%2520c.pgm". This text
    // then replaces the older one in a.txt, and the second read goes through the escaped reading
    // of the names.
    const std::string today = FormatAnnotationFile(fromOlder.Source(path));
    EXPECT_NE(today.find("b%2520c.pgm d%2541.pgm d%2541.pgm d%2541.pgm\n"), std::string::npos);
    sequence.Write("a.txt", today);
    TestDocument fromToday;
    ASSERT_TRUE(fromToday.Read(path, prompter));
    {
        SCOPED_TRACE("written today");
        expectRecords(fromToday);
    }
    EXPECT_EQ(prompter.Messages(), std::vector<std::string>{});
}

// A long contour, whose points are read many to a window of the text: the usual short numbers
// between any white space, and signs and long numbers among them, read as ReadInt reads each.
TEST(AnnotationFile, PointsOfEveryFormReadInALongContour) {
    // Pairs the text of a point with the values expected from it. One form puts a carriage return,
    // line feed, vertical tab and form feed between x and y; others carry signs, leading zeros or
    // the limits of an int.
    const std::pair<const char*, ContourPoint> forms[] = {
        {"12 34", {12, 34, 0}},
        {"0\t9999", {0, 9999, 0}},
        {"-5 6", {-5, 6, 0}},
        {"7 +8", {7, 8, 0}},
        {"12345 6", {12345, 6, 0}},
        {"1\r\n\v\f 2", {1, 2, 0}},
        {"0007 0010", {7, 10, 0}},
        {"2147483647 -2147483648", {2147483647, std::numeric_limits<int>::min(), 0}},
        {"123456789 1", {123456789, 1, 0}},
    };
    std::string points;
    std::vector<ContourPoint> expected;
    for (int i = 0; i < 120; ++i) {
        // The step 7 and the nine forms have no common factor, so nine points in a row use each
        // form once, in the order 0, 7, 5, 3, 1, 8, 6, 4, 2. Short and long numbers thus meet at
        // changing places in the text.
        const auto& form = forms[(i * 7) % std::size(forms)];
        points += std::string(i % 3 == 0 ? "\n\t\t" : " ") + form.first;
        expected.push_back(form.second);
    }
    MemoryDocument doc;
    doc.available = Images(3);
    RecordingPrompter prompter;
    // The contour header names position 3 for both main points, so that point is marked twice. For
    // i = 3 the form is 21 % 9 = 3, the point 7, 8.
    ASSERT_TRUE(doc.Parse(WithLayers("#OBJECTLIST\n0 img0001.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n"
                                     "\t0 0 120 3 3" +
                                     points + "\n\t#ENDLIST\n#ENDLIST\n" + kNoRecords),
                          prompter))
        << (prompter.messages.empty() ? "" : prompter.messages[0]);
    expected[3].mainMark = 2;  // main point 1 and then 2 on one point: 2 stays
    ASSERT_EQ(doc.model.Layers()[0]->Segmentation()->objects.size(), 1u);
    EXPECT_EQ(doc.model.Layers()[0]->Segmentation()->objects[0].contours.at(0).points, expected);
}

TEST(AnnotationFile, RecordsThatNameNoFittingLayerAreSkipped) {
    // The layer number decides what is kept. Of the objects, one names the gesture layer and one
    // layer 9, which does not exist, so only the one for layer 0 stays. Of the events, layer 0 is
    // a segmentation layer and layer 2 was not created, which leaves the one for layer 1. The
    // skipped objects bring contour lists, which the reader must still get past to reach the next
    // record.
    const std::string text = WithLayers(
        "#OBJECTLIST\n"
        "0 img0001.pgm 1 1\n\t#CONTOURLIST\n\t#NEW\n\t0 0 2 -1 -1\n\t\t1 1\n\t\t2 2\n\t#ENDLIST\n"
        "1 img0002.pgm 0 1\n\t#CONTOURLIST\n\t#NEW\n\t0 1 2 5 -7\n\t\t3 3\n\t\t4 4\n\t#NEW\n"
        "\t1 1 2 -1 -1\n\t\t5 5\n\t\t6 6\n\t#ENDLIST\n"
        "2 nowhere.pgm 9 1\n\t#CONTOURLIST\n\t#NEW\n\t0 0 2 -1 -1\n\t\t1 1\n\t\t2 2\n\t#ENDLIST\n"
        "#ENDLIST\n"
        "#FINGERLIST\n1 img0001.pgm 1 1 1 1 1 1 1 1 1 1\n0 img0001.pgm 1 2 3 4 5 6 7 8 9 10\n"
        "#ENDLIST\n"
        "#EVENTLIST\n\t0000 00 00 00 img0000.pgm img0000.pgm img0001.pgm img0001.pgm\n"
        "\t0001 01 00 00 img0000.pgm gone.pgm img0001.pgm img0002.pgm\n"
        "\t0002 02 00 00 img0000.pgm img0000.pgm img0001.pgm img0001.pgm\n#ENDLIST\n");
    MemoryDocument doc;
    doc.available = Images(3);
    RecordingPrompter prompter;
    ASSERT_TRUE(doc.Parse(text, prompter));
    EXPECT_TRUE(prompter.messages.empty());
    ASSERT_EQ(doc.model.Layers().size(), 2u);  // type 7 creates nothing
    const SegStore& store = *doc.model.Layers()[0]->Segmentation();
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_EQ(store.objects[0].imageIndex, 2);
    // The announced single contour was followed by a second "#NEW": both are kept. Main point
    // positions outside the contour mark nothing.
    ASSERT_EQ(store.objects[0].contours.size(), 2u);
    EXPECT_EQ(store.objects[0].contours[0], MakeContour(true, {{3, 3, 0}, {4, 4, 0}}));
    ASSERT_EQ(store.fingers.size(), 1u);
    // The ten numbers form five pairs, so the last fingertip is 9, 10.
    EXPECT_EQ(store.fingers[0].tips[4], (FingerTip{9, 10}));
    ASSERT_EQ(doc.model.Layers()[1]->Events()->Count(), 1);
    EXPECT_EQ((*doc.model.Layers()[1]->Events())[0], Event(0, 0, 1, 2, 0));  // unknown name: image 0
}

TEST(AnnotationFile, AnEmptySequenceEndsReadingSilently) {
    MemoryDocument doc;  // the scan finds nothing and has said so itself
    RecordingPrompter prompter;
    // The text itself is valid, as ReadsBackEveryRecord shows, so the failure comes from the empty
    // image list alone: LoadSequence returns false and Parse ends with no layer created.
    EXPECT_FALSE(doc.Parse(kExampleFile, prompter));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(doc.model.Layers().empty());
}

}  // namespace
