/*
 * Lets the user set the slide show period through two coupled text boxes. A keystroke copies both
 * boxes into fields_, has CoupleFields bring the two into step and writes the result to the other
 * box only; leaving a box shows the text fields_ holds for it. Confirming reads both boxes again,
 * and only a successful TransferIn lets the delay reach the playback state and the settings.
 */
#include "ui/slideshowDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "control/AppSettings.h"
#include "resources/CommandIds.h"

namespace tavlo {

slideshowDlg::slideshowDlg(QWidget* parent, PlaybackState& playback, QSettings& settings,
                           Prompter& prompter)
    : QDialog(parent),
      playback_(playback),
      settings_(settings),
      prompter_(prompter),
      fields_(InitialFields(playback.playDelay)) {
    setWindowTitle(QStringLiteral("SlideShow FPS"));

    delayEdit_ = new QLineEdit(QString::fromStdString(fields_.delayText), this);
    delayEdit_->setObjectName(QString::number(IDC_DELAY));
    fpsEdit_ = new QLineEdit(QString::fromStdString(fields_.fpsText), this);
    fpsEdit_->setObjectName(QString::number(IDC_FPS));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QString::number(IDOK));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QString::number(IDCANCEL));
    // Otherwise Cancel would become the default button on taking the focus, and Enter would then
    // cancel instead of confirm.
    cancelButton_->setAutoDefault(false);

    auto* fieldsLayout = new QGridLayout;
    fieldsLayout->addWidget(new QLabel(QStringLiteral("Slide Show Delay [ms]"), this), 0, 0);
    fieldsLayout->addWidget(delayEdit_, 0, 1);
    fieldsLayout->addWidget(new QLabel(QStringLiteral("Slide Show FPS"), this), 1, 0);
    fieldsLayout->addWidget(fpsEdit_, 1, 1);
    fieldsLayout->setRowStretch(2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fieldsLayout, 1);
    layout->addLayout(buttons);

    // textEdited fires for the user's typing but not for setText, so rewriting the partner box
    // does not call OnTextEdited in turn.
    connect(delayEdit_, &QLineEdit::textEdited, this,
            [this] { OnTextEdited(SlideShowField::Delay); });
    connect(fpsEdit_, &QLineEdit::textEdited, this, [this] { OnTextEdited(SlideShowField::Fps); });
    connect(delayEdit_, &QLineEdit::editingFinished, this,
            [this] { OnEditingFinished(SlideShowField::Delay); });
    connect(fpsEdit_, &QLineEdit::editingFinished, this,
            [this] { OnEditingFinished(SlideShowField::Fps); });
    connect(okButton_, &QPushButton::clicked, this, &slideshowDlg::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &slideshowDlg::reject);

    delayEdit_->setFocus();
    delayEdit_->selectAll();
}

slideshowDlg::~slideshowDlg() {
    // The edits are deleted after this part of the dialog (by QWidget, as children) and report
    // "editing finished" as the focus leaves them on the way: the handlers would then read
    // fields that are gone.
    delayEdit_->disconnect(this);
    fpsEdit_->disconnect(this);
}

QLineEdit* slideshowDlg::Edit(SlideShowField field) const {
    return field == SlideShowField::Delay ? delayEdit_ : fpsEdit_;
}

void slideshowDlg::OnTextEdited(SlideShowField field) {
    const SlideShowField other =
        field == SlideShowField::Delay ? SlideShowField::Fps : SlideShowField::Delay;
    fields_.Text(field) = Edit(field)->text().toStdString();
    fields_.Text(other) = Edit(other)->text().toStdString();
    const std::optional<FieldError> error = CoupleFields(fields_, field);
    const QString otherText = QString::fromStdString(fields_.Text(other));
    // setText moves the cursor to the end and clears the box's undo history, so it is called only
    // for a real change.
    if (Edit(other)->text() != otherText) {
        Edit(other)->setText(otherText);
    }
    if (error && ReportWhileTyping(fields_, *error)) {
        prompter_.Message(error->message);
    }
}

void slideshowDlg::OnEditingFinished(SlideShowField field) {
    const QString text = QString::fromStdString(fields_.Text(field));
    if (Edit(field)->text() != text) {
        Edit(field)->setText(text);
    }
}

// Reads the boxes afresh instead of relying on the last keystroke, since text set by code does not
// pass through OnTextEdited. After an error nothing is stored and the dialog stays open with the
// refused text selected for retyping.
void slideshowDlg::accept() {
    fields_.delayText = delayEdit_->text().toStdString();
    fields_.fpsText = fpsEdit_->text().toStdString();
    if (const std::optional<FieldError> error = TransferIn(fields_)) {
        prompter_.Message(error->message);
        Edit(error->field)->setFocus();
        Edit(error->field)->selectAll();
        return;
    }
    playback_.playDelay = fields_.delay;
    WriteSlideShowTime(settings_, fields_.delay);
    QDialog::accept();
}

}  // namespace tavlo
