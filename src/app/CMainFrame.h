#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include "control/AppSettings.h"
#include "control/CommandRules.h"
#include "control/Playback.h"
#include "control/RecentFileList.h"
#include "control/WindowLayout.h"
#include "document/CtavloDoc.h"
#include "ui/CVideoViewDlg.h"

class QMenu;
class QToolBar;

namespace tavlo {

class CtavloView;
class CVideoViewDlg;
class CGesturesDlg;
class CPersonDlg;
class RecoveryController;
class CEventLister;
class HelpWindow;

// The main window: menus, toolbar, status bar, keys and wheel, the playback timer and the tool
// windows around the document. It is the document's host: the document tells it to retitle,
// repaint and create or store its windows.
class CMainFrame : public QMainWindow, public DocumentHost, public ViewerHost {
    Q_OBJECT

  public:
    // Reads the playback period and the window's place from `settings`.
    CMainFrame(CtavloDoc& doc, QSettings& settings, Prompter& prompter,
               RecentFileList& recentFiles);
    ~CMainFrame() override;

    // The playback state shared by the slide show and the Video Viewer; timer 1 runs while
    // `playback.playing`.
    PlaybackState playback;
    const PlaybackState& Playback() const override { return playback; }

    // Opens `path` the way the command line, the recent-file list and dropped files do: the
    // path made absolute, the document's open procedure, then on success the recent-file entry,
    // the title and the tool windows' stored places.
    bool OpenDocumentFile(const QString& path);
    // "New": the sequence stays, the current image is let go and the title is reset.
    void OnNewDocument();

    // Runs command `id` (a CommandId) as the menu, toolbar or accelerator would, if its
    // update rule enables it.
    void OnCommand(int id);
    // Ends every layer window's own run of steps (Track's Shift+T), so that a command finds
    // the run's step closed on the history.
    void EndLayerRuns();
    CommandState CommandStatus(int id) const;
    // Brings every menu and toolbar action up to date with the update rules.
    void UpdateCommandUI();
    QAction* Action(int id) const;

    // Playback: a viewer button, a tick of timer 1, and whether the timer runs.
    void ApplyViewerButton(ViewerButton button) override;
    void OnTimer();
    bool PlaybackTimerActive() const { return playTimer_.isActive(); }
    int PlaybackTimerInterval() const { return playTimer_.interval(); }

    // One image per wheel message (also used by the Video Viewer).
    void HandleWheel(const QWheelEvent& event) override;
    // Keyboard focus to the client area, so that the frame's keys work.
    void FocusView() override;

    CtavloView* View() const { return view_; }
    CVideoViewDlg* VideoViewer() const;
    CGesturesDlg* GestureLister() const;
    CPersonDlg* PersonLister() const;
    CEventLister* EventLister() const;
    QToolBar* ToolBar() const { return toolBar_; }
    QMenu* WindowsMenu() const { return windowsMenu_; }
    QLabel* StatusMessage() const { return readyLabel_; }
    QLabel* ModifiedIndicator() const { return modifiedIndicator_; }
    QLabel* FrameTimeIndicator() const { return frameTimeLabel_; }
    RecoveryController& Recovery() const { return *recovery_; }
    // The user guide's window, once Help has opened it.
    HelpWindow* Help() const;

    // Replacements for the interactive parts, for tests and scripted runs.
    void SetOpenFileChooser(std::function<QString()> chooser) {
        chooseOpenFile_ = std::move(chooser);
    }
    void SetEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // The chooser is handed the path the dialog would start at.
    void SetSaveFileChooser(
        std::function<std::optional<std::string>(FileKind, const std::string&)> chooser) {
        chooseSaveFile_ = std::move(chooser);
    }

    // DocumentHost
    void CreateToolWindows() override;
    void RepaintViewer() override;
    void SetMainTitle(const std::string& title) override;
    void UpdateAllViews() override;
    void RepaintVisibleLayers() override;
    void StoreWindowPositions() override;
    void DestroyToolWindows() override;
    void EndProgram() override;
    void PlaceToolWindows() override;
    // The layer entries behind the seven fixed entries of the "Windows" menu.
    void AppendLayerMenuEntry(int commandId, const std::string& text) override;
    void RemoveLayerMenuEntries() override;
    void RemoveLayerMenuEntry(int commandId) override;
    void LayerChanged(const Layer& layer) override;
    // Layer windows: a Layer 3 (CAnnotateGestDlg) or a Layer 1/2 (AnnotateLayer1) per layer.
    void LayerAdded(const Layer& layer) override;
    void LayerRemoved(const Layer& layer) override;
    // The window showing `layer`; null for none (no layer, or no window yet).
    LayerWindow* LayerWindowOf(const Layer* layer) const override;
    void ListsChanged() override;
    // Every save-file dialog: it starts in the annotation file's folder, else in the sequence's.
    std::optional<std::string> AskSaveFileName(FileKind kind, const std::string& name) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The Edit menu's texts and the Modified indicator follow the undo stack.
    void UpdateUndoActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    // Adds the keys that act from every window (Save, Open, Undo, Redo, Help, the page keys)
    // to a tool or layer window.
    void ShareWindowKeys(QWidget* window) const;
    QAction* AddCommand(QMenu* menu, int id, const QString& text);
    CommandContext Context() const;
    void RebuildRecentFileMenu();
    void OpenRecentFile(int index);
    void OnFileOpen();
    void OnSlideShow();
    void OnStopSlideShow();
    void OnHelp();
    void ToggleVideoViewer();
    // "Layer 1/2 - Segmentation" (type 1) and "Layer 3 - Gestures/Actions" (type 3): the name
    // from "Enter Name", then the document's new layer.
    void OnAddLayer(LayerType type);
    void UpdateLockIndicators();
    // The status bar's time of the current frame.
    void UpdateFrameTime();
    // Window places. Without a stored place a window goes beside the others on the main
    // window's screen; a stored place wins, pulled back onto a screen if its own is gone.
    bool IsStored(const QString& prefix) const;
    // Stored, and on a screen that is still there.
    bool HasStoredPlace(const QString& prefix) const;
    LayoutRect FrameRect(const QWidget* window) const;
    std::vector<QWidget*> ToolAndLayerWindows() const;
    // A stored place that is on no screen any more counts as none. `keep`: the sizes a new
    // window leaves room for (PlaceBesideKeepingRoom).
    void PlaceWindow(QWidget* window, const QString& prefix, const WindowPlacement& defaults,
                     const std::vector<LayoutRect>& occupied,
                     const std::vector<LayoutRect>& keep = {});
    // What a frame adds to a window's size (width and height), as the main window has it.
    LayoutRect FrameMargins() const;
    // The main window and the shown tool and layer windows (the event lister's place always),
    // but `except`.
    std::vector<LayoutRect> ShownWindowRects(const QWidget* except) const;
    // The size a Layer 3 window takes when shown (frame not included).
    QSize Layer3WindowSize() const;
    // A layer window about to be shown, by its type and its place among the layers of its type.
    void PlaceNewLayerWindow(QWidget* window, LayerType type);

    CtavloDoc& doc_;
    QSettings& settings_;
    Prompter& prompter_;
    RecentFileList& recentFiles_;

    CtavloView* view_ = nullptr;
    QPointer<CVideoViewDlg> videoViewer_;
    QPointer<CGesturesDlg> gestureLister_;
    QPointer<CPersonDlg> personLister_;
    // Made once, at the first open, and kept until the program ends.
    QPointer<CEventLister> eventLister_;
    QPointer<HelpWindow> helpWindow_;
    // The status tips the commands have while enabled.
    std::map<int, QString> usualStatusTips_;
    QToolBar* toolBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* windowsMenu_ = nullptr;
    QAction* recentPlaceholder_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    std::vector<QAction*> recentActions_;
    std::vector<QAction*> layerActions_;
    // One window per layer of the document, in the document's order.
    std::vector<std::unique_ptr<LayerWindow>> layerWindows_;
    std::map<int, QAction*> actions_;
    // Layer3WindowSize's measure, taken once.
    mutable QSize layer3Size_;
    // The accelerators that act from every window; owned by the frame.
    std::vector<QAction*> windowKeys_;
    void CreateCommandTable();
    // What each menu command, toolbar button and accelerator does, by command id (the recent
    // files and the layer entries, whose ids are ranges, are looked up apart).
    std::map<int, std::function<void()>> commands_;
    QLabel* readyLabel_ = nullptr;
    // The crash-recovery file of the loaded sequence (a child object).
    RecoveryController* recovery_ = nullptr;
    QLabel* modifiedIndicator_ = nullptr;
    QLabel* frameTimeLabel_ = nullptr;
    QLabel* capsIndicator_ = nullptr;
    QLabel* numIndicator_ = nullptr;
    QLabel* scrollIndicator_ = nullptr;
    QTimer lockKeyTimer_;
    // Timer 1: the playback tick.
    QTimer playTimer_;
    std::atomic<bool> layerRepaintQueued_{false};

    std::function<QString()> chooseOpenFile_;
    std::function<void()> endProgram_;
    std::function<std::optional<std::string>(FileKind, const std::string&)> chooseSaveFile_;
    bool exiting_ = false;
    bool inCloseEvent_ = false;
};

}  // namespace tavlo
