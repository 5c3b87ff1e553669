#include "app/CtavloApp.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "app/CMainFrame.h"
#include "control/AppSettings.h"
#include "control/StartupTime.h"
#include "document/CtavloDoc.h"
#include "ui/CAboutDlg.h"
#include "ui/CVideoViewDlg.h"

namespace tavlo {

// Holds the profile's write to disk back while the program starts. QSettings writes its file
// at the next turn of the event loop after a change, flushing its lock file and the file
// itself to the disk; the start changes it (the start time, the recent-file list), and that
// write came before any window was painted: on a disk where a flush takes 5 to 15 ms, the
// first image waited for two of them. The write is released once the Video Viewer has painted
// a picture, or at the first turn of the event loop when there is none to wait for; values
// are read back from memory meanwhile, and the QSettings destructor would write them as well.
class SettingsWriteHold : public QObject {
  public:
    explicit SettingsWriteHold(QSettings& settings) : settings_(settings) {
        settings_.installEventFilter(this);
    }
    ~SettingsWriteHold() override { Release(); }
    SettingsWriteHold(const SettingsWriteHold&) = delete;
    SettingsWriteHold& operator=(const SettingsWriteHold&) = delete;

    // Releases the write after the first paint of `viewer` that shows a picture; at once when
    // there is no viewer or no picture to show. A viewer that is never painted (hidden by the
    // user's settings) releases it after a second.
    void ReleaseAfterFirstPicture(QWidget* viewer, const CtavloDoc& doc) {
        if (viewer == nullptr || !viewer->isVisible() || doc.sequence.currentImage == nullptr) {
            QTimer::singleShot(0, this, [this] { Release(); });
            return;
        }
        viewer_ = viewer;
        doc_ = &doc;
        viewer->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Release(); });
    }

    // Stops holding; writes what was held back.
    void Release() {
        if (released_) {
            return;
        }
        released_ = true;
        settings_.removeEventFilter(this);
        if (viewer_ != nullptr) {
            viewer_->removeEventFilter(this);
        }
        if (held_) {
            settings_.sync();
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &settings_ && event->type() == QEvent::UpdateRequest && !released_) {
            // QSettings asks once per batch of changes and keeps them pending until a sync.
            held_ = true;
            return true;
        }
        if (watched == viewer_ && event->type() == QEvent::Paint && doc_ != nullptr &&
            doc_->sequence.currentImage != nullptr) {
            // After this paint has reached the screen, not within it.
            QTimer::singleShot(0, this, [this] { Release(); });
        }
        return false;
    }

  private:
    QSettings& settings_;
    QPointer<QWidget> viewer_;
    const CtavloDoc* doc_ = nullptr;
    bool held_ = false;
    bool released_ = false;
};

CtavloApp::CtavloApp(QSettings& settings, Prompter& prompter)
    : settings_(settings), prompter_(prompter) {}

CtavloApp::~CtavloApp() {
    // The loader thread talks to the frame; it stops before the frame goes.
    if (doc_) {
        doc_->StopLoader();
        doc_->SetHost(nullptr);
    }
    settingsHold_.reset();
    frame_.reset();
    doc_.reset();
}

bool CtavloApp::InitInstance(const QString& fileToOpen) {
    settingsHold_ = std::make_unique<SettingsWriteHold>(settings_);
    recentFiles_.Load(settings_);
    WriteLastOpened(settings_, StartTimeNow());

    doc_ = std::make_unique<CtavloDoc>(prompter_);
    doc_->sequence.buffer.SetByteBudget(ReadBufferBudget(settings_));
    frame_ = std::make_unique<CMainFrame>(*doc_, settings_, prompter_, recentFiles_);
    doc_->SetHost(frame_.get());

    if (fileToOpen.isEmpty()) {
        frame_->OnNewDocument();
    } else if (!frame_->OpenDocumentFile(fileToOpen)) {
        return false;
    }

    frame_->setAcceptDrops(true);
    frame_->show();
    settingsHold_->ReleaseAfterFirstPicture(frame_->VideoViewer(), *doc_);
    return true;
}

void CtavloApp::OnAppAbout(QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
}

}  // namespace tavlo
