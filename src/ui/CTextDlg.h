#pragma once

#include <string>

#include <QDialog>

class QLineEdit;

namespace tavlo {

// "Enter Name": asks for the name of a new layer. It has only OK, and neither Escape nor the
// close box backs out of it, so it always ends with a name, empty or not.
class CTextDlg : public QDialog {
    Q_OBJECT

  public:
    // The field starts with `text`; OK writes the field back into it.
    CTextDlg(std::string& text, QWidget* parent);

    QLineEdit* Edit() const { return edit_; }

    void accept() override;
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::string& text_;
    QLineEdit* edit_ = nullptr;
};

}  // namespace tavlo
