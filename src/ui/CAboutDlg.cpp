/*
 * Builds the about box once, in its constructor: every widget is a child of the dialog, which
 * deletes it, and OK closes the box through accept().
 */
#include "ui/CAboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "resources/CommandIds.h"
#include "resources/Icons.h"

namespace tavlo {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tavlo"));

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    auto* hint = new QLabel(QString::fromLatin1(kHintText), this);
    hint->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // The object name is the command id in decimal, so the button can be looked up by number.
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(version, 0, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    // Row 1, columns 1 and 2: the hint wraps beneath both the version and OK, beside the two-row
    // icon.
    layout->addWidget(hint, 1, 1, 1, 2);
    layout->setColumnStretch(1, 1);
    // About the size the box always had (235 x 90 dialog units).
    setMinimumWidth(352);
}

}  // namespace tavlo
