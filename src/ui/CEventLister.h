#pragma once

#include <QDialog>

#include "document/CtavloDoc.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tavlo {

// The Event Lister: one line per gesture event of every Layer 3, as of the last Refresh, and a
// jump to an event's gesture start on a double-click. It only reads the document. A tool window
// made once and then only shown or hidden: Enter, Escape and the close box hide it.
class CEventLister : public QDialog {
    Q_OBJECT

  public:
    // The template is 512 x 191 dialog units. A dialog unit is fixed here at a quarter of 7
    // pixels across and an eighth of 13 pixels down (the base units of a common sans-serif face
    // at 96 dpi), as in the other windows drawn from templates: 896 x 310 pixels at least, and
    // wider where the face's columns need it.
    static constexpr int kInitialWidth = 512 * 7 / 4;
    static constexpr int kInitialHeight = 191 * 13 / 8;

    CEventLister(CtavloDoc& doc, QWidget* parent);

    // Rebuilds the list from the document's layers and events, as the Refresh button does.
    void Refresh();

    QLabel* Header() const { return header_; }
    QListWidget* List() const { return list_; }
    QPushButton* RefreshButton() const { return refreshButton_; }
    QCheckBox* FilterBox() const { return filterBox_; }

    // Enter and Escape: hide.
    void accept() override;
    void reject() override;

  signals:
    void VisibilityChanged();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void JumpToLine(int row);

    CtavloDoc& doc_;
    QLabel* header_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QCheckBox* filterBox_ = nullptr;
};

}  // namespace tavlo
