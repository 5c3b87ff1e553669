/*
 * Checks how segmentation objects become mask images, from contour points through curve pieces and
 * pixels to file bytes, file names and saved files. The geometry tests compare RasteriseMask with
 * a per-pixel reference, on hand-picked shapes and on random ones. The saving tests run SaveMasks
 * in a temporary directory and judge it by its return value, by the texts a RecordingPrompter
 * collected and by the files on disk. Where a saved file is compared byte for byte, the 40 by 40
 * size set in TargetIn must match the size passed to RasteriseMask.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "MaskReference.h"
#include "platform/Prompter.h"
#include "segmentation/SegMask.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

// The inner flag is only stored here; the hole test passes both values to show that the raster
// does not depend on it.
Contour MakeContour(std::initializer_list<std::pair<int, int>> points, bool inner = false) {
    Contour contour;
    contour.inner = inner;
    for (const auto& [x, y] : points) {
        contour.points.push_back({x, y, 0});
    }
    return contour;
}

// As the first contour of an object these four points are all controls off the outline, so the
// mask is a rounded shape within the square, not the square itself.
SegObject Square(int imageIndex = 0) {
    SegObject object;
    object.imageIndex = imageIndex;
    object.contours.push_back(MakeContour({{10, 10}, {30, 10}, {30, 30}, {10, 30}}));
    return object;
}

// Counts bytes equal to 255, each comparison adding 0 or 1. Another non-zero value would be
// missed, so a count of 0 does not by itself prove a blank buffer.
int CountInside(const MaskRaster& mask) {
    int count = 0;
    for (std::uint8_t v : mask.pixels) {
        count += v == 255;
    }
    return count;
}

TEST(SegMask, NodesAndPiecesFollowTheImpliedMidpointRule) {
    SegObject object = Square();
    // A later contour follows another rule than the first: its first point lies on the outline and
    // the rest are controls. Three points therefore give two pieces, while the four points of the
    // square give four.
    object.contours.push_back(MakeContour({{15, 15}, {20, 15}, {20, 20}}));
    const auto rings = MaskRings(object);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_FALSE(rings[0][0].onOutline);
    EXPECT_TRUE(rings[1][0].onOutline);
    EXPECT_FALSE(rings[1][1].onOutline);

    const auto pieces = MaskPieces(object);
    // Four pieces for the first ring; the second ring has no piece at its on-outline node.
    ASSERT_EQ(pieces.size(), 6u);
    // Piece at node 0 of the square: control (30, 10), from mid(10,10;30,10) to mid(30,10;30,30).
    EXPECT_TRUE(pieces[0].quadratic);
    EXPECT_EQ(pieces[0].sx, 20);
    EXPECT_EQ(pieces[0].sy, 10);
    EXPECT_EQ(pieces[0].cx, 30);
    EXPECT_EQ(pieces[0].cy, 10);
    EXPECT_EQ(pieces[0].ex, 30);
    EXPECT_EQ(pieces[0].ey, 20);
    // Second ring: starts on its first point, ends at the midpoint; the last piece closes on it.
    EXPECT_EQ(pieces[4].sx, 15);
    EXPECT_EQ(pieces[4].sy, 15);
    EXPECT_EQ(pieces[4].ex, 20);
    // Midpoint of the controls (20, 15) and (20, 20): y = (15 + 20) / 2 = 17.5. Piece ends must
    // keep fractions, and halves are exact in binary floating point, so plain equality works.
    EXPECT_EQ(pieces[4].ey, 17.5);
    EXPECT_EQ(pieces[5].ex, 15);
    EXPECT_EQ(pieces[5].ey, 15);
}

TEST(SegMask, SquareIsBoundedByTheCurveThroughTheEdgeMidpoints) {
    const MaskRaster mask = RasteriseMask(Square(), 40, 40);
    EXPECT_EQ(mask.At(20, 20), 255);
    // The corner piece runs between (10, 20) and (20, 10) with control (10, 10). Halfway along, x
    // and y are both 0.25 * 10 + 0.5 * 10 + 0.25 * 20 = 12.5, so (11, 11) lies within the control
    // square but outside the curve.
    EXPECT_EQ(mask.At(11, 11), 0);
    EXPECT_EQ(mask.At(20, 11), 255);  // next to the midpoint (20, 10), the curve's lowest point
    EXPECT_EQ(mask.At(20, 9), 0);
    EXPECT_EQ(mask.pixels, test::ReferenceMask(Square(), 40, 40));
}

TEST(SegMask, ContoursThatEncloseNothingGiveAnEmptyMask) {
    SegObject twoPoints;
    // With two points both midpoints are (17.5, 15), so the curve runs along the line and back
    // onto itself without enclosing any area.
    twoPoints.contours.push_back(MakeContour({{5, 5}, {30, 25}}));
    SegObject none;
    SegObject onePoint;
    onePoint.contours.push_back(MakeContour({{7, 7}}));
    for (const SegObject& object : {twoPoints, none, onePoint}) {
        EXPECT_EQ(CountInside(RasteriseMask(object, 40, 40)), 0);
    }
}

TEST(SegMask, ASecondContourCutsAHoleOrAddsAnAreaWhateverItsFlag) {
    for (bool inner : {true, false}) {
        SCOPED_TRACE(inner);
        SegObject object;
        object.contours.push_back(MakeContour({{0, 0}, {60, 0}, {60, 60}, {0, 60}}));
        // This contour runs in the same direction as the outer one, so the hole comes from
        // overlap, not from opposite winding: (33, 33) lies inside two contours and is cleared,
        // (90, 20) inside one and is set.
        object.contours.push_back(MakeContour({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, inner));
        object.contours.push_back(MakeContour({{80, 10}, {95, 10}, {95, 25}, {80, 25}}, inner));
        const MaskRaster mask = RasteriseMask(object, 100, 70);
        EXPECT_EQ(mask.At(10, 10), 255);
        EXPECT_EQ(mask.At(33, 33), 0);    // the hole
        EXPECT_EQ(mask.At(90, 20), 255);  // the added area
        EXPECT_EQ(mask.pixels, test::ReferenceMask(object, 100, 70));
    }
}

// Random objects of several contours: holes, crossings, two-point and one-point contours,
// repeated and collinear points, points far outside the image.
SegObject RandomObject(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> contourCount(1, 4);
    std::uniform_int_distribution<int> pointCount(1, 14);
    std::uniform_int_distribution<int> kind(0, 9);
    // Points may fall a quarter of the image size outside, so that curves cross the borders. A
    // width of 61 gives x from -15 to 76, because 61 / 4 truncates to 15.
    std::uniform_int_distribution<int> nearX(-width / 4, width + width / 4);
    std::uniform_int_distribution<int> nearY(-height / 4, height + height / 4);
    std::uniform_int_distribution<int> far(-200000, 200000);
    SegObject object;
    const int contours = contourCount(random);
    for (int c = 0; c < contours; ++c) {
        Contour contour;
        const int n = pointCount(random);
        for (int i = 0; i < n; ++i) {
            // This ordinary point stays unless a case below replaces it. The cases that build on
            // earlier points check that enough exist, so a contour's first point is neither a
            // repeat nor an extension.
            ContourPoint p{nearX(random), nearY(random), 0};
            const int k = kind(random);
            if (k == 0 && !contour.points.empty()) {
                p = contour.points.back();  // repeated
            } else if (k == 1 && contour.points.size() >= 2) {
                const ContourPoint& a = contour.points[contour.points.size() - 2];
                const ContourPoint& b = contour.points.back();
                // Repeats the last step: (10, 10) and (13, 12) are followed by (16, 14). Three
                // such controls in a row make a curve piece that is a straight line.
                p = {2 * b.x - a.x, 2 * b.y - a.y, 0};  // collinear
            } else if (k == 2) {
                p.y = contour.points.empty() ? p.y : contour.points.back().y;  // horizontal
            } else if (k == 3 && c > 0) {
                // Limited to later contours; for the first one, a k of 3 keeps the nearby point
                // drawn above.
                p = {far(random), far(random), 0};
            }
            contour.points.push_back(p);
        }
        object.contours.push_back(contour);
    }
    return object;
}

TEST(SegMask, ScanlineRasterMatchesThePerPixelDefinition) {
    // The fixed seed makes a failing round repeatable with the same standard library. The rounds
    // share one generator, so reaching round n means drawing the objects before it too.
    std::mt19937 random(20240611);
    const int width = 61;
    const int height = 47;
    for (int round = 0; round < 400; ++round) {
        const SegObject object = RandomObject(random, width, height);
        const MaskRaster mask = RasteriseMask(object, width, height);
        ASSERT_EQ(mask.pixels, test::ReferenceMask(object, width, height)) << "round " << round;
    }
}

TEST(SegMask, HugeCoordinatesMatchThePerPixelDefinition) {
    // Beyond the range where a piece is only tried on the rows near it.
    SegObject object;
    object.contours.push_back(MakeContour({{-40000000, 3}, {50, 40000000}, {30, 20}}));
    // Doubling 2000000000 already exceeds a 32-bit int, so curve arithmetic on these points has to
    // be done in a wider type.
    object.contours.push_back(MakeContour({{5, 5}, {2000000000, 6}, {7, -2000000000}}));
    const MaskRaster mask = RasteriseMask(object, 40, 30);
    EXPECT_EQ(mask.pixels, test::ReferenceMask(object, 40, 30));
    // Without this check, two rasters that both came out empty would pass the comparison.
    EXPECT_GT(CountInside(mask), 0);
}

TEST(SegMask, FileHasTheHeaderAndTheTopRowFirst) {
    MaskRaster mask;
    mask.width = 3;
    mask.height = 2;
    mask.pixels = {0, 255, 0, 255, 0, 0};  // bottom row, then top row
    // The length is given because the pixel data holds zero bytes, at which a plain literal would
    // end: 11 header bytes plus 6 pixels make 17.
    EXPECT_EQ(MaskFileBytes(mask), std::string("P5\n3 2\n255\n\xff\x00\x00\x00\xff\x00", 17));
}

TEST(SegMask, FileNamesHaveOneSeparatorAndStayInTheDirectory) {
    // The index is padded to at least two digits, so 3 becomes 03 while 123 below stays whole.
    EXPECT_EQ(MaskFileName("/seq/", "img0007.pgm", "hand", "subject1", 3),
              "/seq/img0007.pgm_hand_subject1_03.pgm");
    EXPECT_EQ(MaskFileName("/seq", "img0007.pgm", "hand", "", 123),
              "/seq/img0007.pgm_hand__123.pgm");
    EXPECT_EQ(MaskFileName("", "img0007.pgm", "hand", "p", 4), "img0007.pgm_hand_p_04.pgm");
    // The six characters of "../../" become six underscores, which with the one joining the parts
    // makes seven in a row. The image name keeps its dot.
    EXPECT_EQ(MaskFileName("/seq/", "a.pgm", "../../etc/x", "p\\q", 0),
              "/seq/a.pgm_______etc_x_p_q_00.pgm");
    EXPECT_EQ(MaskNamePart(std::string("a\0/b", 4)), "a__b");
}

// Binary mode keeps the bytes unchanged for comparison with MaskFileBytes. A file that cannot be
// opened yields an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An object's imageIndex picks its entry in fileNames, so images must be larger than the highest
// index a test uses.
MaskSaveTarget TargetIn(const test::TempDir& dir, int images) {
    MaskSaveTarget target;
    target.sequenceDir = dir.DirWithSeparator();
    for (int i = 0; i < images; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        target.fileNames.push_back(name);
    }
    target.layerName = "hand";
    target.personName = "subject1";
    target.width = 40;
    target.height = 40;
    return target;
}

TEST(SegMask, SaveMaskWritesTheCurrentImagesObjects) {
    test::TempDir dir;
    RecordingPrompter prompter;
    // The objects on image 2 sit at places 0 and 2, so their files end in 00 and 02; number 01
    // belongs to the object on image 5, which is not saved.
    const std::vector<SegObject> objects = {Square(2), Square(5), Square(2)};
    EXPECT_EQ(SaveMasks(objects, 2, TargetIn(dir, 8), prompter), 0);
    const std::string first = dir.DirWithSeparator() + "img0002.pgm_hand_subject1_00.pgm";
    const std::string third = dir.DirWithSeparator() + "img0002.pgm_hand_subject1_02.pgm";
    EXPECT_TRUE(prompter.messages.empty()) << "success is no warning";
    EXPECT_EQ(prompter.informations,
              std::vector<std::string>{"This Segmentation Mask Saved...\n" + first + "\n" + third});
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_FALSE(
        std::filesystem::exists(dir.DirWithSeparator() + "img0005.pgm_hand_subject1_01.pgm"));
    EXPECT_TRUE(
        std::filesystem::exists(dir.DirWithSeparator() + "img0002.pgm_hand_subject1_02.pgm"));
    const std::string bytes = ReadFile(first);
    const MaskRaster mask = RasteriseMask(Square(2), 40, 40);
    EXPECT_EQ(bytes, MaskFileBytes(mask));
    EXPECT_EQ(bytes.substr(0, 12), "P5\n40 40\n255");

    // No object on the image: nothing is written, and the report says so.
    prompter.informations.clear();
    EXPECT_EQ(SaveMasks(objects, 7, TargetIn(dir, 8), prompter), 0);
    EXPECT_EQ(prompter.informations,
              std::vector<std::string>{
                  "This Segmentation Mask Saved...\nNo object is selected: no mask was written."});
}

TEST(SegMask, SaveAllNumbersMasksByTheirPlaceInTheList) {
    test::TempDir dir;
    RecordingPrompter prompter;
    std::vector<SegObject> objects;
    for (int i = 0; i < 12; ++i) {
        // Images run backwards against the list, so a file numbered by image instead of by place
        // would get the wrong name.
        objects.push_back(Square(11 - i));
    }
    EXPECT_EQ(SaveMasks(objects, std::nullopt, TargetIn(dir, 12), prompter), 0);
    // Twelve files: named by their folder and count, not one by one.
    EXPECT_EQ(prompter.informations,
              std::vector<std::string>{"All Segmentation Masks Saved...\n12 masks in " +
                                       dir.DirWithSeparator() +
                                       "\nimg0011.pgm_hand_subject1_00.pgm ... "
                                       "img0000.pgm_hand_subject1_11.pgm"});
    for (int i = 0; i < 12; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "img%04d.pgm_hand_subject1_%02d.pgm", 11 - i, i);
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / name)) << name;
    }
}

// Save All shows how far it has come; stopped, it keeps the masks written so far, each whole,
// and says where it stopped.
TEST(SegMask, SaveAllStoppedKeepsTheMasksWrittenAndSaysWhereItStopped) {
    const std::string none = "Saving was stopped after 0 of 12 masks.";
    const std::string two = "Saving was stopped after 2 of 12 masks.";
    for (const std::size_t stopAt : {0u, 2u}) {
        SCOPED_TRACE(stopAt);
        test::TempDir dir;
        RecordingPrompter prompter;
        prompter.stopAt = stopAt;
        std::vector<SegObject> objects;
        for (int i = 0; i < 12; ++i) {
            objects.push_back(Square(11 - i));
        }
        // Stopping is not a failure: the result, which counts masks that could not be written,
        // stays 0.
        EXPECT_EQ(SaveMasks(objects, std::nullopt, TargetIn(dir, 12), prompter), 0);
        EXPECT_EQ(prompter.progress,
                  std::vector<std::string>{"Saving the segmentation masks... (12)"});
        const std::string first = dir.DirWithSeparator() + "img0011.pgm_hand_subject1_00.pgm";
        const std::string second = dir.DirWithSeparator() + "img0010.pgm_hand_subject1_01.pgm";
        EXPECT_EQ(
            prompter.informations,
            std::vector<std::string>{stopAt == 0 ? none : two + "\n" + first + "\n" + second});
        EXPECT_TRUE(prompter.messages.empty());
        // The number of directory entries shows that no partial or temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator{}),
                  std::ptrdiff_t(stopAt));
        if (stopAt == 2) {
            EXPECT_EQ(std::filesystem::file_size(second), std::filesystem::file_size(first));
        }
    }
}

TEST(SegMask, AMaskThatCannotBeWrittenIsReportedByName) {
    test::TempDir dir;
    RecordingPrompter prompter;
    MaskSaveTarget target = TargetIn(dir, 3);
    // This folder is never created, so both writes fail. The single message names the first path
    // and only counts the other.
    target.sequenceDir = dir.DirWithSeparator() + "missing/";
    const std::string path = target.sequenceDir + "img0001.pgm_hand_subject1_00.pgm";
    EXPECT_EQ(SaveMasks({Square(1), Square(1)}, std::nullopt, target, prompter), 2);
    ASSERT_EQ(prompter.messages.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // leaves the text after the path open.
    EXPECT_EQ(prompter.messages[0].rfind("Segmentation mask not saved:\n" + path + "\n", 0), 0u)
        << prompter.messages[0];
    EXPECT_NE(prompter.messages[0].find("(1 more masks not saved)"), std::string::npos);
}

TEST(SegMask, ANameWithSeparatorsCannotLeaveTheDirectory) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "seq");
    RecordingPrompter prompter;
    MaskSaveTarget target = TargetIn(dir, 1);
    target.sequenceDir = (dir.Path() / "seq").string() + "/";
    target.layerName = "../../escape";
    EXPECT_EQ(SaveMasks({Square(0)}, 0, target, prompter), 0);
    EXPECT_TRUE(
        std::filesystem::exists(dir.Path() / "seq" / "img0000.pgm_______escape_subject1_00.pgm"));
    // Only "seq" may exist at this level; a second entry would mean the layer name had led the
    // file out of its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator{}),
              1);
}

}  // namespace
}  // namespace tavlo
