#include "ui/CVideoViewDlg.h"

#include <mutex>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include "control/AppSettings.h"
#include "control/ViewerGeometry.h"
#include "resources/CommandIds.h"
#include "ui/CAnnotateGestDlg.h"

namespace tavlo {

namespace {

struct ButtonSpec {
    ViewerButton button;
    int id;
    const char* caption;
};

// Left to right, as they stand on the window.
constexpr ButtonSpec kButtons[kViewerButtonCount] = {
    {ViewerButton::First, IDC_FIRST, "|--"},     {ViewerButton::StepBack, IDC_SB, "S.B."},
    {ViewerButton::Rewind, IDC_REW, "Rew"},      {ViewerButton::Stop, IDC_STOP, "Stop"},
    {ViewerButton::Play, IDC_PLAY, "Play"},      {ViewerButton::FastForward, IDC_FF, "F.F."},
    {ViewerButton::StepForward, IDC_SF, "S.F."},
};

}  // namespace

CVideoViewDlg::CVideoViewDlg(CtavloDoc& doc, ViewerHost& frame, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      doc_(doc),
      frame_(frame) {
    setWindowTitle(QStringLiteral("Video Viewer"));
    setSizeGripEnabled(false);
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(spec.caption), this);
        button->setObjectName(QString::number(spec.id));
        button->setAutoDefault(false);
        const ViewerButton which = spec.button;
        connect(button, &QPushButton::clicked, this, [this, which] { OnButton(which); });
        buttons_[std::size_t(spec.button)] = button;
    }
    resize(kVideoViewerPlacement.width, kVideoViewerPlacement.height);
    PlaceButtons();
}

void CVideoViewDlg::reject() {
    hide();
}

void CVideoViewDlg::accept() {}

void CVideoViewDlg::PlaceButtons() {
    for (int k = 0; k < kViewerButtonCount; ++k) {
        const ViewerBox box = ViewerButtonBox(k, width(), height());
        buttons_[std::size_t(k)]->setGeometry(box.x, box.y, box.width, box.height);
    }
}

void CVideoViewDlg::OnButton(ViewerButton button) {
    frame_.ApplyViewerButton(button);
    // Back to the main window, so that its keys (Page Up, Space, ...) keep working.
    frame_.FocusView();
}

void CVideoViewDlg::paintEvent(QPaintEvent* /*event*/) {
    // Held for the whole drawing, so the loader cannot evict or replace pictures under it.
    std::lock_guard lock(doc_.sequence.buffer.BufferLock());
    QPainter painter(this);
    const DecodedImagePtr image = doc_.sequence.currentImage;
    if (image && image->Bits() != nullptr) {
        const FittedSize fitted = FitPicture(image->Width(), image->Height(), width(), height());
        if (fitted.cx > 0 && fitted.cy > 0) {
            const ViewerPoint at = PictureOrigin(width(), height(), fitted);
            // The bitmap's rows run bottom-up; wrap it as it is and draw it mirrored top to
            // bottom rather than copying it.
            const QImage picture(image->Bits(), image->Width(), image->Height(), image->Stride(),
                                 QImage::Format_BGR888);
            // Smooth scaling costs more than a decode; during playback the frames go by too
            // fast to see the difference, so it is kept for still pictures.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !frame_.Playback().playing);
            painter.translate(at.x, at.y + fitted.cy);
            painter.scale(1.0, -1.0);
            painter.drawImage(QRect(0, 0, fitted.cx, fitted.cy), picture);
            // A Layer 3 may name the event at the current image over the picture.
            CAnnotateGestDlg::PaintViewerCaption(
                painter,
                dynamic_cast<const CAnnotateGestDlg*>(frame_.LayerWindowOf(doc_.model.CurrentLayer())),
                doc_, QRect(at.x, at.y, fitted.cx, fitted.cy), width());
        }
    }
    painter.end();
    setWindowTitle(QString::fromStdString(ViewerTitle(frame_.Playback())));
}

void CVideoViewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceButtons();
    update();
}

void CVideoViewDlg::wheelEvent(QWheelEvent* event) {
    frame_.HandleWheel(*event);
    event->accept();
}

void CVideoViewDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVideoViewDlg::mouseReleaseEvent(QMouseEvent* event) {
    frame_.FocusView();
    QDialog::mouseReleaseEvent(event);
}

void CVideoViewDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit VisibilityChanged();
}

void CVideoViewDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit VisibilityChanged();
}

}  // namespace tavlo
