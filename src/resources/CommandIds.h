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

    // Segmentation layer dialog (template IDD_ANNOTATELAYER1) and its controls.
    IDD_ANNOTATELAYER1 = 154,
    IDC_SEG_SMOOTH = 1031,
    IDC_SEG_GRADIENT = 1032,
    IDC_SEG_LENGTH = 1033,
    IDC_SEG_INDEX = 1039,
    IDC_SEG_UNDO = 1040,
    IDC_SEG_MIDDLE = 1041,
    IDC_SEG_ENERGY_SPIN = 1042,
    IDC_SEG_SMOOTH_SPIN = 1043,
    IDC_SEG_GRADIENT_SPIN = 1044,
    IDC_SEG_PREV = 1045,
    IDC_SEG_NEXT = 1046,
    IDC_SEG_SELINS = 1047,
    IDC_SEG_MODIFY = 1048,
    IDC_SEG_LENGTH_SPIN = 1049,
    IDC_SEG_MEDIAN = 1050,
    IDC_SEG_ADD = 1051,
    IDC_SEG_DELETE_CONTOUR = 1052,
    IDC_SEG_COPY = 1053,
    IDC_SEG_ZOOMIN = 1054,
    IDC_SEG_ENERGY = 1055,
    IDC_SEG_FIT = 1056,
    IDC_SEG_CONTOURS = 1057,
    IDC_SEG_POINTS = 1058,
    IDC_SEG_DELETE_POINT = 1059,
    IDC_SEG_ZOOMOUT = 1060,
    IDC_SEG_MAIN2 = 1061,
    IDC_SEG_MAIN1 = 1062,
    IDC_SEG_MOUSEMODE = 1063,
    IDC_SEG_RING = 1064,
    IDC_SEG_INNER = 1065,
    IDC_SEG_OUTER = 1066,
    IDC_SEG_LITTLE = 1067,
    IDC_SEG_SET = 1068,
    IDC_SEG_DELETE_TIP = 1069,
    IDC_SEG_THUMB = 1070,
    IDC_SEG_SHOW = 1071,
    IDC_SEG_SAVEALL = 1072,
    IDC_SEG_SAVEMASK = 1073,
    // Ours: "Track" and the progress of a run of Track steps.
    IDC_SEG_TRACK = 1074,
    IDC_SEG_TRACK_PROGRESS = 1075,
    // Ours: the mouse mode "Box" (an outline from a dragged rectangle).
    IDC_SEG_BOX = 1099,
    // Ours: "Track to Keyframe".
    IDC_SEG_TRACK_KEYFRAME = 1098,

    // Layer 3 dialog (template IDD_ANNOTATEGEST) and its controls.
    IDD_ANNOTATEGEST = 138,
    IDC_GEST_GESTURESTART = 1012,
    IDC_GEST_GESTURESTOP = 1013,
    IDC_GEST_SCROLLBAR = 1014,
    IDC_GEST_STROKESTART = 1015,
    IDC_GEST_STROKESTOP = 1016,
    IDC_GEST_DELETE = 1017,
    IDC_GEST_SELGESTURE = 1018,
    IDC_GEST_SELSTROKE = 1019,
    IDC_GEST_THUMBS = 1021,
    IDC_GEST_STEPS = 1022,
    IDC_GEST_THUMBS_VALUE = 1023,
    IDC_GEST_STEPS_VALUE = 1024,
    IDC_GEST_NAME = 1025,
    IDC_GEST_GESTURE_START_VALUE = 1026,
    IDC_GEST_STROKE_START_VALUE = 1027,
    IDC_GEST_STROKE_END_VALUE = 1028,
    IDC_GEST_GESTURE_END_VALUE = 1029,
    IDC_GEST_SHOWONVIEWER = 1037,

    // The listers (templates IDD_GESTURES, IDD_PERSON) and the name dialog (IDD_TEXT).
    IDD_GESTURES = 134,
    IDD_PERSON = 145,
    IDD_TEXT = 148,
    IDC_LISTER_LIST = 1011,
    IDC_LISTER_ADD = 1012,
    IDC_LISTER_DELETE = 1013,
    IDC_TEXT_NAME = 1030,

    // The event lister (template IDD_EVENTLISTER).
    IDD_EVENTLISTER = 152,
    IDC_EVENTLISTER_REFRESH = 1012,
    IDC_EVENTLISTER_LIST = 1035,
    IDC_EVENTLISTER_HEADER = 1036,
    IDC_EVENTLISTER_FILTER = 1037,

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
    // "Export ELAN...", the gesture events as an ELAN document.
    ID_FILE_EXPORT_ELAN = 32810,
    // "Export COCO...", the segmentation layers in the COCO object-detection format.
    ID_FILE_EXPORT_COCO = 32811,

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
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

}  // namespace tavlo
