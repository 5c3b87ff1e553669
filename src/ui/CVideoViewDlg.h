#pragma once

#include <array>

#include <QDialog>

#include "control/Playback.h"
#include "document/CtavloDoc.h"
#include "ui/LayerWindow.h"

class QPushButton;
class QWheelEvent;

namespace tavlo {

// What the viewer asks of the window that runs playback: the main frame implements it, so the
// viewer needs nothing from the application's own classes.
class ViewerHost {
  public:
    virtual ~ViewerHost() = default;
    virtual const PlaybackState& Playback() const = 0;
    virtual void ApplyViewerButton(ViewerButton button) = 0;
    virtual void HandleWheel(const QWheelEvent& event) = 0;
    virtual void FocusView() = 0;
    // The window showing `layer`, for the caption a Layer 3 window may put on the picture.
    virtual LayerWindow* LayerWindowOf(const Layer* /*layer*/) const { return nullptr; }
};

// The Video Viewer: the document's current image fitted into the window above a row of seven
// playback buttons, with the frame rate and speed in its title. Playback itself is the main
// frame's timer; the buttons only change its state. A tool window: Escape hides it, Enter does
// nothing, and it has no close box.
class CVideoViewDlg : public QDialog {
    Q_OBJECT

  public:
    // `parent` is normally the window that is `frame`.
    CVideoViewDlg(CtavloDoc& doc, ViewerHost& frame, QWidget* parent);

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
    ViewerHost& frame_;
    std::array<QPushButton*, kViewerButtonCount> buttons_{};
};

}  // namespace tavlo
