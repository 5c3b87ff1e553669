#pragma once

#include <QWidget>

namespace tavlo {

// The main window's client area. It shows no image (the Video Viewer and the layer windows do);
// it takes the document's update notices and the keyboard focus, so that the main window's
// keys work, and leaves the mouse wheel to the frame.
class CtavloView : public QWidget {
    Q_OBJECT

  public:
    explicit CtavloView(QWidget* parent = nullptr);

    // The document changed: repaint the (empty) client area.
    void OnUpdate();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace tavlo
