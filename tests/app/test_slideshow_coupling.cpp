/*
 * Checks how the delay and the rate in the slide show dialog follow each other as texts.
 * InitialFields fills both from a delay; a test then puts a typed text into one field and calls
 * CoupleFields, which reads that field and rewrites what no longer agrees. TransferIn stands for
 * the confirmation and checks both fields, so a computed value out of range is reported only
 * there. Errors come back as an optional, and an empty one means success.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/SlideShowCoupling.h"

namespace tavlo {
namespace {

TEST(SlideShowFields, OpenWithTheDelayAndItsRate) {
    SlideShowFields fields = InitialFields(40);
    EXPECT_EQ(fields.delayText, "40");
    EXPECT_EQ(fields.fpsText, "25");

    // 1000 / 33 is 30.30303..., shown with six significant digits.
    fields = InitialFields(33);
    EXPECT_EQ(fields.fpsText, "30.303");

    // A stored delay of 0 has no finite rate: the rate field shows 0, never "inf".
    fields = InitialFields(0);
    EXPECT_EQ(fields.delayText, "0");
    EXPECT_EQ(fields.fpsText, "0");
    EXPECT_FALSE(TransferIn(fields)) << "the opening texts are valid as they stand";
}

// The largest delay, 9999, gives 0.100010001; six digits make 0.100010, and the final zero is
// dropped.
TEST(SlideShowFields, RateFormatIsSixSignificantDigitsWithoutTrailingZeros) {
    struct Row {
        float fps;
        const char* text;
    };
    for (const Row& row :
         {Row{25.0f, "25"}, Row{1000.0f / 3, "333.333"}, Row{1000.0f / 7, "142.857"},
          Row{0.5f, "0.5"}, Row{1000.0f / 9999, "0.10001"}, Row{999.0f, "999"}}) {
        EXPECT_EQ(FormatFps(row.fps), row.text);
    }
}

// One edit in a freshly opened dialog: the typed text goes into the given field, and the last
// three members say what both fields and the stored delay hold afterwards.
struct Edit {
    const char* name;
    std::uint32_t openedWith;
    SlideShowField field;
    const char* typed;
    const char* delayText;
    const char* fpsText;
    std::uint32_t delay;
};

class Coupling : public testing::TestWithParam<Edit> {};

TEST_P(Coupling, RewritesTheFieldsUntilTheyAgree) {
    const Edit& edit = GetParam();
    SlideShowFields fields = InitialFields(edit.openedWith);
    // The raw text has to be in the field before the call, since CoupleFields is told only which
    // field changed.
    fields.Text(edit.field) = edit.typed;
    EXPECT_FALSE(CoupleFields(fields, edit.field));
    EXPECT_EQ(fields.delayText, edit.delayText);
    EXPECT_EQ(fields.fpsText, edit.fpsText);
    EXPECT_EQ(fields.delay, edit.delay);
}

// A typed rate travels to the delay and back: 3 gives 1000 / 3 cut to 333, and 1000 / 333 gives
// 3.003. A typed delay stops after the rate, since 1000 / 90.9091 cut to whole milliseconds would
// turn 11 into 10. The typed field is itself rewritten in plain form, so "050" becomes "50" and "
// 20 " becomes "20".
INSTANTIATE_TEST_SUITE_P(
    Dialog, Coupling,
    testing::Values(
        Edit{"Delay50GivesRate20", 40, SlideShowField::Delay, "50", "50", "20", 50},
        Edit{"Rate25GivesDelay40", 50, SlideShowField::Fps, "25", "40", "25", 40},
        // 30 -> 33 (1000 / 30 cut) -> 30.303 (1000 / 33).
        Edit{"Rate30GivesDelay33AndRate30_303", 40, SlideShowField::Fps, "30", "33", "30.303", 33},
        Edit{"Rate3GivesDelay333AndRate3_003", 40, SlideShowField::Fps, "3", "333", "3.003", 333},
        // 0 ms has no rate: the rate field keeps what it showed.
        Edit{"Delay0LeavesTheRate", 40, SlideShowField::Delay, "0", "0", "25", 0},
        // A rate of 0 gives no delay: the delay stays.
        Edit{"Rate0LeavesTheDelay", 40, SlideShowField::Fps, "0", "40", "0", 40},
        // The rate 1000 / 6 shows as 166.667; that text must not come back as 5 ms.
        Edit{"TypedDelayIsNotMovedByRounding", 40, SlideShowField::Delay, "6", "6", "166.667", 6},
        Edit{"TypedDelay11IsKept", 40, SlideShowField::Delay, "11", "11", "90.9091", 11},
        Edit{"LeadingZeroIsWrittenOut", 40, SlideShowField::Delay, "050", "50", "20", 50},
        Edit{"BlanksAroundANumberAreFine", 40, SlideShowField::Fps, " 20 ", "50", "20", 50}),
    [](const testing::TestParamInfo<Edit>& info) { return info.param.name; });

TEST(Coupling, ARateThatIsNotChangedByTheDelayKeepsItsText) {
    // 1000 / 30.3 cuts to 33, which the delay field already shows: nothing else is rewritten.
    SlideShowFields fields = InitialFields(33);
    // Compare the rate 30 typed over a delay of 40: there the delay changes to 33, and so the rate
    // is rewritten as 30.303.
    fields.fpsText = "30.3";
    EXPECT_FALSE(CoupleFields(fields, SlideShowField::Fps));
    EXPECT_EQ(fields.delayText, "33");
    EXPECT_EQ(fields.fpsText, "30.3");
}

// One edit that must be refused, with the field the error has to name.
struct BadEdit {
    const char* name;
    SlideShowField field;
    const char* typed;
    SlideShowField blamed;
};

class InvalidCoupling : public testing::TestWithParam<BadEdit> {};

TEST_P(InvalidCoupling, NamesTheFieldAndChangesNothingElse) {
    const BadEdit& edit = GetParam();
    SlideShowFields fields = InitialFields(40);
    // Taken before the edit, so the later comparison shows that the field the user did not touch
    // kept its text.
    const std::string otherBefore =
        edit.field == SlideShowField::Delay ? fields.fpsText : fields.delayText;
    fields.Text(edit.field) = edit.typed;
    const std::optional<FieldError> error = CoupleFields(fields, edit.field);
    // An assertion that ends the test, because the next lines read through the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, edit.blamed);
    EXPECT_FALSE(error->message.empty());
    EXPECT_EQ(edit.field == SlideShowField::Delay ? fields.fpsText : fields.delayText, otherBefore);
    EXPECT_EQ(fields.delay, 40u) << "the delay keeps its last valid value";
}

// A delay must be a whole number from 0 to 9999. "99999999999999999999" does not fit even in 64
// bits, so reading it must fail and not wrap into the range. Number parsers commonly accept "inf"
// and "nan", so the rate has to refuse them explicitly, and a comma is no decimal point.
INSTANTIATE_TEST_SUITE_P(
    Dialog, InvalidCoupling,
    testing::Values(BadEdit{"Delay10000", SlideShowField::Delay, "10000", SlideShowField::Delay},
                    BadEdit{"DelayNegative", SlideShowField::Delay, "-1", SlideShowField::Delay},
                    BadEdit{"DelayText", SlideShowField::Delay, "fast", SlideShowField::Delay},
                    BadEdit{"DelayFraction", SlideShowField::Delay, "40.5", SlideShowField::Delay},
                    BadEdit{"DelayHuge", SlideShowField::Delay, "99999999999999999999",
                            SlideShowField::Delay},
                    BadEdit{"Rate1000", SlideShowField::Fps, "1000", SlideShowField::Fps},
                    BadEdit{"RateNegative", SlideShowField::Fps, "-2", SlideShowField::Fps},
                    BadEdit{"RateInfinite", SlideShowField::Fps, "inf", SlideShowField::Fps},
                    BadEdit{"RateNotANumber", SlideShowField::Fps, "nan", SlideShowField::Fps},
                    BadEdit{"RateComma", SlideShowField::Fps, "2,5", SlideShowField::Fps}),
    [](const testing::TestParamInfo<BadEdit>& info) { return info.param.name; });

TEST(Coupling, AComputedValueOutOfItsRangeIsWrittenAndReportedOnConfirmation) {
    // 1000 / 0.04 = 25000 ms, more than the delay field takes.
    SlideShowFields fields = InitialFields(40);
    fields.fpsText = "0.04";
    EXPECT_FALSE(CoupleFields(fields, SlideShowField::Fps));
    EXPECT_EQ(fields.delayText, "25000");
    EXPECT_EQ(fields.fpsText, "0.04");
    std::optional<FieldError> error = TransferIn(fields);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, SlideShowField::Delay);

    // 1 ms is 1000 images a second, more than the rate field takes. Typing 10 goes through 1,
    // and the field must recover from the 1000 it showed in between.
    fields = InitialFields(40);
    fields.delayText = "1";
    EXPECT_FALSE(CoupleFields(fields, SlideShowField::Delay));
    EXPECT_EQ(fields.fpsText, "1000");
    // The delay 1 is within its range and passes, so the error names the rate 1000.
    error = TransferIn(fields);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, SlideShowField::Fps);
    fields.delayText = "10";
    EXPECT_FALSE(CoupleFields(fields, SlideShowField::Delay));
    EXPECT_EQ(fields.fpsText, "100");
    EXPECT_FALSE(TransferIn(fields));
}

// Only the edited field is read, so "abc" in the rate field does not block the edit; 1000 / 50
// replaces it with 20.
TEST(Coupling, ATypedValueRepairsAnInvalidOtherField) {
    SlideShowFields fields = InitialFields(40);
    fields.fpsText = "abc";
    fields.delayText = "50";
    EXPECT_FALSE(CoupleFields(fields, SlideShowField::Delay));
    EXPECT_EQ(fields.fpsText, "20");
}

// A field is blank for a moment while its number is being replaced. The error still exists, but
// ReportWhileTyping holds it back; a text like "x" is reported at once.
TEST(Coupling, AnEmptyFieldIsOnlyReportedOnConfirmation) {
    SlideShowFields fields = InitialFields(40);
    fields.delayText = "  ";
    const std::optional<FieldError> error = CoupleFields(fields, SlideShowField::Delay);
    ASSERT_TRUE(error);
    EXPECT_FALSE(ReportWhileTyping(fields, *error));
    fields.delayText = "x";
    EXPECT_TRUE(ReportWhileTyping(fields, *CoupleFields(fields, SlideShowField::Delay)));
}

TEST(TransferIn, ReadsTheDelayFirstAndStopsAtTheFirstBadField) {
    SlideShowFields fields = InitialFields(40);
    fields.delayText = "70";
    fields.fpsText = "abc";
    const std::optional<FieldError> error = TransferIn(fields);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, SlideShowField::Fps);
    // A failed transfer is not undone: the new delay 70 stays, while the rate keeps its earlier
    // value 25.
    EXPECT_EQ(fields.delay, 70u) << "the delay was read before the rate failed";
    EXPECT_FLOAT_EQ(fields.fps, 25.0f);

    // Both fields are bad now, and the error names the delay because it is read first.
    fields.delayText = "10000";
    fields.fpsText = "also bad";
    EXPECT_EQ(TransferIn(fields)->field, SlideShowField::Delay);

    // The upper limits themselves are valid. A delay of 9999 ms and a rate of 999 do not belong
    // together, so the transfer checks each field on its own and not whether they agree.
    fields.delayText = "9999";
    fields.fpsText = "999";
    EXPECT_FALSE(TransferIn(fields));
    EXPECT_EQ(fields.delay, 9999u);
    EXPECT_FLOAT_EQ(fields.fps, 999.0f);
}

}  // namespace
}  // namespace tavlo
