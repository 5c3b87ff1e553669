#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace tavlo {

// The user guide in a window of its own: the Markdown file rendered with its pictures, which
// are looked up beside it. A tool window that stays open beside the work; links inside the
// guide are followed in it, links out of it open in the desktop's browser.
class HelpWindow : public QDialog {
    Q_OBJECT

  public:
    explicit HelpWindow(QWidget* parent);

    // Shows the guide at `path` (a Markdown file); false when it cannot be read.
    bool ShowGuide(const QString& path);
    QTextBrowser* Browser() const { return browser_; }

  private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace tavlo
