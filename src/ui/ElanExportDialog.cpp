/*
 * Turns a document's gesture layers into an ELAN file. ExportDocument settles a frame rate, then a
 * file name, then writes, and giving up at either of the first two steps writes nothing. The
 * dialog object is needed even when it is not shown, since it holds the proposed rate that goes
 * into the export's input. While it is shown, each edit of the text is parsed and range-checked to
 * decide whether OK can be pressed.
 */
#include "ui/ElanExportDialog.h"

#include <optional>

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "annotation/ElanExport.h"
#include "resources/CommandIds.h"

namespace tavlo {

namespace {

// A rate in the C locale ("29.97") or the user's own ("29,97").
std::optional<double> ParseFrameRate(const QString& text) {
    bool ok = false;
    // The C locale goes first, so a text that both locales can read keeps its C meaning: "1.500"
    // is 1.5 even where the dot groups thousands.
    double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
        value = QLocale().toDouble(text.trimmed(), &ok);
    }
    return ok ? std::optional<double>(value) : std::nullopt;
}

// "name.txt" becomes "name.eaf"; without an annotation file the dialog starts empty.
std::string SuggestedFileName(const std::string& annotationFileName) {
    if (annotationFileName.empty()) {
        return {};
    }
    // A dot counts only after the last slash, so "/data.v2/notes" (dot at 5, slash at 8) has no
    // extension and becomes "/data.v2/notes.eaf".
    const std::size_t slash = annotationFileName.rfind('/');
    const std::size_t dot = annotationFileName.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? annotationFileName.substr(0, dot) : annotationFileName) + ".eaf";
}

}  // namespace

ElanExportDialog::ElanExportDialog(QWidget* parent, double proposedFrameRate)
    : QDialog(parent),
      proposedFrameRate_(proposedFrameRate),
      proposedText_(QString::number(proposedFrameRate, 'g', 6)) {
    setWindowTitle(QStringLiteral("Export ELAN"));

    frameRateEdit_ = new QLineEdit(proposedText_, this);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QString::number(IDOK));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QString::number(IDCANCEL));
    cancelButton_->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Frame rate [images per second]"), this), 0, 0);
    fields->addWidget(frameRateEdit_, 0, 1);
    // ELAN counts whole milliseconds: above 1000 images per second, images would share one.
    fields->addWidget(new QLabel(QStringLiteral("Above 0 and at most 1000."), this), 1, 1);
    fields->setRowStretch(2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(frameRateEdit_, &QLineEdit::textChanged, this, &ElanExportDialog::UpdateOkButton);
    connect(okButton_, &QPushButton::clicked, this, &ElanExportDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &ElanExportDialog::reject);

    // The edit was filled before textChanged was connected, so the button's first state has to be
    // set by hand.
    UpdateOkButton();
    frameRateEdit_->setFocus();
    frameRateEdit_->selectAll();
}

// Compares text, not numbers: a proposal of 100/3 is shown as "33.3333", and returning the stored
// value keeps the digits that the six-digit text drops. Text that cannot be read gives 0.0, which
// lies outside the range stated in the dialog.
double ElanExportDialog::FrameRate() const {
    if (frameRateEdit_->text() == proposedText_) {
        return proposedFrameRate_;
    }
    return ParseFrameRate(frameRateEdit_->text()).value_or(0.0);
}

bool ElanExportDialog::HasValidFrameRate() const {
    return IsElanFrameRate(FrameRate());
}

void ElanExportDialog::UpdateOkButton() {
    okButton_->setEnabled(HasValidFrameRate());
}

std::string ElanExportDialog::AuthorFromEnvironment() {
    // USER wins over LOGNAME, and a variable set to nothing counts as missing.
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty()) {
            return name.toStdString();
        }
    }
    return {};
}

void ElanExportDialog::ExportDocument(CtavloDoc& doc, DocumentHost& host, Prompter& prompter,
                                      std::uint32_t playDelay, QWidget* parent) {
    // A sequence with its own frame times (a video) needs no frame rate from the user.
    ElanExportDialog dialog(parent, ElanFrameRateForDelay(playDelay));
    // Image 0 answers for the whole sequence. When it has a time, the condition below skips
    // exec(), and the untouched dialog yields its proposal as the rate.
    const bool ownTimes = doc.sequence.Source().FrameTimeMs(0) >= 0;
    if (!ownTimes && (dialog.exec() != QDialog::Accepted || !dialog.HasValidFrameRate())) {
        return;
    }
    const std::optional<std::string> name = host.AskSaveFileName(
        DocumentHost::FileKind::Elan, SuggestedFileName(doc.annotationFileName));
    if (!name || name->empty()) {
        return;
    }
    ElanInput input;
    input.fps = dialog.FrameRate();
    input.author = AuthorFromEnvironment();
    input.date = ElanDateTime(QDateTime::currentDateTime());
    input.sequenceDir = doc.sequence.sequenceDir;
    input.imageType = doc.sequence.imageType;
    // These pointers lead into the document's model, so it must stay unchanged until the write
    // below returns.
    input.persons = &doc.model.Persons();
    input.gestures = &doc.model.Gestures();
    input.layers = doc.model.LayerViews();
    input.imageCount = doc.ImageCount();
    SetElanMedia(input, doc.sequence, *name);
    std::string error;
    if (!WriteElanFile(*name, input, error, WriteOptions{false, doc.writeFault})) {
        prompter.Message("Cannot save \"" + *name + "\": " + error + ".");
    }
}

}  // namespace tavlo
