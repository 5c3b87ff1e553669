#pragma once

#include <array>

#include <QDialog>

#include "app/Playback.h"
#include "sequence/CtavloDoc.h"

class QPushButton;

namespace tavlo {

class CMainFrame;

// The Video Viewer: the document's current image fitted into the window above a row of seven
// playback buttons, with the frame rate and speed in its title. Playback itself is the main
// frame's timer; the buttons only change its state. A tool window: Escape hides it, Enter does
// nothing, and it has no close box.
class CVideoViewDlg : public QDialog {
    Q_OBJECT

  public:
    CVideoViewDlg(CtavloDoc& doc, CMainFrame& frame);

    QPushButton* Button(ViewerButton button) const { return buttons_[std::size_t(button)]; }

    // Escape: hide; Enter: nothing.
    void reject() override;
    void accept() override;

  signals:
    void VisibilityChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void PlaceButtons();
    void OnButton(ViewerButton button);

    CtavloDoc& doc_;
    CMainFrame& frame_;
    std::array<QPushButton*, kViewerButtonCount> buttons_{};
};

}  // namespace tavlo
