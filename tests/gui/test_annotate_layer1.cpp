// The segmentation layer's dialog on the offscreen platform: controls, titles, painting, mouse,
// keys and buttons, driven through real Qt events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QValidator>
#include <QWheelEvent>
#include <QWindow>

#include "TrackAccuracy.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "resources/CommandIds.h"
#include "support/TestFiles.h"
#include "ui/AnnotateLayer1.h"

namespace tavlo::test {
namespace {

constexpr int kW = 200;
constexpr int kH = 160;
constexpr QRgb kImageColour = 0xff5a6e82;  // (90, 110, 130)

// A decoded picture whose colour at image position (x, y), y from the bottom row, is
// colour(x, y); rows padded as decoded pictures are.
DecodedImagePtr Picture(int width, int height, const std::function<QRgb(int, int)>& colour) {
    PixelBuffer pixels = PixelBuffer::Create(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            row[x * 3] = std::uint8_t(qBlue(c));
            row[x * 3 + 1] = std::uint8_t(qGreen(c));
            row[x * 3 + 2] = std::uint8_t(qRed(c));
        }
    }
    return std::make_shared<const DecodedImage>(std::move(pixels));
}

// A 200 x 160 picture in the 824 x 640 dialog, which the offscreen platform frames with 2 pixels
// on every side (outer size 828 x 644): the display is 464 high and 580 wide, from (124, 47) to
// (704, 511), and at zoom 1 image position (x, y) is at dialog position (124 + x, 207 - y).
class Layer1 : public testing::Test {
  protected:
    void SetUp() override {
        doc.sequence.currentImage = Picture(kW, kH, [](int, int) { return kImageColour; });
        data = doc.model.AddLayer(LayerType::Segmentation, "");
        layer = std::make_unique<AnnotateLayer1>(doc, *data, prompter);
        host.window = layer.get();
        doc.SetHost(&host);
        layer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(layer.get()));
        Paint();
    }
    void TearDown() override {
        doc.SetHost(nullptr);
        layer.reset();
    }

    static QPoint At(int x, int y) { return QPoint(124 + x, 207 - y); }
    // Where the picture's pixel (x, y) is shown: the stretched bitmap puts row y one line above
    // the dialog position of (x, y), which is where a click on it is taken to be.
    static QPoint Shown(int x, int y) { return QPoint(124 + x, 206 - y); }
    void Paint() { layer->repaint(); }
    QImage Shot() { return layer->grab().toImage(); }
    static QRgb Pixel(const QImage& shot, QPoint at) { return shot.pixel(at) | 0xff000000; }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), layer->mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(layer.get(), &event);
    }
    // A left click on the image, then the repaint it asked for, so that the next command sees
    // what the user would have seen.
    void Click(int x, int y) {
        Mouse(QEvent::MouseButtonPress, At(x, y), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, At(x, y), Qt::LeftButton, Qt::NoButton);
        Paint();
    }
    // Keys go to the window, as the platform delivers them, not to a control.
    void Key(Qt::Key key) { QTest::keyClick(layer->windowHandle(), key); }
    void Press(int id) {
        QTest::mouseClick(layer->Control(id), Qt::LeftButton);
        Paint();
    }
    std::string Text(int id) const { return Caption(layer->Control(id)); }
    static std::string Caption(QWidget* control) {
        if (auto* label = qobject_cast<QLabel*>(control)) {
            return label->text().toStdString();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            return edit->text().toStdString();
        }
        return static_cast<QAbstractButton*>(control)->text().toStdString();
    }
    bool Checked(int id) const {
        return static_cast<QAbstractButton*>(layer->Control(id))->isChecked();
    }

    // An object for the current image with these contours (the first outer, the rest inner).
    void Draw(const std::vector<std::vector<ImagePoint>>& contours) {
        SegObject object;
        object.imageIndex = doc.sequence.currentIndex;
        for (const auto& points : contours) {
            Contour contour;
            contour.inner = !object.contours.empty();
            for (const ImagePoint& p : points) {
                contour.points.push_back({p.x, p.y, 0});
            }
            object.contours.push_back(contour);
        }
        Store().objects.push_back(object);
        Paint();
    }
    SegStore& Store() { return *data->Segmentation(); }
    std::vector<ContourPoint>& Points(int contour = 0) {
        return Store().objects.at(0).contours.at(std::size_t(contour)).points;
    }

    // The main window's part in the flow of changes: the document's reports reach the window
    // showing the layer.
    struct WindowHost : DocumentHost {
        void LayerChanged(const Layer& changed) override {
            if (window != nullptr && &window->GetLayer() == &changed) {
                window->LayerChanged();
            }
        }
        AnnotateLayer1* window = nullptr;
    };

    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    Layer* data = nullptr;
    std::unique_ptr<AnnotateLayer1> layer;
    WindowHost host;
};

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kDarkGreen = 0xff005000;
constexpr QRgb kYellow = 0xffffff00;

// The colour of the round dot centred at `at`: the one held by at least 14 of the 21 pixels of
// a dot 5 pixels across (a curve through the point covers a few of them), 0 when none is.
QRgb DotAt(const QImage& shot, QPoint at) {
    std::vector<QRgb> inner;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx * dx + dy * dy <= 6) {
                inner.push_back(shot.pixel(at + QPoint(dx, dy)) | 0xff000000);
            }
        }
    }
    for (QRgb colour : inner) {
        if (std::count(inner.begin(), inner.end(), colour) >= 14) {
            return colour;
        }
    }
    return 0;
}

// Whether the dot at `at` has its white rim: the pixels of a dot 7 pixels across outside the
// 5-pixel one, all but a few (where a curve leaves) white.
bool RimAt(const QImage& shot, QPoint at) {
    int rim = 0;
    int white = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const int d = dx * dx + dy * dy;
            if (d > 6 && d <= 12) {
                ++rim;
                white += (shot.pixel(at + QPoint(dx, dy)) | 0xff000000) == 0xffffffff;
            }
        }
    }
    return rim == 16 && white >= 12;
}

// The template's controls: id, caption and position in dialog units.
struct ControlCase {
    int id;
    const char* caption;
    const char* kind;
    int x, y, width, height;
};

const ControlCase kControlCases[] = {
    {IDC_SEG_MOUSEMODE, "Mouse: Sel/Ins", "QLabel", 63, 5, 53, 11},
    {IDC_SEG_SELINS, "Sel/Ins", "QPushButton", 63, 16, 25, 11},
    {IDC_SEG_MODIFY, "Modify", "QPushButton", 89, 16, 26, 11},
    {IDC_SEG_BOX, "Box", "QPushButton", 16, 16, 24, 11},
    {IDC_SEG_MEDIAN, "Median", "QCheckBox", 125, 18, 34, 10},
    {IDC_SEG_GRADIENT, "7", "QLineEdit", 165, 15, 28, 12},
    {IDC_SEG_GRADIENT_SPIN, "", "QScrollBar", 191, 15, 8, 13},
    {IDC_SEG_LENGTH, "20", "QLineEdit", 203, 15, 28, 12},
    {IDC_SEG_LENGTH_SPIN, "", "QScrollBar", 229, 15, 8, 13},
    {IDC_SEG_SMOOTH, "4.0", "QLineEdit", 246, 15, 28, 12},
    {IDC_SEG_SMOOTH_SPIN, "", "QScrollBar", 272, 15, 8, 13},
    // Energy reaches over its up-down (which has nothing attached) to show all six decimals.
    {IDC_SEG_ENERGY, "", "QLineEdit", 286, 15, 36, 12},
    {IDC_SEG_ENERGY_SPIN, "", "QScrollBar", 313, 15, 8, 13},
    {IDC_SEG_FIT, "FIT", "QCheckBox", 329, 17, 23, 10},
    {IDC_SEG_UNDO, "Undo", "QCheckBox", 356, 18, 28, 10},
    {IDC_SEG_CONTOURS, "Contours: ", "QLabel", 49, 337, 60, 8},
    {IDC_SEG_OUTER, "Outer", "QCheckBox", 134, 338, 32, 10},
    {IDC_SEG_INNER, "Inner", "QCheckBox", 168, 338, 33, 10},
    {IDC_SEG_TRACK, "Track", "QPushButton", 16, 348, 26, 11},
    {IDC_SEG_TRACK_KEYFRAME, "Keyframe", "QPushButton", 8, 361, 34, 11},
    {IDC_SEG_ADD, "Add", "QPushButton", 50, 348, 26, 11},
    {IDC_SEG_COPY, "Copy", "QPushButton", 77, 348, 25, 11},
    {IDC_SEG_DELETE_CONTOUR, "Delete", "QPushButton", 103, 348, 25, 11},
    {IDC_SEG_SAVEMASK, "Save Mask", "QPushButton", 129, 348, 39, 11},
    {IDC_SEG_SAVEALL, "Save All", "QPushButton", 170, 348, 28, 11},
    {IDC_SEG_POINTS, "Points: ", "QLabel", 212, 337, 71, 8},
    {IDC_SEG_MAIN1, "Main(1)", "QPushButton", 205, 348, 27, 11},
    {IDC_SEG_MAIN2, "Main(2)", "QPushButton", 233, 348, 27, 11},
    {IDC_SEG_DELETE_POINT, "Delete", "QPushButton", 261, 348, 25, 11},
    {IDC_SEG_ZOOMIN, "In", "QPushButton", 294, 348, 24, 11},
    {IDC_SEG_ZOOMOUT, "Out", "QPushButton", 319, 348, 22, 11},
    {IDC_SEG_PREV, "Prev.", "QPushButton", 350, 348, 22, 11},
    {IDC_SEG_NEXT, "Next", "QPushButton", 373, 348, 22, 11},
    {IDC_SEG_SHOW, "Show", "QCheckBox", 80, 375, 33, 10},
    {IDC_SEG_SET, "Set", "QCheckBox", 141, 370, 27, 10},
    {IDC_SEG_DELETE_TIP, "Delete", "QCheckBox", 141, 380, 37, 10},
    {IDC_SEG_THUMB, "Thumb", "QCheckBox", 182, 375, 36, 10},
    {IDC_SEG_INDEX, "Index", "QCheckBox", 223, 375, 34, 10},
    {IDC_SEG_MIDDLE, "Middle", "QCheckBox", 262, 375, 36, 10},
    {IDC_SEG_RING, "Ring", "QCheckBox", 300, 375, 32, 10},
    {IDC_SEG_LITTLE, "Little", "QCheckBox", 337, 375, 34, 10},
};

TEST(Layer1Template, DialogUnitsBecomePixelsAtSevenByThirteenBaseUnits) {
    // x * 7 / 4 and y * 13 / 8, both edges converted.
    EXPECT_EQ(AnnotateLayer1::TemplateRect(63, 5, 53, 11), QRect(110, 8, 93, 18));
    EXPECT_EQ(AnnotateLayer1::TemplateRect(0, 0, 471, 394), QRect(0, 0, 824, 640));
    // Neighbours that touch in the template touch on screen.
    EXPECT_EQ(AnnotateLayer1::TemplateRect(50, 348, 26, 11).right() + 1,
              AnnotateLayer1::TemplateRect(76, 348, 1, 11).left());
}

TEST_F(Layer1, HasEveryControlOfTheTemplateWithItsCaptionAndPlace) {
    // A layer that has not painted yet: the counters still hold their template captions.
    Layer unnamed(LayerType::Segmentation);
    AnnotateLayer1 fresh(doc, unnamed, prompter);
    EXPECT_EQ(fresh.windowTitle().toStdString(),
              "Annotation Layer 1-2 (segmentation+point tracking)");
    EXPECT_EQ(fresh.size(), QSize(824, 640));
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.id);
        QWidget* control = fresh.Control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.kind);
        if (std::string(c.kind) != "QScrollBar") {
            EXPECT_EQ(Caption(control), c.caption);
        }
        EXPECT_EQ(control->geometry(), AnnotateLayer1::TemplateRect(c.x, c.y, c.width, c.height));
    }
    // Gradient, Length and Energy take digits only; Smooth takes a decimal point too.
    for (int id : {IDC_SEG_GRADIENT, IDC_SEG_LENGTH, IDC_SEG_ENERGY}) {
        const QValidator* digits = static_cast<QLineEdit*>(fresh.Control(id))->validator();
        ASSERT_NE(digits, nullptr) << id;
        QString text = "12";
        int at = 0;
        EXPECT_EQ(digits->validate(text, at), QValidator::Acceptable) << id;
        text = "1.5";
        EXPECT_EQ(digits->validate(text, at), QValidator::Invalid) << id;
    }
    EXPECT_EQ(static_cast<QLineEdit*>(fresh.Control(IDC_SEG_SMOOTH))->validator(), nullptr);

    QStringList headings;
    for (const QLabel* label : fresh.findChildren<QLabel*>()) {
        if (label->objectName().isEmpty()) {
            headings << label->text();
        }
    }
    headings.sort();
    EXPECT_EQ(headings, QStringList({"Energy", "Filter", "Functions", "Gradient", "Images",
                                     "Length", "Smooth", "Zoom"}));
    QStringList groups;
    for (const QGroupBox* group : fresh.findChildren<QGroupBox*>()) {
        groups << group->title();
    }
    groups.sort();
    EXPECT_EQ(groups, QStringList({"", "", "Layer 2 - Fingertips"}));
}

TEST_F(Layer1, TitlesFollowTheNameAndThePersonEntry) {
    doc.model.BuildPersons().AddEntry("a");
    doc.model.BuildPersons().AddEntry("b");
    data->SetName("hand");
    doc.model.LayerEdited(*data);
    EXPECT_EQ(layer->windowTitle().toStdString(), "Annotation Layer 1 - hand");
    EXPECT_EQ(data->GetName(), "hand");
    data->SetModality(1, doc.model.Persons());
    doc.model.LayerEdited(*data);
    EXPECT_EQ(layer->windowTitle().toStdString(), "Annotation Layer 1 - hand - b");
    EXPECT_EQ(data->GetModality(), 1);
    EXPECT_EQ(data->GetType(), LayerType::Segmentation);
    // An index naming no entry shows the empty name.
    data->SetModality(7, doc.model.Persons());
    doc.model.LayerEdited(*data);
    EXPECT_EQ(layer->windowTitle().toStdString(), "Annotation Layer 1 - hand - ");
}

TEST_F(Layer1, DrawsTheWorkingCopyIntoTheDisplayRectangle) {
    const DisplayRect display = layer->Editor().View().Display();
    EXPECT_EQ(display, (DisplayRect{124, 47, 704, 511}));
    const QImage shot = Shot();
    EXPECT_EQ(Pixel(shot, Shown(0, kH - 1)), kImageColour);
    EXPECT_EQ(Pixel(shot, Shown(kW - 1, 0)), kImageColour);
    EXPECT_NE(Pixel(shot, Shown(-2, 80)), kImageColour) << "left of the display";
    EXPECT_NE(Pixel(shot, Shown(kW + 2, 80)), kImageColour) << "right of the picture";
    EXPECT_NE(Pixel(shot, Shown(100, -3)), kImageColour) << "below the picture";
}

TEST_F(Layer1, TwoClicksAndAddMakeAContour) {
    Click(20, 30);
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Points: 1");
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contours: None");
    QImage shot = Shot();
    // A single first-segment point: red, with a white rim, 7 pixels across.
    EXPECT_EQ(DotAt(shot, At(20, 30)), kRed);
    EXPECT_TRUE(RimAt(shot, At(20, 30)));
    EXPECT_EQ(Pixel(shot, At(20, 30) + QPoint(4, 0)), kImageColour);

    Click(120, 30);
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Points: 2");
    shot = Shot();
    // Two points: a dotted red line between them, and no dots.
    int red = 0;
    for (int x = 25; x < 115; ++x) {
        red += Pixel(shot, At(x, 30)) == kRed;
    }
    EXPECT_GT(red, 10);
    EXPECT_LT(red, 80) << "dotted, not solid";
    EXPECT_FALSE(RimAt(shot, At(20, 30)));

    Press(IDC_SEG_ADD);
    // On a flat picture the snapped points stay where they were clicked.
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 30, 0}, {120, 30, 0}}));
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contour: 1/1");
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Point: 2/2");
    EXPECT_TRUE(Checked(IDC_SEG_OUTER));
    EXPECT_FALSE(Checked(IDC_SEG_INNER));
    EXPECT_EQ(Text(IDC_SEG_ENERGY), "0.000000");
    shot = Shot();
    EXPECT_EQ(DotAt(shot, At(20, 30)), kDarkGreen) << "an ordinary point";
    EXPECT_TRUE(RimAt(shot, At(20, 30)));
    EXPECT_EQ(DotAt(shot, At(120, 30)), kWhite) << "the current point";
    for (int x = 30; x < 110; x += 10) {
        EXPECT_EQ(Pixel(shot, At(x, 30)), kYellow) << "the current curve at x " << x;
    }

    // Add without a first segment is refused.
    Press(IDC_SEG_ADD);
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"Create first segment before the contour is created."});
    EXPECT_EQ(Store().objects.at(0).contours.size(), 1u);
}

TEST_F(Layer1, AClickBesideTheSelectedContourInsertsAfterTheCurrentPoint) {
    Draw({{{20, 20}, {60, 20}, {100, 20}, {100, 80}, {20, 80}}, {{150, 100}, {170, 100}}});
    // A click within two image pixels of a point selects it.
    Click(101, 78);
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contour: 1/2");
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Point: 4/5");
    EXPECT_EQ(DotAt(Shot(), At(100, 80)), kWhite);

    Click(60, 100);
    ASSERT_EQ(Points().size(), 6u);
    EXPECT_EQ(Points()[4], (ContourPoint{60, 100, 0}));
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Point: 5/6");
    const QImage shot = Shot();
    EXPECT_EQ(DotAt(shot, At(60, 100)), kWhite) << "the new point is current";
    EXPECT_EQ(DotAt(shot, At(100, 80)), kDarkGreen);
    // The other contour's curve is drawn as white dash-dot-dot on a black line: both show
    // along it, and nothing else.
    int black = 0;
    int white = 0;
    for (int x = 154; x < 167; ++x) {
        black += Pixel(shot, At(x, 100)) == 0xff000000;
        white += Pixel(shot, At(x, 100)) == kWhite;
    }
    EXPECT_GT(black, 1);
    EXPECT_GT(white, 3);
    EXPECT_EQ(black + white, 13);
    // Dash by dash: four on, two off, one on, two off, one on, two off (the curve starts a
    // pixel left of the first point, under its dot).
    std::string dashes;
    for (int x = 150; x <= 170; ++x) {
        const QRgb c = Pixel(shot, At(x, 100));
        dashes += c == kWhite ? 'W' : c == 0xff000000 ? 'B' : '.';
    }
    EXPECT_EQ(dashes, "BWWWWBBWBBWBBWWWWBBWB");
}

TEST_F(Layer1, ModifyDragsAPointWithoutSnapping) {
    Draw({{{20, 20}, {60, 20}, {100, 20}}});
    Press(IDC_SEG_MODIFY);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Modify");

    // A press that hits nothing starts nothing.
    Mouse(QEvent::MouseButtonPress, At(40, 60), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(50, 70), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(50, 70), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 20, 0}, {60, 20, 0}, {100, 20, 0}}));

    Mouse(QEvent::MouseButtonPress, At(60, 20), Qt::LeftButton, Qt::LeftButton);
    Paint();
    Mouse(QEvent::MouseMove, At(66, 23), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Points()[1], (ContourPoint{66, 23, 0}));
    EXPECT_EQ(DotAt(Shot(), At(66, 23)), kWhite) << "drawn where it is dragged";
    Mouse(QEvent::MouseMove, At(70, 25), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(71, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Points()[1], (ContourPoint{71, 25, 0}));
    // The drag is over: moving on changes nothing.
    Mouse(QEvent::MouseMove, At(90, 50), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Points()[1], (ContourPoint{71, 25, 0}));

    Press(IDC_SEG_SELINS);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Sel/Ins");
}

TEST_F(Layer1, KeysActOnWhatHasTheFocus) {
    Draw({{{20, 20}, {60, 20}, {100, 20}}});
    Click(60, 20);
    // The image area has the focus: Space, the arrows and Delete act on the layer.
    Key(Qt::Key_Space);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Modify");
    Key(Qt::Key_Space);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Sel/Ins");

    // Typed into the Length box, arrows move its cursor and Delete deletes a digit; the
    // object stays where it is.
    auto* length = static_cast<QLineEdit*>(layer->Control(IDC_SEG_LENGTH));
    length->setFocus();
    length->setCursorPosition(0);
    Key(Qt::Key_Right);
    EXPECT_EQ(length->cursorPosition(), 1);
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    Key(Qt::Key_Delete);
    EXPECT_EQ(length->text().toStdString(), "0");
    EXPECT_EQ(layer->Editor().Controls().length, "0") << "the typed text reaches the editor";
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 20, 0}, {60, 20, 0}, {100, 20, 0}}));
    Key(Qt::Key_Space);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Sel/Ins") << "Space goes to the box too";
    // So do the Gradient box's keys.
    auto* gradient = static_cast<QLineEdit*>(layer->Control(IDC_SEG_GRADIENT));
    gradient->setFocus();
    gradient->setCursorPosition(1);
    Key(Qt::Key_Left);
    EXPECT_EQ(gradient->cursorPosition(), 0);
    EXPECT_EQ(Points()[0], (ContourPoint{20, 20, 0}));

    // A button has the focus: the layer's keys act again, and Space never presses it.
    QWidget* add = layer->Control(IDC_SEG_ADD);
    add->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), add);
    Key(Qt::Key_Space);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Modify");
    EXPECT_EQ(Store().objects[0].contours.size(), 1u) << "Add was not pressed";
    Key(Qt::Key_Up);
    EXPECT_EQ(Points()[0], (ContourPoint{20, 21, 0}));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Points().size(), 2u);
}

TEST_F(Layer1, ArrowKeysShiftTheWholeObjectUpIsUp) {
    Draw({{{20, 20}, {60, 20}}, {{30, 40}, {50, 40}}});
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Left);
    EXPECT_EQ(Points(0), (std::vector<ContourPoint>{{19, 22, 0}, {59, 22, 0}}));
    EXPECT_EQ(Points(1), (std::vector<ContourPoint>{{29, 42, 0}, {49, 42, 0}}));
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    EXPECT_EQ(Points(0), (std::vector<ContourPoint>{{20, 21, 0}, {60, 21, 0}}));
    Paint();
    const QImage shot = Shot();
    EXPECT_EQ(DotAt(shot, At(20, 21)), kDarkGreen) << "drawn one row higher on screen";
    EXPECT_EQ(Pixel(shot, At(20, 20) + QPoint(0, 3)), kImageColour) << "no rim left below";
}

TEST_F(Layer1, TheEnergyBoxShowsItsWholeValue) {
    Draw({{{20, 20}, {60, 20}}});
    auto* energy = static_cast<QLineEdit*>(layer->Control(IDC_SEG_ENERGY));
    ASSERT_EQ(energy->text(), QString("0.000000"));
    EXPECT_EQ(energy->cursorPosition(), 0) << "shown from its first digit";
    // The text fits the box's text area: its frame and the edit's own 2-pixel margins aside.
    QStyleOptionFrame option;
    option.initFrom(energy);
    option.rect = energy->rect();
    option.lineWidth = energy->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, energy);
    const QRect contents =
        energy->style()->subElementRect(QStyle::SE_LineEditContents, &option, energy);
    const QMargins margins = energy->textMargins();
    EXPECT_LE(energy->fontMetrics().horizontalAdvance(energy->text()),
              contents.width() - 4 - margins.left() - margins.right());
}

TEST_F(Layer1, CtrlWheelZoomsAroundThePointer) {
    Click(20, 30);
    const auto wheel = [this](QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(at), layer->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(layer.get(), &event);
    };
    SegView& view = layer->Editor().View();
    // The picture's pixel under the pointer stays under it, whichever way the zoom goes.
    const QPoint pointer = At(150, 40);
    const QPoint onDisplay = pointer;  // a dialog position, mapped from the display's corner
    const ImagePoint under = view.DisplayToImage(onDisplay.x(), onDisplay.y());
    EXPECT_EQ(under, (ImagePoint{150, 40}));
    wheel(pointer, 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1);
    EXPECT_EQ(view.DisplayToImage(onDisplay.x(), onDisplay.y()), under);
    wheel(pointer, 120, Qt::ControlModifier);
    wheel(pointer, 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1 * 1.1 * 1.1);
    EXPECT_EQ(view.DisplayToImage(onDisplay.x(), onDisplay.y()), under);
    Paint();
    // The first-segment point is drawn where the view now maps it.
    const DialogPoint dot = view.ImageToDisplay(20, 30);
    EXPECT_EQ(DotAt(Shot(), QPoint(dot.x, dot.y)), kRed);
    wheel(pointer, -120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1 * 1.1);
    EXPECT_EQ(view.DisplayToImage(onDisplay.x(), onDisplay.y()), under);

    // Without Ctrl the wheel steps the images (there is no sequence here) and leaves the zoom.
    wheel(pointer, 120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1 * 1.1);

    // The buttons zoom around half the display size as before.
    Press(IDC_SEG_ZOOMOUT);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1);
    Press(IDC_SEG_ZOOMIN);
    EXPECT_DOUBLE_EQ(view.zoom, 1.1 * 1.1);
}

TEST_F(Layer1, RightDragPanFollowsTheMouseAtEveryZoom) {
    Draw({{{40, 50}, {100, 50}}});
    Click(150, 120);  // beside the contour with no current point: a first-segment point
    for (int i = 0; i < 8; ++i) {
        Press(IDC_SEG_ZOOMIN);
    }
    SegView& view = layer->Editor().View();
    ASSERT_NEAR(view.zoom, 2.14, 0.005);
    const int panX = view.panX;
    const int panY = view.panY;
    const QPoint press(300, 300);
    const QPoint onDisplay = press;
    const ImagePoint grabbed = view.DisplayToImage(onDisplay.x(), onDisplay.y());

    Mouse(QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    // Halfway the picture is already following: 60 dialog pixels are 28 image pixels.
    Mouse(QEvent::MouseMove, press + QPoint(60, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(view.panX, panX - 28);
    // 107 dialog pixels right and 43 down are 50 and 20 image pixels at zoom 2.14.
    const QPoint release = press + QPoint(107, 43);
    Mouse(QEvent::MouseMove, release, Qt::NoButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, release, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(view.panX, panX - 50);
    EXPECT_EQ(view.panY, panY - 20);
    // The picture's pixel that was under the pointer at the press is under it at the release.
    const QPoint releasedOnDisplay = release;
    EXPECT_EQ(view.DisplayToImage(releasedOnDisplay.x(), releasedOnDisplay.y()), grabbed);
    Paint();
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Points: 0") << "the press empties the first segment";
    const DialogPoint point = view.ImageToDisplay(40, 50);
    EXPECT_EQ(DotAt(Shot(), QPoint(point.x, point.y)), kDarkGreen);
}

TEST_F(Layer1, OtherContoursShowOnDarkAndBrightPicturesAndContoursAreClosed) {
    const std::vector<ImagePoint> square = {{20, 20}, {100, 20}, {100, 60}, {20, 60}};
    for (const QRgb background : {qRgb(0, 0, 0), qRgb(255, 255, 255)}) {
        SCOPED_TRACE(background == qRgb(0, 0, 0) ? "dark" : "bright");
        Store().objects.clear();
        doc.sequence.currentImage = Picture(kW, kH, [background](int, int) { return background; });
        Draw({square, {{40, 100}, {80, 100}, {80, 140}}});
        // No contour is current after a new picture: both are "other" contours. Between two
        // points of the square's top edge its line shows in the colour the picture lacks.
        const QImage shot = Shot();
        const QRgb contrast = background == qRgb(0, 0, 0) ? kWhite : qRgb(0, 0, 0);
        // The curve bends away from the straight edge between the points: a band around it.
        int seen = 0;
        for (int x = 45; x <= 75; ++x) {
            for (int dy = -12; dy <= 12; ++dy) {
                seen += Pixel(shot, At(x, 20) + QPoint(0, dy)) == contrast ? 1 : 0;
            }
        }
        EXPECT_GE(seen, 10) << "the line stands out from the picture";
    }
    // The current contour is drawn closed: its last point joined to its first, as the mask
    // closes it; the square's left side is drawn in the current contour's yellow.
    Click(100, 20);
    Paint();
    ASSERT_EQ(layer->Editor().Selection().ContourIndex(), 0);
    const QImage shot = Shot();
    int yellow = 0;
    for (int y = 30; y <= 50; ++y) {
        for (int dx = -3; dx <= 3; ++dx) {
            yellow += Pixel(shot, At(20, y) + QPoint(dx, 0)) == kYellow ? 1 : 0;
        }
    }
    EXPECT_GE(yellow, 15);
}

TEST_F(Layer1, APartialRepaintWritesNoPixelOutsideItsRegion) {
    // Lines and dots cross the region's edge at image x 100 (dialog x 224).
    Draw({{{20, 20}, {180, 20}, {180, 140}, {20, 140}}, {{60, 60}, {140, 60}, {100, 100}}});
    Click(180, 20);
    constexpr QRgb kUntouched = 0xffff00ff;
    QImage target(layer->size(), QImage::Format_RGB32);
    target.fill(kUntouched);
    const QRect region(0, 0, 224, layer->height());
    layer->render(&target, QPoint(), QRegion(region), QWidget::DrawWindowBackground);
    int outside = 0;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = region.right() + 1; x < target.width(); ++x) {
            outside += target.pixel(x, y) != kUntouched ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0);
    // Inside, the current contour's yellow and the other contour's dashes were drawn.
    EXPECT_EQ(Pixel(target, At(20, 80)), kYellow);
    int white = 0;
    for (int x = 62; x < 98; ++x) {
        for (int dy = -10; dy <= 10; ++dy) {
            white += Pixel(target, At(x, 60) + QPoint(0, dy)) == kWhite ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
}

TEST_F(Layer1, FitSnapsTheCurrentContourAndUndoRestoresIt) {
    // Bright from the bottom up to row 40, dark above.
    doc.sequence.currentImage =
        Picture(kW, kH, [](int, int y) { return y <= 40 ? 0xffdcdcdc : 0xff141414; });
    Paint();
    Draw({{{40, 35}, {80, 35}, {120, 35}}});
    Click(80, 35);
    Press(IDC_SEG_FIT);
    EXPECT_FALSE(Checked(IDC_SEG_FIT));
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{40, 40, 0}, {80, 40, 0}, {120, 40, 0}}));
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Point: 2/3") << "the selection stays";

    Press(IDC_SEG_UNDO);
    EXPECT_FALSE(Checked(IDC_SEG_UNDO));
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{40, 35, 0}, {80, 35, 0}, {120, 35, 0}}));
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contour: 0/1");
}

TEST_F(Layer1, MedianFiltersTheShownPicture) {
    doc.sequence.currentImage =
        Picture(kW, kH, [](int x, int y) { return x == 50 && y == 50 ? kWhite : kImageColour; });
    Paint();
    EXPECT_EQ(Pixel(Shot(), Shown(50, 50)), kWhite);
    Press(IDC_SEG_MEDIAN);
    EXPECT_FALSE(Checked(IDC_SEG_MEDIAN));
    EXPECT_EQ(Pixel(Shot(), Shown(50, 50)), kImageColour) << "the lone bright pixel is gone";
}

TEST_F(Layer1, ContourAndPointButtonsReachTheCurrentContour) {
    Draw({{{20, 20}, {60, 20}, {100, 20}}, {{30, 60}, {60, 60}, {90, 60}}});
    Click(60, 60);
    Press(IDC_SEG_MAIN1);
    Click(30, 60);
    Press(IDC_SEG_MAIN2);
    EXPECT_EQ(Points(1)[1].mainMark, 1);
    EXPECT_EQ(Points(1)[0].mainMark, 2);
    EXPECT_EQ(DotAt(Shot(), At(60, 60)), kRed) << "main points are red";

    EXPECT_TRUE(Checked(IDC_SEG_INNER));
    Press(IDC_SEG_OUTER);
    EXPECT_FALSE(Store().objects[0].contours[1].inner);
    EXPECT_TRUE(Checked(IDC_SEG_OUTER));
    EXPECT_FALSE(Checked(IDC_SEG_INNER));
    Press(IDC_SEG_INNER);
    EXPECT_TRUE(Store().objects[0].contours[1].inner);
    EXPECT_FALSE(Checked(IDC_SEG_OUTER));

    Press(IDC_SEG_DELETE_POINT);
    EXPECT_EQ(Points(1).size(), 2u);
    Press(IDC_SEG_DELETE_CONTOUR);
    EXPECT_EQ(Store().objects[0].contours.size(), 1u);
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contour: 1/1");
    Press(IDC_SEG_DELETE_CONTOUR);
    EXPECT_TRUE(Store().objects.empty());
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contours: None");
}

TEST_F(Layer1, FingertipsAreSetFromAClickAndShownInsteadOfTheContours) {
    Draw({{{20, 20}, {60, 20}, {100, 20}}});
    Press(IDC_SEG_SET);
    EXPECT_TRUE(Checked(IDC_SEG_SET));
    EXPECT_FALSE(Checked(IDC_SEG_DELETE_TIP));
    Mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
    Click(150, 120);
    Press(IDC_SEG_THUMB);
    EXPECT_TRUE(Checked(IDC_SEG_THUMB));
    ASSERT_EQ(Store().fingers.size(), 1u);
    EXPECT_EQ(Store().fingers[0].tips[kThumb], (FingerTip{150, 120}));
    EXPECT_EQ(Text(IDC_SEG_POINTS), "Points: 0") << "the point became the tip";

    Press(IDC_SEG_SHOW);
    EXPECT_TRUE(Checked(IDC_SEG_SHOW));
    QImage shot = Shot();
    EXPECT_EQ(DotAt(shot, At(150, 120)), kRed);
    EXPECT_TRUE(RimAt(shot, At(150, 120)));
    EXPECT_EQ(DotAt(shot, At(60, 20)), kImageColour) << "no contours while Show is checked";
    Press(IDC_SEG_SHOW);
    shot = Shot();
    EXPECT_EQ(DotAt(shot, At(60, 20)), kDarkGreen);
    EXPECT_EQ(DotAt(shot, At(150, 120)), kImageColour);

    Press(IDC_SEG_DELETE_TIP);
    EXPECT_FALSE(Checked(IDC_SEG_SET));
    Press(IDC_SEG_THUMB);
    EXPECT_FALSE(Checked(IDC_SEG_THUMB));
    EXPECT_FALSE(Store().fingers[0].tips[kThumb].IsSet());
}

// Escape and the close box hide the layer, Enter does nothing, and a click anywhere in it makes
// it the document's current layer.
TEST_F(Layer1, EscapeAndCloseHideEnterDoesNothingAClickMakesItCurrent) {
    Key(Qt::Key_Return);
    EXPECT_TRUE(data->IsLayerVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(data->IsLayerVisible());
    EXPECT_FALSE(layer->isVisible());
    doc.model.ShowLayer(*data, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layer.get()));
    layer->close();
    EXPECT_FALSE(data->IsLayerVisible());
    EXPECT_FALSE(layer->isVisible());
    doc.model.ShowLayer(*data, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layer.get()));

    doc.model.SetCurrentLayer(nullptr);
    const QPoint onAdd = layer->Control(IDC_SEG_ADD)->geometry().center();
    QTest::mouseClick(layer->windowHandle(), Qt::LeftButton, Qt::NoModifier, onAdd);
    EXPECT_EQ(doc.model.CurrentLayer(), data);
    doc.model.SetCurrentLayer(nullptr);
    QTest::mouseClick(layer->windowHandle(), Qt::RightButton, Qt::NoModifier, At(10, 10));
    EXPECT_EQ(doc.model.CurrentLayer(), data);
}

class Layer1OnFiles : public Layer1 {
  protected:
    void Open(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img%04d.pgm", i);
            dir.Write(name, MakePGM(8, 6, 255, std::vector<int>(48, 40 + 60 * i)));
        }
        doc.sequence.bayerPattern = 0;  // plain grey pictures
        ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0000.pgm"));
        Paint();
    }
    TempDir dir;
};

TEST_F(Layer1OnFiles, SaveMaskWritesTheCurrentImagesMaskUnderItsName) {
    Open(2);
    doc.model.BuildPersons().AddEntry("subject1");
    data->SetName("hand");
    data->SetModality(0, doc.model.Persons());
    Draw({{{1, 1}, {6, 1}, {6, 4}, {1, 4}}});
    Press(IDC_SEG_SAVEMASK);
    // The directory keeps its separator and one more is put between: the name as always made.
    const std::string mask = dir.DirWithSeparator() + "img0000.pgm_hand_subject1_00.pgm";
    EXPECT_EQ(prompter.informations,
              std::vector<std::string>{"This Segmentation Mask Saved...\n" + mask});
    std::ifstream file(mask, std::ios::binary);
    ASSERT_TRUE(file) << mask;
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(bytes.size(), std::string("P5\n8 6\n255\n").size() + 48);
    EXPECT_EQ(bytes.substr(0, 11), "P5\n8 6\n255\n");

    Press(IDC_SEG_SAVEALL);
    EXPECT_EQ(prompter.informations.back(), "All Segmentation Masks Saved...\n" + mask);
}

// The page keys are the main window's, shared with the layer windows (test_window_keys).
TEST_F(Layer1OnFiles, NextPrevAndTheWheelStepTheDocument) {
    Open(3);
    Press(IDC_SEG_NEXT);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    Paint();
    // The 8 x 6 picture's display starts at (105, 47); its pixel (3, 3) is shown at (108, 49).
    EXPECT_EQ(Pixel(Shot(), QPoint(108, 49)), qRgb(100, 100, 100)) << "the new picture is shown";
    Press(IDC_SEG_PREV);
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    Press(IDC_SEG_PREV);
    EXPECT_EQ(doc.sequence.currentIndex, 2) << "wraps round";
    // The wheel steps too, one image per turn, as over the main window.
    const auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(300, 200), layer->mapToGlobal(QPointF(300, 200)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(layer.get(), &event);
    };
    wheel(-120);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    wheel(240);
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_DOUBLE_EQ(layer->Editor().View().zoom, 1.0);
}

// Images of the moving hand, the hand outlined on the first.
class Layer1Tracking : public Layer1 {
  protected:
    void Open(int count) {
        ASSERT_TRUE(tracksample::WriteSequence(dir.Path().string(), count));
        ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + tracksample::FrameName(0)));
        Paint();
        Store().objects.push_back(
            tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(0), 10)));
        Paint();
    }
    // A key press straight to the window, without turning the event loop (which a QTest click
    // does, running a whole Shift+T before it returns).
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(layer->windowHandle(), &press);
    }
    using Layer1::Press;
    QProgressBar* Progress() {
        return qobject_cast<QProgressBar*>(layer->Control(IDC_SEG_TRACK_PROGRESS));
    }
    std::vector<int> ObjectImages() {
        std::vector<int> images;
        for (const SegObject& object : Store().objects) {
            images.push_back(object.imageIndex);
        }
        return images;
    }
    TempDir dir;
};

TEST_F(Layer1Tracking, TrackAndTCarryTheObjectToTheNextImageAndShowIt) {
    Open(3);
    Press(IDC_SEG_TRACK);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    EXPECT_EQ(Text(IDC_SEG_CONTOURS), "Contour: 0/1");
    Key(Qt::Key_T);
    Paint();
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 1, 2}));
    // The last image: no wrapping round to the first.
    Key(Qt::Key_T);
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(prompter.questions.empty());
}

TEST_F(Layer1Tracking, ShiftTKeepsGoingUntilAnImageWithItsOwnObjectIsKept) {
    Open(4);
    SegObject mine;
    mine.imageIndex = 3;
    mine.contours.push_back(Contour{{{5, 5, 0}, {9, 5, 0}, {9, 9, 0}}, false});
    Store().objects.push_back(mine);
    prompter.answers = {false};
    Press(Qt::Key_T, Qt::ShiftModifier);
    EXPECT_TRUE(Progress()->isVisible());
    EXPECT_FALSE(layer->Control(IDC_SEG_COPY)->isEnabled()) << "the window is busy tracking";
    QTRY_VERIFY(Progress()->isHidden());
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"Current object will be deleted!"});
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_TRUE(layer->Control(IDC_SEG_COPY)->isEnabled());
}

TEST_F(Layer1Tracking, CtrlTAndTheButtonTrackToTheKeyframe) {
    Open(3);
    SegObject key =
        tracksample::ObjectThrough(tracksample::OutlinePoints(tracksample::MakeHand(2), 10));
    key.imageIndex = 2;
    Store().objects.push_back(key);
    QTest::keyClick(layer->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    Paint();
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track to Keyframe");
    doc.model.UndoStack().undo();
    Press(IDC_SEG_TRACK_KEYFRAME);
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 2, 1}));
}

TEST_F(Layer1Tracking, ShiftTToTheEndAndEscapeStopsIt) {
    Open(3);
    Press(Qt::Key_T, Qt::ShiftModifier);
    // Escape before the first step: nothing is tracked, and the window stays open.
    Press(Qt::Key_Escape);
    QTRY_VERIFY(Progress()->isHidden());
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    EXPECT_EQ(ObjectImages(), std::vector<int>{0});
    EXPECT_TRUE(data->IsLayerVisible());

    Press(Qt::Key_T, Qt::ShiftModifier);
    QTRY_VERIFY(Progress()->isHidden());
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    EXPECT_EQ(ObjectImages(), (std::vector<int>{0, 1, 2}));
    // The run is one step; the run stopped before its first image left none.
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Track 2 Images");
    doc.model.UndoStack().undo();
    EXPECT_EQ(ObjectImages(), std::vector<int>{0});
}

// Box (the button or B): a rectangle dragged around the disc becomes the image's object, its
// outline about every 10 pixels on the disc's edge, as one undo step; the press makes no point.
TEST_F(Layer1, BoxDragsARectangleThatBecomesTheOutlineFoundInIt) {
    doc.sequence.currentImage = Picture(kW, kH, [](int x, int y) {
        return std::hypot(x - 100.0, y - 80.0) < 40 ? qRgb(230, 170, 140) : qRgb(60, 80, 130);
    });
    Paint();
    Key(Qt::Key_B);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Box");
    Press(IDC_SEG_SELINS);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Sel/Ins");
    Press(IDC_SEG_BOX);
    EXPECT_EQ(Text(IDC_SEG_MOUSEMODE), "Mouse: Box");
    Mouse(QEvent::MouseButtonPress, At(50, 30), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(100, 90), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(150, 130), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Store().objects.empty()) << "nothing before the release";
    Mouse(QEvent::MouseButtonRelease, At(150, 130), Qt::LeftButton, Qt::NoButton);
    Paint();
    ASSERT_EQ(Store().objects.size(), 1u);
    const Contour& contour = Store().objects[0].contours.at(0);
    EXPECT_FALSE(contour.inner);
    EXPECT_GE(contour.points.size(), 22u);
    EXPECT_LE(contour.points.size(), 28u);
    for (const ContourPoint& p : contour.points) {
        // The disc covers the pixels within 40 of its centre.
        EXPECT_NEAR(std::hypot(p.x - 100.0, p.y - 80.0), 39.5, 2.0);
    }
    EXPECT_EQ(doc.model.UndoStack().count(), 1);
    EXPECT_EQ(doc.model.UndoStack().undoText().toStdString(), "Outline from Box");
    doc.model.UndoStack().undo();
    EXPECT_TRUE(Store().objects.empty());
}

}  // namespace
}  // namespace tavlo::test
