/*
 * Displays a Markdown guide in a text browser that fills a separate top-level window.
 */
#include "ui/HelpWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "control/HelpFile.h"

namespace tavlo {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
    setWindowTitle(QString::fromLatin1(kHelpWindowTitle));
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 820);
}

// Opening the file only tests that it can be read, because setSource returns no result; the
// browser then loads it again by itself. On false the window keeps what it showed before.
bool HelpWindow::ShowGuide(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    file.close();
    // The pictures are named relative to the guide.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()),
                        QTextDocument::MarkdownResource);
    return true;
}

}  // namespace tavlo
