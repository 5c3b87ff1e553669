#pragma once

#include <string>

#include <QDialog>

#include "lists/NameList.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavlo {

class CtavloDoc;

// What the Gesture/Action Lister and the Person/Modality Lister share: a hint, an edit field
// above an always-open list showing one of the document's vocabularies in its sorted order,
// Add (the default button) and Delete. The two differ in their list, their titles and what a
// double-click on an entry does. Tool windows: Escape and Enter's OK do nothing, the close box
// hides.
class CNameListerDlg : public QDialog {
    Q_OBJECT

  public:
    const NameList& List() const { return list_; }
    // Shows the list anew and retitles the window from its lock: the list was changed outside
    // the window (emptied for a new sequence, filled from an annotation file, locked).
    void Refresh();

    QLineEdit* Edit() const { return edit_; }
    QListWidget* ListWidget() const { return listWidget_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }

    void accept() override;
    void reject() override;

  signals:
    void VisibilityChanged();

  protected:
    // `list` is one of `document`'s two lists; the document adds and deletes entries, since it
    // holds the layers and events that refer to them.
    CNameListerDlg(CtavloDoc& document, const NameList& list, int templateId, const char* hint,
                   QWidget* parent);

    virtual std::string Title(bool locked) const = 0;
    // A double-click on entry `index`: applies it to the current layer where that is allowed.
    virtual void ApplyEntry(int index) = 0;

    // Ctrl+Z and Alt+Backspace, Ctrl+Y and Ctrl+Shift+Z undo and redo the document's edits
    // from any control of the window (UndoKeys.h).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnEdited();
    void OnSelectionChanged(int row);
    void OnAdd();
    void OnDelete();

    CtavloDoc& document_;
    const NameList& list_;
    QLineEdit* edit_ = nullptr;
    QListWidget* listWidget_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    // Rebuilding the list moves its current row; that is no choice of the user's.
    bool refreshing_ = false;
};

}  // namespace tavlo
