/*
 * Works an annotation layer window as a user would, with clicks, keys, sliders and buttons, and
 * checks what it paints, selects and changes in the document. A test opens a short sequence, adds
 * a layer window, acts on it and repaints it with Painted() before reading pixels, thumbnail
 * rectangles or labels, since these reflect the last paint. With six thumbnails and step 1 the
 * current image stands at position 3, counted from 0: at image 10 the strip shows images 7 to 12.
 * Window and document share the current image, the current layer and the buffer's load step and
 * window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "support/Arrange.h"
#include "Layer3Fixture.h"
#include "layers/GestureLabels.h"
#include "resources/CommandIds.h"
#include "ui/TickSlider.h"

namespace tavlo::test {
namespace {

// Finds a child by its object name, which is the control's id in decimal. EXPECT is used because
// ASSERT can't stand in a function that returns a value; the caller gets null when the control is
// missing.
template <typename T>
T* Control(CAnnotateGestDlg& layer, int id) {
    T* control = layer.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

QString LabelText(CAnnotateGestDlg& layer, int id) {
    return Control<QLabel>(layer, id)->text();
}

// Halves are rounded towards zero. A position without an image has the rectangle -1, -1, -1, -1,
// whose centre is (-1, -1), a point outside the window.
QPoint Centre(const StripRect& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// True when red, green and blue each lie within the tolerance of the value, so a tinted pixel
// fails even if its average is right.
bool IsGrey(QRgb pixel, int value, int tolerance = 0) {
    return std::abs(qRed(pixel) - value) <= tolerance &&
           std::abs(qGreen(pixel) - value) <= tolerance &&
           std::abs(qBlue(pixel) - value) <= tolerance;
}

class Layer3Dialog : public Layer3Test {
  protected:
    // Clicks the middle of the thumbnail at a position counted from 0 at the left. The rectangles
    // come from the window itself, so the strip must have been drawn for the current state, and
    // the position must be below their number: the index is not checked.
    void Click(CAnnotateGestDlg& layer, int position, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&layer, button, modifiers,
                          Centre(layer.ThumbnailRects()[std::size_t(position)]));
    }
    void Press(CAnnotateGestDlg& layer, int id) { Control<QPushButton>(layer, id)->click(); }
    // The five labels after a paint.
    EventLabels Labels(CAnnotateGestDlg& layer) {
        // Tests change the events directly in the layer, without telling the window, so it is
        // painted before its labels are read.
        Painted(layer);
        EventLabels labels;
        // Same order as the entries of EventLabels: name, gesture start, stroke start, stroke end,
        // gesture end, as in "wave", 10, 15, 25, 30.
        const int ids[] = {IDC_GEST_NAME, IDC_GEST_GESTURE_START_VALUE, IDC_GEST_STROKE_START_VALUE,
                           IDC_GEST_STROKE_END_VALUE, IDC_GEST_GESTURE_END_VALUE};
        for (std::size_t k = 0; k < labels.size(); ++k) {
            labels[k] = LabelText(layer, ids[k]).toStdString();
        }
        return labels;
    }
};

TEST_F(Layer3Dialog, HasTheControlsOfTemplate138) {
    OpenSequence(20, 10);
    CAnnotateGestDlg& layer = AddLayer();
    {
        // A layer that was never given a name has no dash in its title, while the one made by
        // AddLayer() ends in " - ". The layer is declared before the window that refers to it, so
        // it is destroyed after it.
        Layer unnamed(LayerType::Gestures);
        const CAnnotateGestDlg fresh(*doc_, unnamed, prompter_, {});
        EXPECT_EQ(fresh.windowTitle(), QString("Annotation Layer 3"));
    }
    EXPECT_EQ(layer.windowTitle(), QString("Annotation Layer 3 - "));
    EXPECT_EQ(layer.GetLayer().GetType(), LayerType::Gestures);

    const std::pair<int, const char*> buttons[] = {
        {IDC_GEST_GESTURESTART, "Gesture Start"},
        {IDC_GEST_GESTURESTOP, "Gesture Stop"},
        {IDC_GEST_STROKESTART, "Stroke Start"},
        {IDC_GEST_STROKESTOP, "Stroke Stop"},
        {IDC_GEST_SELGESTURE, "Sel. Gesture"},
        {IDC_GEST_SELSTROKE, "Sel. Stroke"},
        {IDC_GEST_DELETE, "Delete"},
    };
    for (const auto& [id, text] : buttons) {
        EXPECT_EQ(Control<QPushButton>(layer, id)->text(), QString(text));
    }
    QCheckBox* show = Control<QCheckBox>(layer, IDC_GEST_SHOWONVIEWER);
    EXPECT_EQ(show->text(), QString("Show on Viewer"));
    EXPECT_FALSE(show->isChecked());
    EXPECT_EQ(Control<QScrollBar>(layer, IDC_GEST_SCROLLBAR)->orientation(), Qt::Horizontal);

    const std::pair<int, const char*> values[] = {
        {IDC_GEST_THUMBS_VALUE, "6"},
        {IDC_GEST_STEPS_VALUE, "1"},
        {IDC_GEST_NAME, "None"},
        {IDC_GEST_GESTURE_START_VALUE, "0"},
        {IDC_GEST_STROKE_START_VALUE, "0"},
        {IDC_GEST_STROKE_END_VALUE, "0"},
        {IDC_GEST_GESTURE_END_VALUE, "0"},
    };
    // The state of a new window: six thumbnails, step 1 and no event at the current image, which
    // shows as "None" and zeros.
    for (const auto& [id, text] : values) {
        EXPECT_EQ(LabelText(layer, id), QString(text)) << id;
    }
    for (const int id : {IDC_GEST_GESTURE_START_VALUE, IDC_GEST_STROKE_START_VALUE,
                         IDC_GEST_STROKE_END_VALUE, IDC_GEST_GESTURE_END_VALUE}) {
        EXPECT_TRUE(Control<QLabel>(layer, id)->alignment() & Qt::AlignRight) << id;
    }
    // The fixed captions are searched by their text among all the labels, so this does not depend
    // on their ids.
    QStringList captions;
    for (const QLabel* label : layer.findChildren<QLabel*>()) {
        captions << label->text();
    }
    for (const char* caption : {"No. of thumbs:", "Steps:", "Gesture/Action:", "Gesture Start:",
                                "Stroke Start:", "Stroke End:", "Gesture End:", "Change Tag:"}) {
        EXPECT_TRUE(captions.contains(QString(caption))) << caption;
    }

    TickSlider* count = Control<TickSlider>(layer, IDC_GEST_THUMBS);
    EXPECT_EQ(count->minimum(), 1);
    EXPECT_EQ(count->maximum(), 25);
    EXPECT_EQ(count->value(), 6);
    std::vector<int> everyValue;
    for (int v = 1; v <= 25; ++v) {
        everyValue.push_back(v);
    }
    // Every value of the count has its own tick.
    EXPECT_EQ(count->Ticks(), everyValue);
    TickSlider* step = Control<TickSlider>(layer, IDC_GEST_STEPS);
    EXPECT_EQ(step->minimum(), 1);
    EXPECT_EQ(step->maximum(), 500);
    EXPECT_EQ(step->value(), 1);
    // The step slider has a tick at each multiple of 50 strictly between its ends, so neither 1
    // nor 500 carries one.
    EXPECT_EQ(step->Ticks(), (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450}));

    doc_->model.BuildPersons().AddEntry("subject1");
    // The name is set behind the window's back; LayerChanged() then makes the title follow.
    test::Arrange(layer.GetLayer()).SetName("hand");
    layer.LayerChanged();
    EXPECT_EQ(layer.windowTitle(), QString("Annotation Layer 3 - hand"));
    test::Arrange(layer.GetLayer()).SetModality(0, doc_->model.Persons());
    layer.LayerChanged();
    EXPECT_EQ(layer.windowTitle(), QString("Annotation Layer 3 - hand - subject1"));
    EXPECT_TRUE(prompter_.Messages().empty()) << "the placeholder is next to the tests";
}

TEST_F(Layer3Dialog, PaintsTheStripFromTheBufferThePlaceholderAndDarkRed) {
    // Image 1 of 5: default settings show positions for images -2 ... 3.
    OpenSequence(5, 1);
    // Loading runs on its own, so the test waits for the images whose pixels it compares.
    // Otherwise the placeholder could be drawn in their place.
    doc_->sequence.buffer.WaitForImage(0);
    doc_->sequence.buffer.WaitForImage(3);  // image 2 stays unbuffered
    CAnnotateGestDlg& layer = AddLayer();
    ASSERT_TRUE(layer.HasPlaceholder());
    const QImage painted = Painted(layer);

    // The strip is laid out for the width of the whole window with its frame, not for the client
    // area.
    const StripLayout expected =
        ComputeStripLayout(16, 12, layer.frameGeometry().width(), 6, 1, 1, 5);
    ASSERT_EQ(layer.ThumbnailRects(), expected.hitRects);
    // Images -2 and -1 do not exist, so their hit rectangles are all -1 and can't be clicked. The
    // layout's own positions still hold a real rectangle for them, which is where the dark red is
    // sampled below.
    EXPECT_EQ(layer.ThumbnailRects()[0], (StripRect{-1, -1, -1, -1}));
    EXPECT_EQ(layer.ThumbnailRects()[1], (StripRect{-1, -1, -1, -1}));

    const auto at = [&](int position, int y) {
        const StripRect& r = expected.positions[std::size_t(position)].rect;
        return painted.pixel((r.left + r.right) / 2, y);
    };
    for (const int position : {0, 1}) {
        EXPECT_EQ(at(position, 60), qRgb(155, 0, 0)) << position;
    }
    // Images 0, 1 and 3 from their thumbnails, top half up.
    const std::pair<int, int> buffered[] = {{2, 0}, {3, 1}, {5, 3}};
    // Here position p shows image p - 2, because the current image 1 stands at position 3.
    for (const auto& [position, image] : buffered) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(IsGrey(at(position, 20), TopValue(image)));
        EXPECT_TRUE(IsGrey(at(position, 80), BottomValue(image)));
    }
    // Image 2 is not in the buffer: the placeholder's grey (a JPEG, so nearly 160).
    EXPECT_TRUE(IsGrey(at(4, 40), 160, 4)) << std::hex << at(4, 40);
    // The number under each thumbnail: black text on white (but the current image's).
    const StripRect& r = expected.positions[2].rect;
    // Each comparison adds 0 or 1, so these are pixel counts. Only the presence of both colours is
    // asked for, as the exact shapes depend on the font.
    int black = 0;
    int white = 0;
    for (int y = 105; y < 120; ++y) {
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            black += painted.pixel(x, y) == qRgb(0, 0, 0);
            white += painted.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
}

TEST_F(Layer3Dialog, StripIsLeftOutWhileTheCurrentPictureIsNotBuffered) {
    OpenSequence(20, 10);
    CAnnotateGestDlg& layer = AddLayer();
    ASSERT_EQ(layer.ThumbnailRects().size(), 6u);
    // Set directly, past the usual way of stepping, so that the document names an image the buffer
    // does not hold.
    doc_->sequence.currentIndex = 15;  // the loader has not delivered it (there is no loader)
    Painted(layer);
    // The old rectangles must go together with the strip. If they stayed, the click below would
    // select an image that is no longer shown.
    EXPECT_TRUE(layer.ThumbnailRects().empty());
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(layer.width() / 2, 60));
    EXPECT_FALSE(layer.Selection().active);
}

TEST_F(Layer3Dialog, WideWindowNarrowPicture) {
    OpenSequence(20, 10);
    CAnnotateGestDlg& layer = AddLayer();
    // resize() sets the client area, so the width of the window's borders is taken off to reach
    // exactly 1200 outside, the width the strip is computed from.
    layer.resize(1200 - (layer.frameGeometry().width() - layer.width()), layer.height());
    Painted(layer);
    ASSERT_EQ(layer.frameGeometry().width(), 1200);
    // 16 x 12 has the aspect of 320 x 240: w = 160, gap (1200 - 960) / 12 = 20.
    EXPECT_EQ(layer.ThumbnailRects()[0], (StripRect{20, 0, 180, 120}));
    // Each thumbnail has a gap on both sides: the first ends at 20 + 160 = 180, and two gaps of 20
    // put the next one at 220.
    EXPECT_EQ(layer.ThumbnailRects()[1], (StripRect{220, 0, 380, 120}));
}

TEST_F(Layer3Dialog, ClicksSelectAndExtend) {
    OpenSequence(30, 10);
    CAnnotateGestDlg& layer = AddLayer();  // images 7 ... 12
    // The current layer is cleared and the load values are set to 9, which this window would not
    // publish, so the checks below prove that the click itself sets them.
    doc_->model.SetCurrentLayer(nullptr);
    doc_->sequence.buffer.loadStep = 9;
    doc_->sequence.buffer.loadWindow = 9;

    Click(layer, 1);  // image 8
    EXPECT_EQ(layer.Selection(), (FrameRange{8, 8, true}));
    EXPECT_EQ(doc_->model.CurrentLayer(), &layer.GetLayer());
    EXPECT_EQ(doc_->sequence.buffer.loadStep, 1);
    // A click publishes this layer's own step and count even when they are lower: the window falls
    // from 9 to 6. Moving the count slider, in contrast, keeps the larger value.
    EXPECT_EQ(doc_->sequence.buffer.loadWindow, 6);

    struct Case {
        const char* what;
        int position;
        Qt::KeyboardModifiers modifiers;
        FrameRange expected;
    };
    const Case cases[] = {
        {"shift after the start extends the end", 4, Qt::ShiftModifier, {8, 11, true}},
        {"ctrl does the same", 5, Qt::ControlModifier, {8, 12, true}},
        {"shift before the start: old start becomes the end", 0, Qt::ShiftModifier, {7, 8, true}},
        {"a plain click starts anew", 3, {}, {10, 10, true}},
        {"shift on the start itself", 3, Qt::ShiftModifier, {10, 10, true}},
    };
    // The cases build on each other: each starts from the selection the one before it left. From 8
    // to 12, a shift click on image 7 gives 7 to 8, because the old start becomes the end and the
    // old end is dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Click(layer, c.position, c.modifiers);
        EXPECT_EQ(layer.Selection(), c.expected);
    }

    // Exact borders and the gaps hit nothing.
    const StripRect r = layer.ThumbnailRects()[1];
    // A hit needs left < x < right and top < y < bottom. Each of these four points lies on one
    // border, so the selection stays at image 10.
    for (const QPoint at : {QPoint(r.left, 60), QPoint(r.right, 60), QPoint(r.left + 1, 0),
                            QPoint(r.left + 1, 120)}) {
        QTest::mouseClick(&layer, Qt::LeftButton, {}, at);
        EXPECT_EQ(layer.Selection(), (FrameRange{10, 10, true})) << at.x() << "," << at.y();
    }
    // One pixel inside the left border is already a hit and selects image 8.
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(r.left + 1, 60));
    EXPECT_EQ(layer.Selection(), (FrameRange{8, 8, true}));

    // The right button clears the selection and makes the layer current.
    doc_->model.SetCurrentLayer(nullptr);
    Click(layer, 2, {}, Qt::RightButton);
    EXPECT_EQ(layer.Selection(), FrameRange{});
    EXPECT_EQ(doc_->model.CurrentLayer(), &layer.GetLayer());
    // With the selection cleared and no event in the layer, Delete has nothing to do and stays
    // silent.
    Press(layer, IDC_GEST_DELETE);
    EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(Layer3Dialog, PositionsBeforeTheFirstImageCannotBeSelected) {
    OpenSequence(30, 0);
    CAnnotateGestDlg& layer = AddLayer();
    // The first of six equal slots is a sixth of the width, so its middle is at a twelfth. Click()
    // can't be used here: at image 0 this position stands for image -3 and has no usable
    // rectangle.
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(layer.frameGeometry().width() / 12, 60));
    EXPECT_FALSE(layer.Selection().active);
    Click(layer, 3);
    EXPECT_EQ(layer.Selection(), (FrameRange{0, 0, true}));
}

TEST_F(Layer3Dialog, SelectedThumbnailsGetAYellowAndABlackFrame) {
    OpenSequence(30, 10);
    // Images 9 and 11 are compared with their real pictures below, so they have to be in the
    // buffer before the paint.
    for (const int image : {9, 11}) {
        doc_->sequence.buffer.WaitForImage(image);
    }
    CAnnotateGestDlg& layer = AddLayer();
    Click(layer, 2);
    Click(layer, 3, Qt::ShiftModifier);  // images 9 and 10
    const QImage painted = Painted(layer);
    for (const int position : {2, 3}) {
        SCOPED_TRACE(position);
        const StripRect r = layer.ThumbnailRects()[std::size_t(position)];
        // Seen from the edge inwards there is black at 1 pixel, yellow at 3, and the picture
        // itself again at 8.
        EXPECT_EQ(painted.pixel(r.left + 3, 60), qRgb(255, 255, 0));
        EXPECT_EQ(painted.pixel(r.right - 3, 60), qRgb(255, 255, 0));
        // The current image 10, at position 3, has its mark over the frame's top.
        EXPECT_EQ(painted.pixel(60 + r.left, r.top + 3),
                  position == 3 ? qRgb(0, 90, 200) : qRgb(255, 255, 0));
        EXPECT_EQ(painted.pixel(r.left + 1, 60), qRgb(0, 0, 0));
        EXPECT_EQ(painted.pixel(r.right - 1, 60), qRgb(0, 0, 0));
        EXPECT_EQ(painted.pixel(60 + r.left, r.bottom - 1), qRgb(0, 0, 0));
        // Position p shows image 7 + p, and row 60 already belongs to the lower half of the
        // picture.
        EXPECT_TRUE(IsGrey(painted.pixel(r.left + 8, 60), BottomValue(7 + position)));
    }
    // Image 11 is not selected, so its picture is visible at the same distance from the edge where
    // a selected one is yellow.
    const StripRect other = layer.ThumbnailRects()[4];
    EXPECT_TRUE(IsGrey(painted.pixel(other.left + 3, 20), TopValue(11)));
}

TEST_F(Layer3Dialog, SlidersCountOnlyAfterTheFirstPaint) {
    OpenSequence(30, 10);
    auto hooks = CAnnotateGestDlg::FrameHooks{};
    Layer unpaintedLayer(LayerType::Gestures);
    // Built directly instead of through AddLayer(), so that nothing has painted the window when
    // the sliders are moved.
    CAnnotateGestDlg unpainted(*doc_, unpaintedLayer, prompter_, hooks);
    Control<TickSlider>(unpainted, IDC_GEST_THUMBS)->setValue(9);
    Control<TickSlider>(unpainted, IDC_GEST_STEPS)->setValue(40);
    EXPECT_EQ(unpainted.ThumbnailCount(), 6);
    EXPECT_EQ(unpainted.Step(), 1);
    // The first paint puts the sliders back to the count and step in force. From then on their
    // movements count.
    Painted(unpainted);
    EXPECT_EQ(Control<TickSlider>(unpainted, IDC_GEST_THUMBS)->value(), 6);
    EXPECT_EQ(Control<TickSlider>(unpainted, IDC_GEST_STEPS)->value(), 1);
    EXPECT_EQ(doc_->sequence.buffer.loadWindow, 6);
}

TEST_F(Layer3Dialog, SlidersSetCountAndStepAndPublishThem) {
    OpenSequence(60, 30);
    CAnnotateGestDlg& layer = AddLayer();
    // A larger value that is already published has to survive: with 8 there, a count of 5 leaves
    // 8, and a count of 11 raises it to 11.
    doc_->sequence.buffer.loadWindow = 8;
    Control<TickSlider>(layer, IDC_GEST_THUMBS)->setValue(5);
    EXPECT_EQ(layer.ThumbnailCount(), 5);
    EXPECT_EQ(LabelText(layer, IDC_GEST_THUMBS_VALUE), QString("5"));
    EXPECT_EQ(doc_->sequence.buffer.loadWindow, 8) << "the larger of the published value and the count";
    Control<TickSlider>(layer, IDC_GEST_THUMBS)->setValue(11);
    EXPECT_EQ(doc_->sequence.buffer.loadWindow, 11);
    Control<TickSlider>(layer, IDC_GEST_STEPS)->setValue(10);
    EXPECT_EQ(layer.Step(), 10);
    EXPECT_EQ(LabelText(layer, IDC_GEST_STEPS_VALUE), QString("10"));
    EXPECT_EQ(doc_->sequence.buffer.loadStep, 10);

    Painted(layer);
    ASSERT_EQ(layer.ThumbnailRects().size(), 11u);
    // 11 positions spaced by 10 around image 30: -20 and -10 are before the first image.
    EXPECT_EQ(layer.ThumbnailRects()[1], (StripRect{-1, -1, -1, -1}));
    // With eleven thumbnails the current image 30 is at position 5, so position 2 is 30 - 3 x 10 =
    // 0, the first one that exists.
    EXPECT_NE(layer.ThumbnailRects()[2], (StripRect{-1, -1, -1, -1}));
    // Position 3 is two steps of 10 before image 30, which gives image 10.
    Click(layer, 3);
    EXPECT_EQ(layer.Selection(), (FrameRange{10, 10, true}));
    EXPECT_EQ(doc_->sequence.buffer.loadWindow, 11);
    EXPECT_EQ(doc_->sequence.buffer.loadStep, 10);
}

TEST_F(Layer3Dialog, ScrollBarMovesTheSequenceByItsCodes) {
    OpenSequence(60, 30);
    CAnnotateGestDlg& layer = AddLayer();
    QScrollBar* bar = Control<QScrollBar>(layer, IDC_GEST_SCROLLBAR);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 59) << "one position per image";
    // A page is as many images as the strip spans: step 1 times six thumbnails.
    EXPECT_EQ(bar->pageStep(), 6);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_TRUE(bar->isEnabled());

    struct Case {
        QAbstractSlider::SliderAction action;
        int expected;
    };
    // t = step x count = 6.
    const Case cases[] = {
        {QAbstractSlider::SliderSingleStepSub, 29}, {QAbstractSlider::SliderSingleStepAdd, 31},
        {QAbstractSlider::SliderPageStepSub, 24},   {QAbstractSlider::SliderPageStepAdd, 36},
        {QAbstractSlider::SliderToMinimum, 3},      {QAbstractSlider::SliderToMaximum, 57},
        {QAbstractSlider::SliderMove, 30},
    };
    // Every case starts again from image 30, with a paint so that the bar stands there too. Single
    // steps move by 1 and pages by 6, while the jumps to the ends land on 3 and 57, not on 0 and
    // 59.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        StepTo(30);
        Painted(layer);
        bar->triggerAction(c.action);
        EXPECT_EQ(doc_->sequence.currentIndex, c.expected);
    }

    // A drag counts when it ends.
    StepTo(30);
    Painted(layer);
    // Holding the slider down is what a drag looks like to the bar: its position changes while the
    // sequence waits for the release.
    bar->setSliderDown(true);
    bar->setSliderPosition(45);
    EXPECT_EQ(doc_->sequence.currentIndex, 30);
    Painted(layer);  // a repaint meanwhile leaves the dragged thumb alone
    EXPECT_EQ(bar->sliderPosition(), 45);
    bar->setSliderDown(false);
    EXPECT_EQ(doc_->sequence.currentIndex, 45);

    // While playing nothing moves the sequence, and the bar stays with the document.
    playing_ = true;
    // Both ways of moving the bar, an action and a finished drag, must be ignored during playback.
    // The paint afterwards brings the bar back from wherever the drag left it to image 45.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->setSliderDown(true);
    bar->setSliderPosition(10);
    bar->setSliderDown(false);
    EXPECT_EQ(doc_->sequence.currentIndex, 45);
    Painted(layer);
    EXPECT_EQ(bar->value(), 45);
}

TEST_F(Layer3Dialog, TheScrollBarStopsAtBothEndsAndAWholePageDisablesIt) {
    // 49 images make 48 the last index, so the test starts at the very end.
    OpenSequence(49, 48);
    CAnnotateGestDlg& layer = AddLayer();
    layer.resize(900, layer.height());
    QScrollBar* bar = Control<QScrollBar>(layer, IDC_GEST_SCROLLBAR);
    Painted(layer);
    EXPECT_EQ(bar->value(), 48) << "the bar shows the last image where it is";
    // A real click on the bar's right arrow, at the last image: it stays there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    // The arrow must not push the index past the last image, nor make it drop back.
    EXPECT_EQ(doc_->sequence.currentIndex, 48);
    Painted(layer);
    EXPECT_EQ(bar->value(), 48);
    // One step back, then forward again to the end.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, bar->height() / 2));
    // A single step back from the end must count at once: 48 goes to 47, and the next click
    // forward returns to 48.
    EXPECT_EQ(doc_->sequence.currentIndex, 47);
    Painted(layer);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_EQ(doc_->sequence.currentIndex, 48);

    StepTo(1);
    Painted(layer);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(doc_->sequence.currentIndex, 0) << "1 - 6 stops at the first image";
    Control<TickSlider>(layer, IDC_GEST_STEPS)->setValue(10);
    Painted(layer);
    EXPECT_FALSE(bar->isEnabled()) << "a page of 60 covers all 49 images";
}

TEST_F(Layer3Dialog, KeysAndWheel) {
    OpenSequence(20, 10);
    CAnnotateGestDlg& layer = AddLayer();
    layer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&layer));
    QPushButton* gestureStart = Control<QPushButton>(layer, IDC_GEST_GESTURESTART);
    gestureStart->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), gestureStart);

    // Space stops playback and never presses the focused button (which would complain that
    // no event contains the current image).
    Click(layer, 0);
    // The click on the strip may have moved the focus, and the key test means something only while
    // the button has it.
    gestureStart->setFocus();
    QTest::keyClick(gestureStart, Qt::Key_Space);
    EXPECT_EQ(stopCalls_, 1);
    EXPECT_TRUE(prompter_.Messages().empty());

    QTest::keyClick(gestureStart, Qt::Key_Return);
    // Enter neither closes the window nor presses the focused button; a press would have left a
    // message.
    EXPECT_TRUE(layer.isVisible());
    EXPECT_TRUE(prompter_.Messages().empty());

    // One notch of the wheel downwards is an angle of -120. It is sent straight to a slider, the
    // control that would otherwise use it up for itself.
    QWheelEvent wheel(QPointF(50, 50), layer.mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Control<TickSlider>(layer, IDC_GEST_THUMBS), &wheel);
    EXPECT_EQ(wheelDeltas_, std::vector<int>{-120});
    EXPECT_EQ(layer.ThumbnailCount(), 6) << "the wheel steps the sequence, not the slider";

    // Escape hides the window and also marks the layer as not visible, so that the two agree. The
    // window is kept, and showing the layer through the model brings the same one back.
    QTest::keyClick(gestureStart, Qt::Key_Escape);
    EXPECT_FALSE(layer.isVisible());
    EXPECT_FALSE(layer.GetLayer().IsLayerVisible());
    doc_->model.ShowLayer(layer.GetLayer(), true);
    layer.LayerChanged();
    EXPECT_TRUE(layer.isVisible());
}

TEST_F(Layer3Dialog, EventsAreDrawnAsBarsUnderTheirThumbnails) {
    OpenSequence(30, 10);
    doc_->model.BuildGestures().AddEntry("wave");
    CAnnotateGestDlg& layer = AddLayer();
    // The gesture covers images 8 and 9, the stroke only image 9, and index 0 is "wave".
    test::Arrange(layer.GetLayer()).Events()->Append(GestureEvent{{8, 9, true}, {9, 9, true}, 0});
    QImage image = Painted(layer);
    const std::vector<StripRect>& rects = layer.ThumbnailRects();
    // Images 7 ... 12: the event covers positions 1 and 2, its stroke position 2.
    const int barY = kEventBandTop + 2;
    // The stroke's mark lies at the bottom of the row, so it is sampled 4 pixels above the row's
    // end, and the gesture's bar 2 pixels below its start.
    const int strokeY = kEventBandTop + kEventRowHeight - 4;
    const QRgb gesture = qRgb(40, 90, 160);
    const QRgb stroke = qRgb(250, 170, 30);
    EXPECT_EQ(image.pixel(rects[1].left + 1, barY), gesture);
    EXPECT_EQ(image.pixel(rects[2].right - 2, barY), gesture);
    EXPECT_EQ(image.pixel(rects[2].left + 1, strokeY), stroke);
    EXPECT_EQ(image.pixel(rects[1].left + 1, strokeY), gesture) << "no stroke on image 8";
    EXPECT_NE(image.pixel(rects[0].right - 2, barY), gesture) << "image 7 is not in the event";
    EXPECT_NE(image.pixel(rects[3].left + 1, barY), gesture) << "nor image 10";
    // The gesture's name is written on the bar in white: light pixels above the stroke's mark,
    // none on a bar without a name.
    const auto lightPixels = [&image, &rects] {
        // The bar's blue has a red value of 40 and stays below the limit of 128. The stroke's
        // orange has 250 and would count as light, so the scan ends 6 pixels above the row's end,
        // clear of the mark. The image is captured by reference, so a later call reads the new
        // paint.
        int light = 0;
        for (int x = rects[1].left; x < rects[2].right; ++x) {
            for (int y = kEventBandTop; y < kEventBandTop + kEventRowHeight - 6; ++y) {
                light += qRed(image.pixel(x, y)) >= 128 ? 1 : 0;
            }
        }
        return light;
    };
    EXPECT_GE(lightPixels(), 10);
    test::Arrange(layer.GetLayer()).Events()->Clear();
    test::Arrange(layer.GetLayer()).Events()->Append(
        GestureEvent{{8, 9, true}, {9, 9, true}, 5});  // names no entry
    image = Painted(layer);
    // An index without an entry costs the bar only its name; the bar itself is still drawn.
    EXPECT_EQ(image.pixel(rects[1].left + 1, barY), gesture);
    EXPECT_EQ(lightPixels(), 0);
    test::Arrange(layer.GetLayer()).Events()->Clear();
    test::Arrange(layer.GetLayer()).Events()->Append(GestureEvent{{8, 9, true}, {9, 9, true}, 0});

    // The bars follow the strip: two images on, the event sits at positions 0 and -1.
    StepTo(12);
    image = Painted(layer);
    EXPECT_EQ(image.pixel(rects[0].left + 1, barY), qRgb(40, 90, 160));
    EXPECT_NE(image.pixel(rects[1].left + 1, barY), qRgb(40, 90, 160));
}

TEST_F(Layer3Dialog, TaggingButtonsEditTheEventAndTheLabelsFollow) {
    OpenSequence(50, 20);
    doc_->model.BuildGestures().AddEntry("wave");
    CAnnotateGestDlg& layer = AddLayer();
    EXPECT_EQ(Labels(layer), (EventLabels{"None", "0", "0", "0", "0"}));
    test::Arrange(layer.GetLayer()).Events()->Append(GestureEvent{{10, 30, true}, {15, 25, true}, 0});
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "15", "25", "30"}));

    Click(layer, 1);  // image 18
    // The stroke start moves to the selected image 18, which lies within the gesture 10 to 30 and
    // before the stroke end 25.
    Press(layer, IDC_GEST_STROKESTART);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "18", "25", "30"}));
    Click(layer, 5);  // image 22
    // Image 22 would end the gesture before its stroke ends at 25, so the event stays as it is. A
    // single selected image is refused without a message, unlike the range below.
    Press(layer, IDC_GEST_GESTURESTOP);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "18", "25", "30"}))
        << "before the stroke end";
    EXPECT_TRUE(prompter_.Messages().empty());
    Click(layer, 0, Qt::ShiftModifier);  // 17 to 22 does not hold the stroke 18 to 25
    Press(layer, IDC_GEST_GESTURESTART);
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{"Selection out of range!"});
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "18", "25", "30"}));

    // These two buttons work the other way round: they copy the range of the event at the current
    // image 20 into the selection.
    Press(layer, IDC_GEST_SELSTROKE);
    EXPECT_EQ(layer.Selection(), (FrameRange{18, 25, true}));
    Press(layer, IDC_GEST_SELGESTURE);
    EXPECT_EQ(layer.Selection(), (FrameRange{10, 30, true}));

    // Image 40 lies outside the gesture 10 to 30, so there is no event to edit. The earlier
    // message is still in the list, hence back().
    StepTo(40);
    Press(layer, IDC_GEST_GESTURESTART);
    EXPECT_EQ(prompter_.Messages().back(),
              "Select event by doubleclicking in Gesture/Action List.");
    // Delete acts on the event at the current image, so the test goes back inside it first.
    StepTo(20);
    Press(layer, IDC_GEST_DELETE);
    EXPECT_EQ(layer.GetLayer().Events()->Count(), 0);
    EXPECT_EQ(Labels(layer), (EventLabels{"None", "0", "0", "0", "0"}));
}

// The same commands from the keyboard, whichever control has the focus; each button's tip
// names its key.
TEST_F(Layer3Dialog, TaggingKeysActAsTheirButtonsAndTheTipsNameThem) {
    OpenSequence(50, 20);
    doc_->model.BuildGestures().AddEntry("wave");
    CAnnotateGestDlg& layer = AddLayer();
    const std::pair<int, const char*> tips[] = {
        {IDC_GEST_GESTURESTART, "Gesture Start (G)"}, {IDC_GEST_GESTURESTOP, "Gesture Stop (Shift+G)"},
        {IDC_GEST_STROKESTART, "Stroke Start (S)"},   {IDC_GEST_STROKESTOP, "Stroke Stop (Shift+S)"},
        {IDC_GEST_DELETE, "Delete (Del)"},
    };
    for (const auto& [id, tip] : tips) {
        EXPECT_EQ(Control<QPushButton>(layer, id)->toolTip(), QString(tip)) << id;
    }
    test::Arrange(layer.GetLayer()).Events()->Append(GestureEvent{{10, 30, true}, {15, 25, true}, 0});
    layer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&layer));
    // The slider gets the focus before every key because the clicks between them may move it. The
    // key goes to the window as a whole, so this shows that the command is reached although
    // another control has the focus.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        Control<TickSlider>(layer, IDC_GEST_THUMBS)->setFocus();
        QTest::keyClick(layer.windowHandle(), k, modifiers);
    };

    Click(layer, 1);  // image 18
    key(Qt::Key_S);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "18", "25", "30"}));
    Click(layer, 5);  // image 22
    // Image 22 becomes the stroke end in place of 25.
    key(Qt::Key_S, Qt::ShiftModifier);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "10", "18", "22", "30"}));
    Click(layer, 0);  // image 17
    key(Qt::Key_G);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "17", "18", "22", "30"}));
    Click(layer, 5);
    // With the stroke now ending at 22, the gesture may end there too. In the button test the same
    // image was refused because the stroke still ran to 25.
    key(Qt::Key_G, Qt::ShiftModifier);
    EXPECT_EQ(Labels(layer), (EventLabels{"wave", "17", "18", "22", "22"}));
    EXPECT_TRUE(prompter_.Messages().empty());
    EXPECT_EQ(Control<TickSlider>(layer, IDC_GEST_THUMBS)->value(), 6) << "the slider kept still";
    key(Qt::Key_Delete);
    EXPECT_EQ(layer.GetLayer().Events()->Count(), 0);
    EXPECT_EQ(Labels(layer), (EventLabels{"None", "0", "0", "0", "0"}));
}

// The current image is marked on the strip by a band across its top, selected or not, and its
// number is written white on the band's blue.
TEST_F(Layer3Dialog, TheStripMarksTheCurrentImage) {
    OpenSequence(30, 10);
    for (const int image : {8, 9, 11, 12}) {
        doc_->sequence.buffer.WaitForImage(image);
    }
    CAnnotateGestDlg& layer = AddLayer();
    const QRgb mark = qRgb(0, 90, 200);
    // Samples the middle column, 2 pixels below the window's top. The picture passed in must be
    // the latest paint, as the rectangle is the window's current one.
    const auto bandAt = [&](const QImage& painted, int position) {
        const StripRect r = layer.ThumbnailRects()[std::size_t(position)];
        return painted.pixel((r.left + r.right) / 2, 2);
    };
    QImage painted = Painted(layer);
    // Six thumbnails, images 7 to 12: the current image 10 at position 3.
    EXPECT_EQ(bandAt(painted, 3), mark);
    for (const int position : {0, 1, 2, 4, 5}) {
        EXPECT_NE(bandAt(painted, position), mark) << position;
    }
    const StripRect r = layer.ThumbnailRects()[3];
    int marked = 0;
    // These rows hold the number under the thumbnail. The digits are white, so it is enough to
    // find some of the band's blue around them.
    for (int y = 105; y < 120; ++y) {
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            marked += painted.pixel(x, y) == mark;
        }
    }
    EXPECT_GT(marked, 0) << "the number's box";

    Click(layer, 3);
    painted = Painted(layer);
    // The mark is painted after the selection's frame and covers its top edge, while the sides
    // stay yellow, as the next line checks.
    EXPECT_EQ(bandAt(painted, 3), mark) << "over the selection's frame";
    EXPECT_EQ(painted.pixel(r.left + 3, 60), qRgb(255, 255, 0));
}

TEST_F(Layer3Dialog, AMissingPlaceholderIsReportedAndTheLayerWorksOn) {
    OpenSequence(20, 10);
    CAnnotateGestDlg& layer =
        AddLayer(QString::fromStdString((dir_.Path() / "nothumb.jpg").string()));
    // The message uses a fixed name, not the path that was passed in.
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{"NoThumb.jpg - File not found!"});
    EXPECT_FALSE(layer.HasPlaceholder());
    const QImage painted = Painted(layer);
    const StripRect r = layer.ThumbnailRects()[4];  // image 11, not buffered
    // Without a placeholder picture an unbuffered image is filled with a plain grey of 192,
    // compared exactly; the placeholder's own grey is near 160.
    EXPECT_TRUE(IsGrey(painted.pixel(r.left + 5, 40), 192));
    // Selecting does not need the picture: the position has its rectangle and image number all the
    // same.
    Click(layer, 4);
    EXPECT_EQ(layer.Selection(), (FrameRange{11, 11, true}));
}

TEST_F(Layer3Dialog, ViewerCaptionComesFromTheCurrentVisibleCheckedLayer) {
    OpenSequence(50, 20);
    doc_->model.BuildGestures().AddEntry("wave");
    CAnnotateGestDlg& other = AddLayer();
    CAnnotateGestDlg& layer = AddLayer();
    test::Arrange(layer.GetLayer()).Events()->Append(GestureEvent{{10, 30, true}, {15, 25, true}, 0});
    Control<QCheckBox>(layer, IDC_GEST_SHOWONVIEWER)->setChecked(true);

    // The picture covers rows 20 to 219 of the canvas; the limits checked below are its first and
    // last 15 rows.
    const QRect picture(34, 20, 300, 200);
    // Draws the caption on a fresh canvas and returns the rows where the middle column is white.
    // The background is a dark blue, so only the caption can make them white, and an empty result
    // means that nothing was drawn there.
    const auto caption = [&] {
        QImage canvas(400, 260, QImage::Format_RGB32);
        canvas.fill(qRgb(40, 80, 120));
        QPainter painter(&canvas);
        // The main window hands over the window showing the current layer.
        const CAnnotateGestDlg* current = doc_->model.CurrentLayer() == &layer.GetLayer() ? &layer : &other;
        CAnnotateGestDlg::PaintViewerCaption(painter, current, *doc_, picture, canvas.width());
        // Painting is finished before the pixels are read.
        painter.end();
        // Rows holding the caption's white box.
        std::vector<int> rows;
        for (int y = 0; y < canvas.height(); ++y) {
            if (canvas.pixel(canvas.width() / 2, y) == qRgb(255, 255, 255)) {
                rows.push_back(y);
            }
        }
        return rows;
    };

    doc_->model.SetCurrentLayer(&other.GetLayer());
    EXPECT_TRUE(caption().empty()) << "the checked layer is not the current one";
    doc_->model.SetCurrentLayer(&layer.GetLayer());
    const std::vector<int> rows = caption();
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), 20);
    EXPECT_LT(rows.front(), 35);
    EXPECT_LT(rows.back(), 220);
    EXPECT_GE(rows.back(), 205);
    bool gap = false;
    // Rows that follow each other differ by 1; a larger jump shows that there are two separate
    // boxes, not one tall one.
    for (std::size_t k = 1; k < rows.size(); ++k) {
        gap = gap || rows[k] > rows[k - 1] + 1;
    }
    EXPECT_TRUE(gap) << "two lines, one in each band";

    // The gesture ends at image 30, so 31 is the first image without it.
    StepTo(31);
    EXPECT_TRUE(caption().empty()) << "no event at the current image";
    StepTo(20);
    doc_->model.ShowLayer(layer.GetLayer(), false);
    EXPECT_TRUE(layer.isHidden());
    EXPECT_TRUE(caption().empty()) << "a hidden layer";
    // Shown again before the box is unchecked, so that the missing tick is the only reason left
    // for an empty caption.
    doc_->model.ShowLayer(layer.GetLayer(), true);
    Control<QCheckBox>(layer, IDC_GEST_SHOWONVIEWER)->setChecked(false);
    EXPECT_TRUE(caption().empty()) << "not checked";
}

}  // namespace
}  // namespace tavlo::test
