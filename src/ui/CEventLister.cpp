#include "ui/CEventLister.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "annotation/EventListerLines.h"
#include "resources/CommandIds.h"

namespace tavlo {

namespace {

// Each item keeps the gesture start of its event, the value a double-click jumps to.
constexpr int kGestureStartRole = Qt::UserRole;

bool IsEnterKey(const QKeyEvent& event) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    return enter && (event.modifiers() == Qt::NoModifier ||
                     (event.key() == Qt::Key_Enter && event.modifiers() == Qt::KeypadModifier));
}

}  // namespace

CEventLister::CEventLister(CtavloDoc& doc, QWidget* parent) : QDialog(parent, Qt::Tool), doc_(doc) {
    setObjectName(QString::number(IDD_EVENTLISTER));
    setWindowTitle(QStringLiteral("Event Lister"));

    // The lines are padded into columns: only a fixed-width face lines them up under each
    // other and under the header.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);

    header_ = new QLabel(QString::fromLatin1(kEventListerHeader), this);
    header_->setObjectName(QString::number(IDC_EVENTLISTER_HEADER));
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(fixed);

    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(IDC_EVENTLISTER_LIST));
    list_->setFont(fixed);
    list_->setSortingEnabled(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(20);

    refreshButton_ = new QPushButton(QStringLiteral("Refresh"), this);
    refreshButton_->setObjectName(QString::number(IDC_EVENTLISTER_REFRESH));
    filterBox_ = new QCheckBox(QStringLiteral("Filter"), this);
    filterBox_->setObjectName(QString::number(IDC_EVENTLISTER_FILTER));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refreshButton_);
    buttons->addWidget(filterBox_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // Wide enough for every column, the template's width at least. The lines share the
    // header's layout, so the header's text is as wide as the widest line; the list adds its
    // frame, an item's text margins and a vertical scroll bar for a long list, the window its
    // margins.
    const int textWidth =
        QFontMetrics(fixed).horizontalAdvance(QString::fromLatin1(kEventListerHeader));
    const int itemMargins =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    const int listWidth = textWidth + itemMargins + 2 * list_->frameWidth() +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const QMargins margins = layout->contentsMargins();
    resize(std::max(kInitialWidth, margins.left() + margins.right() +
                                       std::max(listWidth, header_->sizeHint().width())),
           kInitialHeight);

    connect(refreshButton_, &QPushButton::clicked, this, &CEventLister::Refresh);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { JumpToLine(list_->row(item)); });
}

void CEventLister::Refresh() {
    list_->clear();
    header_->setText(QString::fromLatin1(kEventListerHeader));
    const std::vector<EventListerLine> lines = BuildEventListerLines(
        doc_.model.LayerViews(), doc_.model.Persons(), doc_.model.Gestures(), doc_.ImageCount(), filterBox_->isChecked());
    for (const EventListerLine& line : lines) {
        auto* item = new QListWidgetItem(QString::fromStdString(line.text));
        item->setData(kGestureStartRole, line.gestureStart);
        list_->addItem(item);
    }
}

void CEventLister::JumpToLine(int row) {
    const QListWidgetItem* item = list_->item(row);
    if (item == nullptr) {
        return;
    }
    // A listed gesture start lies below the image count of its refresh, an int, so the
    // difference fits; a line left from an earlier sequence wraps around like any step.
    const int gestureStart = int(item->data(kGestureStartRole).toUInt());
    doc_.NextImage(gestureStart - doc_.sequence.currentIndex);
}

void CEventLister::accept() {
    hide();
}

void CEventLister::reject() {
    hide();
}

bool CEventLister::event(QEvent* event) {
    // The main frame's window shortcuts reach into the tool windows it owns, and its Escape is
    // File Close: claimed here, Escape and Enter stay this window's OK and Cancel.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (IsEnterKey(key) || key.matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void CEventLister::keyPressEvent(QKeyEvent* event) {
    // Enter is OK, which hides the window. A focused Refresh button never passes Enter on: it
    // takes it as its own click.
    if (IsEnterKey(*event)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CEventLister::closeEvent(QCloseEvent* event) {
    hide();
    event->accept();
}

void CEventLister::showEvent(QShowEvent* event) {
    // Whoever opens the lister wants to see the events as they are now, not an empty list.
    Refresh();
    QDialog::showEvent(event);
    emit VisibilityChanged();
}

void CEventLister::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit VisibilityChanged();
}

}  // namespace tavlo
