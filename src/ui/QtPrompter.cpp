/*
 * Shows messages, questions and progress in Qt boxes. The questions and Inform run a modal box and
 * return once it is closed, so they belong on the GUI thread. Message may also come from another
 * thread: it then queues the text to the prompter's own thread, where a non-modal box appears
 * without holding up the caller. StartProgress hands out an object that the caller owns and steps.
 */
#include "ui/QtPrompter.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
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
        // The lambda holds its own copy of the text, because the caller goes on at once and its
        // string may be gone when the call runs.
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
    // Escape gives No here, as No is the only button with a rejecting role.
    return box.exec() != QMessageBox::No;
}

bool QtPrompter::AskOkCancel(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, kBoxTitle, QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, Parent());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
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

namespace {

class BoxProgress : public ProgressReport {
  public:
    BoxProgress(const QString& text, std::size_t total, QWidget* parent)
        : total_(total), box_(text, QStringLiteral("Cancel"), 0, kScale, parent) {
        box_.setWindowTitle(kBoxTitle);
        // Nothing else may change the document while the task reads it.
        box_.setWindowModality(Qt::ApplicationModal);
        box_.setMinimumDuration(500);
        // With auto reset on, reaching the full value would reset and hide the box while its owner
        // still holds it.
        box_.setAutoReset(false);
        box_.setValue(0);
    }
    // The box shows and answers clicks from inside setValue, which runs the event loop.
    bool Step(std::size_t done) override {
        // A cancel can arrive during setValue, hence the second look at the flag after it.
        // Progress is scaled to the bar: 1500 of 3000 gives 1500 * 1000 / 3000 = 500, a count past
        // the total stays at 1000, and an empty task shows a full bar.
        if (!box_.wasCanceled()) {
            const std::size_t clamped = std::min(done, total_);
            box_.setValue(total_ == 0 ? kScale : int(clamped * kScale / total_));
        }
        return !box_.wasCanceled();
    }

  private:
    // The bar's range, whatever the count: QProgressBar takes an int.
    static constexpr int kScale = 1000;
    std::size_t total_;
    QProgressDialog box_;
};

}  // namespace

std::unique_ptr<ProgressReport> QtPrompter::StartProgress(const std::string& text,
                                                          std::size_t total) {
    return std::make_unique<BoxProgress>(QString::fromStdString(text), total, Parent());
}

void QtPrompter::ShowQueuedMessage(const QString& text) {
    // A text already on screen is not shown twice, so a repeated failure does not pile up boxes.
    // Its entry goes when the box is destroyed, after which the same text can appear again.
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
