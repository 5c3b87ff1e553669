#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "platform/Prompter.h"

namespace tavlo {

// Message boxes for the running program. On the GUI thread they are modal; from any other
// thread (the loader reports files it cannot read) the box is handed to the GUI thread and
// shown without waiting, since the GUI thread may itself be waiting for that other thread.
class QtPrompter : public QObject, public Prompter {
    Q_OBJECT

  public:
    explicit QtPrompter(QWidget* parentWindow = nullptr);

    // The window the boxes belong to (the main frame once it exists).
    void SetParentWindow(QWidget* parentWindow) { parentWindow_ = parentWindow; }

    void Message(const std::string& text) override;
    void Inform(const std::string& text) override;
    // Questions need an answer, so they are asked on the GUI thread only.
    bool AskYesNo(const std::string& text) override;
    // OK and Cancel ("Current object will be deleted!"); Escape and the close box are Cancel.
    bool AskOkCancel(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;
    // A modal progress box with Cancel, shown only when the task lasts beyond half a second.
    std::unique_ptr<ProgressReport> StartProgress(const std::string& text,
                                                  std::size_t total) override;

  private:
    // The boxes' owner: the window set above, else whichever window is active.
    QWidget* Parent() const;
    // GUI thread: a box that does not block. While one with the same text is open, a repeat is
    // not stacked on top of it (the loader may meet the same bad file again and again).
    void ShowQueuedMessage(const QString& text);

    QPointer<QWidget> parentWindow_;
    QSet<QString> openQueuedMessages_;
};

}  // namespace tavlo
