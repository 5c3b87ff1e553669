#include "ui/CtavloView.h"

#include <QWheelEvent>

namespace tavlo {

CtavloView::CtavloView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
}

void CtavloView::OnUpdate() {
    update();
}

void CtavloView::paintEvent(QPaintEvent* /*event*/) {
    // Nothing to draw: the background fill is all there is.
}

void CtavloView::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event travels on to the parent, the frame, which steps the sequence.
    event->ignore();
}

void CtavloView::focusOutEvent(QFocusEvent* /*event*/) {
    // Losing the focus changes nothing here (and needs no repaint).
}

}  // namespace tavlo
