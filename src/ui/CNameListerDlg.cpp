#include "ui/CNameListerDlg.h"

#include <initializer_list>

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/CtavloDoc.h"
#include "resources/CommandIds.h"
#include "ui/UndoKeys.h"

namespace tavlo {

CNameListerDlg::CNameListerDlg(CtavloDoc& document, const NameList& list, int templateId,
                               const char* hint, QWidget* parent)
    : QDialog(parent, Qt::Tool), document_(document), list_(list) {
    setObjectName(QString::number(templateId));

    auto* hintLabel = new QLabel(QString::fromLatin1(hint), this);
    hintLabel->setWordWrap(true);

    // The combination of edit field and list the vocabulary is typed into; together they are
    // control 1011.
    auto* combo = new QWidget(this);
    combo->setObjectName(QString::number(IDC_LISTER_LIST));
    edit_ = new QLineEdit(combo);
    listWidget_ = new QListWidget(combo);
    listWidget_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The window keeps the size stored for it; the list takes whatever height is left.
    listWidget_->setMinimumHeight(20);
    auto* comboLayout = new QVBoxLayout(combo);
    comboLayout->setContentsMargins(0, 0, 0, 0);
    comboLayout->setSpacing(0);
    comboLayout->addWidget(edit_);
    comboLayout->addWidget(listWidget_);

    addButton_ = new QPushButton(QStringLiteral("Add"), this);
    addButton_->setObjectName(QString::number(IDC_LISTER_ADD));
    addButton_->setDefault(true);
    deleteButton_ = new QPushButton(QStringLiteral("Delete"), this);
    deleteButton_->setObjectName(QString::number(IDC_LISTER_DELETE));
    deleteButton_->setEnabled(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(hintLabel, 0, 0, 1, 2);
    layout->addWidget(combo, 1, 0, 1, 2);
    layout->addWidget(addButton_, 2, 0);
    layout->addWidget(deleteButton_, 2, 1);

    connect(edit_, &QLineEdit::textEdited, this, &CNameListerDlg::OnEdited);
    connect(listWidget_, &QListWidget::currentRowChanged, this,
            &CNameListerDlg::OnSelectionChanged);
    // Clicking the entry that is already chosen chooses it again (after typing, say).
    connect(listWidget_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnSelectionChanged(listWidget_->row(item)); });
    connect(listWidget_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ApplyEntry(listWidget_->row(item)); });
    connect(addButton_, &QPushButton::clicked, this, &CNameListerDlg::OnAdd);
    connect(deleteButton_, &QPushButton::clicked, this, &CNameListerDlg::OnDelete);

    // The main window's Undo and Redo keys reach this window as shared shortcuts, but the edit
    // field claims them before any shortcut, even with nothing of its own to undo.
    for (QWidget* control :
         std::initializer_list<QWidget*>{edit_, listWidget_, addButton_, deleteButton_}) {
        control->installEventFilter(this);
    }
}

bool CNameListerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        ForwardUndoKeys(document_, *static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CNameListerDlg::Refresh() {
    refreshing_ = true;
    listWidget_->clear();
    for (const std::string& entry : list_.Entries()) {
        listWidget_->addItem(QString::fromStdString(entry));
    }
    listWidget_->setCurrentRow(-1);
    refreshing_ = false;
    setWindowTitle(QString::fromStdString(Title(list_.IsLocked())));
}

void CNameListerDlg::OnEdited() {
    deleteButton_->setEnabled(false);
    addButton_->setEnabled(true);
}

void CNameListerDlg::OnSelectionChanged(int row) {
    if (refreshing_ || row < 0) {
        return;
    }
    // As in a combination box, the chosen entry appears in the edit field.
    edit_->setText(listWidget_->item(row)->text());
    deleteButton_->setEnabled(true);
    addButton_->setEnabled(false);
    deleteButton_->setFocus(Qt::OtherFocusReason);
}

void CNameListerDlg::OnAdd() {
    document_.model.AddListEntry(list_, edit_->text().toStdString());
    // setText, not clear(): clear() is an edit the field itself can undo, so the next Ctrl+Z
    // would bring the name back into the field instead of taking the Add back.
    edit_->setText(QString());
    Refresh();
}

void CNameListerDlg::OnDelete() {
    document_.model.DeleteListEntry(list_, listWidget_->currentRow());
    Refresh();
    // Whether the entry went or was refused as in use, nothing is chosen any more: the name
    // left in the field with Add disabled would only have to be erased before the next one.
    // The field is emptied and ready for typing, as after Add, and Ctrl+Z reaches the document.
    edit_->setText(QString());
    deleteButton_->setEnabled(false);
    addButton_->setEnabled(true);
    edit_->setFocus(Qt::OtherFocusReason);
}

void CNameListerDlg::accept() {}

void CNameListerDlg::reject() {}

void CNameListerDlg::closeEvent(QCloseEvent* event) {
    hide();
    event->accept();
}

void CNameListerDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit VisibilityChanged();
}

void CNameListerDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit VisibilityChanged();
}

}  // namespace tavlo
