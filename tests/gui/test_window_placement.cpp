#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "GuiFixture.h"
#include "ui/CEventLister.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CVideoViewDlg.h"

namespace tavlo::test {
namespace {

// The frames (title bars included) of the windows a user sees.
struct Named {
    std::string name;
    QRect frame;
};

class WindowPlacement : public GuiTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080))
            << "run with the screens of screens-1920x1080.json";
    }
    std::vector<Named> Frames() const {
        std::vector<Named> frames = {{"main", frame_->frameGeometry()},
                                     {"viewer", frame_->VideoViewer()->frameGeometry()},
                                     {"gestures", frame_->GestureLister()->frameGeometry()},
                                     {"persons", frame_->PersonLister()->frameGeometry()},
                                     {"events", frame_->EventLister()->frameGeometry()}};
        for (std::size_t i = 0; i < doc_->model.Layers().size(); ++i) {
            auto* window = WindowOf<QWidget>(doc_->model.Layers()[i]);
            frames.push_back({"layer " + std::to_string(i), window->frameGeometry()});
        }
        return frames;
    }
    void OpenAndShowAll() {
        WriteSequence(sequenceDir_, 4);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
        frame_->EventLister()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_->EventLister()));
    }
};

TEST_F(WindowPlacement, FirstStartPutsEveryWindowSideBySideOnTheScreen) {
    CreateFrame();
    ShowAndActivate();
    OpenAndShowAll();
    doc_->model.BuildPersons().AddEntry("anna");
    doc_->model.BuildGestures().AddEntry("wave");
    doc_->model.AddLayer(LayerType::Gestures, "talk");
    QApplication::processEvents();

    const QRect screen(0, 0, 1920, 1080);
    const std::vector<Named> frames = Frames();
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].name);
        EXPECT_TRUE(screen.contains(frames[i].frame)) << "wholly on the screen";
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            EXPECT_FALSE(frames[i].frame.intersects(frames[j].frame)) << "over " << frames[j].name;
        }
    }
    // The main window keeps its first size at the screen's corner; the others go beside it.
    EXPECT_EQ(frame_->pos(), QPoint(0, 0));
    EXPECT_EQ(frame_->size(), QSize(640, 480));
    EXPECT_EQ(frame_->VideoViewer()->frameGeometry().left(), frame_->frameGeometry().right() + 1);

    // A Layer 1/2 opened later finds no free room of its size: it stays wholly on the screen
    // and covers neither the main window nor a lister.
    doc_->model.AddLayer(LayerType::Segmentation, "hand");
    QApplication::processEvents();
    const QRect layer = Frames().back().frame;
    EXPECT_TRUE(screen.contains(layer));
    for (const Named& other : Frames()) {
        if (other.name == "main" || other.name == "gestures" || other.name == "persons") {
            EXPECT_FALSE(other.frame.intersects(layer)) << other.name;
        }
    }
}

TEST_F(WindowPlacement, StoredPlacesWinAndComeBackOntoAScreen) {
    // The gesture lister was on the second screen; the viewer on a screen that is gone.
    CreateFrame(
        "[Windows]\nMF1=100\nMF2=50\nMF3=400\nMF4=600\n"
        "GW1=2000\nGW2=100\nGW3=300\nGW4=290\n"
        "VV1=4000\nVV2=2500\nVV3=350\nVV4=450\n");
    EXPECT_EQ(frame_->pos(), QPoint(100, 50));
    EXPECT_EQ(frame_->size(), QSize(600, 400));
    ShowAndActivate();
    OpenAndShowAll();
    EXPECT_EQ(frame_->GestureLister()->pos(), QPoint(2000, 100));
    EXPECT_EQ(frame_->GestureLister()->size(), QSize(290, 300));
    // Brought back onto the primary screen, wholly on it.
    const QRect viewer(frame_->VideoViewer()->pos(), frame_->VideoViewer()->size());
    EXPECT_EQ(viewer, QRect(1920 - 450, 1080 - 350, 450, 350));

    // A main window left on a screen that is gone comes back too.
    Settings().setValue("Windows/MF1", -3000);
    Settings().setValue("Windows/MF2", 200);
    CMainFrame other(*doc_, Settings(), prompter_, recentFiles_);
    EXPECT_EQ(other.pos(), QPoint(0, 200));
}

TEST_F(WindowPlacement, LayerWindowsComeBackByTypeAndOrder) {
    CreateFrame();
    ShowAndActivate();
    OpenAndShowAll();
    doc_->model.BuildPersons().AddEntry("anna");
    doc_->model.BuildGestures().AddEntry("wave");
    auto* firstGestures = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Gestures, "one"));
    auto* segmentation = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Segmentation, "hand"));
    auto* secondGestures = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Gestures, "two"));
    firstGestures->move(30, 600);
    segmentation->move(900, 100);
    secondGestures->move(800, 700);

    // Opening another sequence stores the places and lets the layers go.
    TempDir other;
    WriteSequence(other, 2);
    prompter_.choices = {Prompter::Answer::No};
    ASSERT_TRUE(Open(ImagePath(other, 0)));
    ASSERT_TRUE(doc_->model.Layers().empty());
    EXPECT_EQ(Settings().value("Windows/Layer3-1-1").toInt(), 30);
    EXPECT_EQ(Settings().value("Windows/Layer3-2-2").toInt(), 700);

    // New layers of the same types, in another order, find their places again.
    doc_->model.BuildPersons().AddEntry("anna");
    doc_->model.BuildGestures().AddEntry("wave");
    auto* segmentationAgain = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Segmentation, "hand"));
    auto* firstAgain = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Gestures, "one"));
    auto* secondAgain = WindowOf<QWidget>(doc_->model.AddLayer(LayerType::Gestures, "two"));
    EXPECT_EQ(segmentationAgain->pos(), QPoint(900, 100));
    EXPECT_EQ(firstAgain->pos(), QPoint(30, 600));
    EXPECT_EQ(secondAgain->pos(), QPoint(800, 700));
}

}  // namespace
}  // namespace tavlo::test
