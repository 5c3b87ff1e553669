/*
 * Checks two text renderings of gesture events: the export string from FormatPetsFile and the rows
 * from BuildEventListerLines. The tests fill a fresh MemoryDocument, append events through a
 * layer's Events(), then pass the model's persons, gestures and layer views to the function under
 * test. Both renderings merge the layers' events by start frame and number them from 0000, but the
 * export turns frames into file names while the lister prints the frame numbers. Expected text is
 * spelled out with its blanks, so column spacing is part of the checked format.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MemoryDocument.h"
#include "annotation/PetsExport.h"

using namespace tavlo;

using tavlo::test::MemoryDocument;

namespace {

// Takes the frames in the order the export prints them, then regroups them: Event(4, 5, 6, 7, 0)
// holds the outer gesture range 4 to 7, the inner stroke range 5 to 6 and gesture index 0.
GestureEvent Event(std::uint32_t gs, std::uint32_t ss, std::uint32_t se, std::uint32_t ge, int g) {
    return GestureEvent{{gs, ge, true}, {ss, se, true}, g};
}

TEST(PetsExport, ListsThenEventsInterleavedByStartWithOneSerial) {
    MemoryDocument doc;
    for (int i = 0; i < 10; ++i) {
        doc.sequence.fileNames.push_back("f" + std::to_string(i) + ".pgm");
    }
    // Added out of order on purpose: the list sorts without regard to case, so alice becomes 00
    // and Bob 01. A plain byte comparison would put Bob first.
    doc.model.BuildPersons().AddEntry("Bob");
    doc.model.BuildPersons().AddEntry("alice");
    doc.model.BuildGestures().AddEntry("wave");
    // The last argument is the person's index in the sorted list, so this layer belongs to Bob.
    // The reference is used again after further NewLayer calls and must stay valid across them.
    Layer& first = doc.model.NewLayer(LayerType::Gestures, "one", 1);
    doc.model.NewLayer(LayerType::Segmentation, "seg");
    Layer& second = doc.model.NewLayer(LayerType::Gestures, "two", 0);
    // Starts 4 and 2 come out as 2, 4. The next event also starts at 4, and the tie goes to the
    // earlier layer, which gives Bob serial 0001 and alice 0002.
    first.Events()->Append(Event(4, 5, 6, 7, 0));
    second.Events()->Append(Event(2, 2, 3, 3, 0));
    second.Events()->Append(Event(4, 4, 4, 4, 0));
    first.Events()->Append(Event(10, 10, 10, 10, 0));  // beyond the sequence: not exported

    EXPECT_EQ(FormatPetsFile(doc.model.Persons(), doc.model.Gestures(), doc.model.LayerViews(), doc.sequence.fileNames),
              "\n#Person_List\n\n"
              "00 alice\n01 Bob\n"
              "\n#Action_Gesture_List\n\n"
              "00 wave\n"
              "\nEvent Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n\n"
              "0000    00     00    f2.pgm f2.pgm f3.pgm f3.pgm\n"
              "0001    01     00    f4.pgm f5.pgm f6.pgm f7.pgm\n"
              "0002    00     00    f4.pgm f4.pgm f4.pgm f4.pgm\n");
}

// The export is never read back: names go out as held, not with the annotation file's escapes
// ("50%25", "d%2541.pgm").
TEST(PetsExport, NamesAreWrittenAsHeld) {
    MemoryDocument doc;
    doc.sequence.fileNames = {"a.pgm", "d%41.pgm"};
    doc.model.BuildPersons().AddEntry("50%");
    doc.model.BuildGestures().AddEntry("wave");
    // Frame 0 fills the first column and frame 1 the other three, so both a plain file name and
    // one with a percent sign are printed.
    doc.model.NewLayer(LayerType::Gestures, "g", 0).Events()->Append(Event(0, 1, 1, 1, 0));
    EXPECT_EQ(FormatPetsFile(doc.model.Persons(), doc.model.Gestures(), doc.model.LayerViews(), doc.sequence.fileNames),
              "\n#Person_List\n\n"
              "00 50%\n"
              "\n#Action_Gesture_List\n\n"
              "00 wave\n"
              "\nEvent Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n\n"
              "0000    00     00    a.pgm d%41.pgm d%41.pgm d%41.pgm\n");
}

// Empty lists and no layers still produce all three headings with their blank lines.
TEST(PetsExport, WithoutEventsEndsAfterTheCaption) {
    MemoryDocument doc;
    doc.sequence.fileNames = {"a.pgm"};
    EXPECT_EQ(
        FormatPetsFile(doc.model.Persons(), doc.model.Gestures(), doc.model.LayerViews(), doc.sequence.fileNames),
        "\n#Person_List\n\n\n#Action_Gesture_List\n\n"
        "\nEvent Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n\n");
}

}  // namespace

#include "annotation/EventListerLines.h"

namespace {

TEST(EventLister, LinesNumberedWithoutGapsAndFilteredByVisibility) {
    MemoryDocument doc;
    for (int i = 0; i < 10; ++i) {
        doc.sequence.fileNames.push_back("f" + std::to_string(i) + ".pgm");
    }
    // The empty name sorts first and takes index 0, so the layers below refer to it as person 0
    // and to "subject" as person 1.
    doc.model.BuildPersons().AddEntry("");
    doc.model.BuildPersons().AddEntry("subject");
    doc.model.BuildGestures().AddEntry("a_gesture_name_of_25_chars");
    // Segmentation layers yield no rows but still count in the layer numbers, which is why the two
    // gesture layers show as 01 and 03.
    doc.model.NewLayer(LayerType::Segmentation, "seg0");
    Layer& first = doc.model.NewLayer(LayerType::Gestures, "one", 1);
    doc.model.NewLayer(LayerType::Segmentation, "seg2");
    Layer& second = doc.model.NewLayer(LayerType::Gestures, "two", 0);
    first.Events()->Append(Event(4, 5, 6, 7, 0));
    second.Events()->Append(Event(2, 2, 3, 3, 0));

    std::vector<EventListerLine> lines =
        BuildEventListerLines(doc.model.LayerViews(), doc.model.Persons(), doc.model.Gestures(), 10, false);
    ASSERT_EQ(lines.size(), 2u);
    // Names fill 20 columns: cut when longer, padded with blanks when shorter or empty.
    const std::string gap(4, ' ');
    // Right-aligns a number in its 12-column field. The argument must not exceed 12 characters,
    // because the unsigned subtraction would wrap.
    const auto number = [](const char* digits) {
        return std::string(12 - std::strlen(digits), ' ') + digits;
    };
    EXPECT_EQ(lines[0].text, "0000" + gap + "03" + gap + std::string(20, ' ') + gap +
                                 "a_gesture_name_of_25" + gap + number("2") + gap + number("2") +
                                 gap + number("3") + gap + number("3"));
    EXPECT_EQ(lines[0].gestureStart, 2u);
    EXPECT_EQ(lines[1].text, "0001" + gap + "01" + gap + "subject" + std::string(13, ' ') + gap +
                                 "a_gesture_name_of_25" + gap + number("4") + gap + number("5") +
                                 gap + number("6") + gap + number("7"));
    EXPECT_EQ(lines[1].gestureStart, 4u);

    // With the last argument true, rows of hidden layers drop out and numbering restarts over what
    // is left: the row that was 0001 is now 0000.
    second.SetVisible(false);
    lines = BuildEventListerLines(doc.model.LayerViews(), doc.model.Persons(), doc.model.Gestures(), 10, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.substr(0, 10), "0000    01");

    EXPECT_TRUE(BuildEventListerLines({}, doc.model.Persons(), doc.model.Gestures(), 10, false).empty());
    // Every heading stands over its column: the names' headings start where the names start,
    // the numbers' headings end where the numbers end.
    const std::string header = kEventListerHeader;
    // The second layer is still hidden here, so the filter must be off for index 1 to exist.
    const std::string line =
        BuildEventListerLines(doc.model.LayerViews(), doc.model.Persons(), doc.model.Gestures(), 10, false)[1].text;
    ASSERT_EQ(header.size(), line.size());
    EXPECT_EQ(line.substr(header.find("Layer"), 3), "01 ");
    EXPECT_EQ(header.find("Person"), line.find("subject"));
    // The trailing blank keeps the search from matching "Gesture_End".
    EXPECT_EQ(header.find("Gesture "), line.find("a_gesture"));
    EXPECT_EQ(line.substr(header.find("Action_Start"), 12), number("4"));
    EXPECT_EQ(line.substr(header.find("Stroke_Start"), 12), number("5"));
    // "Stroke_End" has 10 characters and ends with its 12-wide column, so the column begins 2
    // earlier; "Gesture_End" has 11, hence 1.
    EXPECT_EQ(line.substr(header.find("Stroke_End") - 2, 12), number("6"));
    EXPECT_EQ(line.substr(header.find("Gesture_End") - 1, 12), number("7"));
}

}  // namespace
