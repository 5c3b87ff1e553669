/*
 * Checks how gesture layers are turned into an ELAN document: the time of an image, the cutting of
 * ranges, tier names, XML text, dates and refusals. Where a document is examined piece by piece, a
 * TestDocument is filled in memory, wrapped by InputFor and passed through Format, Parse and
 * CheckDocument, which hands back the annotations by tier. Events name their last image
 * inclusively, while ELAN times end where the next image begins, so image 2 alone at 25 images per
 * second is 80 to 120 ms.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>

#include "ElanCheck.h"
#include "ExportTestTools.h"
#include "annotation/ElanExport.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "segmentation/SegMask.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

using tavlo::test::TestDocument;

constexpr const char* kDate = "2024-03-05T14:07:09+01:00";

// Takes the images in their natural order, whereas GestureEvent wants the gesture pair first:
// Event(4, 5, 6, 7) is a gesture on images 4 to 7 with its stroke on 5 and 6. Nothing is sorted,
// so tests can pass reversed ranges.
GestureEvent Event(std::uint32_t gs, std::uint32_t ss, std::uint32_t se, std::uint32_t ge,
                   int g = 0) {
    return GestureEvent{{gs, ge, true}, {ss, se, true}, g};
}

// Keeps the addresses of the document's persons and gestures, so the document must outlive the
// result. The image count is passed separately, which lets a test claim a million images without
// listing a file name.
ElanInput InputFor(const TestDocument& doc, double fps, int imageCount) {
    ElanInput input;
    input.fps = fps;
    input.author = "coder";
    input.date = kDate;
    input.sequenceDir = doc.sequence.sequenceDir;
    input.imageType = doc.sequence.imageType;
    input.persons = &doc.model.Persons();
    input.gestures = &doc.model.Gestures();
    input.layers = doc.model.LayerViews();
    input.imageCount = imageCount;
    return input;
}

// A failure is recorded but does not end the test, since the ASSERT macros need a function
// returning void; the caller goes on with the text as the formatter left it.
std::string Format(const ElanInput& input) {
    std::string eaf;
    std::string error;
    EXPECT_TRUE(FormatElanFile(input, eaf, error)) << error;
    return eaf;
}

XmlElement Parse(const std::string& eaf) {
    XmlElement root;
    std::string error;
    EXPECT_TRUE(ParseXml(eaf, root, error)) << error;
    return root;
}

// Gives a marker for an absent property, so that it cannot be mistaken for one with empty text.
std::string Property(const XmlElement& root, const std::string& name) {
    for (const XmlElement* property : root.All("HEADER")[0]->All("PROPERTY")) {
        if (property->Attr("NAME") == name) {
            return property->text;
        }
    }
    return "(missing)";
}

// A time is image * 1000 / fps, rounded once at the end. Image 2 at 29.97 is 66.73 ms and so 67,
// while doubling the rounded 33 of image 1 would give 66.
TEST(ElanExport, TimeOfAnImageIsRoundedPerIndex) {
    struct Case {
        std::uint64_t image;
        double fps;
        std::int64_t ms;
    };
    // Accumulating a rounded frame length would give 33000000 and 17000000 for the last rows.
    const Case cases[] = {
        {0, 25, 0},
        {1, 25, 40},
        {1000000, 25, 40000000},
        {1, 29.97, 33},
        {2, 29.97, 67},
        {1000000, 29.97, 33366700},
        {1, 30, 33},
        {2, 30, 67},
        {1000000, 30, 33333333},
        {1, 60, 17},
        {3, 60, 50},
        {1000000, 60, 16666667},
        {1, 80, 13},  // 12.5 ms: halves go up
        {std::numeric_limits<std::uint32_t>::max(), 1000, 4294967295},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("image " + std::to_string(c.image) + " at " + std::to_string(c.fps));
        EXPECT_EQ(ElanTime(c.image, c.fps), c.ms);
    }
}

TEST(ElanExport, ProposedFrameRateIsThePlaybackRate) {
    struct Case {
        std::uint32_t playDelay;
        double fps;
    };
    // The rate is 1000 / delay, so 1 ms reaches the upper limit of 1000 exactly and the largest
    // delay still stays just above 0.
    const Case cases[] = {
        {40, 25},
        {33, 1000.0 / 33},
        {1, 1000},
        {1000, 1},
        {0, 25},  // as fast as possible names no rate, and must not give "inf"
        {std::numeric_limits<std::uint32_t>::max(), 1000.0 / 4294967295.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("playDelay " + std::to_string(c.playDelay));
        EXPECT_EQ(ElanFrameRateForDelay(c.playDelay), c.fps);
        EXPECT_TRUE(IsElanFrameRate(ElanFrameRateForDelay(c.playDelay)));
    }
}

struct TableCase {
    double fps;
    std::uint32_t image;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableCase; without it a failing case would be shown as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.fps << " fps, image " << c.image;
}

class ElanExportTable : public ::testing::TestWithParam<TableCase> {};

// Events placed at one image of a long sequence: a one-image event, an event with a stroke inside
// and one whose stroke (as read from a file) runs past its gesture; at the last image the
// ranges also run past the image list. Two gesture layers share a name.
TEST_P(ElanExportTable, TimesRoundTripAndStrokesStayInside) {
    // At 25 images per second this image is more than eleven hours in, far enough for a rounding
    // error that adds up to show.
    constexpr std::uint32_t kLast = 1000000;
    const auto [fps, p] = GetParam();
    TestDocument doc;
    doc.model.BuildPersons().AddEntry("Alice");
    doc.model.BuildPersons().AddEntry("bob");
    doc.model.BuildGestures().AddEntry("point");
    doc.model.BuildGestures().AddEntry("wave");
    doc.model.NewLayer(LayerType::Segmentation, "seg");
    Layer& first = doc.model.NewLayer(LayerType::Gestures, "hands", 1);
    Layer& second = doc.model.NewLayer(LayerType::Gestures, "hands", 0);
    first.Events()->Append(Event(p, p + 1, p + 2, p + 4, 1));
    // Starts at the same image as the event before it; the two are expected to keep the order in
    // which they were appended.
    first.Events()->Append(Event(p, p, p, p, 0));
    // The gesture covers p to p + 2 and the stroke p + 1 to p + 9, so the stroke has to be cut to
    // p + 1 to p + 2.
    second.Events()->Append(Event(p, p + 1, p + 9, p + 2, 1));
    second.Events()->Append(Event(kLast + 1, kLast + 1, kLast + 1, kLast + 1, 0));  // not an image

    const XmlElement root = Parse(Format(InputFor(doc, fps, int(kLast) + 1)));
    std::vector<std::string> order;
    const Tiers tiers = CheckDocument(root, &order);
    ASSERT_EQ(order,
              (std::vector<std::string>{"hands", "hands stroke", "hands (2)", "hands (2) stroke"}));
    EXPECT_EQ(Property(root, "frameRate"), fps == 29.97 ? "29.97" : std::to_string(int(fps)));

    // From ELAN's milliseconds back to images, as a user converts them.
    const auto frame = [&](std::int64_t ms) { return std::llround(double(ms) * fps / 1000.0); };
    struct Expected {
        std::string tier;
        std::int64_t first;
        std::int64_t endExclusive;
        std::string value;
    };
    const bool atEnd = p == kLast;  // every range is cut back to the one last image
    const std::int64_t s = p;
    // Ends are one past the last image, so p to p + 4 reads s to s + 5. For p = 1000000 the stroke
    // at p + 1 has no image left and falls back to the last one, s to s + 1. Strokes are listed in
    // the order of their gestures, which is why the one starting at s + 1 precedes the one at s.
    const std::vector<Expected> expected = {
        {"hands", s, atEnd ? s + 1 : s + 5, "wave"},
        {"hands", s, s + 1, "point"},
        {"hands stroke", atEnd ? s : s + 1, atEnd ? s + 1 : s + 3, "stroke"},
        {"hands stroke", s, s + 1, "stroke"},
        {"hands (2)", s, atEnd ? s + 1 : s + 3, "wave"},
        {"hands (2) stroke", atEnd ? s : s + 1, atEnd ? s + 1 : s + 3, "stroke"},
    };
    std::map<std::string, std::size_t> next;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.tier + " #" + std::to_string(next[e.tier]));
        ASSERT_LT(next[e.tier], tiers.at(e.tier).size());
        const Span& span = tiers.at(e.tier)[next[e.tier]++];
        EXPECT_EQ(frame(span.begin), e.first);
        EXPECT_EQ(frame(span.end), e.endExclusive);
        EXPECT_EQ(span.value, e.value);
    }
    // Catches annotations that no row expects, such as the event placed behind the last image: a
    // tier with more entries than were matched fails, and one without rows counts as 0.
    for (const auto& [tier, spans] : tiers) {
        EXPECT_EQ(spans.size(), next[tier]) << tier;
    }
}

// Test names may hold only letters, digits and underscores, so the decimal point is scaled away.
// lround is needed as 29.97 * 100 need not come out as exactly 2997.
INSTANTIATE_TEST_SUITE_P(FrameRatesAndImages, ElanExportTable,
                         ::testing::Values(TableCase{25, 0}, TableCase{25, 1},
                                           TableCase{25, 1000000}, TableCase{29.97, 0},
                                           TableCase{29.97, 1}, TableCase{29.97, 1000000},
                                           TableCase{30, 0}, TableCase{30, 1},
                                           TableCase{30, 1000000}, TableCase{60, 0},
                                           TableCase{60, 1}, TableCase{60, 1000000}),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             // Hundredths of a frame per second: fps2997 for 29.97.
                             return "fps" + std::to_string(std::lround(info.param.fps * 100)) +
                                    "_image" + std::to_string(info.param.image);
                         });

// Masks are written into the sequence directory as PGM files, the sequence's own type here;
// reopening must find the same images, or every later index and ELAN time would shift.
TEST(ElanExport, MasksWrittenIntoTheSequenceChangeNothing) {
    TempDir sequence;
    for (int i = 0; i < 5; ++i) {
        sequence.Write("img" + std::to_string(i) + ".pgm",
                       MakePGM(4, 4, 255, std::vector<int>(16, i)));
    }
    const std::string annotationFile = (sequence.Path() / "codes.txt").string();
    {
        // This document lives only until the annotation file is written; from then on everything
        // is read back from disk.
        TestDocument doc;
        doc.sequence.sequenceDir = sequence.DirWithSeparator();
        doc.sequence.fileNames = ListSequence(doc.sequence.sequenceDir, "*.pgm");
        doc.model.BuildPersons().AddEntry("bob");
        doc.model.BuildGestures().AddEntry("wave");
        Layer& hand = doc.model.NewLayer(LayerType::Segmentation, "hand");
        for (int image : {1, 3}) {
            SegObject object;
            object.imageIndex = image;
            object.contours.push_back(Contour{});
            object.contours.back().points = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
            hand.Segmentation()->objects.push_back(object);
        }
        // Were the mask of image 1 listed as an image, its name would sort between img1.pgm and
        // img2.pgm, and this gesture could move from index 2 to 3, or from 80 to 120 ms.
        doc.model.NewLayer(LayerType::Gestures, "gestures").Events()->Append(Event(2, 2, 4, 4));
        sequence.Write("codes.txt", FormatAnnotationFile(doc.Source(annotationFile)));
    }
    auto reopen = [&](TestDocument& doc) {
        RecordingPrompter prompter;
        EXPECT_TRUE(doc.Read(annotationFile, prompter));
        EXPECT_EQ(prompter.Messages(), std::vector<std::string>{});
        return Format(InputFor(doc, 25, int(doc.sequence.fileNames.size())));
    };
    TestDocument before;
    const std::string elanBefore = reopen(before);
    ASSERT_EQ(before.sequence.fileNames.size(), 5u);

    MaskSaveTarget target{before.sequence.sequenceDir, before.sequence.fileNames, "hand", "bob", 4, 4, {}};
    RecordingPrompter prompter;
    ASSERT_EQ(SaveMasks(before.model.Layers()[0]->Segmentation()->objects, std::nullopt, target, prompter),
              0);
    EXPECT_TRUE(prompter.Messages().empty()) << "success is reported, not warned about";
    ASSERT_EQ(prompter.informations.size(), 1u);
    EXPECT_EQ(prompter.informations[0].rfind(kAllMasksSavedMessage, 0), 0u);
    std::set<std::string> masks;
    // Neither the image names nor codes.txt contain an underscore, while mask names do, so this
    // picks out the masks.
    for (const auto& entry : std::filesystem::directory_iterator(sequence.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.find('_') != std::string::npos) {
            masks.insert(name);
        }
    }
    // Without proof that two masks were written, the comparison after reopening would pass for
    // nothing. The numbers 00 and 01 count the masks, not their images, which are 1 and 3.
    ASSERT_EQ(masks,
              (std::set<std::string>{"img1.pgm_hand_bob_00.pgm", "img3.pgm_hand_bob_01.pgm"}));

    TestDocument after;
    EXPECT_EQ(reopen(after), elanBefore);
    EXPECT_EQ(after.sequence.fileNames, before.sequence.fileNames);
}

// Fixes the whole text of one export, down to attribute order and indentation, so a deliberate
// change of the format has to be made here as well.
TEST(ElanExport, SmallDocumentExactly) {
    TestDocument doc;
    doc.sequence.sequenceDir = "/data/seq one/";
    doc.sequence.imageType = "pgm";
    doc.model.BuildPersons().AddEntry("Alice");
    doc.model.BuildPersons().AddEntry("bob");
    doc.model.BuildGestures().AddEntry("point");
    doc.model.BuildGestures().AddEntry("wave & <go>");
    doc.model.NewLayer(LayerType::Segmentation, "seg");
    Layer& hands = doc.model.NewLayer(LayerType::Gestures, "hands", 1);
    // The empty name becomes Layer 2, the index in the whole layer list counted from 0,
    // segmentation layer included.
    Layer& unnamed = doc.model.NewLayer(LayerType::Gestures, "", 5);  // a modality that names no person
    // Appended before the earlier event, yet a2 in the output: annotations are written by start
    // time, so images 2 and 3 give a1 with 80 to 160 ms and images 4 to 7 give a2 with 160 to 320
    // ms.
    hands.Events()->Append(Event(4, 5, 6, 7, 1));
    hands.Events()->Append(Event(2, 2, 3, 3, 0));
    hands.Events()->Append(Event(10, 10, 10, 10, 0));  // past the ten images: left out
    unnamed.Events()->Append(Event(0, 0, 0, 0, 7));    // a gesture index that names no entry

    // Six annotations need twelve time slots, as none is shared even where the times agree: 160 ms
    // appears three times, as the end of a1, the end of its stroke a3 and the start of a2. Slots
    // are numbered by rising time. Gesture index 7 gives an empty value and no CVE_REF, and the
    // event at image 10 uses neither slots nor an id.
    EXPECT_EQ(
        Format(InputFor(doc, 25, 10)),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ANNOTATION_DOCUMENT AUTHOR=\"coder\" DATE=\"2024-03-05T14:07:09+01:00\" FORMAT=\"3.0\" "
        "VERSION=\"3.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation=\"http://www.mpi.nl/tools/elan/EAFv3.0.xsd\">\n"
        "    <HEADER MEDIA_FILE=\"\" TIME_UNITS=\"milliseconds\">\n"
        "        <PROPERTY NAME=\"frameRate\">25</PROPERTY>\n"
        "        <PROPERTY NAME=\"sequenceDirectory\">/data/seq one/</PROPERTY>\n"
        "        <PROPERTY NAME=\"imageType\">pgm</PROPERTY>\n"
        "        <PROPERTY NAME=\"lastUsedAnnotationId\">6</PROPERTY>\n"
        "    </HEADER>\n"
        "    <TIME_ORDER>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts1\" TIME_VALUE=\"0\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts2\" TIME_VALUE=\"0\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts3\" TIME_VALUE=\"40\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts4\" TIME_VALUE=\"40\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts5\" TIME_VALUE=\"80\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts6\" TIME_VALUE=\"80\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts7\" TIME_VALUE=\"160\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts8\" TIME_VALUE=\"160\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts9\" TIME_VALUE=\"160\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts10\" TIME_VALUE=\"200\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts11\" TIME_VALUE=\"280\"/>\n"
        "        <TIME_SLOT TIME_SLOT_ID=\"ts12\" TIME_VALUE=\"320\"/>\n"
        "    </TIME_ORDER>\n"
        "    <TIER LINGUISTIC_TYPE_REF=\"gesture\" PARTICIPANT=\"bob\" TIER_ID=\"hands\">\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a1\" CVE_REF=\"cveid0\" "
        "TIME_SLOT_REF1=\"ts5\" TIME_SLOT_REF2=\"ts7\">\n"
        "                <ANNOTATION_VALUE>point</ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a2\" CVE_REF=\"cveid1\" "
        "TIME_SLOT_REF1=\"ts9\" TIME_SLOT_REF2=\"ts12\">\n"
        "                <ANNOTATION_VALUE>wave &amp; &lt;go&gt;</ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "    </TIER>\n"
        "    <TIER LINGUISTIC_TYPE_REF=\"stroke\" PARENT_REF=\"hands\" PARTICIPANT=\"bob\" "
        "TIER_ID=\"hands stroke\">\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a3\" TIME_SLOT_REF1=\"ts6\" "
        "TIME_SLOT_REF2=\"ts8\">\n"
        "                <ANNOTATION_VALUE>stroke</ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a4\" TIME_SLOT_REF1=\"ts10\" "
        "TIME_SLOT_REF2=\"ts11\">\n"
        "                <ANNOTATION_VALUE>stroke</ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "    </TIER>\n"
        "    <TIER LINGUISTIC_TYPE_REF=\"gesture\" PARTICIPANT=\"\" TIER_ID=\"Layer 2\">\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a5\" TIME_SLOT_REF1=\"ts1\" "
        "TIME_SLOT_REF2=\"ts3\">\n"
        "                <ANNOTATION_VALUE></ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "    </TIER>\n"
        "    <TIER LINGUISTIC_TYPE_REF=\"stroke\" PARENT_REF=\"Layer 2\" PARTICIPANT=\"\" "
        "TIER_ID=\"Layer 2 stroke\">\n"
        "        <ANNOTATION>\n"
        "            <ALIGNABLE_ANNOTATION ANNOTATION_ID=\"a6\" TIME_SLOT_REF1=\"ts2\" "
        "TIME_SLOT_REF2=\"ts4\">\n"
        "                <ANNOTATION_VALUE>stroke</ANNOTATION_VALUE>\n"
        "            </ALIGNABLE_ANNOTATION>\n"
        "        </ANNOTATION>\n"
        "    </TIER>\n"
        "    <LINGUISTIC_TYPE CONTROLLED_VOCABULARY_REF=\"gestures\" GRAPHIC_REFERENCES=\"false\" "
        "LINGUISTIC_TYPE_ID=\"gesture\" TIME_ALIGNABLE=\"true\"/>\n"
        "    <LINGUISTIC_TYPE CONSTRAINTS=\"Included_In\" GRAPHIC_REFERENCES=\"false\" "
        "LINGUISTIC_TYPE_ID=\"stroke\" TIME_ALIGNABLE=\"true\"/>\n"
        "    <LANGUAGE LANG_ID=\"und\" LANG_LABEL=\"undetermined (und)\"/>\n"
        "    <CONSTRAINT DESCRIPTION=\"Time alignable annotations within the parent annotation's "
        "time interval, gaps are allowed\" STEREOTYPE=\"Included_In\"/>\n"
        "    <CONTROLLED_VOCABULARY CV_ID=\"gestures\">\n"
        "        <DESCRIPTION LANG_REF=\"und\">Gesture/action list</DESCRIPTION>\n"
        "        <CV_ENTRY_ML CVE_ID=\"cveid0\">\n"
        "            <CVE_VALUE LANG_REF=\"und\">point</CVE_VALUE>\n"
        "        </CV_ENTRY_ML>\n"
        "        <CV_ENTRY_ML CVE_ID=\"cveid1\">\n"
        "            <CVE_VALUE LANG_REF=\"und\">wave &amp; &lt;go&gt;</CVE_VALUE>\n"
        "        </CV_ENTRY_ML>\n"
        "    </CONTROLLED_VOCABULARY>\n"
        "</ANNOTATION_DOCUMENT>\n");
}

// Events read from a file are taken as they are: an image name no longer found reads as image 0,
// and a file written for a longer sequence names images past the end.
TEST(ElanExport, RangesAreBroughtInsideTheImagesAndStrokesInsideGestures) {
    struct Case {
        GestureEvent event;
        // Ends are exclusive. For Event(3, 5, 12, 7) the gesture covers images 3 to 7 and gives
        // 120 to 320 ms; the stroke is cut from 5 to 12 down to 5 to 7 and gives 200 to 320.
        std::int64_t gestureBegin, gestureEnd, strokeBegin, strokeEnd;  // ms at 25 fps
    };
    const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    // In the first row the reversed gesture shrinks to its start, image 5, and the stroke lying
    // before it is moved onto that image. A reversed stroke also shrinks to its start: 6 to 3 in
    // the third row becomes image 6, 240 to 280 ms.
    const Case cases[] = {
        {Event(5, 3, 4, 2), 200, 240, 200, 240},        // gesture end before its start
        {Event(4, 1, 2, 8), 160, 360, 160, 200},        // stroke before the gesture
        {Event(2, 6, 3, 8), 80, 360, 240, 280},         // stroke end before its start
        {Event(3, 5, 12, 7), 120, 320, 200, 320},       // stroke past the gesture
        {Event(7, 8, 40, 50), 280, 400, 320, 400},      // past the tenth and last image
        {Event(9, 9, huge, huge), 360, 400, 360, 400},  // a wrapped index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.event.gesture.start) + ".." +
                     ::testing::PrintToString(c.event.gesture.end));
        TestDocument doc;
        doc.model.BuildGestures().AddEntry("wave");
        doc.model.NewLayer(LayerType::Gestures, "hands").Events()->Append(c.event);
        const Tiers tiers = CheckDocument(Parse(Format(InputFor(doc, 25, 10))));
        // However odd its range, the event must survive as exactly one gesture and one stroke; the
        // entries are indexed next.
        ASSERT_EQ(tiers.at("hands").size(), 1u);
        ASSERT_EQ(tiers.at("hands stroke").size(), 1u);
        EXPECT_EQ(tiers.at("hands")[0].begin, c.gestureBegin);
        EXPECT_EQ(tiers.at("hands")[0].end, c.gestureEnd);
        EXPECT_EQ(tiers.at("hands stroke")[0].begin, c.strokeBegin);
        EXPECT_EQ(tiers.at("hands stroke")[0].end, c.strokeEnd);
    }
}

TEST(ElanExport, TierIdsAreUniqueWhateverTheLayerNames) {
    TestDocument doc;
    doc.model.BuildGestures().AddEntry("wave");
    // "caf\xE9" is Latin-1 and reads as the same text as the UTF-8 "café".
    for (const char* name : {"hands", "hands", "", "hands stroke", "caf\xE9", "caf\xC3\xA9"}) {
        doc.model.NewLayer(LayerType::Gestures, name).Events()->Append(Event(0, 0, 0, 0, 0));
    }
    std::vector<std::string> order;
    const XmlElement root = Parse(Format(InputFor(doc, 25, 1)));
    CheckDocument(root, &order);
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "hands", "hands stroke", "hands (2)", "hands (2) stroke", "Layer 2",
                  "Layer 2 stroke", "hands stroke (2)", "hands stroke (2) stroke", "caf\xC3\xA9",
                  "caf\xC3\xA9 stroke", "caf\xC3\xA9 (2)", "caf\xC3\xA9 (2) stroke"}));
}

TEST(ElanExport, WithoutGesturesNoVocabularyIsReferenced) {
    TestDocument doc;
    doc.model.BuildPersons().AddEntry("Alice");
    // Index 0 names no entry here, since no gesture was added, so value and reference stay empty.
    doc.model.NewLayer(LayerType::Gestures, "hands").Events()->Append(Event(1, 1, 2, 3, 0));
    const XmlElement root = Parse(Format(InputFor(doc, 25, 5)));
    const auto tiers = CheckDocument(root);
    // A reference to an absent vocabulary would dangle, so the attribute has to go together with
    // the vocabulary; the language is used only there and goes too.
    EXPECT_TRUE(root.All("CONTROLLED_VOCABULARY").empty());
    EXPECT_TRUE(root.All("LANGUAGE").empty());
    for (const XmlElement* type : root.All("LINGUISTIC_TYPE")) {
        EXPECT_FALSE(type->Has("CONTROLLED_VOCABULARY_REF"));
    }
    ASSERT_EQ(tiers.at("hands").size(), 1u);
    EXPECT_EQ(tiers.at("hands")[0].value, "");
    EXPECT_EQ(tiers.at("hands")[0].cveRef, "");
    EXPECT_EQ(tiers.at("hands")[0].begin, 40);
    EXPECT_EQ(tiers.at("hands")[0].end, 160);
}

TEST(ElanExport, NoImagesOrNoLayersGiveAnEmptyValidDocument) {
    TestDocument doc;
    doc.model.BuildGestures().AddEntry("wave");
    {
        const XmlElement root = Parse(Format(InputFor(doc, 25, 3)));
        CheckDocument(root);
        EXPECT_TRUE(root.All("TIER").empty());
        EXPECT_EQ(root.All("LINGUISTIC_TYPE").size(), 2u);
    }
    doc.model.NewLayer(LayerType::Gestures, "hands").Events()->Append(Event(0, 0, 0, 0, 0));
    const XmlElement root = Parse(Format(InputFor(doc, 25, 0)));
    const auto tiers = CheckDocument(root);
    // With zero images no index is valid, so the event is dropped together with its slots, but the
    // layer keeps both of its tiers.
    EXPECT_TRUE(root.All("TIME_ORDER")[0]->children.empty());
    ASSERT_EQ(tiers.size(), 2u);
    EXPECT_TRUE(tiers.at("hands").empty());
    EXPECT_TRUE(tiers.at("hands stroke").empty());
}

TEST(ElanExport, RejectsFrameRatesAndTimesElanCannotHold) {
    TestDocument doc;
    doc.model.BuildGestures().AddEntry("wave");
    Layer& layer = doc.model.NewLayer(LayerType::Gestures, "hands");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The layer is still empty here, so the rate alone causes the refusal. NaN fails every ordered
    // comparison, so testing only for fps <= 0 or fps > 1000 would let it through.
    for (const double fps : {0.0, -25.0, nan, inf, 1000.5}) {
        SCOPED_TRACE(fps);
        EXPECT_FALSE(IsElanFrameRate(fps));
        std::string eaf = "untouched";
        std::string error;
        EXPECT_FALSE(FormatElanFile(InputFor(doc, fps, 5), eaf, error));
        EXPECT_EQ(error, "The frame rate must be above 0 and at most 1000 images per second.");
        EXPECT_EQ(eaf, "untouched");
    }
    EXPECT_TRUE(IsElanFrameRate(1000));
    EXPECT_TRUE(IsElanFrameRate(0.001));

    // At 0.001 images per second image i begins at i * 10^6 ms; TIME_VALUE ends at 2^32 - 1.
    layer.Events()->Append(Event(4293, 4293, 4293, 4293, 0));
    std::string eaf;
    std::string error;
    EXPECT_TRUE(FormatElanFile(InputFor(doc, 0.001, 5000), eaf, error)) << error;
    EXPECT_NE(eaf.find("TIME_VALUE=\"4294000000\""), std::string::npos);
    // This event begins within the limit at 4294000000 ms, but its end, 4295000000 ms, lies beyond
    // it; one such event makes the whole export fail.
    layer.Events()->Append(Event(4294, 4294, 4294, 4294, 0));
    EXPECT_FALSE(FormatElanFile(InputFor(doc, 0.001, 5000), eaf, error));
    EXPECT_EQ(error,
              "At 0.001 images per second the events reach beyond the longest time ELAN can hold "
              "(4294967295 ms).");
}

TEST(ElanExport, DateIsAnXsdDateTimeWithItsOffset) {
    const QDate date(2024, 3, 5);
    // The half second has to be dropped, not rounded: the results below all show second 09.
    const QTime time(14, 7, 9, 500);
    EXPECT_EQ(ElanDateTime(QDateTime(date, time, QTimeZone(3600))), "2024-03-05T14:07:09+01:00");
    EXPECT_EQ(ElanDateTime(QDateTime(date, time, QTimeZone(-(5 * 3600 + 1800)))),
              "2024-03-05T14:07:09-05:30");
    // A time given as UTC is written with Z, while a zone object of offset 0 gives +00:00; both
    // are valid in xsd:dateTime.
    EXPECT_EQ(ElanDateTime(QDateTime(date, time, Qt::UTC)), "2024-03-05T14:07:09Z");
    EXPECT_EQ(ElanDateTime(QDateTime(date, time, QTimeZone::utc())), "2024-03-05T14:07:09+00:00");
    // Local time has an offset that depends on the machine, so only its form can be checked.
    EXPECT_TRUE(std::regex_match(ElanDateTime(QDateTime(date, time)),
                                 std::regex(R"(2024-03-05T14:07:09(Z|[+-]\d\d:\d\d))")));
}

// Names may hold anything a user typed or a file carried: markup characters, white space,
// control characters and bytes of an 8-bit code page. The written file must still be
// well-formed UTF-8 for an independent parser, and read back as the names were.
TEST(ElanExport, WrittenFileIsWellFormedWithAnyNames) {
    // XML 1.0 cannot hold the character 1, not even as a reference, so U+FFFD (EF BF BD) takes its
    // place. E9 followed by a letter is not valid UTF-8 and is read as Latin-1, giving C3 A9,
    // while C3 BC is valid and stays. Both occur in one string, so the choice cannot be made for
    // the name as a whole.
    const std::string nasty = "a&b<c>\"d'\te\nf\rg\x01h\xE9i\xC3\xBC";
    const std::string asRead = "a&b<c>\"d'\te\nf\rg\xEF\xBF\xBDh\xC3\xA9i\xC3\xBC";
    TestDocument doc;
    doc.sequence.sequenceDir = "/data/" + nasty + "/";
    doc.sequence.imageType = "pgm";
    doc.model.BuildPersons().AddEntry(nasty);
    doc.model.BuildGestures().AddEntry(nasty);
    doc.model.NewLayer(LayerType::Gestures, nasty).Events()->Append(Event(0, 1, 1, 2, 0));
    ElanInput input = InputFor(doc, 29.97, 3);
    input.author = nasty;

    TempDir dir;
    const std::string path = (dir.Path() / "out.eaf").string();
    std::string error;
    ASSERT_TRUE(WriteElanFile(path, input, error)) << error;

    const XmlElement root = Parse(ReadFile(path));
    const auto tiers = CheckDocument(root);
    // A conforming XML parser turns a bare tab or line break in an attribute into a space, so
    // these only come back if they were written as character references.
    EXPECT_EQ(root.Attr("AUTHOR"), asRead);
    EXPECT_EQ(Property(root, "sequenceDirectory"), "/data/" + asRead + "/");
    const XmlElement& tier = *root.All("TIER")[0];
    EXPECT_EQ(tier.Attr("TIER_ID"), asRead);
    EXPECT_EQ(tier.Attr("PARTICIPANT"), asRead);
    // A stroke tier finds its gesture tier by this name, so both must have been converted alike.
    EXPECT_EQ(root.All("TIER")[1]->Attr("PARENT_REF"), asRead);
    ASSERT_EQ(tiers.at(asRead).size(), 1u);
    EXPECT_EQ(tiers.at(asRead)[0].value, asRead);
    // Images 0 to 2 end where image 3 begins, 3 * 1000 / 29.97 = 100.1 and so 100 ms; the stroke
    // on image 1 alone runs from 33.4 to 66.7, rounded to 33 and 67.
    EXPECT_EQ(tiers.at(asRead)[0].begin, 0);
    EXPECT_EQ(tiers.at(asRead)[0].end, 100);
    EXPECT_EQ(tiers.at(asRead + " stroke")[0].begin, 33);
    EXPECT_EQ(tiers.at(asRead + " stroke")[0].end, 67);
    EXPECT_EQ(root.All("CONTROLLED_VOCABULARY")[0]->All("CV_ENTRY_ML")[0]->children[0].text,
              asRead);

#ifdef TAVLO_XMLLINT
    const RunResult lint = RunProgram(TAVLO_XMLLINT, {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_EQ(lint.err, "");
#else
    // The checks above have run by now; the skip only reports that the independent parser did not
    // take part.
    GTEST_SKIP() << "xmllint not found (Debian package libxml2-utils)";
#endif
}

}  // namespace
