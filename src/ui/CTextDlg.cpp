/*
 * Edits a caller's string through a reference, writing it back only when accept runs.
 */
#include "ui/CTextDlg.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/CommandIds.h"

namespace tavlo {

// The reference is kept, so `text` must outlive the dialog.
CTextDlg::CTextDlg(std::string& text, QWidget* parent) : QDialog(parent), text_(text) {
    setObjectName(QString::number(IDD_TEXT));
    setWindowTitle(QStringLiteral("Enter Name"));
    edit_ = new QLineEdit(QString::fromStdString(text), this);
    edit_->setObjectName(QString::number(IDC_TEXT_NAME));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CTextDlg::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(ok, 0, Qt::AlignRight);
    edit_->setFocus();
}

void CTextDlg::accept() {
    // Stored before the base call, which hides the dialog and ends a running exec().
    text_ = edit_->text().toStdString();
    QDialog::accept();
}

// QDialog sends Escape here; the empty body keeps the dialog open.
void CTextDlg::reject() {}

void CTextDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace tavlo
