#include "app/CtavloApp.h"

#include "app/CMainFrame.h"
#include "control/AppSettings.h"
#include "control/StartupTime.h"
#include "document/CtavloDoc.h"
#include "ui/CAboutDlg.h"

namespace tavlo {

CtavloApp::CtavloApp(QSettings& settings, Prompter& prompter)
    : settings_(settings), prompter_(prompter) {}

CtavloApp::~CtavloApp() {
    // The loader thread talks to the frame; it stops before the frame goes.
    if (doc_) {
        doc_->StopLoader();
        doc_->SetHost(nullptr);
    }
    frame_.reset();
    doc_.reset();
}

bool CtavloApp::InitInstance(const QString& fileToOpen) {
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
    return true;
}

void CtavloApp::OnAppAbout(QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
}

}  // namespace tavlo
