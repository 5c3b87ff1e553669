#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QKeySequence>
#include <QPen>

#include "annotation/Layer.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "layers/ThumbnailImages.h"
#include "layers/ThumbnailStrip.h"
#include "platform/Prompter.h"
#include "ui/LayerWindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tavlo {

class TickSlider;

// The Layer 3 annotation layer: a thumbnail strip around the current image on which the user
// selects images, a scroll bar and two sliders for moving through the sequence, the five
// labels of the event at the current image, and the tagging buttons. Every rule it follows is
// a core function (strip layout, clicks, scroll codes, tagging, labels); the window turns input
// into those calls and paints their results.
class CAnnotateGestDlg : public QDialog, public LayerWindow {
    Q_OBJECT

  public:
    // What the layer needs from the main window, which owns playback and the wheel's meaning.
    struct FrameHooks {
        std::function<bool()> isPlaying;                // the main window's `playing`
        std::function<void()> stopPlayback;             // Space
        std::function<void(const QWheelEvent&)> wheel;  // the main window's wheel handling
    };

    // The placeholder for images not in the buffer is read from `placeholderPath`; when it
    // cannot be read the user is told and the layer works on without it.
    // `layer` must be a Layer 3 of `doc` and outlive the window.
    CAnnotateGestDlg(CtavloDoc& doc, const Layer& layer, Prompter& prompter, FrameHooks hooks,
                     const QString& placeholderPath = DefaultPlaceholderPath());
    ~CAnnotateGestDlg() override;

    // "nothumb.jpg" in the directory of the running program, or in the installed data
    // directory (FindPlaceholderPicture).
    static QString DefaultPlaceholderPath();

    // LayerWindow
    QDialog& Dialog() override { return *this; }
    const Layer& ShownLayer() const override { return layer_; }
    void LayerChanged() override;
    void RequestRepaint() override;
    const Layer& GetLayer() const { return layer_; }
    const EventList& Events() const { return *layer_.Events(); }

    // The selected images, read by the gesture/action lister.
    const FrameRange& Selection() const { return selection_; }
    bool ShowOnViewer() const;
    int ThumbnailCount() const { return thumbCount_; }
    int Step() const { return step_; }
    // The hit-test rectangles of the last paint, one per strip position.
    const std::vector<StripRect>& ThumbnailRects() const { return thumbnailRects_; }
    bool HasPlaceholder() const { return !placeholder_.isNull(); }

    // The Video Viewer's caption: when the document's current layer is a visible Layer 3 with
    // "Show on Viewer" checked and an event at the current image, its gesture/action name is
    // written at the top and at the bottom of `picture`, centred across `viewerWidth`.
    static void PaintViewerCaption(QPainter& painter, const CAnnotateGestDlg* currentWindow,
                                   CtavloDoc& doc, const QRect& picture, int viewerWidth);

    // The key of a tagging button (Gesture Start G, Gesture Stop Shift+G, Stroke Start S,
    // Stroke Stop Shift+S, Delete the Delete key); none for the other controls.
    static QKeySequence TagKey(int id);

    // Escape hides the layer; Enter does nothing.
    void reject() override;
    void accept() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    QPushButton* AddButton(int id, const char* text);
    void UpdateScrollBar(int imageCount, int current);
    void PaintStrip(QPainter& painter, const StripLayout& layout,
                    const std::vector<DecodedImagePtr>& thumbnails);
    void PaintEventBars(QPainter& painter, const std::vector<EventBar>& bars);
    void UpdateLabels(int current);
    // Marks the strip band for repainting; the paint also brings the labels and the scroll bar
    // up to date.
    void RepaintStrip();
    void OnTagButton(int id);
    void OnScrollAction(int action);
    void OnScrollReleased();
    void ScrollTo(ScrollCode code, int dragged);
    void OnCountSlider(int value);
    void OnStepSlider(int value);
    void MakeCurrent();
    // Keys and wheel turns reach the window's controls first; these act on them once, in the
    // widget that received them.
    bool FilterKey(QObject* watched, QKeyEvent* event);
    bool IsPlaying() const { return hooks_.isPlaying && hooks_.isPlaying(); }

    CtavloDoc& doc_;
    const Layer& layer_;
    Prompter& prompter_;
    FrameHooks hooks_;

    FrameRange selection_;
    bool firstPaint_ = true;
    std::vector<StripRect> thumbnailRects_;
    QPen selectionPen_;
    QPen framePen_;
    TickSlider* countSlider_ = nullptr;
    int thumbCount_ = 6;
    TickSlider* stepSlider_ = nullptr;
    int step_ = 1;
    QLabel* countLabel_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QImage placeholder_;
    ThumbnailImageCache screenImages_;
    QScrollBar* scrollBar_ = nullptr;
    std::array<QLabel*, 5> eventLabels_{};
    QCheckBox* showOnViewer_ = nullptr;
};

}  // namespace tavlo
