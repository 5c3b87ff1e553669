/*
 * Decides from a snapshot of the program's state which commands are enabled and checked, why one
 * is disabled, and how wheel events count. Nothing here keeps state or changes the context, so the
 * answers are only as fresh as the `CommandContext` passed in. The disabled reasons build on the
 * enable rules, so a change to a rule in `CommandUpdate` may need its counterpart in
 * `DisabledReason`.
 */
#include "control/CommandRules.h"

#include "resources/CommandIds.h"

namespace tavlo {

namespace {

// The block of ids reserved for recent-file entries.
constexpr int kRecentFileIds = 16;

}  // namespace

CommandState CommandUpdate(int id, const CommandContext& context) {
    switch (id) {
        case ID_PGM_BIGENDIAN:
            return {true, context.bigEndian};
        case ID_PGM_SMALLENDIAN:
            return {true, !context.bigEndian};
        case ID_BAYER_BG:
            // The four patterns act as a radio group on one number, so at most one is checked; a
            // value outside 1 to 4 checks none.
            return {true, context.bayerPattern == 1};
        case ID_BAYER_GR:
            return {true, context.bayerPattern == 2};
        case ID_BAYER_RG:
            return {true, context.bayerPattern == 3};
        case ID_BAYER_GB:
            return {true, context.bayerPattern == 4};
        case ID_VIEW_ALWAYSROTATE:
            return {true, context.alwaysRotate};
        case ID_VIEW_TOOLBAR:
            return {true, context.toolBarShown};
        case ID_VIEW_STATUS_BAR:
            return {true, context.statusBarShown};
        case ID_TOOLS_SLIDESHOW:
            return {SlideShowEnabled(context.playback, context.imageCount), false};
        case ID_TOOLS_STOPSLIDESHOW:
            return {StopSlideShowEnabled(context.playback), false};
        case ID_WINDOWS_GESTURELISTER:
            // The check mark also needs the sequence, so a visibility flag still set without one
            // does not show a disabled command as checked.
            return {context.sequenceLoaded, context.sequenceLoaded && context.gestureListerVisible};
        case ID_WINDOWS_PERSONLISTER:
            return {context.sequenceLoaded, context.sequenceLoaded && context.personListerVisible};
        case ID_WINDOWS_VIDEOVIEWER:
            return {context.sequenceLoaded, context.sequenceLoaded && context.videoViewerVisible};
        case ID_WINDOWS_EVENTLISTER:
            return {context.eventListerExists,
                    context.eventListerExists && context.eventListerVisible};
        case ID_FILE_EXPORT_ELAN:
        case ID_FILE_EXPORT_COCO:
            return {context.sequenceLoaded, false};
        case ID_ADDLAYER_SEGMENTATION:
            return {context.sequenceLoaded && context.personCount >= 1, false};
        case ID_ADDLAYER_GESTURES:
            return {context.sequenceLoaded && context.personCount >= 1 && context.gestureCount >= 1,
                    false};
        case ID_EDIT_UNDO:
            return {context.canUndo, false};
        case ID_EDIT_REDO:
            return {context.canRedo, false};
        case ID_FILE_PRINT:
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_PASTE:
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
            return {false, false};
        default:
            // Recent-file ids are consecutive, so the distance from the first is the entry's
            // index. With 3 entries, offsets 0 to 2 are enabled and 3 to 15 disabled; ids past the
            // block fall through to the general answer.
            if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileIds) {
                return {id - ID_FILE_MRU_FILE1 < context.recentFileCount, false};
            }
            return {true, false};
    }
}

std::string DisabledReason(int id, const CommandContext& context) {
    // Asking the rule itself keeps an enabled command from ever getting a reason. The code below
    // can therefore take for granted that at least one of the command's conditions failed.
    if (CommandUpdate(id, context).enabled) {
        return {};
    }
    const std::string openFirst = "Open an image sequence first";
    switch (id) {
        case ID_ADDLAYER_SEGMENTATION:
        case ID_ADDLAYER_GESTURES:
            // Tested in the order the user has to meet the conditions, so the tip names the next
            // thing to do. Once the sequence and the person are there, only the gesture count can
            // have disabled the command, and that is only part of the rule for gestures.
            if (!context.sequenceLoaded) {
                return openFirst;
            }
            if (context.personCount < 1) {
                return "Type a person/modality first";
            }
            return "Type a gesture/action first";
        case ID_WINDOWS_GESTURELISTER:
        case ID_WINDOWS_PERSONLISTER:
        case ID_WINDOWS_VIDEOVIEWER:
        case ID_WINDOWS_EVENTLISTER:
        case ID_FILE_EXPORT_ELAN:
            return openFirst;
        case ID_TOOLS_SLIDESHOW:
            // Playing is tested first because either condition disables the command; when nothing
            // is playing, fewer than two images must be the cause.
            return context.playback.playing ? "Stop the slide show first"
                                            : "Open a sequence of two images or more first";
        case ID_TOOLS_STOPSLIDESHOW:
            return "No slide show is running";
        default:
            return {};
    }
}

bool WheelMovesForward(int delta) {
    return delta >= 0;
}

// A vertical part counts even with a sideways part or a phase notice: (120, 30, true) is a step.
// With no vertical part, (0, 30, false) and (0, 0, true) are not, but (0, 0, false) is, and
// `WheelMovesForward` takes its delta of 0 as forward.
bool IsWheelStep(int verticalDelta, int horizontalDelta, bool phaseNotice) {
    return verticalDelta != 0 || (horizontalDelta == 0 && !phaseNotice);
}

}  // namespace tavlo
