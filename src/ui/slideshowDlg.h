#pragma once

#include <QDialog>
#include <QSettings>

#include "control/Playback.h"
#include "control/SlideShowCoupling.h"
#include "platform/Prompter.h"

class QLineEdit;
class QPushButton;

namespace tavlo {

// "SlideShow FPS": the timer period typed as a delay in milliseconds or as frames per second.
// The two fields follow each other as the user types; "OK" stores the delay as the playback
// period and in "Settings"/"SlideShowTime".
//
// While the user types in a field, only the other field is rewritten; the field being typed in
// takes its final text when the user leaves it or confirms, so that a rate such as 30 can be
// typed digit by digit.
class slideshowDlg : public QDialog {
    Q_OBJECT

  public:
    slideshowDlg(QWidget* parent, PlaybackState& playback, QSettings& settings, Prompter& prompter);
    ~slideshowDlg() override;

    QLineEdit* DelayEdit() const { return delayEdit_; }
    QLineEdit* FpsEdit() const { return fpsEdit_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    const SlideShowFields& Fields() const { return fields_; }

    // "OK": both fields are read with validation; only valid values are stored and close the
    // dialog, otherwise the warning is shown and the focus goes back to the field.
    void accept() override;

  private:
    QLineEdit* Edit(SlideShowField field) const;
    void OnTextEdited(SlideShowField field);
    void OnEditingFinished(SlideShowField field);

    PlaybackState& playback_;
    QSettings& settings_;
    Prompter& prompter_;
    SlideShowFields fields_;
    QLineEdit* delayEdit_ = nullptr;
    QLineEdit* fpsEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace tavlo
