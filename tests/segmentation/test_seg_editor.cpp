#include <gtest/gtest.h>

#include "SegTestImages.h"
#include "control/SegEditor.h"
#include "platform/Prompter.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

constexpr int kW = 100;
constexpr int kH = 80;

// A 100 x 80 image shown at zoom 1 in a 300 x 260 dialog: the display starts at (100, 47).
class SegEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { Show(0); }

    // Makes `index` the current image with a new picture, as stepping does, and repaints.
    SegDrawList Show(int index, const std::function<int(int, int)>& level = Flat) {
        doc.sequence.currentIndex = index;
        doc.sequence.currentImage = test::GreyPicture(kW, kH, level);
        return Paint();
    }
    SegDrawList Paint() { return editor.Repaint(300, 260); }
    static int Flat(int, int) { return 128; }
    static int DialogX(int x) { return 100 + x; }
    static int DialogY(int y) { return 47 + kH - y; }
    Redraw Click(int x, int y) { return editor.LeftPress(DialogX(x), DialogY(y)); }

    // An object for the current image with contours of the given points; painted.
    void Draw(std::vector<std::vector<ImagePoint>> contours) {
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
        editor.OwnStore().objects.push_back(object);
        Paint();
    }
    std::vector<ContourPoint>& Points(int contour = 0) {
        return editor.OwnStore().objects[std::size_t(editor.Selection().ObjectIndex())]
            .contours[std::size_t(contour)]
            .points;
    }

    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    SegEditor editor{doc, prompter};
    SegStore& store = editor.OwnStore();
    SegSelection& selection = editor.Selection();
};

TEST_F(SegEditorTest, ThreeClicksLeaveOneFirstSegmentPoint) {
    Click(10, 10);
    Click(20, 20);
    EXPECT_EQ(Click(30, 30), Redraw::Erase);
    EXPECT_EQ(selection.firstSegment, (std::vector<ImagePoint>{{30, 30}}));
    const SegDrawList list = Paint();
    EXPECT_EQ(editor.Controls().contourCounter, "Contours: None");
    EXPECT_EQ(editor.Controls().pointCounter, "Points: 1");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].pen, SegPen::Ring);
    EXPECT_EQ(list.items[1].pen, SegPen::Main);
    EXPECT_EQ(list.items[1].points, (std::vector<DialogPoint>{{DialogX(30), DialogY(30)}}));
    // A press outside the image area does nothing.
    EXPECT_EQ(editor.LeftPress(DialogX(101), DialogY(10)), Redraw::None);
    EXPECT_EQ(selection.firstSegment.size(), 1u);
}

TEST_F(SegEditorTest, AddMakesAContourOfTwoSnappedPoints) {
    // Bright below y = 25: both points snap up onto the edge.
    Show(0, [](int, int y) { return y <= 25 ? 220 : 20; });
    Click(20, 20);
    Click(60, 20);
    EXPECT_EQ(editor.Add(), Redraw::Erase);
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 25, 0}, {60, 25, 0}}));
    EXPECT_FALSE(store.objects[0].contours[0].inner);
    EXPECT_TRUE(editor.Controls().outer);
    EXPECT_TRUE(selection.firstSegment.empty());
    Paint();
    EXPECT_EQ(editor.Controls().contourCounter, "Contour: 1/1");
    EXPECT_EQ(editor.Controls().pointCounter, "Point: 2/2");
    EXPECT_EQ(editor.Controls().energy, "0.000000");

    // A second contour is a hole. Without a current contour the clicks make a first segment
    // instead of inserting.
    editor.RightPress(0, 0);
    editor.RightRelease(0, 0);
    Click(30, 60);
    Click(50, 60);
    editor.Add();
    EXPECT_TRUE(store.objects[0].contours[1].inner);
    EXPECT_TRUE(editor.Controls().inner);
    EXPECT_FALSE(editor.Controls().outer);
}

TEST_F(SegEditorTest, AddWithoutAFirstSegmentComplains) {
    Click(20, 20);
    EXPECT_EQ(editor.Add(), Redraw::None);
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"Create first segment before the contour is created."});
    EXPECT_TRUE(selection.firstSegment.empty());
    EXPECT_TRUE(store.objects.empty());
}

TEST_F(SegEditorTest, AClickBesideTheContourInsertsAfterTheCurrentPoint) {
    Draw({{{10, 10}, {30, 10}, {50, 10}, {70, 10}, {90, 10}}});
    EXPECT_EQ(Click(71, 11), Redraw::Erase);  // hits point 3
    EXPECT_EQ(selection.ContourIndex(), 0);
    EXPECT_EQ(selection.PointIndex(), 3);
    Click(80, 30);
    ASSERT_EQ(Points().size(), 6u);
    EXPECT_EQ(Points()[4], (ContourPoint{80, 30, 0}));
    EXPECT_EQ(selection.PointIndex(), 4);
    // Without a current point a click beside the contour inserts nothing.
    selection.SelectPoint(-1);
    Click(40, 50);
    EXPECT_EQ(Points().size(), 6u);
    EXPECT_TRUE(selection.firstSegment.empty());
}

TEST_F(SegEditorTest, ModifyDragsAPointByImagePixels) {
    Draw({{{20, 60}, {40, 60}}});
    editor.KeyDown(SegKey::Space);
    EXPECT_EQ(editor.Mode(), MouseMode::Modify);
    EXPECT_EQ(editor.Controls().modeLabel, "Mouse: Modify");
    editor.View().zoom = 2.0;
    Paint();
    const DialogPoint at = editor.View().ImageToDisplay(40, 60);
    EXPECT_EQ(at, (DialogPoint{180, 87}));
    editor.LeftPress(at.x, at.y);
    // At zoom 2, 10 dialog pixels right and 6 up are 5 and 3 image pixels.
    EXPECT_EQ(editor.MouseMove(at.x + 10, at.y - 6), Redraw::NoErase);
    EXPECT_EQ(Points()[1], (ContourPoint{45, 63, 0}));
    EXPECT_EQ(editor.LeftRelease(at.x + 14, at.y - 6), Redraw::Erase);
    EXPECT_EQ(Points()[1], (ContourPoint{47, 63, 0}));
    EXPECT_EQ(editor.MouseMove(at.x + 40, at.y), Redraw::None);

    // A press that hits nothing starts no drag and clears the current point.
    editor.LeftPress(DialogX(5), DialogY(70));
    EXPECT_EQ(selection.PointIndex(), -1);
    EXPECT_EQ(editor.MouseMove(DialogX(9), DialogY(70)), Redraw::None);
    EXPECT_EQ(Points()[1], (ContourPoint{47, 63, 0}));
}

TEST_F(SegEditorTest, ContourDeleteKeepsOrClampsTheIndexAndRemovesAnEmptiedObject) {
    Draw({{{10, 10}, {20, 10}}, {{10, 30}, {20, 30}}, {{10, 50}, {20, 50}}});
    selection.SelectContour(1);
    editor.DeleteContour();
    EXPECT_EQ(selection.ContourIndex(), 1);
    EXPECT_EQ(Points(1)[0].y, 50);
    editor.DeleteContour();
    EXPECT_EQ(selection.ContourIndex(), 0);
    editor.DeleteContour();
    EXPECT_TRUE(store.objects.empty());
    EXPECT_EQ(selection.ObjectIndex(), -1);
    Paint();
    EXPECT_EQ(editor.Controls().contourCounter, "Contours: None");

    // On an image without an object, Delete makes an empty one.
    editor.DeleteContour();
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_TRUE(store.objects[0].contours.empty());
    Paint();
    EXPECT_EQ(editor.Controls().contourCounter, "Contour: 0/0");
    EXPECT_EQ(editor.Controls().pointCounter, "Points: 0");
}

TEST_F(SegEditorTest, OfThreeContoursDeletingTheLastMovesTheIndexBack) {
    Draw({{{10, 10}, {20, 10}}, {{10, 30}, {20, 30}}, {{10, 50}, {20, 50}}});
    selection.SelectContour(2);
    editor.DeleteContour();
    EXPECT_EQ(selection.ContourIndex(), 1);
    EXPECT_EQ(store.objects[0].contours.size(), 2u);
}

TEST_F(SegEditorTest, AStalePointIndexAfterContourDeleteIsNeverUsed) {
    Draw({{{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}}, {{10, 40}, {30, 40}}});
    selection.SelectContour(0);
    selection.SelectPoint(4);
    editor.DeleteContour();
    EXPECT_EQ(selection.ContourIndex(), 0);
    EXPECT_EQ(selection.PointIndex(), -1);
    editor.MainPoint(1);
    editor.DeletePoint();
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{10, 40, 0}, {30, 40, 0}}));
    // Even an index set from outside is checked before use.
    selection.SelectPoint(7);
    editor.MainPoint(2);
    editor.DeletePoint();
    Click(70, 70);
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_EQ(MainPointIndex(store.objects[0].contours[0], 2), -1);
}

TEST_F(SegEditorTest, PointDeleteNeverLeavesFewerThanTwoPoints) {
    Draw({{{10, 10}, {30, 10}, {50, 10}}});
    Click(50, 10);
    EXPECT_EQ(editor.KeyDown(SegKey::Delete).passOn, true);
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{10, 10, 0}, {30, 10, 0}}));
    EXPECT_EQ(selection.PointIndex(), 1);
    EXPECT_EQ(editor.DeletePoint(), Redraw::None);
    EXPECT_EQ(Points().size(), 2u);
}

TEST_F(SegEditorTest, MainPointsAndTheInnerOuterPair) {
    Draw({{{10, 10}, {30, 10}, {50, 10}}});
    Click(30, 10);
    editor.MainPoint(1);
    Click(50, 10);
    editor.MainPoint(2);
    editor.MainPoint(1);
    EXPECT_EQ(Points()[1].mainMark, 0);
    EXPECT_EQ(Points()[2].mainMark, 1);

    editor.InnerClicked();
    EXPECT_TRUE(store.objects[0].contours[0].inner);
    EXPECT_TRUE(editor.Controls().inner);
    EXPECT_FALSE(editor.Controls().outer);
    editor.OuterClicked();
    EXPECT_FALSE(store.objects[0].contours[0].inner);
    EXPECT_FALSE(editor.Controls().inner);
    EXPECT_TRUE(editor.Controls().outer);
    // Without a current contour both boxes end up clear.
    editor.RightPress(0, 0);
    editor.InnerClicked();
    EXPECT_FALSE(editor.Controls().inner);
    editor.OuterClicked();
    EXPECT_FALSE(editor.Controls().outer);
    EXPECT_FALSE(store.objects[0].contours[0].inner);
}

TEST_F(SegEditorTest, CopyTakesThePreviousImagesLastObjectWhereverItStands) {
    Show(7);
    Draw({{{1, 1}, {2, 2}}});  // image 7's object first in the list
    SegObject six;
    six.imageIndex = 6;
    six.contours.push_back({{{5, 5, 1}, {9, 9, 0}}, false});
    store.objects.push_back(six);
    Paint();
    EXPECT_EQ(editor.Copy(), Redraw::Erase);
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"Current object will be deleted!"});
    ASSERT_EQ(store.objects.size(), 2u);
    EXPECT_EQ(store.objects[0].imageIndex, 6);
    EXPECT_EQ(store.objects[1].imageIndex, 7);
    EXPECT_EQ(store.objects[1].contours, six.contours);
    EXPECT_EQ(selection.ObjectIndex(), 1);
    EXPECT_EQ(selection.ContourIndex(), -1);
    // The object replaced went into the snapshot first.
    EXPECT_EQ(selection.snapshot.contours[0].points[1], (ContourPoint{2, 2, 0}));
}

TEST_F(SegEditorTest, CopyCancelledChangesNothing) {
    Show(3);
    SegObject two;
    two.imageIndex = 2;
    two.contours.push_back({{{5, 5, 0}, {9, 9, 0}}, false});
    store.objects.push_back(two);
    Draw({{{1, 1}, {2, 2}}});
    store.objects.push_back(store.objects[1]);  // a second object of image 3, as a file may give
    Paint();
    prompter.answers = {true, false};
    EXPECT_EQ(editor.Copy(), Redraw::None);
    EXPECT_EQ(prompter.questions.size(), 2u);
    EXPECT_EQ(store.objects.size(), 3u);
    EXPECT_EQ(store.objects[2].contours[0].points[0], (ContourPoint{1, 1, 0}));
}

TEST_F(SegEditorTest, CopyWithoutASourceCopiesNothing) {
    Draw({{{1, 1}, {2, 2}}});  // image 0: there is no previous image
    editor.Copy();
    EXPECT_EQ(prompter.questions.size(), 1u);
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_EQ(store.objects[0].contours[0].points[1], (ContourPoint{2, 2, 0}));

    // Without an object of its own, the image simply receives the copy.
    Show(1);
    editor.Copy();
    EXPECT_EQ(prompter.questions.size(), 1u);
    ASSERT_EQ(store.objects.size(), 2u);
    EXPECT_EQ(store.objects[1].imageIndex, 1);
}

TEST_F(SegEditorTest, FirstSegmentPointsSurviveAChangeOfImage) {
    Click(20, 20);
    Click(60, 20);
    Show(1);
    editor.Add();
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_EQ(store.objects[0].imageIndex, 1);
}

TEST_F(SegEditorTest, ArrowsShiftTheWholeObject) {
    Draw({{{10, 10}, {30, 10}}, {{20, 40}, {25, 45}}});
    EXPECT_EQ(editor.KeyDown(SegKey::Up).redraw, Redraw::Erase);
    editor.KeyDown(SegKey::Left);
    editor.KeyDown(SegKey::Left);
    EXPECT_EQ(editor.KeyDown(SegKey::Right).passOn, false);
    editor.KeyDown(SegKey::Down);
    editor.KeyDown(SegKey::Up);
    EXPECT_EQ(Points(0)[0], (ContourPoint{9, 11, 0}));
    EXPECT_EQ(Points(1)[1], (ContourPoint{24, 46, 0}));
    EXPECT_EQ(editor.KeyDown(SegKey::Space).passOn, false);
    EXPECT_EQ(editor.KeyDown(SegKey::Other).passOn, true);

    // Without an object the arrows are still consumed.
    Show(5);
    const SegKeyResult result = editor.KeyDown(SegKey::Left);
    EXPECT_FALSE(result.passOn);
    EXPECT_EQ(result.redraw, Redraw::None);
}

TEST_F(SegEditorTest, PageKeysStepTheDocumentAndPassOn) {
    test::TempDir dir;
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm"}) {
        dir.Write(name, test::MakePGM(2, 2, 255, {1, 2, 3, 4}));
    }
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "a.pgm"));
    EXPECT_TRUE(editor.KeyDown(SegKey::PageUp).passOn);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    EXPECT_TRUE(editor.KeyDown(SegKey::PageDown).passOn);
    editor.KeyDown(SegKey::PageDown);
    EXPECT_EQ(doc.sequence.currentIndex, 2);
    editor.Next();
    EXPECT_EQ(doc.sequence.currentIndex, 0);
}

TEST_F(SegEditorTest, FitSnapsThePointsInOrderAndUndoRestoresThem) {
    Show(0, [](int, int y) { return y <= 25 ? 220 : 20; });
    Draw({{{20, 20}, {40, 20}, {60, 20}}});
    selection.SelectContour(0);
    editor.FitClicked();
    // Each tangent sees its predecessor already moved: point 2's search line leans, so it
    // lands one pixel to the right.
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 25, 0}, {40, 25, 0}, {61, 25, 0}}));
    EXPECT_FALSE(editor.Controls().fit);
    editor.UndoClicked();
    EXPECT_EQ(Points(), (std::vector<ContourPoint>{{20, 20, 0}, {40, 20, 0}, {60, 20, 0}}));
    EXPECT_EQ(selection.ContourIndex(), -1);
    // Undo after moving to another image and back restores what was found on entering.
    Points()[0].x = 5;
    Show(1);
    Show(0);
    Points()[0].x = 6;
    editor.UndoClicked();
    EXPECT_EQ(Points()[0].x, 5);
    // A FIT without a current contour does nothing.
    editor.FitClicked();
    EXPECT_EQ(Points()[1], (ContourPoint{40, 20, 0}));
}

TEST_F(SegEditorTest, AnInvalidGradientIsReportedOnceDuringAFit) {
    Draw({{{20, 20}, {40, 20}, {60, 20}}});
    selection.SelectContour(0);
    editor.SetGradientText("11");
    editor.FitClicked();
    EXPECT_EQ(prompter.messages, std::vector<std::string>{kGradientMessage});
    EXPECT_EQ(editor.Controls().gradient, "1");
}

TEST_F(SegEditorTest, MedianFiltersTheWorkingCopyAgainOnEveryClick) {
    Show(0, [](int x, int y) { return x == 50 && y == 40 ? 255 : 0; });
    const auto generation = editor.View().WorkingGeneration();
    editor.MedianClicked(true);
    EXPECT_EQ(editor.View().Working().Pixel(50, 40)[0], 0);
    EXPECT_EQ(editor.View().WorkingGeneration(), generation + 1);
    EXPECT_FALSE(editor.Controls().median);
    editor.MedianClicked(false);
    EXPECT_EQ(editor.View().WorkingGeneration(), generation + 1);
    // Repainting the same image keeps the filtered copy.
    Paint();
    EXPECT_EQ(editor.View().WorkingGeneration(), generation + 1);
}

TEST_F(SegEditorTest, FingerCommands) {
    // Neither Set nor Delete: the set is made, nothing is set, the box stays clear.
    editor.FingerClicked(kThumb);
    ASSERT_EQ(store.fingers.size(), 1u);
    EXPECT_FALSE(store.fingers[0].tips[kThumb].IsSet());
    EXPECT_FALSE(editor.Controls().fingers[kThumb]);

    editor.SetTipsClicked(true);
    EXPECT_TRUE(editor.Controls().setTips);
    EXPECT_FALSE(editor.Controls().deleteTips);
    // Two first-segment points and no current point: nothing is set, the points go.
    Click(10, 10);
    Click(20, 20);
    editor.FingerClicked(kIndex);
    EXPECT_FALSE(store.fingers[0].tips[kIndex].IsSet());
    EXPECT_TRUE(selection.firstSegment.empty());
    // One first-segment point: taken, then emptied.
    Click(33, 44);
    EXPECT_EQ(editor.FingerClicked(kIndex), Redraw::Erase);
    EXPECT_EQ(store.fingers[0].tips[kIndex], (FingerTip{33, 44}));
    EXPECT_TRUE(editor.Controls().fingers[kIndex]);
    EXPECT_TRUE(selection.firstSegment.empty());
    // A current point wins over first-segment points, which stay.
    Draw({{{60, 60}, {70, 70}}});
    Click(70, 70);
    selection.firstSegment = {{5, 5}};
    editor.FingerClicked(kLittle);
    EXPECT_EQ(store.fingers[0].tips[kLittle], (FingerTip{70, 70}));
    EXPECT_EQ(selection.firstSegment.size(), 1u);

    // Clicking Set again turns to Delete.
    editor.SetTipsClicked(false);
    EXPECT_TRUE(editor.Controls().deleteTips);
    editor.FingerClicked(kIndex);
    EXPECT_FALSE(store.fingers[0].tips[kIndex].IsSet());
    EXPECT_FALSE(editor.Controls().fingers[kIndex]);
    editor.DeleteTipsClicked(false);
    EXPECT_TRUE(editor.Controls().setTips);
}

TEST_F(SegEditorTest, ShowDrawsTheFingertipsInsteadOfTheContours) {
    Draw({{{10, 10}, {30, 10}}});
    store.fingers.push_back(FingerSet(0));
    store.fingers[0].tips[kMiddle] = {40, 40};
    store.fingers[0].tips[kRing] = {-1, 12};  // unset whatever its y
    store.fingers.push_back(FingerSet(0));    // a later set of the same image is not shown
    store.fingers[1].tips[kThumb] = {50, 50};
    selection.firstSegment = {{70, 70}};
    editor.ShowClicked(true);
    const SegDrawList list = Paint();
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].pen, SegPen::Ring);
    EXPECT_EQ(list.items[1].pen, SegPen::Main);
    EXPECT_EQ(list.items[1].points[0], (DialogPoint{DialogX(40), DialogY(40)}));
    EXPECT_EQ(list.items[3].points[0], (DialogPoint{DialogX(70), DialogY(70)}));
    // With two first-segment points nothing of them is drawn either.
    selection.firstSegment.push_back({80, 70});
    EXPECT_EQ(Paint().items.size(), 2u);
}

TEST_F(SegEditorTest, DrawListInPaintOrder) {
    Draw({{{10, 10}, {50, 10}, {50, 40}}, {{20, 20}, {30, 20}}});
    Points(0)[0].mainMark = 1;
    Click(50, 10);
    selection.firstSegment = {{5, 70}, {200, 70}};  // the second one is not visible
    const SegDrawList list = Paint();
    EXPECT_TRUE(list.drawImage);
    EXPECT_EQ(list.display, (DisplayRect{100, 47, 200, 127}));
    EXPECT_EQ(list.source, (SourceRect{0, 1, 99, 79}));
    std::vector<SegPen> pens;
    for (const SegDrawItem& item : list.items) {
        pens.push_back(item.pen);
    }
    const std::vector<SegPen> expected = {
        SegPen::Ring,         SegPen::Main,      // point 0, main point
        SegPen::Ring,                            // point 1, current: plain white
        SegPen::Ring,         SegPen::Ordinary,  // point 2
        SegPen::CurrentCurve,                    // curve of the current contour
        SegPen::Ring,         SegPen::Ordinary, SegPen::Ring, SegPen::Ordinary, SegPen::OtherCurve};
    EXPECT_EQ(pens, expected);
    const SegDrawItem& curve = list.items[5];
    EXPECT_EQ(curve.points.front(), (DialogPoint{DialogX(10), DialogY(10)}));
    // Closed, as the mask closes it: through the last point and back to the first.
    ASSERT_GE(curve.points.size(), 3u);
    EXPECT_EQ(curve.points[curve.points.size() - 2], (DialogPoint{DialogX(50), DialogY(40)}));
    EXPECT_EQ(curve.points.back(), (DialogPoint{DialogX(10), DialogY(10)}));
    EXPECT_EQ(editor.Controls().pointCounter, "Point: 2/3");

    // The first-segment line is drawn only when its second point is visible.
    selection.firstSegment = {{200, 70}, {5, 70}};
    const SegDrawList withLine = Paint();
    ASSERT_EQ(withLine.items[0].pen, SegPen::FirstSegment);
    EXPECT_EQ(withLine.items[0].points,
              (std::vector<DialogPoint>{{DialogX(200), DialogY(70)}, {DialogX(5), DialogY(70)}}));
}

TEST_F(SegEditorTest, CurvesBreakWhereTheyLeaveTheDisplay) {
    Draw({{{10, 10}, {150, 10}, {150, 50}, {10, 50}}});
    const SegDrawList list = Paint();
    std::vector<const SegDrawItem*> curves;
    for (const SegDrawItem& item : list.items) {
        if (item.pen == SegPen::OtherCurve) {
            curves.push_back(&item);
        }
    }
    ASSERT_EQ(curves.size(), 2u);
    for (const SegDrawItem* curve : curves) {
        for (const DialogPoint& p : curve->points) {
            EXPECT_TRUE(editor.View().IsVisible(p));
        }
    }
}

TEST_F(SegEditorTest, NoImageDrawsNothingAndKeepsTheTexts) {
    Draw({{{10, 10}, {30, 10}}});
    doc.sequence.currentImage = nullptr;
    const SegDrawList list = Paint();
    EXPECT_FALSE(list.painted);
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(editor.Controls().contourCounter, "Contour: 0/1");
}

TEST_F(SegEditorTest, RightPressClearsTheSelectionAndPans) {
    Draw({{{10, 10}, {30, 10}}});
    Click(30, 10);
    selection.firstSegment = {{1, 1}};
    EXPECT_EQ(editor.RightPress(150, 60), Redraw::None);
    EXPECT_EQ(selection.ContourIndex(), -1);
    EXPECT_EQ(selection.PointIndex(), -1);
    EXPECT_TRUE(selection.firstSegment.empty());
    EXPECT_EQ(editor.RightRelease(140, 70), Redraw::Erase);
    EXPECT_EQ(editor.View().panX, 10);
    EXPECT_EQ(editor.View().panY, -10);
    // The wheel alone steps images (none here) and leaves the zoom; with Ctrl it zooms.
    EXPECT_EQ(editor.Wheel(0), Redraw::None);
    EXPECT_DOUBLE_EQ(editor.View().zoom, 1.0);
    EXPECT_EQ(editor.ZoomWheel(0, 150, 60), Redraw::Erase);
    EXPECT_DOUBLE_EQ(editor.View().zoom, 1.1);
    editor.ZoomWheel(-120, 150, 60);
    EXPECT_DOUBLE_EQ(editor.View().zoom, 1.1 / 1.1);
}

}  // namespace
}  // namespace tavlo
