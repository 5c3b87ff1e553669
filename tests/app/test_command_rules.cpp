/*
 * Checks the rules that decide whether a command is enabled and checked, what a greyed command
 * tells the user, and how a wheel message becomes a step to another image. The command tests need
 * no window: they fill in a CommandContext by hand, pass it with a command id, and compare the
 * answer. Several of them change one field between two calls, so the order of the assignments is
 * part of the test and a differing answer points to that field.
 */
#include <gtest/gtest.h>

#include "control/CommandRules.h"
#include "resources/CommandIds.h"

namespace tavlo {
namespace {

TEST(CommandRules, BeforeTheFirstOpenTheToolWindowTogglesAreDisabled) {
    // A default context stands for the program just after its start: no sequence, no persons, no
    // recent files.
    const CommandContext start;
    for (int id : {ID_WINDOWS_GESTURELISTER, ID_WINDOWS_PERSONLISTER, ID_WINDOWS_VIDEOVIEWER,
                   ID_WINDOWS_EVENTLISTER, ID_ADDLAYER_SEGMENTATION, ID_ADDLAYER_GESTURES,
                   ID_TOOLS_SLIDESHOW, ID_TOOLS_STOPSLIDESHOW, ID_FILE_MRU_FILE1,
                   ID_FILE_EXPORT_ELAN, ID_FILE_EXPORT_COCO}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CommandUpdate(id, start), (CommandState{false, false}));
    }
    // These are enabled even with nothing open, so handlers such as those for saving or for the
    // next image can be reached without a sequence.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_EXPORT,
                   ID_APP_EXIT, ID_FILE_CLOSE, ID_VIEW_NEXTIMAGE, ID_VIEW_PREVIOUSIMAGE,
                   ID_TOOLS_PURGEBUFFER, ID_HELP_USERMANUAL, ID_APP_ABOUT}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CommandUpdate(id, start), (CommandState{true, false}));
    }
}

// Two separate facts make up a toggle's state: the loaded sequence enables it, and the visible
// window puts the check mark on it. Hiding the viewer therefore clears only the mark.
TEST(CommandRules, ToolWindowTogglesOnceASequenceIsLoaded) {
    CommandContext loaded;
    loaded.sequenceLoaded = true;
    loaded.imageCount = 48;
    loaded.videoViewerVisible = true;
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_VIDEOVIEWER, loaded), (CommandState{true, true}));
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_GESTURELISTER, loaded), (CommandState{true, false}));
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_PERSONLISTER, loaded), (CommandState{true, false}));
    // The ELAN and COCO exports wait for a sequence, unlike ID_FILE_EXPORT, which is enabled from
    // the start.
    EXPECT_EQ(CommandUpdate(ID_FILE_EXPORT_ELAN, loaded), (CommandState{true, false}));
    EXPECT_EQ(CommandUpdate(ID_FILE_EXPORT_COCO, loaded), (CommandState{true, false}));
    loaded.videoViewerVisible = false;
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_VIDEOVIEWER, loaded), (CommandState{true, false}));
    // The event lister only counts once it exists.
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_EVENTLISTER, loaded), (CommandState{false, false}));
    loaded.eventListerExists = true;
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_EVENTLISTER, loaded), (CommandState{true, false}));
    loaded.eventListerVisible = true;
    EXPECT_EQ(CommandUpdate(ID_WINDOWS_EVENTLISTER, loaded), (CommandState{true, true}));
}

// The segmentation layer needs a sequence and at least one person; the gesture layer needs at
// least one gesture as well.
TEST(CommandRules, AddingLayersNeedsPersonsAndForLayer3Gestures) {
    CommandContext context;
    context.sequenceLoaded = true;
    EXPECT_FALSE(CommandUpdate(ID_ADDLAYER_SEGMENTATION, context).enabled);
    EXPECT_FALSE(CommandUpdate(ID_ADDLAYER_GESTURES, context).enabled);
    context.personCount = 1;
    EXPECT_TRUE(CommandUpdate(ID_ADDLAYER_SEGMENTATION, context).enabled);
    EXPECT_FALSE(CommandUpdate(ID_ADDLAYER_GESTURES, context).enabled);
    context.gestureCount = 2;
    EXPECT_TRUE(CommandUpdate(ID_ADDLAYER_GESTURES, context).enabled);
    // The person count is still 1 here, so this shows that the counts alone do not enable the
    // command.
    context.sequenceLoaded = false;
    EXPECT_FALSE(CommandUpdate(ID_ADDLAYER_SEGMENTATION, context).enabled);
}

TEST(CommandRules, DecodingOptionsAreCheckedPerOption) {
    // Expected check marks for one pattern value. Pattern 0 checks none of the four, and 1 to 4
    // check BG, GR, RG and GB in that order, so no two are checked together.
    struct Row {
        int pattern;
        bool bg, gr, rg, gb;
    };
    for (const Row& row : {Row{0, false, false, false, false}, Row{1, true, false, false, false},
                           Row{2, false, true, false, false}, Row{3, false, false, true, false},
                           Row{4, false, false, false, true}}) {
        SCOPED_TRACE(row.pattern);
        CommandContext context;
        context.bayerPattern = row.pattern;
        EXPECT_EQ(CommandUpdate(ID_BAYER_BG, context).checked, row.bg);
        EXPECT_EQ(CommandUpdate(ID_BAYER_GR, context).checked, row.gr);
        EXPECT_EQ(CommandUpdate(ID_BAYER_RG, context).checked, row.rg);
        EXPECT_EQ(CommandUpdate(ID_BAYER_GB, context).checked, row.gb);
    }
    // One flag drives both byte order entries, so exactly one of them is checked; a new context
    // starts with big-endian.
    CommandContext context;
    EXPECT_TRUE(CommandUpdate(ID_PGM_BIGENDIAN, context).checked);
    EXPECT_FALSE(CommandUpdate(ID_PGM_SMALLENDIAN, context).checked);
    context.bigEndian = false;
    EXPECT_FALSE(CommandUpdate(ID_PGM_BIGENDIAN, context).checked);
    EXPECT_TRUE(CommandUpdate(ID_PGM_SMALLENDIAN, context).checked);
    EXPECT_FALSE(CommandUpdate(ID_VIEW_ALWAYSROTATE, context).checked);
    context.alwaysRotate = true;
    EXPECT_TRUE(CommandUpdate(ID_VIEW_ALWAYSROTATE, context).checked);
}

TEST(CommandRules, SlideShowNeedsTwoImagesAndNoPlayback) {
    CommandContext context;
    context.sequenceLoaded = true;
    context.imageCount = 1;
    EXPECT_FALSE(CommandUpdate(ID_TOOLS_SLIDESHOW, context).enabled);
    context.imageCount = 2;
    EXPECT_TRUE(CommandUpdate(ID_TOOLS_SLIDESHOW, context).enabled);
    EXPECT_FALSE(CommandUpdate(ID_TOOLS_STOPSLIDESHOW, context).enabled);
    // Playback swaps the two commands: starting becomes disabled and stopping enabled, while the
    // image count stays at 2.
    context.playback.playing = true;
    EXPECT_FALSE(CommandUpdate(ID_TOOLS_SLIDESHOW, context).enabled);
    EXPECT_TRUE(CommandUpdate(ID_TOOLS_STOPSLIDESHOW, context).enabled);
}

// The sequence is marked as loaded so that a missing sequence cannot be the cause of the disabled
// state.
TEST(CommandRules, CommandsWithoutAHandlerStayDisabled) {
    CommandContext context;
    context.sequenceLoaded = true;
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_NEXT_PANE,
                   ID_PREV_PANE, ID_FILE_PRINT}) {
        EXPECT_FALSE(CommandUpdate(id, context).enabled) << id;
    }
}

// The ids of the recent files follow one another from ID_FILE_MRU_FILE1. With two files the
// offsets 0 and 1 are enabled, and offset 2 is the first without an entry.
TEST(CommandRules, RecentFileEntriesExistUpToTheListSize) {
    CommandContext context;
    context.recentFileCount = 2;
    EXPECT_TRUE(CommandUpdate(ID_FILE_MRU_FILE1, context).enabled);
    EXPECT_TRUE(CommandUpdate(ID_FILE_MRU_FILE1 + 1, context).enabled);
    EXPECT_FALSE(CommandUpdate(ID_FILE_MRU_FILE1 + 2, context).enabled);
}

// Only the sign of the delta sets the direction, and its size never adds steps; 0 counts as
// forward. A wheel notch is usually 120.
TEST(Wheel, OneImagePerMessageForwardFromZero) {
    EXPECT_TRUE(WheelMovesForward(120));
    EXPECT_TRUE(WheelMovesForward(360)) << "three notches in one message still move one image";
    EXPECT_TRUE(WheelMovesForward(0));
    EXPECT_FALSE(WheelMovesForward(-1));
    EXPECT_FALSE(WheelMovesForward(-480));

    // The first number is the vertical delta and the second the horizontal one. A vertical delta
    // other than 0 is a step even if it is smaller than a notch, like -15, or comes with some
    // sideways motion; the flag matters when the vertical delta is 0.
    EXPECT_TRUE(IsWheelStep(120, 0, false));
    EXPECT_TRUE(IsWheelStep(-15, 3, true));
    EXPECT_TRUE(IsWheelStep(0, 0, false)) << "a zero delta from the wheel moves forward";
    EXPECT_FALSE(IsWheelStep(0, 120, false)) << "sideways is not the wheel";
    EXPECT_FALSE(IsWheelStep(0, 0, true)) << "a touchpad's scroll-phase notice moves nothing";
}

// The reason names the first unmet need, in the order sequence, person, gesture. With nothing open
// and no person, the user is told to open a sequence, not to type a person.
TEST(CommandRules, AGreyedCommandSaysWhatItWaitsFor) {
    struct Case {
        const char* name;
        int id;
        bool loaded;
        int persons;
        int gestures;
        // Empty both for an enabled command and for one that no context enables, so an empty
        // reason does not prove that the command is enabled.
        const char* reason;
    };
    const Case cases[] = {
        {"layer 1/2, nothing open", ID_ADDLAYER_SEGMENTATION, false, 0, 0,
         "Open an image sequence first"},
        {"layer 1/2, no person", ID_ADDLAYER_SEGMENTATION, true, 0, 0,
         "Type a person/modality first"},
        {"layer 1/2, enabled", ID_ADDLAYER_SEGMENTATION, true, 1, 0, ""},
        {"layer 3, no person", ID_ADDLAYER_GESTURES, true, 0, 1, "Type a person/modality first"},
        {"layer 3, no gesture", ID_ADDLAYER_GESTURES, true, 1, 0, "Type a gesture/action first"},
        {"layer 3, enabled", ID_ADDLAYER_GESTURES, true, 1, 1, ""},
        {"viewer toggle", ID_WINDOWS_VIDEOVIEWER, false, 0, 0, "Open an image sequence first"},
        {"never enabled: no reason to give", ID_EDIT_COPY, true, 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandContext context;
        context.sequenceLoaded = c.loaded;
        context.imageCount = c.loaded ? 10 : 0;
        context.personCount = c.persons;
        context.gestureCount = c.gestures;
        EXPECT_EQ(DisabledReason(c.id, context), c.reason);
    }
    CommandContext playing;
    playing.imageCount = 10;
    playing.playback.playing = true;
    // Ten images would be enough, so the running playback is the only obstacle left to name.
    EXPECT_EQ(DisabledReason(ID_TOOLS_SLIDESHOW, playing), "Stop the slide show first");
    playing.playback.playing = false;
    EXPECT_EQ(DisabledReason(ID_TOOLS_STOPSLIDESHOW, playing), "No slide show is running");
    // Now playback has stopped and a single image remains, so the reason changes to the image
    // count.
    playing.imageCount = 1;
    EXPECT_EQ(DisabledReason(ID_TOOLS_SLIDESHOW, playing),
              "Open a sequence of two images or more first");
}

}  // namespace
}  // namespace tavlo
