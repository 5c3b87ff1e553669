#include "ui/AnnotateLayer1.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "control/BoxCommand.h"
#include "control/TrackCommand.h"
#include "resources/CommandIds.h"
#include "ui/UndoKeys.h"

namespace tavlo {

namespace {

enum class Kind { Label, Button, CheckBox, Edit, DigitsEdit, UpDown };

struct ControlSpec {
    int id;
    const char* caption;
    Kind kind;
    int x, y, width, height;  // dialog units
};

// The controls of the template, in its order.
constexpr ControlSpec kControls[] = {
    {IDC_SEG_MOUSEMODE, "Mouse: Sel/Ins", Kind::Label, 63, 5, 53, 11},
    {IDC_SEG_SELINS, "Sel/Ins", Kind::Button, 63, 16, 25, 11},
    {IDC_SEG_MODIFY, "Modify", Kind::Button, 89, 16, 26, 11},
    // Ours, in the margin left of the top strip (as Track is left of the bottom one): the
    // template has no room beside Modify, and a button across the strip's edge looks broken.
    {IDC_SEG_BOX, "Box", Kind::Button, 16, 16, 24, 11},
    {IDC_SEG_MEDIAN, "Median", Kind::CheckBox, 125, 18, 34, 10},
    {IDC_SEG_GRADIENT, "", Kind::DigitsEdit, 165, 15, 28, 12},
    {IDC_SEG_GRADIENT_SPIN, "", Kind::UpDown, 191, 15, 8, 13},
    {IDC_SEG_LENGTH, "", Kind::DigitsEdit, 203, 15, 28, 12},
    {IDC_SEG_LENGTH_SPIN, "", Kind::UpDown, 229, 15, 8, 13},
    {IDC_SEG_SMOOTH, "", Kind::Edit, 246, 15, 28, 12},
    {IDC_SEG_SMOOTH_SPIN, "", Kind::UpDown, 272, 15, 8, 13},
    {IDC_SEG_ENERGY, "", Kind::DigitsEdit, 286, 15, 28, 12},
    {IDC_SEG_ENERGY_SPIN, "", Kind::UpDown, 313, 15, 8, 13},
    {IDC_SEG_FIT, "FIT", Kind::CheckBox, 329, 17, 23, 10},
    {IDC_SEG_UNDO, "Undo", Kind::CheckBox, 356, 18, 28, 10},
    {IDC_SEG_CONTOURS, "Contours: ", Kind::Label, 49, 337, 60, 8},
    {IDC_SEG_OUTER, "Outer", Kind::CheckBox, 134, 338, 32, 10},
    {IDC_SEG_INNER, "Inner", Kind::CheckBox, 168, 338, 33, 10},
    // Ours, in the margin left of the contour buttons: the template has no room beside Copy.
    {IDC_SEG_TRACK, "Track", Kind::Button, 16, 348, 26, 11},
    // Ours, under Track: Track to Keyframe.
    {IDC_SEG_TRACK_KEYFRAME, "Keyframe", Kind::Button, 8, 361, 34, 11},
    {IDC_SEG_ADD, "Add", Kind::Button, 50, 348, 26, 11},
    {IDC_SEG_COPY, "Copy", Kind::Button, 77, 348, 25, 11},
    {IDC_SEG_DELETE_CONTOUR, "Delete", Kind::Button, 103, 348, 25, 11},
    {IDC_SEG_SAVEMASK, "Save Mask", Kind::Button, 129, 348, 39, 11},
    {IDC_SEG_SAVEALL, "Save All", Kind::Button, 170, 348, 28, 11},
    {IDC_SEG_POINTS, "Points: ", Kind::Label, 212, 337, 71, 8},
    {IDC_SEG_MAIN1, "Main(1)", Kind::Button, 205, 348, 27, 11},
    {IDC_SEG_MAIN2, "Main(2)", Kind::Button, 233, 348, 27, 11},
    {IDC_SEG_DELETE_POINT, "Delete", Kind::Button, 261, 348, 25, 11},
    {IDC_SEG_ZOOMIN, "In", Kind::Button, 294, 348, 24, 11},
    {IDC_SEG_ZOOMOUT, "Out", Kind::Button, 319, 348, 22, 11},
    {IDC_SEG_PREV, "Prev.", Kind::Button, 350, 348, 22, 11},
    {IDC_SEG_NEXT, "Next", Kind::Button, 373, 348, 22, 11},
    {IDC_SEG_SHOW, "Show", Kind::CheckBox, 80, 375, 33, 10},
    {IDC_SEG_SET, "Set", Kind::CheckBox, 141, 370, 27, 10},
    {IDC_SEG_DELETE_TIP, "Delete", Kind::CheckBox, 141, 380, 37, 10},
    // The finger boxes' widths are ours: each ends before the next one starts.
    {IDC_SEG_THUMB, "Thumb", Kind::CheckBox, 182, 375, 36, 10},
    {IDC_SEG_INDEX, "Index", Kind::CheckBox, 223, 375, 34, 10},
    {IDC_SEG_MIDDLE, "Middle", Kind::CheckBox, 262, 375, 36, 10},
    {IDC_SEG_RING, "Ring", Kind::CheckBox, 300, 375, 32, 10},
    {IDC_SEG_LITTLE, "Little", Kind::CheckBox, 337, 375, 34, 10},
};

// Texts without an id: the headings over the boxes and buttons they name.
struct StaticSpec {
    const char* caption;
    int x, y, width, height;
};

constexpr StaticSpec kHeadings[] = {
    {"Filter", 125, 6, 30, 8}, {"Gradient", 165, 6, 34, 8}, {"Length", 203, 6, 34, 8},
    {"Smooth", 246, 6, 34, 8}, {"Energy", 286, 6, 34, 8},   {"Functions", 329, 6, 55, 8},
    {"Zoom", 294, 338, 47, 8}, {"Images", 350, 338, 45, 8},
};

// Frames: the top strip, the bottom strip and the fingertips. The two strips are unlabelled; the
// top one ends where the image area begins.
constexpr StaticSpec kGroups[] = {
    {"", 42, 1, 357, 28},
    {"", 42, 329, 357, 32},
    {"Layer 2 - Fingertips", 42, 361, 357, 32},
};

constexpr int kTemplateWidth = 471;
constexpr int kTemplateHeight = 394;
constexpr const char* kTemplateTitle = "Annotation Layer 1-2 (segmentation+point tracking)";
// Small enough for every caption to fit its box with the usual sans-serif faces, whose
// letters are wider than those of the font the template was drawn for.
constexpr int kFontPixels = 10;

constexpr int kFingerIds[kFingerCount] = {IDC_SEG_THUMB, IDC_SEG_INDEX, IDC_SEG_MIDDLE,
                                          IDC_SEG_RING, IDC_SEG_LITTLE};

int DluX(int x) {
    return x * 7 / 4;
}

int DluY(int y) {
    return y * 13 / 8;
}

Qt::PenStyle LineStyle(SegLineStyle style) {
    switch (style) {
        case SegLineStyle::Dot:
            return Qt::DotLine;
        case SegLineStyle::DashDotDot:
            return Qt::DashDotDotLine;
        case SegLineStyle::Solid:
            break;
    }
    return Qt::SolidLine;
}

QColor PenColor(const SegPenStyle& style) {
    return QColor(style.red, style.green, style.blue);
}

void SetTextIfChanged(QLabel* label, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (label->text() != value) {
        label->setText(value);
    }
}

}  // namespace

QSize AnnotateLayer1::WindowSize() {
    return QSize(DluX(kTemplateWidth), DluY(kTemplateHeight));
}

QRect AnnotateLayer1::TemplateRect(int x, int y, int width, int height) {
    const int left = DluX(x);
    const int top = DluY(y);
    return QRect(left, top, DluX(x + width) - left, DluY(y + height) - top);
}

AnnotateLayer1::AnnotateLayer1(CtavloDoc& doc, const Layer& layer, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint),
      doc_(doc),
      layer_(layer),
      prompter_(prompter),
      editor_(doc, prompter) {
    // The editor edits the layer's records, each edit a command on the document's undo stack.
    editor_.SetLayer(&layer_);
    setWindowTitle(layer_.Title().empty() ? QString::fromLatin1(kTemplateTitle)
                                          : QString::fromStdString(layer_.Title()));
    QFont dialogFont = font();
    dialogFont.setPixelSize(kFontPixels);
    setFont(dialogFont);
    setFixedSize(WindowSize());
    setSizeGripEnabled(false);
    for (std::size_t pen = 0; pen < kSegPenCount; ++pen) {
        const SegPenStyle style = PenStyle(SegPen(pen));
        linePens_[pen] = QPen(PenColor(style), style.width, LineStyle(style.style), Qt::FlatCap);
        haloPens_[pen] = style.haloWidth > 0
                             ? QPen(QColor(style.haloRed, style.haloGreen, style.haloBlue),
                                    style.haloWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin)
                             : QPen(Qt::NoPen);
    }
    CreateControls();
    SyncControls();
}

AnnotateLayer1::~AnnotateLayer1() = default;

void AnnotateLayer1::CreateControls() {
    for (const StaticSpec& spec : kGroups) {
        auto* group = new QGroupBox(QString::fromLatin1(spec.caption), this);
        group->setGeometry(TemplateRect(spec.x, spec.y, spec.width, spec.height));
    }
    for (const StaticSpec& spec : kHeadings) {
        auto* heading = new QLabel(QString::fromLatin1(spec.caption), this);
        heading->setGeometry(TemplateRect(spec.x, spec.y, spec.width, spec.height));
    }
    auto* digitsOnly = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    for (const ControlSpec& spec : kControls) {
        const QString caption = QString::fromLatin1(spec.caption);
        QWidget* widget = nullptr;
        switch (spec.kind) {
            case Kind::Label:
                widget = new QLabel(caption, this);
                break;
            case Kind::Button: {
                auto* button = new QPushButton(caption, this);
                // Enter does nothing in this dialog, so no button may become the default.
                button->setAutoDefault(false);
                widget = button;
                break;
            }
            case Kind::CheckBox:
                widget = new QCheckBox(caption, this);
                break;
            case Kind::Edit:
            case Kind::DigitsEdit: {
                auto* edit = new QLineEdit(caption, this);
                if (spec.kind == Kind::DigitsEdit) {
                    edit->setValidator(digitsOnly);
                }
                widget = edit;
                break;
            }
            case Kind::UpDown: {
                // A pair of arrows with nothing attached, as in the template.
                auto* arrows = new QScrollBar(Qt::Vertical, this);
                arrows->setRange(0, 100);
                widget = arrows;
                break;
            }
        }
        widget->setObjectName(QString::number(spec.id));
        widget->setGeometry(TemplateRect(spec.x, spec.y, spec.width, spec.height));
    }
    // The Energy box reaches over its up-down (see ConnectControls), which then has no room of
    // its own.
    if (auto* energyArrows = findChild<QWidget*>(QString::number(IDC_SEG_ENERGY_SPIN))) {
        energyArrows->hide();
    }
    // Shown only while Shift+T tracks image after image.
    trackProgress_ = new QProgressBar(this);
    trackProgress_->setObjectName(QString::number(IDC_SEG_TRACK_PROGRESS));
    trackProgress_->setGeometry(TemplateRect(402, 348, 62, 11));
    trackProgress_->setTextVisible(false);
    trackProgress_->hide();
    modeLabel_ = findChild<QLabel*>(QString::number(IDC_SEG_MOUSEMODE));
    contourCounter_ = findChild<QLabel*>(QString::number(IDC_SEG_CONTOURS));
    pointCounter_ = findChild<QLabel*>(QString::number(IDC_SEG_POINTS));
    ConnectControls();
}

QWidget* AnnotateLayer1::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void AnnotateLayer1::ConnectControls() {
    SegEditor& e = editor_;
    // What each button does: a call on the editor, whose answer says how to redraw.
    const std::pair<int, std::function<Redraw(bool)>> clicks[] = {
        {IDC_SEG_SELINS, [&e](bool) { return e.SelIns(); }},
        {IDC_SEG_MODIFY, [&e](bool) { return e.Modify(); }},
        {IDC_SEG_BOX, [&e](bool) { return e.Box(); }},
        {IDC_SEG_MEDIAN, [&e](bool checked) { return e.MedianClicked(checked); }},
        {IDC_SEG_FIT, [&e](bool) { return e.FitClicked(); }},
        {IDC_SEG_UNDO, [&e](bool) { return e.UndoClicked(); }},
        {IDC_SEG_OUTER, [&e](bool) { return e.OuterClicked(); }},
        {IDC_SEG_INNER, [&e](bool) { return e.InnerClicked(); }},
        {IDC_SEG_ADD, [&e](bool) { return e.Add(); }},
        {IDC_SEG_COPY, [&e](bool) { return e.Copy(); }},
        {IDC_SEG_TRACK, [this](bool) { return TrackOnce(); }},
        {IDC_SEG_TRACK_KEYFRAME,
         [this](bool) {
             TrackToKeyframe(editor_, doc_, prompter_);
             return Redraw::Erase;
         }},
        {IDC_SEG_DELETE_CONTOUR, [&e](bool) { return e.DeleteContour(); }},
        {IDC_SEG_SAVEMASK,
         [this](bool) {
             return editor_.SaveMask(layer_.GetName(),
                                     doc_.model.Persons().EntryName(layer_.GetModality()));
         }},
        {IDC_SEG_SAVEALL,
         [this](bool) {
             return editor_.SaveAll(layer_.GetName(),
                                    doc_.model.Persons().EntryName(layer_.GetModality()));
         }},
        {IDC_SEG_MAIN1, [&e](bool) { return e.MainPoint(1); }},
        {IDC_SEG_MAIN2, [&e](bool) { return e.MainPoint(2); }},
        {IDC_SEG_DELETE_POINT, [&e](bool) { return e.DeletePoint(); }},
        {IDC_SEG_ZOOMIN, [&e](bool) { return e.ZoomIn(); }},
        {IDC_SEG_ZOOMOUT, [&e](bool) { return e.ZoomOut(); }},
        {IDC_SEG_PREV, [&e](bool) { return e.Previous(); }},
        {IDC_SEG_NEXT, [&e](bool) { return e.Next(); }},
        {IDC_SEG_SHOW, [&e](bool checked) { return e.ShowClicked(checked); }},
        {IDC_SEG_SET, [&e](bool checked) { return e.SetTipsClicked(checked); }},
        {IDC_SEG_DELETE_TIP, [&e](bool checked) { return e.DeleteTipsClicked(checked); }},
    };
    const auto onClick = [this](int id, std::function<Redraw(bool)> command) {
        connect(static_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this,
                [this, command = std::move(command)](bool checked) { Apply(command(checked)); });
    };
    for (const auto& [id, command] : clicks) {
        onClick(id, command);
    }
    for (int finger = 0; finger < kFingerCount; ++finger) {
        onClick(kFingerIds[finger], [&e, finger](bool) { return e.FingerClicked(finger); });
        fingers_[std::size_t(finger)] = static_cast<QCheckBox*>(Control(kFingerIds[finger]));
    }

    // What typing into each box hands to the editor.
    const std::pair<int, void (SegEditor::*)(const std::string&)> edits[] = {
        {IDC_SEG_GRADIENT, &SegEditor::SetGradientText},
        {IDC_SEG_LENGTH, &SegEditor::SetLengthText},
        {IDC_SEG_SMOOTH, &SegEditor::SetSmoothText},
    };
    for (const auto& [id, setter] : edits) {
        connect(static_cast<QLineEdit*>(Control(id)), &QLineEdit::textEdited, this,
                [this, setter](const QString& text) {
                    (editor_.*setter)(text.toStdString());
                    SyncTexts();
                });
    }

    // The controls the window sets from the editor's state after every call.
    const std::pair<QCheckBox**, int> checks[] = {
        {&median_, IDC_SEG_MEDIAN}, {&fit_, IDC_SEG_FIT},     {&undo_, IDC_SEG_UNDO},
        {&outer_, IDC_SEG_OUTER},   {&inner_, IDC_SEG_INNER}, {&show_, IDC_SEG_SHOW},
        {&setTips_, IDC_SEG_SET},   {&deleteTips_, IDC_SEG_DELETE_TIP},
    };
    for (const auto& [member, id] : checks) {
        *member = static_cast<QCheckBox*>(Control(id));
    }
    const std::pair<QLineEdit**, int> texts[] = {
        {&gradient_, IDC_SEG_GRADIENT},
        {&length_, IDC_SEG_LENGTH},
        {&smooth_, IDC_SEG_SMOOTH},
        {&energy_, IDC_SEG_ENERGY},
    };
    for (const auto& [member, id] : texts) {
        *member = static_cast<QLineEdit*>(Control(id));
    }
    // The Energy value is written with six decimals: no margin wasted around them, and the box
    // reaches over the up-down beside it, which has nothing attached.
    energy_->setTextMargins(0, 0, 0, 0);
    energy_->setGeometry(TemplateRect(286, 15, 36, 12));
}

void AnnotateLayer1::Apply(Redraw redraw) {
    SyncControls();
    // Qt paints through a back buffer, so a drag's redraw without erasing and the commands'
    // redraw with erasing look the same; both repaint the whole dialog.
    if (redraw != Redraw::None) {
        update();
    }
}

void AnnotateLayer1::SyncControls() {
    SyncTexts();
    SyncChecks();
}

void AnnotateLayer1::SyncTexts() {
    const SegControls& c = editor_.Controls();
    SetTextIfChanged(modeLabel_, c.modeLabel);
    SetTextIfChanged(contourCounter_, c.contourCounter);
    SetTextIfChanged(pointCounter_, c.pointCounter);
    const auto syncEdit = [this](QLineEdit* edit, const std::string& text, std::string& shown) {
        if (!textsShown_ || text != shown) {
            shown = text;
            const QString value = QString::fromStdString(text);
            if (edit->text() != value) {
                edit->setText(value);
                // Shown from its first character: a box too narrow for its value keeps the
                // digits that matter in sight.
                if (!edit->hasFocus()) {
                    edit->setCursorPosition(0);
                }
            }
        }
    };
    syncEdit(smooth_, c.smooth, shownTexts_.smooth);
    syncEdit(gradient_, c.gradient, shownTexts_.gradient);
    syncEdit(length_, c.length, shownTexts_.length);
    syncEdit(energy_, c.energy, shownTexts_.energy);
    textsShown_ = true;
}

void AnnotateLayer1::SyncChecks() {
    const SegControls& c = editor_.Controls();
    median_->setChecked(c.median);
    fit_->setChecked(c.fit);
    undo_->setChecked(c.undo);
    inner_->setChecked(c.inner);
    outer_->setChecked(c.outer);
    show_->setChecked(c.show);
    setTips_->setChecked(c.setTips);
    deleteTips_->setChecked(c.deleteTips);
    for (int finger = 0; finger < kFingerCount; ++finger) {
        fingers_[std::size_t(finger)]->setChecked(c.fingers[std::size_t(finger)]);
    }
}

void AnnotateLayer1::LayerChanged() {
    setWindowTitle(QString::fromStdString(layer_.Title()));
    setVisible(layer_.IsLayerVisible());
    // An undo may have taken away the object, contour or point the window had current.
    Apply(editor_.RecordsChanged());
}

void AnnotateLayer1::RequestRepaint() {
    update();
}

void AnnotateLayer1::reject() {
    // Hiding is the layer's state, which the file keeps; the document reports it to every
    // window, this one included when it has a host.
    doc_.model.ShowLayer(layer_, false);
    hide();
}

void AnnotateLayer1::accept() {}

void AnnotateLayer1::MakeCurrentLayer() {
    doc_.model.SetCurrentLayer(&layer_);
}

bool AnnotateLayer1::event(QEvent* event) {
    // Activation by a click on the frame: the button is still down when the window becomes
    // active. Activation by the keyboard or by the program leaves the current layer alone.
    if (event->type() == QEvent::WindowActivate &&
        QGuiApplication::mouseButtons() != Qt::NoButton) {
        MakeCurrentLayer();
    }
    return QDialog::event(event);
}

void AnnotateLayer1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every key and click reaches the window before any control: the layer's keys act whichever
    // control has the focus, and a click anywhere in it makes it the current layer. Installing
    // again replaces the earlier installation.
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
    }
}

bool AnnotateLayer1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        if (event->type() == QEvent::ShortcutOverride && tracking_) {
            // A run of Track steps owns the window: the shared keys (Undo, Save, the page keys)
            // wait until it ends, so the keys arrive as presses and are swallowed below.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            MakeCurrentLayer();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Undo and redo reach the document whichever control has the focus, except while
            // a run of Track steps owns the window or a text box has typing of its own to undo.
            if (!tracking_ && ForwardUndoKeys(doc_, *key)) {
                return true;
            }
            if (tracking_ || LayerHasTheKeys()) {
                return HandleKey(key->key(), key->modifiers());
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool AnnotateLayer1::LayerHasTheKeys() const {
    // Keys go to what has the focus: typed into an edit box they edit it (arrows move the
    // cursor, Delete deletes text); the layer acts on them when its image area (the dialog
    // itself) or one of its buttons has the focus.
    const QWidget* focus = QApplication::focusWidget();
    return focus == nullptr || focus == this ||
           qobject_cast<const QAbstractButton*>(focus) != nullptr;
}

bool AnnotateLayer1::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (tracking_) {
        // A run of Track steps owns the window until it ends; Escape ends it.
        if (key == Qt::Key_Escape) {
            tracking_ = false;
        }
        return true;
    }
    if (key == Qt::Key_B && modifiers == Qt::NoModifier) {
        Apply(editor_.Box());
        return true;
    }
    if (key == Qt::Key_T && (modifiers & Qt::ControlModifier)) {
        TrackToKeyframe(editor_, doc_, prompter_);
        Apply(Redraw::Erase);
        return true;
    }
    if (key == Qt::Key_T) {
        if (modifiers & Qt::ShiftModifier) {
            StartTracking();
        } else {
            Apply(TrackOnce());
        }
        return true;
    }
    SegKey segKey = SegKey::Other;
    switch (key) {
        case Qt::Key_Space:
            segKey = SegKey::Space;
            break;
        case Qt::Key_Left:
            segKey = SegKey::Left;
            break;
        case Qt::Key_Up:
            segKey = SegKey::Up;
            break;
        case Qt::Key_Right:
            segKey = SegKey::Right;
            break;
        case Qt::Key_Down:
            segKey = SegKey::Down;
            break;
        case Qt::Key_Delete:
            segKey = SegKey::Delete;
            break;
        default:
            return false;
    }
    const SegKeyResult result = editor_.KeyDown(segKey);
    Apply(result.redraw);
    return !result.passOn;
}

Redraw AnnotateLayer1::TrackOnce() {
    TrackToNextImage(editor_, doc_, prompter_);
    return Redraw::Erase;
}

void AnnotateLayer1::StartTracking() {
    tracking_ = true;
    run_ = std::make_unique<TrackRun>(editor_, doc_, prompter_);
    trackProgress_->setRange(0, std::max(doc_.ImageCount() - 1, 1));
    trackProgress_->setValue(doc_.sequence.currentIndex.load());
    trackProgress_->show();
    for (const ControlSpec& spec : kControls) {
        Control(spec.id)->setEnabled(false);
    }
    QTimer::singleShot(0, this, [this] { TrackNext(); });
}

// One step of Shift+T per turn of the event loop, so that the image is shown as it goes and
// Escape gets through between steps.
void AnnotateLayer1::TrackNext() {
    if (run_ == nullptr) {
        return;  // ended from outside (EndRun) while this turn was queued
    }
    if (tracking_ && run_->Step() == TrackOutcome::Tracked) {
        trackProgress_->setValue(doc_.sequence.currentIndex.load());
        Apply(Redraw::Erase);
        repaint();
        QTimer::singleShot(0, this, [this] { TrackNext(); });
        return;
    }
    FinishTracking();
}

void AnnotateLayer1::EndRun() {
    if (run_ != nullptr) {
        FinishTracking();
    }
}

void AnnotateLayer1::FinishTracking() {
    tracking_ = false;
    // What was tracked, up to Escape or the image where the outline was lost, is one step.
    run_.reset();
    trackProgress_->hide();
    for (const ControlSpec& spec : kControls) {
        Control(spec.id)->setEnabled(true);
    }
    Apply(Redraw::Erase);
}

void AnnotateLayer1::mousePressEvent(QMouseEvent* event) {
    if (tracking_) {
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && editor_.Mode() == MouseMode::Box) {
        if (editor_.View().IsInsideImageArea(at.x(), at.y())) {
            boxStart_ = at;
            if (boxBand_ == nullptr) {
                boxBand_ = new QRubberBand(QRubberBand::Rectangle, this);
            }
            boxBand_->setGeometry(QRect(at, QSize()));
            boxBand_->show();
        }
    } else if (event->button() == Qt::LeftButton) {
        Apply(editor_.LeftPress(at.x(), at.y()));
    } else if (event->button() == Qt::RightButton) {
        Apply(editor_.RightPress(at.x(), at.y()));
    }
    event->accept();
}

void AnnotateLayer1::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::RightButton) {
        Apply(editor_.RightMove(at.x(), at.y()));
    } else if (boxBand_ != nullptr && boxBand_->isVisible()) {
        boxBand_->setGeometry(QRect(boxStart_, at).normalized());
    } else {
        Apply(editor_.MouseMove(at.x(), at.y()));
    }
    event->accept();
}

void AnnotateLayer1::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && boxBand_ != nullptr && boxBand_->isVisible()) {
        boxBand_->hide();
        // The corners in the records' coordinates, as the points are.
        const ImagePoint a = editor_.View().DisplayToImage(boxStart_.x(), boxStart_.y());
        const ImagePoint b = editor_.View().DisplayToImage(at.x(), at.y());
        AddObjectFromBox(editor_, doc_, prompter_, PixelBox{a.x, a.y, b.x, b.y});
        Apply(Redraw::Erase);
    } else if (event->button() == Qt::LeftButton) {
        Apply(editor_.LeftRelease(at.x(), at.y()));
    } else if (event->button() == Qt::RightButton) {
        Apply(editor_.RightRelease(at.x(), at.y()));
    }
    event->accept();
}

void AnnotateLayer1::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A sideways wheel is not the zoom wheel, and a touchpad's start and end notices carry no
    // turn at all; every other wheel event is one zoom step.
    const bool sideways = delta.y() == 0 && delta.x() != 0;
    const bool notice = delta.isNull() && event->phase() != Qt::NoScrollPhase;
    if (!sideways && !notice) {
        if (event->modifiers() & Qt::ControlModifier) {
            const QPoint at = event->position().toPoint();
            Apply(editor_.ZoomWheel(delta.y(), at.x(), at.y()));
        } else {
            Apply(editor_.Wheel(delta.y()));
        }
    }
    event->accept();
}

void AnnotateLayer1::paintEvent(QPaintEvent* /*event*/) {
    const QRect frame = frameGeometry();
    const SegDrawList& list = editor_.Repaint(frame.width(), frame.height());
    // The repaint sets the counters and the Energy box, never a check box. Check boxes are left
    // alone here: a box repaints itself in the middle of its own click, and with it the dialog
    // behind it, before the click's command has run.
    SyncTexts();
    if (!list.painted) {
        return;
    }
    QPainter painter(this);
    if (list.drawImage) {
        DrawImage(painter, list);
    }
    DrawItems(painter, list.items);
}

void AnnotateLayer1::DrawImage(QPainter& painter, const SegDrawList& list) {
    const SegView& view = editor_.View();
    const WorkingImage& working = view.Working();
    if (working.width <= 0 || working.height <= 0) {
        return;
    }
    if (!pictureValid_ || pictureGeneration_ != view.WorkingGeneration()) {
        // RGB32 is what the raster engine scales fastest; the rows turn top-down on the way.
        picture_ = QImage(working.width, working.height, QImage::Format_RGB32);
        for (int row = 0; row < working.height; ++row) {
            const std::uint8_t* from = working.Pixel(0, working.height - 1 - row);
            auto* to = reinterpret_cast<QRgb*>(picture_.scanLine(row));
            for (int x = 0; x < working.width; ++x, from += 3) {
                to[x] = qRgb(from[2], from[1], from[0]);
            }
        }
        pictureGeneration_ = view.WorkingGeneration();
        pictureValid_ = true;
    }
    const SourceRect& source = list.source;
    if (source.width <= 0 || source.height <= 0) {
        return;
    }
    const DisplayRect& display = list.display;
    // Stretched as the bitmap blit stretches: nearest pixels, no smoothing; the painter clips a
    // source reaching past the picture and shrinks the target to match.
    painter.drawImage(
        QRectF(display.left, display.top, display.Width(), display.Height()), picture_,
        QRectF(source.x, source.TopDownY(working.height), source.width, source.height));
}

const SegDotSprite& AnnotateLayer1::Dot(SegPen pen) {
    SegDotSprite& dot = dots_[std::size_t(pen)];
    // Made on first use; every dot has opaque pixels.
    if (dot.runs.empty()) {
        // A round-capped line of length zero: every pixel whose centre lies within half the
        // pen's width of the point's centre.
        const SegPenStyle style = PenStyle(pen);
        const int size = std::max(style.width, 1);
        dot.image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        dot.image.fill(Qt::transparent);
        const double radius = size / 2.0;
        const double centre = (size - 1) / 2.0;
        const QRgb colour = PenColor(style).rgb();
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double dx = x - centre;
                const double dy = y - centre;
                if (dx * dx + dy * dy <= radius * radius) {
                    dot.image.setPixel(x, y, colour);
                }
            }
        }
        dot.half = size / 2;
        dot.runs = OpaqueRuns(dot.image);
    }
    return dot;
}

const SegDotSprite& AnnotateLayer1::StackedDot(SegPen under, SegPen over) {
    SegDotSprite& stacked = stackedDots_[std::size_t(under) * kSegPenCount + std::size_t(over)];
    if (stacked.runs.empty()) {
        const SegDotSprite& below = Dot(under);
        const SegDotSprite& above = Dot(over);
        const int half = std::max(below.half, above.half);
        const int size =
            half + std::max(below.image.width() - below.half, above.image.width() - above.half);
        stacked.image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        stacked.image.fill(Qt::transparent);
        QPainter painter(&stacked.image);
        painter.drawImage(half - below.half, half - below.half, below.image);
        painter.drawImage(half - above.half, half - above.half, above.image);
        painter.end();
        stacked.half = half;
        stacked.runs = OpaqueRuns(stacked.image);
    }
    return stacked;
}

void AnnotateLayer1::DrawItems(QPainter& painter, const std::vector<SegDrawItem>& items) {
    const std::optional<DirectPixels> direct = DirectPixels::Of(painter);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SegDrawItem& item = items[i];
        if (item.points.size() == 1) {
            const DialogPoint at = item.points.front();
            // A dot with another one drawn on top at the same place (a ringed point) goes out as
            // one picture of both: half the copies for the same pixels.
            const bool stacked = i + 1 < items.size() && items[i + 1].points.size() == 1 &&
                                 items[i + 1].points.front() == at;
            const SegDotSprite& dot =
                stacked ? StackedDot(item.pen, items[i + 1].pen) : Dot(item.pen);
            if (direct) {
                direct->Put(dot, at.x - dot.half, at.y - dot.half);
            } else {
                painter.drawImage(at.x - dot.half, at.y - dot.half, dot.image);
            }
            if (stacked) {
                ++i;
            }
            continue;
        }
        // A line to the position already reached draws nothing; leaving such steps out spares
        // the painter work (curves of short chords repeat every segment's end as the next
        // one's start).
        line_.clear();
        for (const DialogPoint& p : item.points) {
            const QPoint point(p.x, p.y);
            if (line_.empty() || line_.back() != point) {
                line_.push_back(point);
            }
        }
        if (line_.size() < 2) {
            continue;
        }
        if (direct && DrawLineDirect(*direct, item.pen, line_)) {
            continue;
        }
        const QPen& halo = haloPens_[std::size_t(item.pen)];
        if (halo.style() != Qt::NoPen) {
            painter.setPen(halo);
            painter.drawPolyline(line_.data(), int(line_.size()));
        }
        painter.setPen(linePens_[std::size_t(item.pen)]);
        painter.drawPolyline(line_.data(), int(line_.size()));
    }
}

}  // namespace tavlo
