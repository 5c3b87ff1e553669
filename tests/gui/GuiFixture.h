#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QSettings>
#include <QString>

#include "app/CMainFrame.h"
#include "control/RecentFileList.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "support/TestFiles.h"

namespace tavlo::test {

// The document with its exit procedure observable: by default it counts the calls and runs
// the real procedure; `passExitThrough` false only counts.
class SpyDoc : public CtavloDoc {
  public:
    using CtavloDoc::CtavloDoc;
    bool CloseAndExit() override {
        ++closeAndExitCalls;
        return passExitThrough ? CtavloDoc::CloseAndExit() : false;
    }
    int closeAndExitCalls = 0;
    bool passExitThrough = true;
};

// Writes `count` 8-bit PGM images img0000.pgm ... into `dir`. Each is `width` x `height`; the
// top half of the picture has the value `top`, the bottom half `bottom`.
void WriteSequence(const TempDir& dir, int count, int width = 8, int height = 6, int top = 128,
                   int bottom = 128);
std::string ImagePath(const TempDir& dir, int index);

// A main frame around a document, with settings in a temporary INI file and a recording
// prompter, as the application would set them up.
class GuiTest : public testing::Test {
  protected:
    GuiTest();
    ~GuiTest() override;

    // `settingsText` is the INI file's text before the frame reads it.
    void CreateFrame(const std::string& settingsText = "");
    bool Open(const std::string& path) {
        return frame_->OpenDocumentFile(QString::fromStdString(path));
    }
    // Shows the frame and makes it the active window, so that its keys reach it.
    void ShowAndActivate();
    QSettings& Settings() { return *settings_; }
    // The frame's window showing `layer`, of the window class W; null for none.
    template <class W>
    W* WindowOf(const Layer* layer) const {
        return dynamic_cast<W*>(frame_->LayerWindowOf(layer));
    }

    TempDir settingsDir_;
    TempDir sequenceDir_;
    std::unique_ptr<QSettings> settings_;
    RecordingPrompter prompter_;
    RecentFileList recentFiles_;
    std::unique_ptr<SpyDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace tavlo::test
