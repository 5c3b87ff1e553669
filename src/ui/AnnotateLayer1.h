#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRubberBand>

#include "annotation/Layer.h"
#include "control/SegEditor.h"
#include "control/TrackCommand.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "ui/DirectPixels.h"
#include "ui/LayerWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace tavlo {

// The segmentation layer's window (Layer 1/2): the controls of template IDD_ANNOTATELAYER1, the
// image with the current object's contours, the first-segment points and the fingertips. It
// owns no rule: input becomes calls on its SegEditor, and the paint handler draws the editor's
// draw list. The document owns the layer and its records; the window shows them and keeps its
// view state (zoom, pan, the current object, contour and point). A parent widget, if given,
// must not delete it first.
class AnnotateLayer1 : public QDialog, public LayerWindow {
    Q_OBJECT

  public:
    // `layer` must be a Layer 1/2 of `doc` and outlive the window.
    AnnotateLayer1(CtavloDoc& doc, const Layer& layer, Prompter& prompter, QWidget* parent = nullptr);
    ~AnnotateLayer1() override;

    // The template is laid out in dialog units: a quarter of the dialog font's average
    // character width across and an eighth of its height down. We fix them at the base units of
    // a common sans-serif face at 96 dpi, 7 x 13 pixels, so x * 7 / 4 and y * 13 / 8 pixels:
    // 824 x 640 for the whole dialog. The height keeps the image area (180 pixels less than the
    // window, lifted by 43) between the two strips of controls. Both edges of a control are
    // converted, so controls that touch in the template touch on screen.
    static QRect TemplateRect(int x, int y, int width, int height);
    // The window's fixed size, 824 x 640: the main window keeps room for it on the screen.
    static QSize WindowSize();

    // LayerWindow
    QDialog& Dialog() override { return *this; }
    const Layer& ShownLayer() const override { return layer_; }
    void LayerChanged() override;
    // GUI thread; the loader's requests arrive queued through the main frame.
    void RequestRepaint() override;
    void EndRun() override;
    const Layer& GetLayer() const { return layer_; }

    SegEditor& Editor() { return editor_; }
    const SegEditor& Editor() const { return editor_; }
    // The control with the given template id, null for an unknown id.
    QWidget* Control(int id) const;

    // Escape and the close box hide the layer; Enter does nothing.
    void reject() override;
    void accept() override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void CreateControls();
    void ConnectControls();
    // Copies the editor's control states and texts into the widgets, then asks for the redraw
    // the command wants.
    void Apply(Redraw redraw);
    void SyncControls();
    void SyncTexts();
    void SyncChecks();
    void MakeCurrentLayer();
    // Whether the layer's keys act now: not while an edit box has the focus.
    bool LayerHasTheKeys() const;
    // The keys the layer acts on before the focused control sees them; true when consumed.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // "Track" and T: the current object to the next image, which is then shown. Shift+T:
    // StartTracking, then one TrackNext per turn of the event loop until the end of the
    // sequence, a Cancel at an image with an object of its own, or Escape.
    Redraw TrackOnce();
    void StartTracking();
    void TrackNext();
    // The end of a run, however it ends: its step closed, the controls back.
    void FinishTracking();
    void DrawImage(QPainter& painter, const SegDrawList& list);
    void DrawItems(QPainter& painter, const std::vector<SegDrawItem>& items);
    const SegDotSprite& Dot(SegPen pen);
    const SegDotSprite& StackedDot(SegPen under, SegPen over);

    CtavloDoc& doc_;
    const Layer& layer_;
    Prompter& prompter_;
    SegEditor editor_;
    bool tracking_ = false;
    std::unique_ptr<TrackRun> run_;
    // The rectangle of the Box mode while it is dragged.
    QRubberBand* boxBand_ = nullptr;
    QPoint boxStart_;
    QProgressBar* trackProgress_ = nullptr;

    QLabel* modeLabel_ = nullptr;
    QLabel* contourCounter_ = nullptr;
    QLabel* pointCounter_ = nullptr;
    QLineEdit* smooth_ = nullptr;
    QLineEdit* gradient_ = nullptr;
    QLineEdit* length_ = nullptr;
    QLineEdit* energy_ = nullptr;
    QCheckBox* median_ = nullptr;
    QCheckBox* fit_ = nullptr;
    QCheckBox* undo_ = nullptr;
    QCheckBox* inner_ = nullptr;
    QCheckBox* outer_ = nullptr;
    QCheckBox* show_ = nullptr;
    QCheckBox* setTips_ = nullptr;
    QCheckBox* deleteTips_ = nullptr;
    std::array<QCheckBox*, kFingerCount> fingers_{};

    // The edit boxes' texts as last copied from the editor: a box is rewritten only when the
    // editor's text changes, so what the user types into Energy (read by nothing) stays.
    SegControls shownTexts_;
    bool textsShown_ = false;

    // The working copy as the painter draws it, rows top-down; rebuilt when the editor's
    // working generation changes (a new image or the median filter), never per paint.
    QImage picture_;
    std::uint64_t pictureGeneration_ = 0;
    bool pictureValid_ = false;
    // A round dot per pen, and per pair of pens one dot on top of the other, drawn once and
    // copied for every point.
    static constexpr std::size_t kSegPenCount = 6;
    std::array<SegDotSprite, kSegPenCount> dots_{};
    std::array<SegDotSprite, kSegPenCount * kSegPenCount> stackedDots_{};
    // The line pens, made once: the painter skips setting a pen it already has, and a new pen
    // would cost an allocation per curve.
    std::array<QPen, kSegPenCount> linePens_{};
    // Drawn under a line whose style has a halo; width 0 for the others.
    std::array<QPen, kSegPenCount> haloPens_{};
    // The polyline being drawn, kept to spare an allocation per curve.
    std::vector<QPoint> line_;
};

}  // namespace tavlo
