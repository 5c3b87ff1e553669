#include <functional>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include "GuiFixture.h"
#include "layers/GestureEvent.h"
#include "resources/CommandIds.h"
#include "ui/CEventLister.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CVideoViewDlg.h"

namespace tavlo::test {
namespace {

const std::string kGap(4, ' ');

// A number as the lister writes it, right-aligned in the width of its column's heading.
std::string Num(int value) {
    const std::string digits = std::to_string(value);
    return std::string(12 - digits.size(), ' ') + digits;
}

GestureEvent Event(std::uint32_t gestureStart, std::uint32_t strokeStart, std::uint32_t strokeEnd,
                   std::uint32_t gestureEnd, int gestureIndex) {
    GestureEvent event;
    event.gesture = {gestureStart, gestureEnd, false};
    event.stroke = {strokeStart, strokeEnd, false};
    event.gestureIndex = gestureIndex;
    return event;
}

class EventListerTest : public GuiTest {
  protected:
    void OpenSequence(int count, int index) {
        CreateFrame();
        doc_->sequence.bayerPattern = 0;  // plain grey pictures
        WriteSequence(sequenceDir_, count);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, index)));
        lister_ = frame_->EventLister();
        ASSERT_NE(lister_, nullptr);
    }
    // Layers made through the document, as the menu and the file reader make them: with the
    // frame as host they are real layer windows, shown.
    Layer& AddGestureLayer(int modality) {
        Layer* layer = doc_->model.AddLayer(LayerType::Gestures, "gestures");
        layer->SetModality(modality, doc_->model.Persons());
        return *layer;
    }
    static void AddEvent(Layer& layer, const GestureEvent& event) { layer.Events()->Append(event); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int row = 0; row < lister_->List()->count(); ++row) {
            lines.push_back(lister_->List()->item(row)->text().toStdString());
        }
        return lines;
    }
    std::vector<std::string> Prefixes() const {
        std::vector<std::string> prefixes;
        for (const std::string& line : Lines()) {
            prefixes.push_back(line.substr(0, 10));
        }
        return prefixes;
    }
    void ShowLister() {
        lister_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lister_));
    }
    // Press and release, then the second press the system reports as the double-click.
    void DoubleClickRow(int row) {
        QListWidget* list = lister_->List();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    CEventLister* lister_ = nullptr;
};

// At its first size every column shows, the last one (Gesture_End) included: the header is
// not cut and the longest lines fit beside the scroll bar of a long list.
TEST_F(EventListerTest, TheFirstSizeShowsEveryColumn) {
    OpenSequence(20, 0);
    doc_->model.BuildPersons().AddEntry("a_person_name_of_20c");
    doc_->model.BuildGestures().AddEntry("a_gesture_name_of_20");
    Layer& layer = AddGestureLayer(0);
    // Starts within the sequence, ends as far as the columns go.
    for (std::uint32_t i = 0; i < 40; ++i) {
        AddEvent(layer, Event(i % 20, 4000000000u, 4000000000u, 4000000000u + i, 0));
    }
    ShowLister();
    lister_->RefreshButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(lister_->List()->count(), 40);
    const std::string last = Lines().back();
    EXPECT_EQ(last.size(), 122u);
    EXPECT_EQ(last.substr(last.size() - 10), "4000000039");
    EXPECT_NE(last.find("a_person_name_of_20c    a_gesture_name_of_20"), std::string::npos);
    EXPECT_TRUE(lister_->List()->verticalScrollBar()->isVisible());
    EXPECT_EQ(lister_->List()->horizontalScrollBar()->maximum(), 0) << "no line is cut";
    const QFontMetrics metrics(lister_->List()->font());
    EXPECT_GE(lister_->List()->viewport()->width(),
              metrics.horizontalAdvance(QString::fromStdString(last)));
    EXPECT_GE(lister_->Header()->contentsRect().width(),
              metrics.horizontalAdvance(lister_->Header()->text()))
        << "the header shows Gesture_End whole";
}

TEST_F(EventListerTest, RefreshSetsTheHeaderAndNumbersLayersByTheirPosition) {
    OpenSequence(20, 0);
    EXPECT_EQ(lister_->objectName(), QString("152"));
    EXPECT_EQ(lister_->windowTitle(), QString("Event Lister"));
    EXPECT_EQ(lister_->height(), 310);
    EXPECT_GE(lister_->width(), 896);
    EXPECT_EQ(lister_->Header()->objectName(), QString("1036"));
    EXPECT_EQ(lister_->List()->objectName(), QString("1035"));
    EXPECT_EQ(lister_->RefreshButton()->objectName(), QString("1012"));
    EXPECT_EQ(lister_->RefreshButton()->text(), QString("Refresh"));
    EXPECT_EQ(lister_->FilterBox()->objectName(), QString("1037"));
    EXPECT_EQ(lister_->FilterBox()->text(), QString("Filter"));
    EXPECT_FALSE(lister_->FilterBox()->isChecked());
    // Columns line up only when every character is as wide as every other.
    const QFontMetrics metrics(lister_->List()->font());
    EXPECT_EQ(metrics.horizontalAdvance(QString("iiii")),
              metrics.horizontalAdvance(QString("WWWW")));
    EXPECT_EQ(metrics.horizontalAdvance(QString(" ")), metrics.horizontalAdvance(QString("0")));
    EXPECT_EQ(lister_->Header()->font(), lister_->List()->font());
    // The header is there from the start: no placeholder text before the first Refresh.
    const QString header = QString(
        "Event   Layer Person                  Gesture                 "
        "Action_Start    Stroke_Start      Stroke_End     Gesture_End");
    EXPECT_EQ(lister_->Header()->text(), header);

    // No Layer 3 yet: only the header.
    lister_->RefreshButton()->click();
    EXPECT_EQ(lister_->Header()->text(), header);
    EXPECT_EQ(lister_->List()->count(), 0);

    doc_->model.BuildPersons().AddEntry("subject1");
    doc_->model.BuildGestures().AddEntry("point");
    doc_->model.BuildGestures().AddEntry("wave");
    doc_->model.AddLayer(LayerType::Segmentation, "hand");
    Layer& first = AddGestureLayer(0);
    doc_->model.AddLayer(LayerType::Segmentation, "arm");
    Layer& second = AddGestureLayer(0);
    AddEvent(first, Event(7, 8, 9, 10, 0));
    AddEvent(second, Event(2, 3, 4, 5, 1));
    AddEvent(first, Event(2, 2, 2, 2, 1));
    // Changes show only at the next Refresh.
    EXPECT_EQ(lister_->List()->count(), 0);

    lister_->RefreshButton()->click();
    const std::string subject = "subject1" + std::string(12, ' ');
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "0000    01    " + subject + kGap + "wave" + std::string(16, ' ') +
                               kGap + Num(2) + kGap + Num(2) + kGap + Num(2) + kGap + Num(2),
                           "0001    03    " + subject + kGap + "wave" + std::string(16, ' ') +
                               kGap + Num(2) + kGap + Num(3) + kGap + Num(4) + kGap + Num(5),
                           "0002    01    " + subject + kGap + "point" + std::string(15, ' ') +
                               kGap + Num(7) + kGap + Num(8) + kGap + Num(9) + kGap + Num(10)}));

    // A second Refresh replaces the lines instead of adding to them.
    lister_->RefreshButton()->click();
    EXPECT_EQ(lister_->List()->count(), 3);
}

TEST_F(EventListerTest, ShowingTheListerFillsIt) {
    OpenSequence(20, 0);
    doc_->model.BuildPersons().AddEntry("subject1");
    doc_->model.BuildGestures().AddEntry("point");
    Layer& layer = AddGestureLayer(0);
    AddEvent(layer, Event(3, 4, 5, 6, 0));
    EXPECT_EQ(lister_->List()->count(), 0);

    // Opened from the Windows menu, it shows the events at once, with no Refresh pressed.
    frame_->Action(ID_WINDOWS_EVENTLISTER)->trigger();
    ASSERT_TRUE(lister_->isVisible());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].substr(0, 10), "0000    00");

    // Shown again later, it lists what is there by then.
    lister_->hide();
    AddEvent(layer, Event(9, 9, 9, 9, 0));
    lister_->show();
    EXPECT_EQ(lister_->List()->count(), 2);
}

TEST_F(EventListerTest, FilterLeavesOutHiddenLayersAndNumbersWithoutGaps) {
    OpenSequence(20, 0);
    doc_->model.BuildPersons().AddEntry("subject1");
    doc_->model.BuildGestures().AddEntry("wave");
    Layer& shown = AddGestureLayer(0);
    Layer& hidden = AddGestureLayer(0);
    AddEvent(shown, Event(1, 1, 1, 1, 0));
    AddEvent(hidden, Event(3, 3, 3, 3, 0));
    AddEvent(shown, Event(5, 5, 5, 5, 0));
    doc_->model.ShowLayer(hidden, false);

    // Unchecked, a hidden layer's events are listed all the same.
    lister_->RefreshButton()->click();
    EXPECT_EQ(Prefixes(), (std::vector<std::string>{"0000    00", "0001    01", "0002    00"}));

    // Checking the box takes effect at the next Refresh only.
    lister_->FilterBox()->click();
    EXPECT_TRUE(lister_->FilterBox()->isChecked());
    EXPECT_EQ(lister_->List()->count(), 3);
    lister_->RefreshButton()->click();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 10), "0000    00");
    EXPECT_EQ(lines[1].substr(0, 10), "0001    00");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 6), "     5");

    doc_->model.ShowLayer(hidden, true);
    lister_->RefreshButton()->click();
    EXPECT_EQ(Prefixes(), (std::vector<std::string>{"0000    00", "0001    01", "0002    00"}));
}

TEST_F(EventListerTest, DoubleClickJumpsToTheGestureStartWhateverTheNames) {
    OpenSequence(30, 28);
    doc_->model.BuildPersons().AddEntry("");
    doc_->model.BuildPersons().AddEntry("subject1");
    doc_->model.BuildGestures().AddEntry("abcdefghijklmnopqrstuvwxy");  // 25 characters
    Layer& nobody = AddGestureLayer(0);                    // the empty person
    Layer& someone = AddGestureLayer(1);
    // Gesture start, stroke start, stroke end and gesture end all differ, so a jump to the
    // wrong column lands on the wrong image. Gesture 7 names no entry: an empty name.
    AddEvent(nobody, Event(4, 6, 8, 9, 0));
    AddEvent(nobody, Event(11, 13, 15, 17, 7));
    AddEvent(someone, Event(20, 22, 24, 26, 0));
    lister_->RefreshButton()->click();

    const std::string blank(20, ' ');
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0000    00    " + blank + kGap + "abcdefghijklmnopqrst" + kGap + Num(4) +
                            kGap + Num(6) + kGap + Num(8) + kGap + Num(9));
    EXPECT_EQ(lines[1], "0001    00    " + blank + kGap + blank + kGap + Num(11) + kGap + Num(13) +
                            kGap + Num(15) + kGap + Num(17));
    EXPECT_EQ(lines[2], "0002    01    subject1" + std::string(12, ' ') + kGap +
                            "abcdefghijklmnopqrst" + kGap + Num(20) + kGap + Num(22) + kGap +
                            Num(24) + kGap + Num(26));

    ShowLister();
    struct Case {
        int row;
        int image;
    };
    for (const Case& c : {Case{0, 4}, Case{1, 11}, Case{2, 20}, Case{0, 4}}) {
        SCOPED_TRACE(c.row);
        DoubleClickRow(c.row);
        EXPECT_EQ(doc_->sequence.currentIndex, c.image);
    }
    EXPECT_EQ(frame_->windowTitle(), QString("Tavlo - img0004.pgm - [4/29]"));

    // An event deleted since the last Refresh keeps its line, which still jumps.
    EXPECT_EQ(someone.Events()->RemoveEventsAt(20), 1);
    DoubleClickRow(2);
    EXPECT_EQ(doc_->sequence.currentIndex, 20);
    EXPECT_EQ(lister_->List()->count(), 3) << "a double-click does not refresh";
    lister_->RefreshButton()->click();
    EXPECT_EQ(lister_->List()->count(), 2);
}

TEST_F(EventListerTest, AnOpenedFileIsListedAtOnce) {
    OpenSequence(10, 0);
    doc_->model.BuildGestures().AddEntry("wave");
    AddEvent(AddGestureLayer(0), Event(2, 3, 4, 5, 0));
    const std::string path = sequenceDir_.DirWithSeparator() + "a.txt";
    doc_->annotationFileName = path;
    ASSERT_EQ(doc_->Save(), CtavloDoc::SaveResult::Saved);

    TempDir other;
    WriteSequence(other, 4);
    ASSERT_TRUE(Open(ImagePath(other, 0)));
    lister_ = frame_->EventLister();
    ShowLister();
    EXPECT_EQ(Lines(), std::vector<std::string>{});

    ASSERT_TRUE(Open(path));
    lister_ = frame_->EventLister();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].substr(0, 10), "0000    00");

    // And a sequence without events empties it, shown or not.
    ASSERT_TRUE(Open(ImagePath(other, 1)));
    lister_ = frame_->EventLister();
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    // A failed open leaves the file's events listed with the file still open.
    ASSERT_TRUE(Open(path));
    lister_ = frame_->EventLister();
    ASSERT_FALSE(Open(other.DirWithSeparator() + "none.xyz"));
    lister_ = frame_->EventLister();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(doc_->model.Layers().size(), 1u);
}

TEST_F(EventListerTest, ToggleNeedsTheListerWhichHidesAndSurvivesReopening) {
    CreateFrame();
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    QAction* toggle = frame_->Action(ID_WINDOWS_EVENTLISTER);
    EXPECT_FALSE(toggle->isEnabled()) << "no event lister before the first open";
    EXPECT_EQ(frame_->EventLister(), nullptr);
    frame_->OnCommand(ID_WINDOWS_EVENTLISTER);
    EXPECT_EQ(frame_->EventLister(), nullptr);

    WriteSequence(sequenceDir_, 10);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    lister_ = frame_->EventLister();
    ASSERT_NE(lister_, nullptr);
    EXPECT_FALSE(lister_->isVisible()) << "created hidden";
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    // Made after the gesture/action lister and before the viewer and the person lister.
    const QObjectList children = frame_->children();
    const auto position = [&](QObject* child) { return children.indexOf(child); };
    EXPECT_LT(position(frame_->GestureLister()), position(lister_));
    EXPECT_LT(position(lister_), position(frame_->VideoViewer()));
    EXPECT_LT(position(frame_->VideoViewer()), position(frame_->PersonLister()));

    toggle->trigger();
    EXPECT_TRUE(lister_->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    // The toolbar button is the same command.
    QWidget* button = frame_->ToolBar()->widgetForAction(toggle);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(lister_->isVisible());
    EXPECT_FALSE(toggle->isChecked());

    // Escape, Enter and the close box only hide it; the menu follows each time.
    struct Case {
        const char* how;
        std::function<void()> hide;
    };
    const Case cases[] = {
        {"Escape", [&] { QTest::keyClick(lister_->List(), Qt::Key_Escape); }},
        {"Enter", [&] { QTest::keyClick(lister_->List(), Qt::Key_Return); }},
        {"keypad Enter",
         [&] { QTest::keyClick(lister_->List(), Qt::Key_Enter, Qt::KeypadModifier); }},
        {"close box", [&] { lister_->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        toggle->trigger();
        ASSERT_TRUE(lister_->isVisible());
        // The keys go to the lister as the user's active window.
        lister_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(lister_));
        lister_->List()->setFocus();
        c.hide();
        EXPECT_FALSE(lister_->isVisible());
        EXPECT_EQ(frame_->EventLister(), lister_);
        EXPECT_FALSE(toggle->isChecked());
    }
    EXPECT_EQ(doc_->closeAndExitCalls, 0) << "Escape in the lister is not the frame's Close";

    // Opening another sequence keeps the lister, which lists the new sequence's events.
    doc_->model.BuildPersons().AddEntry("subject1");
    doc_->model.BuildGestures().AddEntry("wave");
    AddEvent(AddGestureLayer(0), Event(3, 3, 3, 3, 0));
    lister_->RefreshButton()->click();
    ASSERT_EQ(lister_->List()->count(), 1);
    toggle->trigger();
    prompter_.answers = {false};  // no saving
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 5)));
    EXPECT_TRUE(doc_->model.Layers().empty());
    EXPECT_EQ(frame_->EventLister(), lister_);
    EXPECT_TRUE(lister_->isVisible());
    EXPECT_EQ(lister_->List()->count(), 0);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
}

}  // namespace
}  // namespace tavlo::test
