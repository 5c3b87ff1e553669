#include "ui/CAnnotateGestDlg.h"

#include <algorithm>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "control/DataFiles.h"
#include "layers/GestureLabels.h"
#include "layers/Tagging.h"
#include "resources/CommandIds.h"
#include "ui/TickSlider.h"

namespace tavlo {

namespace {

const QColor kOutsideSequence(155, 0, 0);
// Drawn for an image that is not buffered when the placeholder could not be read.
const QColor kNoPlaceholder(192, 192, 192);
// The mark of the current image on the strip.
const QColor kCurrentMark(0, 90, 200);
constexpr int kCurrentMarkHeight = 6;
constexpr int kCountMax = 25;
constexpr int kStepMax = 500;
// Dialog template 138 is 628 x 182 dialog units, with the band of event bars added.
constexpr int kInitialWidth = 942;
constexpr int kInitialHeight = 296 + kEventBandHeight;
// The event bars: the gesture range, the stroke range inside it, the gesture's name on it.
const QColor kGestureBar(40, 90, 160);
const QColor kStrokeBar(250, 170, 30);
const QColor kBarText(255, 255, 255);
constexpr int kStrokeBarHeight = 4;

// Text the way a fresh device context writes it: black on an opaque white box.
void UseDefaultTextColours(QPainter& painter) {
    painter.setPen(Qt::black);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
}

QRect ToQRect(const StripRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

QLabel* Value(int id, const char* text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::number(id));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(48);
    return label;
}

}  // namespace

QString CAnnotateGestDlg::DefaultPlaceholderPath() {
    const std::filesystem::path found = FindPlaceholderPicture(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    return QFile::decodeName(QByteArray::fromStdString(found.string()));
}

CAnnotateGestDlg::CAnnotateGestDlg(CtavloDoc& doc, const Layer& layer, Prompter& prompter,
                                   FrameHooks hooks, const QString& placeholderPath)
    : QDialog(nullptr),
      doc_(doc),
      layer_(layer),
      prompter_(prompter),
      hooks_(std::move(hooks)),
      selectionPen_(QColor(255, 255, 0), 2, Qt::SolidLine),
      framePen_(QColor(0, 0, 0), 2, Qt::SolidLine) {
    setObjectName(QString::number(IDD_ANNOTATEGEST));
    // The template's caption until the layer has a name.
    setWindowTitle(layer_.Title().empty() ? QStringLiteral("Annotation Layer 3")
                                          : QString::fromStdString(layer_.Title()));
    CreateControls();
    resize(kInitialWidth, kInitialHeight);

    if (!placeholder_.load(placeholderPath)) {
        prompter_.Message("NoThumb.jpg - File not found!");
    }
}

CAnnotateGestDlg::~CAnnotateGestDlg() = default;

QPushButton* CAnnotateGestDlg::AddButton(int id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::number(id));
    // Enter does nothing in a layer, not even on a focused button.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { OnTagButton(id); });
    // The tagging commands have keys, so that tagging needs no trip to the buttons: a window
    // shortcut acts at once, whichever control of the layer has the focus, and the button's tip
    // names the key.
    const QKeySequence key = TagKey(id);
    if (!key.isEmpty()) {
        auto* action = new QAction(button);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id] { OnTagButton(id); });
        addAction(action);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(text),
                                                         key.toString(QKeySequence::NativeText)));
    }
    return button;
}

QKeySequence CAnnotateGestDlg::TagKey(int id) {
    switch (id) {
        case IDC_GEST_GESTURESTART:
            return QKeySequence(Qt::Key_G);
        case IDC_GEST_GESTURESTOP:
            return QKeySequence(Qt::SHIFT | Qt::Key_G);
        case IDC_GEST_STROKESTART:
            return QKeySequence(Qt::Key_S);
        case IDC_GEST_STROKESTOP:
            return QKeySequence(Qt::SHIFT | Qt::Key_S);
        case IDC_GEST_DELETE:
            return QKeySequence(Qt::Key_Delete);
        default:
            return {};
    }
}

void CAnnotateGestDlg::CreateControls() {
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setObjectName(QString::number(IDC_GEST_SCROLLBAR));
    // The position follows the document, not the drag; the drag counts when it ends.
    scrollBar_->setTracking(false);
    connect(scrollBar_, &QScrollBar::actionTriggered, this, &CAnnotateGestDlg::OnScrollAction);
    connect(scrollBar_, &QScrollBar::sliderReleased, this, &CAnnotateGestDlg::OnScrollReleased);

    countSlider_ = new TickSlider(this);
    countSlider_->setObjectName(QString::number(IDC_GEST_THUMBS));
    countSlider_->setRange(1, kCountMax);
    std::vector<int> everyCount;
    for (int v = 1; v <= kCountMax; ++v) {
        everyCount.push_back(v);
    }
    countSlider_->SetTicks(everyCount);
    stepSlider_ = new TickSlider(this);
    stepSlider_->setObjectName(QString::number(IDC_GEST_STEPS));
    stepSlider_->setRange(1, kStepMax);
    stepSlider_->SetTicks({50, 100, 150, 200, 250, 300, 350, 400, 450});
    connect(countSlider_, &QSlider::valueChanged, this, &CAnnotateGestDlg::OnCountSlider);
    connect(stepSlider_, &QSlider::valueChanged, this, &CAnnotateGestDlg::OnStepSlider);
    countLabel_ = Value(IDC_GEST_THUMBS_VALUE, "6", Qt::AlignLeft, this);
    stepLabel_ = Value(IDC_GEST_STEPS_VALUE, "1", Qt::AlignLeft, this);

    eventLabels_[0] = Value(IDC_GEST_NAME, "None", Qt::AlignLeft, this);
    eventLabels_[1] = Value(IDC_GEST_GESTURE_START_VALUE, "0", Qt::AlignRight, this);
    eventLabels_[2] = Value(IDC_GEST_STROKE_START_VALUE, "0", Qt::AlignRight, this);
    eventLabels_[3] = Value(IDC_GEST_STROKE_END_VALUE, "0", Qt::AlignRight, this);
    eventLabels_[4] = Value(IDC_GEST_GESTURE_END_VALUE, "0", Qt::AlignRight, this);
    eventLabels_[0]->setMinimumWidth(140);

    showOnViewer_ = new QCheckBox(QStringLiteral("Show on Viewer"), this);
    showOnViewer_->setObjectName(QString::number(IDC_GEST_SHOWONVIEWER));

    auto* sliders = new QGridLayout;
    sliders->addWidget(Caption("No. of thumbs:", this), 0, 0);
    sliders->addWidget(countSlider_, 0, 1);
    sliders->addWidget(countLabel_, 0, 2);
    sliders->addWidget(Caption("Steps:", this), 1, 0);
    sliders->addWidget(stepSlider_, 1, 1);
    sliders->addWidget(stepLabel_, 1, 2);
    sliders->setColumnMinimumWidth(1, 180);

    auto* labels = new QGridLayout;
    labels->addWidget(Caption("Gesture/Action:", this), 0, 0);
    labels->addWidget(eventLabels_[0], 0, 1, 1, 3);
    labels->addWidget(Caption("Gesture Start:", this), 1, 0);
    labels->addWidget(eventLabels_[1], 1, 1);
    labels->addWidget(Caption("Stroke Start:", this), 1, 2);
    labels->addWidget(eventLabels_[2], 1, 3);
    labels->addWidget(Caption("Stroke End:", this), 2, 2);
    labels->addWidget(eventLabels_[3], 2, 3);
    labels->addWidget(Caption("Gesture End:", this), 2, 0);
    labels->addWidget(eventLabels_[4], 2, 1);

    auto* changeTag = new QGridLayout;
    changeTag->addWidget(Caption("Change Tag:", this), 0, 0, 1, 2);
    changeTag->addWidget(AddButton(IDC_GEST_GESTURESTART, "Gesture Start"), 1, 0);
    changeTag->addWidget(AddButton(IDC_GEST_GESTURESTOP, "Gesture Stop"), 1, 1);
    changeTag->addWidget(AddButton(IDC_GEST_STROKESTART, "Stroke Start"), 2, 0);
    changeTag->addWidget(AddButton(IDC_GEST_STROKESTOP, "Stroke Stop"), 2, 1);

    auto* selecting = new QGridLayout;
    selecting->addWidget(AddButton(IDC_GEST_SELGESTURE, "Sel. Gesture"), 1, 0);
    selecting->addWidget(AddButton(IDC_GEST_SELSTROKE, "Sel. Stroke"), 1, 1);
    selecting->addWidget(AddButton(IDC_GEST_DELETE, "Delete"), 2, 0);
    selecting->addWidget(showOnViewer_, 2, 1);

    auto* row = new QHBoxLayout;
    row->addLayout(sliders);
    row->addSpacing(12);
    row->addLayout(labels);
    row->addSpacing(12);
    row->addLayout(changeTag);
    row->addSpacing(12);
    row->addLayout(selecting);
    row->addStretch(1);

    auto* column = new QVBoxLayout(this);
    // The band above the scroll bar belongs to the strip and its event bars.
    column->setContentsMargins(8, kEventBandTop + kEventBandHeight + 2, 8, 8);
    column->addWidget(scrollBar_);
    column->addLayout(row);
    column->addStretch(1);

    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    installEventFilter(this);
}

void CAnnotateGestDlg::LayerChanged() {
    setWindowTitle(QString::fromStdString(layer_.Title()));
    setVisible(layer_.IsLayerVisible());
    // The selection is a range of images, not a position in the events: nothing to drop.
    RepaintStrip();
}

void CAnnotateGestDlg::RequestRepaint() {
    RepaintStrip();
}

bool CAnnotateGestDlg::ShowOnViewer() const {
    return showOnViewer_->isChecked();
}

void CAnnotateGestDlg::reject() {
    // Hiding is the layer's state, which the file keeps; the document reports it to every
    // window, this one included when it has a host.
    doc_.model.ShowLayer(layer_, false);
    hide();
}

void CAnnotateGestDlg::accept() {}

void CAnnotateGestDlg::MakeCurrent() {
    doc_.model.SetCurrentLayer(&layer_);
}

void CAnnotateGestDlg::paintEvent(QPaintEvent* /*event*/) {
    if (firstPaint_) {
        // Slider positions reported before this point were no choice of the user's; the
        // sliders now show the layer's own values, and from here on their moves count.
        countSlider_->setValue(thumbCount_);
        stepSlider_->setValue(step_);
        firstPaint_ = false;
    }
    const int imageCount = doc_.ImageCount();
    const int current = doc_.sequence.currentIndex;
    UpdateScrollBar(imageCount, current);

    // Held for the whole paint, so that the loader cannot change the buffer between the
    // look-ups: one wait for a loader pass at most, instead of one per thumbnail.
    std::lock_guard lock(doc_.sequence.buffer.BufferLock());
    // The strip needs the current picture's size. If the loader has not delivered it yet the
    // strip is left out: waiting for it here would hold up the loader, and its delivery
    // repaints us.
    StripLayout layout;
    std::vector<DecodedImagePtr> thumbnails;
    std::vector<EventBar> bars;
    if (const DecodedImagePtr picture = doc_.sequence.buffer.FindBufferedImage(current)) {
        layout = ComputeStripLayout(picture->Width(), picture->Height(), frameGeometry().width(),
                                    thumbCount_, step_, current, imageCount);
        bars = ComputeEventBars(layout, thumbCount_, step_, current, width(), *layer_.Events());
        for (const StripPosition& position : layout.positions) {
            thumbnails.push_back(position.inSequence
                                     ? doc_.sequence.buffer.FindBufferedThumbnail(int(position.image))
                                     : nullptr);
        }
    }
    thumbnailRects_ = layout.hitRects;

    QPainter painter(this);
    screenImages_.BeginPaint();
    PaintStrip(painter, layout, thumbnails);
    screenImages_.EndPaint();
    PaintEventBars(painter, bars);
    painter.end();
    UpdateLabels(current);
}

void CAnnotateGestDlg::RepaintStrip() {
    // The controls below repaint themselves when their values change.
    update(0, 0, width(), kEventBandTop + kEventBandHeight);
}

void CAnnotateGestDlg::UpdateScrollBar(int imageCount, int current) {
    const int page = step_ * thumbCount_;
    // A position per image, so the bar shows the current image wherever it is, the last one
    // included; the page only sizes the handle.
    scrollBar_->setRange(0, std::max(0, imageCount - 1));
    scrollBar_->setPageStep(page);
    scrollBar_->setSingleStep(1);
    if (!scrollBar_->isSliderDown()) {
        scrollBar_->setValue(current);
    }
    // Disabled rather than hidden when the page covers the whole sequence.
    scrollBar_->setEnabled(page < imageCount);
}

void CAnnotateGestDlg::PaintStrip(QPainter& painter, const StripLayout& layout,
                                  const std::vector<DecodedImagePtr>& thumbnails) {
    for (std::size_t i = 0; i < layout.positions.size(); ++i) {
        const StripPosition& position = layout.positions[i];
        const QRect rect = ToQRect(position.rect);
        if (!position.inSequence) {
            painter.fillRect(rect, kOutsideSequence);
            continue;
        }
        if (thumbnails[i]) {
            painter.drawImage(rect, screenImages_.Get(thumbnails[i]));
        } else if (!placeholder_.isNull()) {
            painter.drawImage(rect, placeholder_);
        } else {
            painter.fillRect(rect, kNoPlaceholder);
        }
        UseDefaultTextColours(painter);
        if (position.current) {
            // The current image's number stands out white on the mark's colour.
            painter.setPen(Qt::white);
            painter.setBackground(kCurrentMark);
        }
        painter.drawText(rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                         QString::number(position.image));
        if (selection_.active && selection_.Contains(position.image)) {
            const StripRect& r = position.rect;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(selectionPen_);
            painter.drawPolygon(
                QPolygon({QPoint(r.left + 3, r.top + 3), QPoint(r.right - 3, r.top + 3),
                          QPoint(r.right - 3, r.bottom - 3), QPoint(r.left + 3, r.bottom - 3)}));
            painter.setPen(framePen_);
            painter.drawPolygon(
                QPolygon({QPoint(r.left + 1, r.top + 1), QPoint(r.right - 1, r.top + 1),
                          QPoint(r.right - 1, r.bottom - 1), QPoint(r.left + 1, r.bottom - 1)}));
        }
        if (position.current) {
            // A band across the top, over the selection's frame: where the sequence stands is
            // seen at a glance however the selection lies.
            painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), kCurrentMarkHeight),
                             kCurrentMark);
        }
    }
}

void CAnnotateGestDlg::PaintEventBars(QPainter& painter, const std::vector<EventBar>& bars) {
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(painter.font());
    for (const EventBar& bar : bars) {
        const QRect rect(bar.left, kEventBandTop + bar.row * kEventRowHeight, bar.right - bar.left,
                         kEventRowHeight - 2);
        painter.fillRect(rect, kGestureBar);
        if (bar.strokeShown) {
            painter.fillRect(QRect(bar.strokeLeft, rect.bottom() - kStrokeBarHeight + 1,
                                   bar.strokeRight - bar.strokeLeft, kStrokeBarHeight),
                             kStrokeBar);
        }
        const QRect textRect = rect.adjusted(3, 0, -3, -kStrokeBarHeight);
        const QString name =
            metrics.elidedText(QString::fromStdString(doc_.model.Gestures().EntryName(bar.gestureIndex)),
                               Qt::ElideRight, textRect.width());
        painter.setPen(kBarText);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }
}

void CAnnotateGestDlg::UpdateLabels(int current) {
    const EventLabels labels =
        EventLabelsAt(*layer_.Events(), std::uint32_t(current), doc_.model.Gestures());
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const QString text = QString::fromStdString(labels[k]);
        if (eventLabels_[k]->text() != text) {
            eventLabels_[k]->setText(text);
        }
    }
}

void CAnnotateGestDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        MakeCurrent();
        doc_.sequence.buffer.loadStep = step_;
        doc_.sequence.buffer.loadWindow = thumbCount_;
        setFocus(Qt::MouseFocusReason);
        const QPoint at = event->position().toPoint();
        const int hit = StripHitTest(thumbnailRects_, at.x(), at.y());
        if (hit >= 0) {
            const std::uint32_t f = StripImageAt(hit, thumbCount_, step_, doc_.sequence.currentIndex);
            const bool extend =
                (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
            selection_ = ApplyStripClick(selection_, f, extend);
            RepaintStrip();
        }
    } else if (event->button() == Qt::RightButton) {
        if (selection_.active) {
            selection_ = FrameRange{};
            RepaintStrip();
        }
        MakeCurrent();
    }
    QDialog::mousePressEvent(event);
}

void CAnnotateGestDlg::focusInEvent(QFocusEvent* event) {
    MakeCurrent();
    QDialog::focusInEvent(event);
}

bool CAnnotateGestDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return FilterKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::Wheel:
            // Every wheel turn over the layer steps the sequence, over its sliders and its
            // scroll bar too, rather than moving them.
            if (hooks_.wheel) {
                hooks_.wheel(*static_cast<QWheelEvent*>(event));
            }
            event->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
            if (watched != this) {
                MakeCurrent();
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

bool CAnnotateGestDlg::FilterKey(QObject* watched, QKeyEvent* event) {
    // An ignored key travels on to the parent widgets and meets this filter again there; it is
    // acted on only where it was first delivered: the focus widget, or the window itself.
    QWidget* focus = QApplication::focusWidget();
    QObject* firstReceiver = (focus != nullptr && (focus == this || isAncestorOf(focus)))
                                 ? static_cast<QObject*>(focus)
                                 : static_cast<QObject*>(this);
    if (watched != firstReceiver) {
        return false;
    }
    // Undo, Redo and the page keys are the main window's, shared with this window as shortcuts:
    // they act before any control (a focused slider included) sees the key.
    const bool press = event->type() == QEvent::KeyPress;
    switch (event->key()) {
        case Qt::Key_Space:
            // Stops playback and goes no further, so that it never presses a focused button.
            if (press && hooks_.stopPlayback) {
                hooks_.stopPlayback();
            }
            return true;
        default:
            return false;
    }
}

void CAnnotateGestDlg::OnTagButton(int id) {
    const std::uint32_t cur = std::uint32_t(doc_.sequence.currentIndex.load());
    TagResult result;
    switch (id) {
        case IDC_GEST_GESTURESTART:
            result = doc_.model.Tag(layer_, AnnotationModel::TagCommand::GestureStart, selection_, cur);
            break;
        case IDC_GEST_GESTURESTOP:
            result = doc_.model.Tag(layer_, AnnotationModel::TagCommand::GestureStop, selection_, cur);
            break;
        case IDC_GEST_STROKESTART:
            result = doc_.model.Tag(layer_, AnnotationModel::TagCommand::StrokeStart, selection_, cur);
            break;
        case IDC_GEST_STROKESTOP:
            result = doc_.model.Tag(layer_, AnnotationModel::TagCommand::StrokeStop, selection_, cur);
            break;
        case IDC_GEST_SELGESTURE:
            result = SelectGesture(*layer_.Events(), selection_, cur);
            break;
        case IDC_GEST_SELSTROKE:
            result = SelectStroke(*layer_.Events(), selection_, cur);
            break;
        case IDC_GEST_DELETE:
            result = doc_.model.Tag(layer_, AnnotationModel::TagCommand::Delete, selection_, cur);
            break;
        default:
            return;
    }
    if (result.repaint) {
        RepaintStrip();
    }
    if (!result.message.empty()) {
        prompter_.Message(result.message);
    }
}

void CAnnotateGestDlg::OnScrollAction(int action) {
    ScrollCode code;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = ScrollCode::LineLeft;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = ScrollCode::LineRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = ScrollCode::PageLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = ScrollCode::PageRight;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = ScrollCode::Top;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = ScrollCode::Bottom;
            break;
        default:
            // A drag in progress: nothing happens until it ends.
            return;
    }
    ScrollTo(code, 0);
}

void CAnnotateGestDlg::OnScrollReleased() {
    ScrollTo(ScrollCode::ThumbPosition, scrollBar_->sliderPosition());
}

void CAnnotateGestDlg::ScrollTo(ScrollCode code, int dragged) {
    // The bar's value is still the position before this action.
    const int p = scrollBar_->value();
    if (IsPlaying()) {
        // The timer owns the sequence while it runs; the bar stays where the document is.
        scrollBar_->setSliderPosition(p);
        return;
    }
    const std::optional<int> target =
        ScrollTarget(code, p, dragged, step_, thumbCount_, doc_.ImageCount());
    if (!target) {
        return;
    }
    scrollBar_->setSliderPosition(*target);
    doc_.NextImage(*target - doc_.sequence.currentIndex);
}

void CAnnotateGestDlg::OnCountSlider(int value) {
    if (firstPaint_ || value == thumbCount_) {
        return;
    }
    thumbCount_ = value;
    doc_.sequence.buffer.loadWindow = std::max(doc_.sequence.buffer.loadWindow.load(), value);
    countLabel_->setText(QString::number(value));
    RepaintStrip();
}

void CAnnotateGestDlg::OnStepSlider(int value) {
    if (firstPaint_ || value == step_) {
        return;
    }
    step_ = value;
    stepLabel_->setText(QString::number(value));
    RepaintStrip();
    doc_.sequence.buffer.loadStep = value;
}

void CAnnotateGestDlg::PaintViewerCaption(QPainter& painter, const CAnnotateGestDlg* currentWindow,
                                          CtavloDoc& doc, const QRect& picture, int viewerWidth) {
    const CAnnotateGestDlg* layer = currentWindow;
    if (layer == nullptr || &layer->layer_ != doc.model.CurrentLayer() || !layer->layer_.IsLayerVisible() ||
        !layer->ShowOnViewer()) {
        return;
    }
    const std::optional<std::string> caption =
        ViewerCaptionAt(layer->Events(), std::uint32_t(doc.sequence.currentIndex.load()), doc.model.Gestures());
    if (!caption) {
        return;
    }
    painter.save();
    painter.resetTransform();
    UseDefaultTextColours(painter);
    const QString text = QString::fromStdString(*caption);
    for (const CaptionBand& band : ViewerCaptionBands(picture.y(), picture.height())) {
        painter.drawText(QRect(0, band.top, viewerWidth, band.bottom - band.top),
                         Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
    }
    painter.restore();
}

}  // namespace tavlo
