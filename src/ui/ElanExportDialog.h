#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlo {

// "Export ELAN...": asks for the frame rate at which image numbers become ELAN's milliseconds.
// It proposes the playback rate and takes any rate IsElanFrameRate accepts; "OK" stays greyed
// while the text is not one.
class ElanExportDialog : public QDialog {
    Q_OBJECT

  public:
    ElanExportDialog(QWidget* parent, double proposedFrameRate);

    // The rate typed, or the proposal itself (not its rounded text) while that is untouched.
    double FrameRate() const;
    bool HasValidFrameRate() const;

    QLineEdit* FrameRateEdit() const { return frameRateEdit_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // The whole command: the frame rate from this dialog (proposed from `playDelay`), a file
    // name from `host`'s save dialog, then the document's gesture layers written as an ELAN
    // document. Cancelling either dialog writes nothing; a failure is told through `prompter`.
    static void ExportDocument(CtavloDoc& doc, DocumentHost& host, Prompter& prompter,
                               std::uint32_t playDelay, QWidget* parent);
    // The name the document is signed with: the login name from the environment, or none.
    static std::string AuthorFromEnvironment();

  private:
    void UpdateOkButton();

    double proposedFrameRate_;
    QString proposedText_;
    QLineEdit* frameRateEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace tavlo
