#pragma once

namespace tavlo {

// Every command and control id of the program. The numbers are the ones the menus, the
// accelerators, the toolbar and the dialogs have always used, so that a command is called the
// same wherever it is issued or looked up.
enum CommandId : int {
    // Dialog buttons.
    IDOK = 1,
    IDCANCEL = 2,

    // Tool windows and layers.
    ID_WINDOWS_GESTURELISTER = 136,
    ID_WINDOWS_VIDEOVIEWER = 141,
    ID_ADDLAYER_GESTURES = 144,
    ID_WINDOWS_PERSONLISTER = 146,
    ID_TOOLS_PURGEBUFFER = 149,
    ID_FILE_EXPORT = 151,
    ID_WINDOWS_EVENTLISTER = 153,
    ID_ADDLAYER_SEGMENTATION = 155,
    ID_HELP_USERMANUAL = 156,

    // Slide-show dialog fields.
    IDC_DELAY = 1003,
    IDC_FPS = 1005,

    // Video Viewer buttons.
    IDC_STOP = 1012,
    IDC_PLAY = 1013,
    IDC_REW = 1014,
    IDC_FF = 1015,
    IDC_SB = 1016,
    IDC_SF = 1017,
    IDC_FIRST = 1018,

    // Sequence commands.
    ID_VIEW_NEXTIMAGE = 32781,
    ID_VIEW_PREVIOUSIMAGE = 32782,
    ID_TOOLS_SLIDESHOW = 32783,
    ID_TOOLS_STOPSLIDESHOW = 32784,
    ID_PGM_BIGENDIAN = 32792,
    ID_PGM_SMALLENDIAN = 32793,
    ID_BAYER_GR = 32795,
    ID_BAYER_BG = 32796,
    ID_BAYER_RG = 32797,
    ID_BAYER_GB = 32798,
    ID_VIEW_ALWAYSROTATE = 32800,

    // Standard commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    // The recent-file entries take the ids from here on, one per entry.
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

}  // namespace tavlo
