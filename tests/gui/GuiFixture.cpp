/*
 * Builds a main frame around a spy document for GUI tests, takes both down again, and writes the
 * grey picture files the tests open. CreateFrame must run before Open, Settings or
 * ShowAndActivate, which dereference what it creates. The prompter and temporary directories are
 * plain members, so they outlive the frame and document.
 */
#include "GuiFixture.h"

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QTest>

namespace tavlo::test {

GuiTest::GuiTest() = default;

GuiTest::~GuiTest() {
    // Null if CreateFrame never ran. The host pointer is cleared because the frame it names is
    // destroyed before the document.
    if (doc_) {
        doc_->StopLoader();
        doc_->SetHost(nullptr);
    }
    frame_.reset();
    doc_.reset();
    settings_.reset();
}

void GuiTest::CreateFrame(const std::string& settingsText) {
    const std::string iniPath = settingsDir_.Write("Tavlo.conf", settingsText);
    settings_ = std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat);
    doc_ = std::make_unique<SpyDoc>(prompter_);
    frame_ = std::make_unique<CMainFrame>(*doc_, *settings_, prompter_, recentFiles_);
    doc_->SetHost(frame_.get());
    // Questions about saving are answered Yes by the prompter; the file dialog they lead to
    // is cancelled here rather than left waiting for a user.
    frame_->SetSaveFileChooser(
        [](DocumentHost::FileKind, const std::string&) { return std::optional<std::string>(); });
}

void WriteSequence(const TempDir& dir, int count, int width, int height, int top, int bottom) {
    std::vector<int> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division: at height 5, rows 0 and 1 get `top`, rows 2 to 4 `bottom`.
            samples.push_back(y < height / 2 ? top : bottom);
        }
    }
    const std::vector<std::uint8_t> file = MakePGM(width, height, 255, samples);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        dir.Write(name, file);
    }
}

std::string ImagePath(const TempDir& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "img%04d.pgm", index);
    return (dir.Path() / name).string();
}

void GuiTest::ShowAndActivate() {
    frame_->show();
    frame_->activateWindow();
    // A failure returns from this function only; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->FocusView();
}

}  // namespace tavlo::test
