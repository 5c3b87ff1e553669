#pragma once

#include <memory>

#include <QSettings>
#include <QString>

#include "control/RecentFileList.h"
#include "platform/Prompter.h"

class QWidget;

namespace tavlo {

class CtavloDoc;
class CMainFrame;
class SettingsWriteHold;

// The application: starts the program around its one document and main frame.
class CtavloApp {
  public:
    // `settings` is the program's profile ("Ostrel Pelorn" / "Tavlo"); every message goes
    // through `prompter`.
    CtavloApp(QSettings& settings, Prompter& prompter);
    ~CtavloApp();
    CtavloApp(const CtavloApp&) = delete;
    CtavloApp& operator=(const CtavloApp&) = delete;

    // Start-up: the recent-file list, the start time in "Settings"/"LastOpened", the document
    // (whose construction starts the loader thread) with its frame and view, then either a new
    // empty document or `fileToOpen` opened; finally file dropping and the window shown.
    // False when `fileToOpen` cannot be opened: the program then ends.
    // What the start changes in `settings` reaches the disk once the Video Viewer has painted
    // the first image (at once without one): see SettingsWriteHold.
    bool InitInstance(const QString& fileToOpen);

    // "&About Tavlo...": the About box, modal.
    static void OnAppAbout(QWidget* parent);

    CtavloDoc& Document() { return *doc_; }
    CMainFrame& MainFrame() { return *frame_; }
    RecentFileList& RecentFiles() { return recentFiles_; }

  private:
    QSettings& settings_;
    Prompter& prompter_;
    RecentFileList recentFiles_;
    std::unique_ptr<CtavloDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<SettingsWriteHold> settingsHold_;
};

}  // namespace tavlo
