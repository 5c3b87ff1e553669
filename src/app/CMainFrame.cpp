#include "app/CMainFrame.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "annotation/Layer.h"
#include "app/CtavloApp.h"
#include "app/RecoveryController.h"
#include "control/AppSettings.h"
#include "control/FileDialogs.h"
#include "control/HelpFile.h"
#include "control/WindowLayout.h"
#include "platform/Prompter.h"
#include "resources/CommandIds.h"
#include "resources/Icons.h"
#include "ui/AnnotateLayer1.h"
#include "ui/CAnnotateGestDlg.h"
#include "ui/CEventLister.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CTextDlg.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"
#include "ui/ElanExportDialog.h"
#include "ui/HelpWindow.h"
#include "ui/LockKeys.h"
#include "ui/slideshowDlg.h"

namespace tavlo {

namespace {

const QString kMainFramePrefix = QStringLiteral("MF");
const QString kVideoViewerPrefix = QStringLiteral("VV");
const QString kGestureListerPrefix = QStringLiteral("GW");
const QString kPersonListerPrefix = QStringLiteral("PM");
const QString kEventListerPrefix = QStringLiteral("EL");
constexpr WindowPlacement kGestureListerPlacement{0, 0, 280, 280};
constexpr WindowPlacement kPersonListerPlacement{0, 0, 180, 280};
const QString kUntitled = QStringLiteral("Untitled");

// The "Windows" menu's fixed part: four listers, a separator, the layer submenu, a separator.
constexpr int kFixedWindowsEntries = 7;

// The frame's title before the first step through the sequence: "<document> - Tavlo".
QString DocumentTitle(const QString& documentName) {
    return documentName + QStringLiteral(" - Tavlo");
}

// `everywhere`: the key acts from every tool and layer window as from the main window
// (saving, opening, undoing, help and stepping are what an annotator reaches for wherever the
// focus is); the others stay the main window's, where Escape closes the program.
struct Accelerator {
    QKeyCombination keys;
    int id;
    bool everywhere = false;
};

const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN, true},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE, true},
    {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {QKeyCombination(Qt::Key_Escape), ID_FILE_CLOSE},
    {QKeyCombination(Qt::Key_PageUp), ID_VIEW_NEXTIMAGE, true},
    {QKeyCombination(Qt::Key_PageDown), ID_VIEW_PREVIOUSIMAGE, true},
    {QKeyCombination(Qt::Key_Space), ID_TOOLS_STOPSLIDESHOW},
    {QKeyCombination(Qt::Key_F1), ID_HELP_USERMANUAL, true},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO, true},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO, true},
    {Qt::CTRL | Qt::Key_Y, ID_EDIT_REDO, true},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, ID_EDIT_REDO, true},
};

bool IsCheckable(int id) {
    switch (id) {
        case ID_PGM_BIGENDIAN:
        case ID_PGM_SMALLENDIAN:
        case ID_BAYER_BG:
        case ID_BAYER_GR:
        case ID_BAYER_RG:
        case ID_BAYER_GB:
        case ID_VIEW_ALWAYSROTATE:
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
        case ID_WINDOWS_GESTURELISTER:
        case ID_WINDOWS_PERSONLISTER:
        case ID_WINDOWS_VIDEOVIEWER:
        case ID_WINDOWS_EVENTLISTER:
            return true;
        default:
            return false;
    }
}

LayoutRect ToLayout(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

std::vector<LayoutRect> ScreenAreas() {
    std::vector<LayoutRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(ToLayout(screen->availableGeometry()));
    }
    return areas;
}

// A layer window's settings prefix: its type and its place among the layers of that type, so
// that the first Layer 3 of the next session comes back where the first one was.
QString LayerPrefix(int type, int order) {
    return QStringLiteral("Layer%1-%2-").arg(type).arg(order);
}

}  // namespace

CMainFrame::CMainFrame(CtavloDoc& doc, QSettings& settings, Prompter& prompter,
                       RecentFileList& recentFiles)
    : doc_(doc), settings_(settings), prompter_(prompter), recentFiles_(recentFiles) {
    playback.playDelay = ReadSlideShowTime(settings_);
    playback.playStep = 1;
    playback.playing = false;

    setWindowIcon(AppIcon());
    setWindowTitle(DocumentTitle(kUntitled));
    view_ = new CtavloView(this);
    setCentralWidget(view_);

    CreateCommandTable();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    connect(&doc_.model.UndoStack(), &QUndoStack::indexChanged, this, &CMainFrame::UpdateUndoActions);
    connect(&doc_.model.UndoStack(), &QUndoStack::cleanChanged, this, &CMainFrame::UpdateUndoActions);
    UpdateUndoActions();
    recovery_ = new RecoveryController(doc_, prompter_, readyLabel_, this);

    playTimer_.setTimerType(Qt::PreciseTimer);
    connect(&playTimer_, &QTimer::timeout, this, &CMainFrame::OnTimer);

    // The main window first: where it was, if that is still on a screen, else at the top-left
    // corner of the primary screen, where the tool windows then gather beside it.
    const WindowPlacement place = ReadPlacement(settings_, kMainFramePrefix, kMainFramePlacement);
    const LayoutRect home = ToLayout(QGuiApplication::primaryScreen()->availableGeometry());
    const LayoutRect rect =
        IsStored(kMainFramePrefix)
            ? BringOnScreen({place.left, place.top, place.width, place.height}, ScreenAreas(), home)
            : LayoutRect{home.x, home.y, place.width, place.height};
    move(rect.x, rect.y);
    resize(rect.width, rect.height);

    RebuildRecentFileMenu();
    UpdateCommandUI();
    view_->setFocus();
}

CMainFrame::~CMainFrame() {
    playTimer_.stop();
    lockKeyTimer_.stop();
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setCheckable(IsCheckable(id));
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (menu != nullptr) {
        menu->addAction(action);
    }
    actions_[id] = action;
    return action;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    AddCommand(fileMenu_, ID_FILE_NEW, QStringLiteral("&New\tCtrl+N"))
        ->setStatusTip(QStringLiteral("Create a new document"));
    AddCommand(fileMenu_, ID_FILE_OPEN, QStringLiteral("&Open...\tCtrl+O"))
        ->setStatusTip(QStringLiteral("Open an image sequence or an annotation file"));
    fileMenu_->addSeparator();
    QMenu* pgmOptions = fileMenu_->addMenu(QStringLiteral("PGM Options"));
    AddCommand(pgmOptions, ID_PGM_BIGENDIAN, QStringLiteral("Big Endian"));
    AddCommand(pgmOptions, ID_PGM_SMALLENDIAN, QStringLiteral("Small Endian"));
    QMenu* bayer = pgmOptions->addMenu(QStringLiteral("Bayer"));
    AddCommand(bayer, ID_BAYER_BG, QStringLiteral("BG"));
    AddCommand(bayer, ID_BAYER_GR, QStringLiteral("GR"));
    AddCommand(bayer, ID_BAYER_RG, QStringLiteral("RG"));
    AddCommand(bayer, ID_BAYER_GB, QStringLiteral("GB"));
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, ID_FILE_SAVE, QStringLiteral("&Save\tCtrl+S"))
        ->setStatusTip(QStringLiteral("Save the annotations"));
    AddCommand(fileMenu_, ID_FILE_SAVE_AS, QStringLiteral("Save &As..."))
        ->setStatusTip(QStringLiteral("Save the annotations under a new name"));
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, ID_FILE_EXPORT, QStringLiteral("Export"));
    AddCommand(fileMenu_, ID_FILE_EXPORT_ELAN, QStringLiteral("Export ELAN..."))
        ->setStatusTip(QStringLiteral("Export the gesture/action events as an ELAN document"));
    AddCommand(fileMenu_, ID_FILE_EXPORT_COCO, QStringLiteral("Export COCO..."))
        ->setStatusTip(QStringLiteral("Export the segmentation layers in the COCO format"));
    fileMenu_->addSeparator();
    recentPlaceholder_ = AddCommand(fileMenu_, ID_FILE_MRU_FILE1, QStringLiteral("Recent File"));
    recentSeparator_ = fileMenu_->addSeparator();
    AddCommand(fileMenu_, ID_APP_EXIT, QStringLiteral("E&xit"))
        ->setStatusTip(QStringLiteral("Quit the program"));
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        RebuildRecentFileMenu();
        UpdateCommandUI();
    });
    connect(pgmOptions, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(bayer, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);

    QMenu* editMenu = bar->addMenu(QStringLiteral("&Edit"));
    // The stack's own actions: they name the step they would take ("Undo Move Point") and are
    // enabled exactly when there is one. The keys reach them through the frame's accelerators
    // (Ctrl+Z, Alt+Backspace; Ctrl+Y, Ctrl+Shift+Z); the shortcut set here is what the menu
    // shows, and acts only while the menu itself has the keyboard.
    const auto stackAction = [&](QAction* action, int id, QKeySequence::StandardKey key,
                                 const QString& tip) {
        action->setData(id);
        action->setIconVisibleInMenu(false);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setStatusTip(tip);
        editMenu->addAction(action);
        actions_[id] = action;
    };
    stackAction(doc_.model.UndoStack().createUndoAction(this, QStringLiteral("&Undo")), ID_EDIT_UNDO,
                QKeySequence::Undo, QStringLiteral("Undo the last edit"));
    stackAction(doc_.model.UndoStack().createRedoAction(this, QStringLiteral("&Redo")), ID_EDIT_REDO,
                QKeySequence::Redo, QStringLiteral("Redo the edit last undone"));
    connect(editMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);

    QMenu* viewMenu = bar->addMenu(QStringLiteral("&View"));
    AddCommand(viewMenu, ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"))
        ->setStatusTip(QStringLiteral("Show or hide the toolbar"));
    AddCommand(viewMenu, ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"))
        ->setStatusTip(QStringLiteral("Show or hide the status bar"));
    viewMenu->addSeparator();
    AddCommand(viewMenu, ID_VIEW_NEXTIMAGE, QStringLiteral("Next Image"));
    AddCommand(viewMenu, ID_VIEW_PREVIOUSIMAGE, QStringLiteral("Previous Image"));
    viewMenu->addSeparator();
    AddCommand(viewMenu, ID_VIEW_ALWAYSROTATE, QStringLiteral("Always Rotate"));
    connect(viewMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);

    toolsMenu_ = bar->addMenu(QStringLiteral("Tools"));
    AddCommand(toolsMenu_, ID_TOOLS_SLIDESHOW, QStringLiteral("SlideShow FPS"))
        ->setStatusTip(QStringLiteral("Start Slideshow"));
    AddCommand(toolsMenu_, ID_TOOLS_STOPSLIDESHOW, QStringLiteral("Stop Slideshow"));
    AddCommand(toolsMenu_, ID_TOOLS_PURGEBUFFER, QStringLiteral("Purge image buffer"));
    connect(toolsMenu_, &QMenu::aboutToShow, this, [this] {
        Action(ID_TOOLS_PURGEBUFFER)
            ->setText(QStringLiteral("Purge Buffer [%1]").arg(doc_.sequence.buffer.Size()));
        UpdateCommandUI();
    });

    windowsMenu_ = bar->addMenu(QStringLiteral("Windows"));
    AddCommand(windowsMenu_, ID_WINDOWS_GESTURELISTER, QStringLiteral("Gesture Lister"));
    AddCommand(windowsMenu_, ID_WINDOWS_PERSONLISTER, QStringLiteral("Person/Modality Lister"));
    AddCommand(windowsMenu_, ID_WINDOWS_VIDEOVIEWER, QStringLiteral("Video Viewer"));
    AddCommand(windowsMenu_, ID_WINDOWS_EVENTLISTER, QStringLiteral("EventLister"));
    windowsMenu_->addSeparator();
    QMenu* addLayer = windowsMenu_->addMenu(QStringLiteral("Add Annotation Layer"));
    // Its items say why they are greyed when the pointer rests on them.
    addLayer->setToolTipsVisible(true);
    AddCommand(addLayer, ID_ADDLAYER_SEGMENTATION, QStringLiteral("Layer 1/2 - Segmentation"));
    AddCommand(addLayer, ID_ADDLAYER_GESTURES, QStringLiteral("Layer 3 - Gestures/Actions"));
    windowsMenu_->addSeparator();
    connect(windowsMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(addLayer, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);

    QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(helpMenu, ID_HELP_USERMANUAL, QStringLiteral("Tavlo User Manual"));
    AddCommand(helpMenu, ID_APP_ABOUT, QStringLiteral("&About Tavlo..."))
        ->setStatusTip(QStringLiteral("Show the program's version"));

    // Commands that only the toolbar shows.
    AddCommand(nullptr, ID_EDIT_CUT, QStringLiteral("Cut"))
        ->setStatusTip(QStringLiteral("Cut the selection"));
    AddCommand(nullptr, ID_EDIT_COPY, QStringLiteral("Copy"))
        ->setStatusTip(QStringLiteral("Copy the selection"));
    AddCommand(nullptr, ID_EDIT_PASTE, QStringLiteral("Paste"))
        ->setStatusTip(QStringLiteral("Paste"));
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    const auto button = [this](int id, const QString& toolTip) {
        QAction* action = Action(id);
        action->setIcon(CommandIcon(id));
        action->setToolTip(toolTip);
        toolBar_->addAction(action);
    };
    button(ID_FILE_OPEN, QStringLiteral("Open"));
    button(ID_FILE_SAVE, QStringLiteral("Save"));
    toolBar_->addSeparator();
    button(ID_EDIT_CUT, QStringLiteral("Cut"));
    button(ID_EDIT_COPY, QStringLiteral("Copy"));
    button(ID_EDIT_PASTE, QStringLiteral("Paste"));
    toolBar_->addSeparator();
    button(ID_WINDOWS_GESTURELISTER, QStringLiteral("Toggle Gesture Lister"));
    button(ID_WINDOWS_VIDEOVIEWER, QStringLiteral("Toggle Video Viewer"));
    button(ID_WINDOWS_PERSONLISTER, QStringLiteral("Toggle Person Lister"));
    button(ID_WINDOWS_EVENTLISTER, QStringLiteral("Shows shortcuts to actions"));
    toolBar_->addSeparator();
    button(ID_APP_ABOUT, QStringLiteral("About"));

    Action(ID_WINDOWS_GESTURELISTER)->setStatusTip(QStringLiteral("Toggle Gesture Lister"));
    Action(ID_WINDOWS_VIDEOVIEWER)->setStatusTip(QStringLiteral("Toggle Video Viewer"));
    Action(ID_WINDOWS_PERSONLISTER)->setStatusTip(QStringLiteral("Toggle Person Lister"));
    Action(ID_WINDOWS_EVENTLISTER)->setStatusTip(QStringLiteral("Toggle Event Lister"));
}

void CMainFrame::CreateStatusBar() {
    readyLabel_ = new QLabel(QStringLiteral("Ready"), this);
    statusBar()->addWidget(readyLabel_, 1);
    // Left of the lock keys: whether the annotations differ from what was saved or opened.
    modifiedIndicator_ = new QLabel(this);
    modifiedIndicator_->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("Modified")) + 10);
    modifiedIndicator_->setAlignment(Qt::AlignCenter);
    // The current frame's time in a video ("mm:ss.mmm"); empty for images, which have none.
    frameTimeLabel_ = new QLabel(this);
    frameTimeLabel_->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("00:00.000")) + 10);
    frameTimeLabel_->setAlignment(Qt::AlignCenter);
    statusBar()->addPermanentWidget(frameTimeLabel_);
    statusBar()->addPermanentWidget(modifiedIndicator_);
    const int indicatorWidth = fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10;
    for (QLabel** indicator : {&capsIndicator_, &numIndicator_, &scrollIndicator_}) {
        *indicator = new QLabel(this);
        (*indicator)->setMinimumWidth(indicatorWidth);
        (*indicator)->setAlignment(Qt::AlignCenter);
        (*indicator)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addPermanentWidget(*indicator);
    }
    UpdateLockIndicators();
    if (QueryLockKeys()) {
        // The windowing system does not announce lock-key changes to us; look now and then.
        connect(&lockKeyTimer_, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
        lockKeyTimer_.start(250);
    }
}

void CMainFrame::UpdateLockIndicators() {
    const LockKeyState state = QueryLockKeys().value_or(LockKeyState{});
    capsIndicator_->setText(state.capsLock ? QStringLiteral("CAP") : QString());
    numIndicator_->setText(state.numLock ? QStringLiteral("NUM") : QString());
    scrollIndicator_->setText(state.scrollLock ? QStringLiteral("SCRL") : QString());
}

void CMainFrame::CreateAccelerators() {
    for (const Accelerator& accelerator : kAccelerators) {
        const int id = accelerator.id;
        if (accelerator.everywhere) {
            // One action per key, shared with every tool and layer window (ShareWindowKeys): a
            // window shortcut is live while any window it was added to is the active one. A text
            // box still claims its own typing keys (Undo, Redo) before any shortcut sees them.
            auto* action = new QAction(this);
            action->setShortcut(QKeySequence(accelerator.keys));
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            addAction(action);
            windowKeys_.push_back(action);
            continue;
        }
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), this);
        // Only while the focus is in the main window itself: Qt counts the tool windows as part
        // of their parent's window, and Escape in the Video Viewer must hide the viewer, not
        // close the program.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
}

void CMainFrame::ShareWindowKeys(QWidget* window) const {
    for (QAction* action : windowKeys_) {
        window->addAction(action);
    }
}

CVideoViewDlg* CMainFrame::VideoViewer() const {
    return videoViewer_;
}

QAction* CMainFrame::Action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

CommandContext CMainFrame::Context() const {
    CommandContext context;
    context.sequenceLoaded = doc_.sequence.sequenceLoaded;
    context.imageCount = doc_.ImageCount();
    context.playback = playback;
    context.bigEndian = doc_.sequence.bigEndian;
    context.bayerPattern = doc_.sequence.bayerPattern;
    context.alwaysRotate = doc_.sequence.alwaysRotate;
    context.toolBarShown = !toolBar_->isHidden();
    context.statusBarShown = !statusBar()->isHidden();
    context.videoViewerVisible = videoViewer_ && videoViewer_->isVisible();
    context.gestureListerVisible = gestureLister_ && gestureLister_->isVisible();
    context.personListerVisible = personLister_ && personLister_->isVisible();
    context.eventListerExists = !eventLister_.isNull();
    context.eventListerVisible = eventLister_ && eventLister_->isVisible();
    context.canUndo = doc_.model.UndoStack().canUndo();
    context.canRedo = doc_.model.UndoStack().canRedo();
    context.recentFileCount = int(recentFiles_.Entries().size());
    context.personCount = doc_.model.Persons().Count();
    context.gestureCount = doc_.model.Gestures().Count();
    return context;
}

CommandState CMainFrame::CommandStatus(int id) const {
    return CommandUpdate(id, Context());
}

void CMainFrame::UpdateCommandUI() {
    const CommandContext context = Context();
    for (const auto& [id, action] : actions_) {
        const CommandState state = CommandUpdate(id, context);
        action->setEnabled(state.enabled);
        // A greyed command without a status text of its own says what it is waiting for, in
        // the status bar and as its tip; commands with their own texts keep them.
        const auto usual = usualStatusTips_.try_emplace(id, action->statusTip()).first;
        if (usual->second.isEmpty()) {
            const std::string reason = state.enabled ? std::string() : DisabledReason(id, context);
            const QString tip = QString::fromStdString(reason);
            if (action->statusTip() != tip) {
                action->setStatusTip(tip);
                action->setToolTip(reason.empty() ? QString() : tip);
            }
        }
        if (action->isCheckable()) {
            action->setChecked(state.checked);
        }
    }
    for (QAction* action : layerActions_) {
        const Layer* layer = doc_.model.FindLayerByCommand(action->data().toInt());
        action->setEnabled(layer != nullptr);
        action->setChecked(layer != nullptr && layer->IsLayerVisible());
    }
}

void CMainFrame::CreateCommandTable() {
    const auto toggle = [](QWidget* window) {
        if (window != nullptr) {
            window->setVisible(!window->isVisible());
        }
    };
    commands_ = {
        {ID_FILE_NEW, [this] { OnNewDocument(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_PGM_BIGENDIAN, [this] { doc_.sequence.SetBigEndian(true); }},
        {ID_PGM_SMALLENDIAN, [this] { doc_.sequence.SetBigEndian(false); }},
        {ID_BAYER_BG, [this] { doc_.sequence.ToggleBayerPattern(1); }},
        {ID_BAYER_GR, [this] { doc_.sequence.ToggleBayerPattern(2); }},
        {ID_BAYER_RG, [this] { doc_.sequence.ToggleBayerPattern(3); }},
        {ID_BAYER_GB, [this] { doc_.sequence.ToggleBayerPattern(4); }},
        {ID_VIEW_ALWAYSROTATE, [this] { doc_.sequence.ToggleAlwaysRotate(); }},
        {ID_VIEW_TOOLBAR, [this] { toolBar_->setVisible(toolBar_->isHidden()); }},
        {ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); }},
        {ID_VIEW_NEXTIMAGE, [this] { doc_.NextImage(1); }},
        {ID_VIEW_PREVIOUSIMAGE, [this] { doc_.PreviousImage(1); }},
        {ID_TOOLS_SLIDESHOW, [this] { OnSlideShow(); }},
        {ID_TOOLS_STOPSLIDESHOW, [this] { OnStopSlideShow(); }},
        {ID_TOOLS_PURGEBUFFER, [this] { doc_.sequence.buffer.Purge(); }},
        {ID_WINDOWS_VIDEOVIEWER, [this] { ToggleVideoViewer(); }},
        {ID_WINDOWS_GESTURELISTER, [this, toggle] { toggle(gestureLister_); }},
        {ID_WINDOWS_PERSONLISTER, [this, toggle] { toggle(personLister_); }},
        {ID_WINDOWS_EVENTLISTER, [this, toggle] { toggle(eventLister_); }},
        {ID_ADDLAYER_SEGMENTATION, [this] { OnAddLayer(LayerType::Segmentation); }},
        {ID_ADDLAYER_GESTURES, [this] { OnAddLayer(LayerType::Gestures); }},
        {ID_EDIT_UNDO, [this] { doc_.model.UndoStack().undo(); }},
        {ID_EDIT_REDO, [this] { doc_.model.UndoStack().redo(); }},
        {ID_HELP_USERMANUAL, [this] { OnHelp(); }},
        {ID_APP_ABOUT, [this] { CtavloApp::OnAppAbout(this); }},
        {ID_FILE_SAVE, [this] { doc_.Save(); }},
        {ID_FILE_SAVE_AS, [this] { doc_.SaveAs(); }},
        {ID_FILE_EXPORT, [this] { doc_.ExportPets(); }},
        {ID_FILE_EXPORT_ELAN,
         [this] {
             ElanExportDialog::ExportDocument(doc_, *this, prompter_, playback.playDelay, this);
         }},
        {ID_FILE_EXPORT_COCO, [this] { doc_.ExportCoco(); }},
    };
}

void CMainFrame::EndLayerRuns() {
    for (const std::unique_ptr<LayerWindow>& window : layerWindows_) {
        window->EndRun();
    }
}

void CMainFrame::OnCommand(int id) {
    // First, so that the rules see the history as the command will: Undo is possible again
    // once the run's step is closed.
    EndLayerRuns();
    if (!CommandStatus(id).enabled) {
        return;
    }
    if (id == ID_FILE_CLOSE || id == ID_APP_EXIT) {
        // The exit may end the program: nothing of the frame is touched after it.
        doc_.CloseAndExit();
        return;
    }
    if (const auto command = commands_.find(id); command != commands_.end()) {
        command->second();
    } else if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + RecentFileList::kSize) {
        OpenRecentFile(id - ID_FILE_MRU_FILE1);
    } else if (const Layer* layer = doc_.model.FindLayerByCommand(id)) {
        doc_.model.ShowLayer(*layer, !layer->IsLayerVisible());
    }
    UpdateCommandUI();
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    EndLayerRuns();
    const QString absolute = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    const std::string openPath = QFile::encodeName(absolute).toStdString();
    recovery_->BeforeOpen();
    const bool opened = doc_.OnOpenDocument(openPath);
    recovery_->AfterOpen(opened, openPath);
    if (opened) {
        recentFiles_.Add(absolute.toStdString());
        recentFiles_.Save(settings_);
        RebuildRecentFileMenu();
        setWindowTitle(DocumentTitle(QFileInfo(absolute).fileName()));
        // A video plays at its own rate unless the user sets another.
        playback.playDelay =
            PlayDelayForRate(doc_.sequence.Source().FrameRate(), playback.playDelay);
    } else if (!doc_.sequence.sequenceLoaded) {
        // The open failed after the sequence on screen was let go (an annotation file whose
        // images are gone): nothing of it may stay in view, and the tool windows made for the
        // new one go to their places instead of stacking over this window.
        setWindowTitle(DocumentTitle(kUntitled));
        PlaceToolWindows();
        RepaintViewer();
        UpdateAllViews();
    }
    UpdateFrameTime();
    UpdateCommandUI();
    return opened;
}

void CMainFrame::OnNewDocument() {
    doc_.sequence.currentImage = nullptr;
    setWindowTitle(DocumentTitle(kUntitled));
    RepaintViewer();
    UpdateAllViews();
}

void CMainFrame::OnFileOpen() {
    QString path;
    if (chooseOpenFile_) {
        path = chooseOpenFile_();
    } else {
        QFileDialog dialog(this, QStringLiteral("Open"), QString::fromStdString(doc_.sequence.sequenceDir),
                           QString::fromLatin1(kOpenFileFilters));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().constFirst();
        }
    }
    if (path.isEmpty()) {
        return;
    }
    OpenDocumentFile(path);
    update();
}

void CMainFrame::RebuildRecentFileMenu() {
    for (QAction* action : recentActions_) {
        fileMenu_->removeAction(action);
        action->deleteLater();
    }
    recentActions_.clear();
    const std::vector<std::string>& entries = recentFiles_.Entries();
    recentPlaceholder_->setVisible(entries.empty());
    const QFontMetrics metrics(fileMenu_->font());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString path = QString::fromStdString(entries[i]);
        const QString shown = metrics.elidedText(path, Qt::ElideMiddle, 400);
        auto* action = new QAction(
            QString::fromStdString(RecentFileList::MenuText(int(i), shown.toStdString())), this);
        action->setStatusTip(QStringLiteral("Open this document"));
        const int id = ID_FILE_MRU_FILE1 + int(i);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        fileMenu_->insertAction(recentSeparator_, action);
        recentActions_.push_back(action);
    }
}

void CMainFrame::OpenRecentFile(int index) {
    const std::vector<std::string>& entries = recentFiles_.Entries();
    if (index < 0 || std::size_t(index) >= entries.size()) {
        return;
    }
    const QString path = QString::fromStdString(entries[std::size_t(index)]);
    if (!OpenDocumentFile(path)) {
        // An entry that no longer opens is dropped from the list.
        recentFiles_.Remove(index);
        recentFiles_.Save(settings_);
        RebuildRecentFileMenu();
    }
}

void CMainFrame::OnSlideShow() {
    slideshowDlg dialog(this, playback, settings_, prompter_);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    StartSlideShow(playback);
    playTimer_.start(int(playback.playDelay));
    RepaintViewer();
}

void CMainFrame::OnStopSlideShow() {
    playTimer_.stop();
    StopSlideShow(playback);
    RepaintViewer();
}

void CMainFrame::OnHelp() {
    const std::filesystem::path guide =
        FindUserGuide(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    const QString path = QFile::decodeName(QByteArray::fromStdString(guide.string()));
    if (guide.empty()) {
        prompter_.Message(kHelpUnavailable);
        return;
    }
    if (!helpWindow_) {
        helpWindow_ = new HelpWindow(this);
        // Beside the windows of the work, where the screen has room, not at its corner.
        const LayoutRect frame = FrameRect(helpWindow_);
        const LayoutRect rect = PlaceBeside(ToLayout(screen()->availableGeometry()), frame.width,
                                            frame.height, ShownWindowRects(helpWindow_));
        helpWindow_->move(rect.x, rect.y);
    }
    if (!helpWindow_->ShowGuide(path)) {
        prompter_.Message("Cannot read the user guide " + guide.string() + ".");
        return;
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

void CMainFrame::ToggleVideoViewer() {
    if (videoViewer_) {
        videoViewer_->setVisible(!videoViewer_->isVisible());
    }
}

bool CMainFrame::IsStored(const QString& prefix) const {
    return settings_.contains(QStringLiteral("Windows/") + prefix + QLatin1Char('1'));
}

LayoutRect CMainFrame::FrameRect(const QWidget* window) const {
    if (window->isVisible()) {
        return ToLayout(window->frameGeometry());
    }
    const LayoutRect margins = FrameMargins();
    return {window->x(), window->y(), window->width() + margins.width,
            window->height() + margins.height};
}

std::vector<QWidget*> CMainFrame::ToolAndLayerWindows() const {
    std::vector<QWidget*> windows;
    for (QWidget* window :
         {static_cast<QWidget*>(videoViewer_.data()), static_cast<QWidget*>(gestureLister_.data()),
          static_cast<QWidget*>(personLister_.data()),
          static_cast<QWidget*>(eventLister_.data())}) {
        if (window != nullptr) {
            windows.push_back(window);
        }
    }
    for (const std::unique_ptr<LayerWindow>& window : layerWindows_) {
        windows.push_back(&window->Dialog());
    }
    return windows;
}

void CMainFrame::PlaceWindow(QWidget* window, const QString& prefix,
                             const WindowPlacement& defaults,
                             const std::vector<LayoutRect>& occupied,
                             const std::vector<LayoutRect>& keep) {
    const WindowPlacement stored = ReadPlacement(settings_, prefix, defaults);
    const LayoutRect home = ToLayout(screen()->availableGeometry());
    if (HasStoredPlace(prefix)) {
        const LayoutRect rect = BringOnScreen(
            {stored.left, stored.top, stored.width, stored.height}, ScreenAreas(), home);
        window->move(rect.x, rect.y);
        window->resize(rect.width, rect.height);
    } else {
        // New, or stored on a screen that is gone: its size as it was, its place beside the
        // others rather than pulled onto whatever the nearest edge holds.
        // A window whose controls need more than that grows to it when shown: placed at the
        // size it will have, so that it stays on the screen and beside the others.
        window->resize(QSize(IsStored(prefix) ? stored.width : defaults.width,
                             IsStored(prefix) ? stored.height : defaults.height)
                           .expandedTo(window->minimumSizeHint()));
        const LayoutRect frame = FrameRect(window);
        const LayoutRect rect =
            PlaceBesideKeepingRoom(home, frame.width, frame.height, occupied, keep);
        window->move(rect.x, rect.y);
    }
    window->update();
}

bool CMainFrame::HasStoredPlace(const QString& prefix) const {
    if (!IsStored(prefix)) {
        return false;
    }
    const WindowPlacement stored = ReadPlacement(settings_, prefix, {});
    return OverlapsAnyScreen({stored.left, stored.top, stored.width, stored.height},
                             ScreenAreas());
}

LayoutRect CMainFrame::FrameMargins() const {
    // Not shown yet, a window has no frame of its own: it will get one like the main window's.
    const QSize margins = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    return {0, 0, margins.width(), margins.height()};
}

void CMainFrame::PlaceToolWindows() {
    struct Entry {
        QWidget* window;
        QString prefix;
        WindowPlacement defaults;
    };
    std::vector<Entry> entries;
    if (videoViewer_) {
        entries.push_back({videoViewer_, kVideoViewerPrefix, kVideoViewerPlacement});
    }
    if (gestureLister_) {
        entries.push_back({gestureLister_, kGestureListerPrefix, kGestureListerPlacement});
    }
    if (personLister_) {
        entries.push_back({personLister_, kPersonListerPrefix, kPersonListerPlacement});
    }
    if (eventLister_) {
        // Hidden until asked for, but its place is kept free so that it covers nothing then.
        entries.push_back({eventLister_,
                           kEventListerPrefix,
                           {0, 0, eventLister_->height(), eventLister_->width()}});
    }
    // Stored places first, as the user left them; then every other window beside them (one
    // stored on a screen that is gone among them). The
    // windows being placed are where they were made, which is no place to avoid.
    std::vector<LayoutRect> occupied{FrameRect(this)};
    std::vector<QWidget*> placing;
    for (const Entry& entry : entries) {
        placing.push_back(entry.window);
    }
    for (QWidget* window : ToolAndLayerWindows()) {
        if (std::find(placing.begin(), placing.end(), window) == placing.end() &&
            window->isVisible()) {
            occupied.push_back(FrameRect(window));
        }
    }
    // The windows placed anew leave room for the layer window the user adds next, a Layer 1/2
    // or a Layer 3: without it the first one lands over the main window.
    const LayoutRect margins = FrameMargins();
    std::vector<LayoutRect> keep;
    for (const QSize layerSize : {AnnotateLayer1::WindowSize(), Layer3WindowSize()}) {
        keep.push_back(
            {0, 0, layerSize.width() + margins.width, layerSize.height() + margins.height});
    }
    for (const bool stored : {true, false}) {
        for (const Entry& entry : entries) {
            if (HasStoredPlace(entry.prefix) == stored) {
                PlaceWindow(entry.window, entry.prefix, entry.defaults, occupied, keep);
                occupied.push_back(FrameRect(entry.window));
            }
        }
    }
}

QSize CMainFrame::Layer3WindowSize() const {
    // A Layer 3 window grows from its template's size to what its controls need in the
    // desktop's font, known only once they exist: measured on a window of a layer of no
    // document, never shown, whose messages go nowhere.
    if (!layer3Size_.isValid()) {
        Layer layer(LayerType::Gestures);
        RecordingPrompter silent;
        CAnnotateGestDlg probe(doc_, layer, silent, {}, QString());
        layer3Size_ = probe.size().expandedTo(probe.minimumSizeHint());
    }
    return layer3Size_;
}

std::vector<LayoutRect> CMainFrame::ShownWindowRects(const QWidget* except) const {
    std::vector<LayoutRect> rects{FrameRect(this)};
    for (QWidget* other : ToolAndLayerWindows()) {
        if (other != except && (other->isVisible() || other == eventLister_)) {
            rects.push_back(FrameRect(other));
        }
    }
    return rects;
}

void CMainFrame::PlaceNewLayerWindow(QWidget* window, LayerType type) {
    int order = 1;
    // The windows made so far, not yet the new one.
    for (const std::unique_ptr<LayerWindow>& window : layerWindows_) {
        order += window->ShownLayer().GetType() == type ? 1 : 0;
    }
    const QString prefix = LayerPrefix(LayerTypeNumber(type), order);
    const WindowPlacement size{0, 0, window->height(), window->width()};
    PlaceWindow(window, prefix, size, ShownWindowRects(window));
    if (HasStoredPlace(prefix)) {
        return;
    }
    // With no room left, a layer window goes over other layer windows rather than over the
    // main window, a lister, the viewer or the Event Lister's place, where the screen allows.
    std::vector<LayoutRect> fixed{FrameRect(this)};
    for (QWidget* other : {static_cast<QWidget*>(videoViewer_.data()),
                           static_cast<QWidget*>(gestureLister_.data()),
                           static_cast<QWidget*>(personLister_.data()),
                           static_cast<QWidget*>(eventLister_.data())}) {
        if (other != nullptr && (other->isVisible() || other == eventLister_)) {
            fixed.push_back(FrameRect(other));
        }
    }
    const auto coversAny = [this, window](const std::vector<LayoutRect>& rects) {
        const LayoutRect placed = FrameRect(window);
        return std::any_of(rects.begin(), rects.end(),
                           [&](const LayoutRect& r) { return r.Intersects(placed); });
    };
    if (coversAny(fixed)) {
        PlaceWindow(window, prefix, size, fixed);
    }
}

void CMainFrame::ApplyViewerButton(ViewerButton button) {
    const ButtonEffect effect = PressViewerButton(playback, button);
    if (effect.timer == TimerChange::Start) {
        playTimer_.start(int(playback.playDelay));
    } else if (effect.timer == TimerChange::Stop) {
        playTimer_.stop();
    }
    switch (effect.step) {
        case StepRequest::ToFirst:
            doc_.NextImage(-doc_.sequence.currentIndex.load());
            break;
        case StepRequest::Previous:
            doc_.PreviousImage(1);
            break;
        case StepRequest::Next:
            doc_.NextImage(1);
            break;
        case StepRequest::None:
            break;
    }
    // The viewer's title shows the playback state, so any change of it repaints the viewer.
    RepaintViewer();
    UpdateCommandUI();
}

void CMainFrame::OnTimer() {
    const TickMove move = PlaybackTick(playback.playStep);
    if (move.forward) {
        doc_.NextImage(move.step);
    } else {
        doc_.PreviousImage(move.step);
    }
    // The frame itself draws nothing: repainting it would only redraw its menu bar, toolbar
    // and status bar on every tick.
}

void CMainFrame::HandleWheel(const QWheelEvent& event) {
    const QPoint angle = event.angleDelta();
    const bool phaseNotice = event.phase() != Qt::NoScrollPhase && angle.isNull();
    if (!IsWheelStep(angle.y(), angle.x(), phaseNotice)) {
        return;
    }
    if (WheelMovesForward(angle.y())) {
        doc_.NextImage(1);
    } else {
        doc_.PreviousImage(1);
    }
}

void CMainFrame::FocusView() {
    activateWindow();
    view_->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::AppendLayerMenuEntry(int commandId, const std::string& text) {
    auto* action = new QAction(QString::fromStdString(text), this);
    action->setData(commandId);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, commandId] { OnCommand(commandId); });
    windowsMenu_->addAction(action);
    layerActions_.push_back(action);
    UpdateCommandUI();
}

void CMainFrame::RemoveLayerMenuEntry(int commandId) {
    for (auto it = layerActions_.begin(); it != layerActions_.end(); ++it) {
        if ((*it)->data().toInt() == commandId) {
            windowsMenu_->removeAction(*it);
            (*it)->deleteLater();
            layerActions_.erase(it);
            break;
        }
    }
    UpdateCommandUI();
}

void CMainFrame::LayerChanged(const Layer& layer) {
    if (LayerWindow* window = LayerWindowOf(&layer)) {
        window->LayerChanged();
    }
    if (eventLister_) {
        eventLister_->Refresh();
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateUndoActions() {
    modifiedIndicator_->setText(doc_.IsModified() ? QStringLiteral("Modified") : QString());
    UpdateCommandUI();
}

void CMainFrame::RemoveLayerMenuEntries() {
    const QList<QAction*> entries = windowsMenu_->actions();
    for (qsizetype i = kFixedWindowsEntries; i < entries.size(); ++i) {
        windowsMenu_->removeAction(entries[i]);
        entries[i]->deleteLater();
    }
    layerActions_.clear();
}

std::optional<std::string> CMainFrame::AskSaveFileName(FileKind kind, const std::string& name) {
    const std::string initial =
        SaveDialogStartPath(name, doc_.annotationFileName, doc_.sequence.sequenceDir);
    if (chooseSaveFile_) {
        return chooseSaveFile_(kind, initial);
    }
    QString filter;
    switch (kind) {
        case FileKind::Annotations:
            filter = QStringLiteral("Tavlo TXT (*.txt);;Tavlo XML (*.xml)");
            break;
        case FileKind::Pets:
            filter = QStringLiteral("PETS (*.pet)");
            break;
        case FileKind::Elan:
            filter = QStringLiteral("ELAN (*.eaf)");
            break;
        case FileKind::Coco:
            filter = QStringLiteral("COCO JSON (*.json)");
            break;
    }
    QFileDialog dialog(this, QString::fromLatin1(SaveDialogTitle(kind)),
                       QString::fromStdString(initial), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is taken as typed: the chosen filter adds no extension. The overwrite question
    // is the dialog's own.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(name).toStdString();
}

void CMainFrame::CreateToolWindows() {
    // In this order: the gesture/action lister, the event lister (hidden), the viewer, the
    // person/modality lister.
    if (!gestureLister_) {
        gestureLister_ = new CGesturesDlg(doc_, this, [this]() -> const FrameRange* {
            const auto* window =
                dynamic_cast<const CAnnotateGestDlg*>(LayerWindowOf(doc_.model.CurrentLayer()));
            return window != nullptr ? &window->Selection() : nullptr;
        });
        connect(gestureLister_, &CNameListerDlg::VisibilityChanged, this,
                &CMainFrame::UpdateCommandUI);
        ShareWindowKeys(gestureLister_);
        gestureLister_->show();
    }
    if (!eventLister_) {
        eventLister_ = new CEventLister(doc_, this);
        connect(eventLister_, &CEventLister::VisibilityChanged, this, &CMainFrame::UpdateCommandUI);
        ShareWindowKeys(eventLister_);
    }
    if (!videoViewer_) {
        videoViewer_ = new CVideoViewDlg(doc_, *this, this);
        connect(videoViewer_, &CVideoViewDlg::VisibilityChanged, this,
                &CMainFrame::UpdateCommandUI);
        ShareWindowKeys(videoViewer_);
        videoViewer_->show();
    }
    if (!personLister_) {
        personLister_ = new CPersonDlg(doc_, this);
        connect(personLister_, &CNameListerDlg::VisibilityChanged, this,
                &CMainFrame::UpdateCommandUI);
        ShareWindowKeys(personLister_);
        personLister_->show();
    }
}

CGesturesDlg* CMainFrame::GestureLister() const {
    return gestureLister_;
}

CEventLister* CMainFrame::EventLister() const {
    return eventLister_;
}

HelpWindow* CMainFrame::Help() const {
    return helpWindow_;
}

CPersonDlg* CMainFrame::PersonLister() const {
    return personLister_;
}

void CMainFrame::ListsChanged() {
    for (CNameListerDlg* lister : {static_cast<CNameListerDlg*>(gestureLister_.data()),
                                   static_cast<CNameListerDlg*>(personLister_.data())}) {
        if (lister != nullptr) {
            lister->Refresh();
        }
    }
    // The lists change wholesale when a sequence or file is opened: the events listed are
    // then another sequence's, and the event lister names gestures from the lists.
    if (eventLister_) {
        eventLister_->Refresh();
    }
}

void CMainFrame::OnAddLayer(LayerType type) {
    // "Enter Name" ends only with OK; whatever it holds, the empty name included, is the name.
    std::string name;
    CTextDlg dialog(name, this);
    dialog.exec();
    doc_.model.UserAddLayer(type, name);
}

void CMainFrame::LayerAdded(const Layer& layer) {
    // Layer windows have no parent: the main window owns them, one per layer of the document.
    std::unique_ptr<LayerWindow> window;
    if (layer.GetType() == LayerType::Gestures) {
        CAnnotateGestDlg::FrameHooks hooks;
        hooks.isPlaying = [this] { return playback.playing; };
        hooks.stopPlayback = [this] { OnCommand(ID_TOOLS_STOPSLIDESHOW); };
        hooks.wheel = [this](const QWheelEvent& event) { HandleWheel(event); };
        window = std::make_unique<CAnnotateGestDlg>(doc_, layer, prompter_, std::move(hooks));
    } else {
        window = std::make_unique<AnnotateLayer1>(doc_, layer, prompter_);
    }
    ShareWindowKeys(&window->Dialog());
    PlaceNewLayerWindow(&window->Dialog(), layer.GetType());
    window->Dialog().setVisible(layer.IsLayerVisible());
    layerWindows_.push_back(std::move(window));
}

void CMainFrame::LayerRemoved(const Layer& layer) {
    for (auto it = layerWindows_.begin(); it != layerWindows_.end(); ++it) {
        if (&(*it)->ShownLayer() == &layer) {
            layerWindows_.erase(it);
            return;
        }
    }
}

LayerWindow* CMainFrame::LayerWindowOf(const Layer* layer) const {
    for (const std::unique_ptr<LayerWindow>& window : layerWindows_) {
        if (&window->ShownLayer() == layer) {
            return window.get();
        }
    }
    return nullptr;
}

void CMainFrame::RepaintViewer() {
    if (videoViewer_) {
        videoViewer_->update();
    }
}

void CMainFrame::SetMainTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void CMainFrame::UpdateAllViews() {
    view_->OnUpdate();
    UpdateFrameTime();
}

void CMainFrame::UpdateFrameTime() {
    const int index = doc_.sequence.currentIndex;
    frameTimeLabel_->setText(QString::fromStdString(FrameTimeText(
        doc_.sequence.sequenceLoaded ? doc_.sequence.Source().FrameTimeMs(index) : -1)));
}

void CMainFrame::RepaintVisibleLayers() {
    // Called on the loader thread, once per loader cycle: one queued repaint at a time is
    // enough, the windows read the document's state when they paint.
    if (layerRepaintQueued_.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            layerRepaintQueued_ = false;
            for (const std::unique_ptr<LayerWindow>& window : layerWindows_) {
                if (window->ShownLayer().IsLayerVisible()) {
                    window->RequestRepaint();
                }
            }
        },
        Qt::QueuedConnection);
}

void CMainFrame::StoreWindowPositions() {
    WritePlacement(settings_, kMainFramePrefix, {x(), y(), height(), width()});
    if (videoViewer_) {
        WritePlacement(
            settings_, kVideoViewerPrefix,
            {videoViewer_->x(), videoViewer_->y(), videoViewer_->height(), videoViewer_->width()});
    }
    if (gestureLister_) {
        WritePlacement(settings_, kGestureListerPrefix,
                       {gestureLister_->x(), gestureLister_->y(), gestureLister_->height(),
                        gestureLister_->width()});
    }
    if (personLister_) {
        WritePlacement(settings_, kPersonListerPrefix,
                       {personLister_->x(), personLister_->y(), personLister_->height(),
                        personLister_->width()});
    }
    if (eventLister_) {
        WritePlacement(
            settings_, kEventListerPrefix,
            {eventLister_->x(), eventLister_->y(), eventLister_->height(), eventLister_->width()});
    }
    std::map<int, int> order;
    for (const std::unique_ptr<LayerWindow>& layerWindow : layerWindows_) {
        const int type = LayerTypeNumber(layerWindow->ShownLayer().GetType());
        const int number = ++order[type];
        const QDialog& window = layerWindow->Dialog();
        WritePlacement(settings_, LayerPrefix(type, number),
                       {window.x(), window.y(), window.height(), window.width()});
    }
    settings_.sync();
}

void CMainFrame::DestroyToolWindows() {
    // The event lister is not among them: it keeps its lines across opens and goes with the
    // frame.
    if (CVideoViewDlg* viewer = videoViewer_) {
        videoViewer_ = nullptr;
        viewer->hide();
        viewer->deleteLater();
    }
    // New listers come with the next open, with empty lists.
    if (CGesturesDlg* lister = gestureLister_) {
        gestureLister_ = nullptr;
        lister->hide();
        lister->deleteLater();
    }
    if (CPersonDlg* lister = personLister_) {
        personLister_ = nullptr;
        lister->hide();
        lister->deleteLater();
    }
}

void CMainFrame::EndProgram() {
    recovery_->OnCleanExit();
    exiting_ = true;
    playTimer_.stop();
    playback.playing = false;
    if (!inCloseEvent_) {
        close();
    }
    if (endProgram_) {
        endProgram_();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!exiting_) {
        EndLayerRuns();
        // Closing the window is the same as Exit: the document's exit procedure decides.
        inCloseEvent_ = true;
        doc_.CloseAndExit();
        inCloseEvent_ = false;
    }
    if (exiting_) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::wheelEvent(QWheelEvent* event) {
    HandleWheel(*event);
    QMainWindow::wheelEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data == nullptr) {
        return;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            const QString path = url.toLocalFile();
            // Opened once the drop is over, so the program the file came from is not kept
            // waiting while the sequence loads (or while a message about it is open).
            QMetaObject::invokeMethod(
                this,
                [this, path] {
                    activateWindow();
                    OpenDocumentFile(path);
                },
                Qt::QueuedConnection);
            return;
        }
    }
}

}  // namespace tavlo
