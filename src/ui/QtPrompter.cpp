#include "ui/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace tavlo {

namespace {

const QString kBoxTitle = QStringLiteral("Tavlo");

}  // namespace

QWidget* QtPrompter::Parent() const {
    return parentWindow_ ? parentWindow_.data() : QApplication::activeWindow();
}

QtPrompter::QtPrompter(QWidget* parentWindow) : parentWindow_(parentWindow) {}

void QtPrompter::Message(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, message] { ShowQueuedMessage(message); }, Qt::QueuedConnection);
        return;
    }
    QMessageBox box(QMessageBox::Warning, kBoxTitle, message, QMessageBox::Ok, Parent());
    box.exec();
}

void QtPrompter::Inform(const std::string& text) {
    QMessageBox box(QMessageBox::Information, kBoxTitle, QString::fromStdString(text),
                    QMessageBox::Ok, Parent());
    box.exec();
}

bool QtPrompter::AskYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, kBoxTitle, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, Parent());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() != QMessageBox::No;
}

Prompter::Answer QtPrompter::AskYesNoCancel(const std::string& text) {
    QMessageBox box(QMessageBox::Question, kBoxTitle, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Parent());
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the close box are Cancel: a way back, never a silent No.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return Answer::Yes;
    }
}

void QtPrompter::ShowQueuedMessage(const QString& text) {
    if (openQueuedMessages_.contains(text)) {
        return;
    }
    openQueuedMessages_.insert(text);
    auto* box = new QMessageBox(QMessageBox::Warning, kBoxTitle, text, QMessageBox::Ok, Parent());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    connect(box, &QObject::destroyed, this, [this, text] { openQueuedMessages_.remove(text); });
    box->show();
}

}  // namespace tavlo
