/*
 * Tests the COCO export by reading its output back with separate means: Qt parses the JSON,
 * polygons are filled and run-length counts decoded by helpers here, and the result is compared
 * with the mask file the program makes for the same object. The helpers bring masks to one form,
 * top-down rows of 0/1, while contours and fingertips are given with y counted from the bottom.
 * The CocoDocument fixture builds a model and an input that views it. Tests without the fixture
 * cover the count encoding, the exact text of one small object, and an export stopped partway.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <string>
#include <vector>

#include "support/Arrange.h"
#include "ExportTestTools.h"
#include "annotation/CocoExport.h"
#include "segmentation/SegMask.h"
#include "support/TestDocument.h"
#include "support/TestFiles.h"

using namespace tavlo;

namespace {

using tavlo::test::TestDocument;

constexpr int kWidth = 120;
constexpr int kHeight = 90;

Contour Ring(double cx, double cy, double rx, double ry, int n, bool inner) {
    Contour contour;
    contour.inner = inner;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        // A lumpy outline, so that the curve has both bulges and dents.
        const double wobble = 1 + 0.15 * std::sin(3 * a);
        contour.points.push_back({int(std::lround(cx + rx * wobble * std::cos(a))),
                                  int(std::lround(cy + ry * wobble * std::sin(a))), 0});
    }
    return contour;
}

// The mask file the program writes for the object, as top-down rows of 0/1: the reference.
std::vector<std::uint8_t> MaskWriterRows(const SegObject& object) {
    // The header is checked because the loop below skips exactly that many bytes; with a different
    // header it would read the pixels from the wrong place. Non-zero bytes become 1 so the rows
    // compare with the decoded forms.
    const std::string file = MaskFileBytes(RasteriseMask(object, kWidth, kHeight));
    const std::string header =
        "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    EXPECT_EQ(file.substr(0, header.size()), header);
    std::vector<std::uint8_t> rows;
    for (std::size_t i = header.size(); i < file.size(); ++i) {
        rows.push_back(file[i] != 0 ? 1 : 0);
    }
    return rows;
}

// Polygons filled as the COCO tools do: a pixel is inside when its centre (col + 0.5,
// row + 0.5) is inside a polygon (even-odd), the union over the polygons.
std::vector<std::uint8_t> FillPolygons(const QJsonArray& polygons, int width, int height) {
    std::vector<std::uint8_t> mask(std::size_t(width) * height, 0);
    for (const QJsonValue& value : polygons) {
        const QJsonArray flat = value.toArray();
        const int n = int(flat.size() / 2);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const double x = col + 0.5, y = row + 0.5;
                bool inside = false;
                // j follows one vertex behind i and starts at the last, which closes the polygon
                // without a repeated first point.
                for (int i = 0, j = n - 1; i < n; j = i++) {
                    const double xi = flat[2 * i].toDouble(), yi = flat[2 * i + 1].toDouble();
                    const double xj = flat[2 * j].toDouble(), yj = flat[2 * j + 1].toDouble();
                    // Counts edges that cross the height of the pixel's centre somewhere to its
                    // right. Treating a vertex exactly at that height as not above it makes an
                    // outline passing through the vertex count once. Horizontal edges fail the
                    // first test, so yj - yi is not zero in the division.
                    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
                        inside = !inside;
                    }
                }
                if (inside) {
                    // Pixels are set and not cleared, which makes overlapping polygons a union
                    // instead of cancelling each other.
                    mask[std::size_t(row) * width + col] = 1;
                }
            }
        }
    }
    return mask;
}

// Compressed RLE counts decoded by the rule the common COCO tools read them with (their
// rleFrString): 6-bit groups, least significant first, the last one sign-extended; each count
// from index 3 on (the fourth) is a difference to the count two places before it.
std::vector<long> DecodeCounts(const std::string& s) {
    std::vector<long> counts;
    for (std::size_t p = 0; p < s.size();) {
        long x = 0;
        int k = 0;
        bool more = true;
        while (more && p < s.size()) {
            const int c = s[p] - 48;
            // The low five bits are data and 0x20 says another group follows. For "T3", 'T' - 48
            // is 36, so 4 with more to come, and '3' adds 3 << 5, giving 100.
            x |= long(c & 0x1f) << (5 * k);
            more = (c & 0x20) != 0;
            ++p;
            ++k;
            if (!more && (c & 0x10) != 0) {
                // k has already moved on, so the ones fill the bits above the last group. For 'H',
                // 72 - 48 = 24 has bit 0x10 set, and 24 - 32 = -8.
                x |= -1L << (5 * k);
            }
        }
        // The size is the index of the count being read. In "0:3H" the fourth value, -8, is added
        // to the second count, 10, and gives 2.
        if (counts.size() > 2) {
            x += counts[counts.size() - 2];
        }
        counts.push_back(x);
    }
    return counts;
}

// A compressed RLE mask decoded as above; runs column by column.
std::vector<std::uint8_t> DecodeRle(const QJsonObject& rle) {
    const int height = rle["size"].toArray()[0].toInt();
    const int width = rle["size"].toArray()[1].toInt();
    const std::vector<long> counts = DecodeCounts(rle["counts"].toString().toStdString());
    std::vector<std::uint8_t> mask(std::size_t(width) * height, 0);
    std::size_t at = 0;
    std::uint8_t value = 0;
    for (long run : counts) {
        // The bound on `at` keeps a run that is too long from writing outside the mask; runs that
        // end short are caught by the check after the loop.
        for (long i = 0; i < run && at < mask.size(); ++i, ++at) {
            const std::size_t col = at / std::size_t(height), row = at % std::size_t(height);
            mask[row * width + col] = value;
        }
        // Runs alternate, beginning with zeros, so a mask whose first pixel is set starts with a
        // run of 0.
        value ^= 1;
    }
    EXPECT_EQ(at, mask.size());
    return mask;
}

// Expects masks of equal size. Two empty masks count as identical, which also avoids dividing by
// zero.
double IoU(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

TEST(CocoExport, CompressedCountsAreWrittenAsTheCocoToolsReadThem) {
    const struct {
        std::vector<std::uint32_t> counts;
        std::string text;
    } cases[] = {
        {{2, 3, 1, 4}, "2311"},         // the fourth count goes as 4 - 3
        {{0, 10, 3, 2}, "0:3H"},        // 2 - 10 = -8: one group, sign bit set
        {{100}, "T3"},                  // two groups, the first marked "more"
        {{7, 40, 7, 40, 7}, "7X1700"},  // 40 in two groups; then differences of 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompressedCounts(c.counts), c.text);
    }
}

TEST(CocoExport, CompressedCountsDecodeBackByTheCocoToolsRule) {
    // Long runs (several groups), differences that are negative and several groups long, and
    // the first three counts, which are written as they are.
    const std::vector<std::vector<std::uint32_t>> cases = {
        {0, 1, 2},
        {5, 3},
        {0, 1000000, 3, 999990, 5, 1, 7000000},
        {4000000, 2, 70000, 3, 12, 40000, 1, 1},
        {1, 31, 1, 32, 1, 16, 1, 15, 1, 17},
    };
    // The last list sits on group limits. 31 stands at index 1 and is written as it is; its bit
    // 0x10 is set, so a second group of zero is needed to keep it positive. The count 16 goes as
    // 16 - 32 = -16, the lowest value one group can hold.
    for (const auto& counts : cases) {
        const std::vector<long> decoded = DecodeCounts(CompressedCounts(counts));
        EXPECT_EQ(decoded, std::vector<long>(counts.begin(), counts.end()));
    }
}

TEST(CocoExport, RunLengthsGoDownColumnsAndStartWithZeros) {
    // 2 x 3, top-down rows: column 0 is 1,1,0 and column 1 is 0,1,1.
    const std::vector<std::uint8_t> mask = {1, 0, 1, 1, 0, 1};
    // Read down the columns the mask is 1,1,0,0,1,1. The leading 0 stands for the missing run of
    // zeros, and the zeros ending column 0 and starting column 1 form one run of 2. A mask without
    // set pixels is a single run.
    EXPECT_EQ(RunLengths(mask, 2, 3), (std::vector<std::uint32_t>{0, 2, 2, 2}));
    EXPECT_EQ(RunLengths(std::vector<std::uint8_t>(6, 0), 2, 3), (std::vector<std::uint32_t>{6}));
}

// The model has a layer that yields no category (gestures, between the two segmentation layers)
// and an object on no listed image, so the expected ids cannot be read off the positions in the
// model.
class CocoDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        doc.model.BuildPersons().AddEntry("alice");
        doc.model.BuildPersons().AddEntry("bob");
        Layer& hand = doc.model.NewLayer(LayerType::Segmentation, "hand", 1);
        // Image 0: one lumpy outer contour, fingertips thumb and middle.
        SegObject single;
        single.imageIndex = 0;
        single.contours.push_back(Ring(60, 45, 35, 28, 24, false));
        hand.Segmentation()->objects.push_back(single);
        FingerSet tips(0);
        tips.tips[kThumb] = {30, 40};
        tips.tips[kMiddle] = {61, 80};
        hand.Segmentation()->fingers.push_back(tips);
        // Image 2: an outer contour with a hole.
        SegObject holed;
        holed.imageIndex = 2;
        holed.contours.push_back(Ring(60, 45, 40, 30, 30, false));
        holed.contours.push_back(Ring(60, 45, 14, 10, 12, true));
        hand.Segmentation()->objects.push_back(holed);
        // An object whose image is not in the list is left out.
        SegObject stray;
        stray.imageIndex = 9;
        stray.contours.push_back(Ring(20, 20, 5, 5, 8, false));
        hand.Segmentation()->objects.push_back(stray);
        doc.model.NewLayer(LayerType::Gestures, "gestures", 0);
        Layer& arm = doc.model.NewLayer(LayerType::Segmentation, "arm", 0);
        // Image 1: two separate blobs.
        SegObject pair;
        pair.imageIndex = 1;
        pair.contours.push_back(Ring(30, 45, 15, 20, 16, false));
        pair.contours.push_back(Ring(90, 45, 15, 20, 16, false));
        arm.Segmentation()->objects.push_back(pair);

        input.images = {{"img0000.pgm", kWidth, kHeight},
                        {"img0001.pgm", kWidth, kHeight},
                        {"sub/img0002.pgm", kWidth, kHeight}};
        // Taken once the layers are complete; a test that edits them later takes the views again.
        input.layers = doc.model.LayerViews();
        input.persons = &doc.model.Persons();
        input.dateCreated = "2026-12-15";
    }

    QJsonObject Parse(const std::string& text) {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return json.object();
    }

    // input points into doc, so doc is declared first and destroyed last.
    TestDocument doc;
    CocoInput input;
};

TEST_F(CocoDocument, ImagesCategoriesAndAnnotationsAsTheFormatWantsThem) {
    const QJsonObject coco = Parse(FormatCocoFile(input));
    EXPECT_EQ(coco["info"].toObject()["date_created"].toString(), "2026-12-15");

    const QJsonArray images = coco["images"].toArray();
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[2].toObject()["id"].toInt(), 3);
    EXPECT_EQ(images[2].toObject()["file_name"].toString(), "sub/img0002.pgm");
    EXPECT_EQ(images[2].toObject()["width"].toInt(), kWidth);
    EXPECT_EQ(images[2].toObject()["height"].toInt(), kHeight);

    const QJsonArray categories = coco["categories"].toArray();
    // Two categories from three layers: the gesture layer takes no id, so arm is 2 although it is
    // third in the model.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].toObject()["id"].toInt(), 1);
    EXPECT_EQ(categories[0].toObject()["name"].toString(), "hand");
    EXPECT_EQ(categories[1].toObject()["name"].toString(), "arm");
    EXPECT_EQ(categories[1].toObject()["keypoints"].toArray(),
              QJsonArray({"thumb", "index", "middle", "ring", "little"}));
    EXPECT_EQ(categories[1].toObject()["skeleton"].toArray(), QJsonArray());

    const QJsonArray annotations = coco["annotations"].toArray();
    ASSERT_EQ(annotations.size(), 3);
    // Annotations follow layer order and then object order, which is why the image ids read 1, 3,
    // 2: an id is the image index plus one, for indices 0, 2 and 1.
    const std::vector<const SegObject*> objects = {&doc.model.Layers()[0]->Segmentation()->objects[0],
                                                   &doc.model.Layers()[0]->Segmentation()->objects[1],
                                                   &doc.model.Layers()[2]->Segmentation()->objects[0]};
    const int expectedImage[] = {1, 3, 2};
    const int expectedCategory[] = {1, 1, 2};
    // One contour alone is written as a polygon; a hole or a second blob leads to run-length
    // counts.
    const bool polygon[] = {true, false, false};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject a = annotations[i].toObject();
        EXPECT_EQ(a["id"].toInt(), i + 1);
        EXPECT_EQ(a["image_id"].toInt(), expectedImage[i]);
        EXPECT_EQ(a["category_id"].toInt(), expectedCategory[i]);
        EXPECT_EQ(a["iscrowd"].toInt(), 0);

        const std::vector<std::uint8_t> reference = MaskWriterRows(*objects[std::size_t(i)]);
        std::size_t pixels = 0;
        int minCol = kWidth, minRow = kHeight, maxCol = -1, maxRow = -1;
        for (int row = 0; row < kHeight; ++row) {
            for (int col = 0; col < kWidth; ++col) {
                if (reference[std::size_t(row) * kWidth + col]) {
                    ++pixels;
                    minCol = std::min(minCol, col);
                    maxCol = std::max(maxCol, col);
                    minRow = std::min(minRow, row);
                    maxRow = std::max(maxRow, row);
                }
            }
        }
        ASSERT_GT(pixels, 500u);
        EXPECT_EQ(a["area"].toInteger(), qint64(pixels));
        EXPECT_EQ(a["bbox"].toArray(),
                  QJsonArray({minCol, minRow, maxCol - minCol + 1, maxRow - minRow + 1}));

        if (polygon[i]) {
            ASSERT_TRUE(a["segmentation"].isArray());
            const QJsonArray polygons = a["segmentation"].toArray();
            ASSERT_EQ(polygons.size(), 1);
            const QJsonArray flat = polygons[0].toArray();
            ASSERT_GE(flat.size(), 6);
            // Simplified: at most ten vertices per contour point (24 here), fewer than the
            // dense outline's, yet filling the same pixels.
            EXPECT_LE(flat.size() / 2, 10 * 24);
            EXPECT_LT(flat.size(), qsizetype(OutlinePolygon(*objects[0], kHeight).size()));
            const double iou = IoU(FillPolygons(polygons, kWidth, kHeight), reference);
            // The simplified outline may gain or lose a few edge pixels, whereas the run-length
            // masks below must match pixel for pixel.
            EXPECT_GE(iou, 0.995);
        } else {
            ASSERT_TRUE(a["segmentation"].isObject());
            EXPECT_EQ(a["segmentation"].toObject()["size"].toArray(),
                      QJsonArray({kHeight, kWidth}));
            EXPECT_EQ(DecodeRle(a["segmentation"].toObject()), reference);
        }
    }

    // The hole stays a hole.
    const std::vector<std::uint8_t> holed =
        DecodeRle(annotations[1].toObject()["segmentation"].toObject());
    // Contours count y from the bottom, so y = 45 is row 90 - 1 - 45 = 44. The second pixel, 30
    // columns to the right, lies beyond the hole's points, at most 14 * 1.15 = 16.1 away sideways,
    // and inside the outer ring's point at 40.
    EXPECT_EQ(holed[std::size_t(kHeight - 1 - 45) * kWidth + 60], 0);
    EXPECT_EQ(holed[std::size_t(kHeight - 1 - 45) * kWidth + 60 + 30], 1);

    // Fingertips at their pixels' centres, y from the top; unset tips as zeros.
    std::vector<double> keypoints;
    // Thumb (30, 40) becomes x = 30 + 0.5 and y = 90 - 40 - 0.5 = 49.5. Each tip takes three
    // numbers in the order of the category's keypoints, so middle (61, 80) fills the third triple.
    for (const QJsonValue& v : annotations[0].toObject()["keypoints"].toArray()) {
        keypoints.push_back(v.toDouble());
    }
    EXPECT_EQ(keypoints,
              (std::vector<double>{30.5, 49.5, 2, 0, 0, 0, 61.5, 9.5, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(annotations[0].toObject()["num_keypoints"].toInt(), 2);
    EXPECT_EQ(annotations[1].toObject()["num_keypoints"].toInt(), 0);
    EXPECT_EQ(annotations[0].toObject()["attributes"].toObject()["person_modality"].toString(),
              "bob");
    EXPECT_EQ(annotations[2].toObject()["attributes"].toObject()["person_modality"].toString(),
              "alice");
}

TEST_F(CocoDocument, OneLayerByNameAndNamesThatNeedEscaping) {
    // Category ids are counted over the layers written, so arm, 2 in the full file, is 1 here.
    input.onlyLayer = "arm";
    // The hex escape ends at the dot, which is no hex digit, leaving one control character that
    // JSON must have escaped.
    input.images[0].fileName = "a \"quoted\"\\name\t\x01.pgm";
    const QJsonObject coco = Parse(FormatCocoFile(input));
    EXPECT_EQ(coco["images"].toArray()[0].toObject()["file_name"].toString().toStdString(),
              "a \"quoted\"\\name\t\x01.pgm");
    ASSERT_EQ(coco["categories"].toArray().size(), 1);
    EXPECT_EQ(coco["categories"].toArray()[0].toObject()["name"].toString(), "arm");
    ASSERT_EQ(coco["annotations"].toArray().size(), 1);
    EXPECT_EQ(coco["annotations"].toArray()[0].toObject()["category_id"].toInt(), 1);
}

TEST_F(CocoDocument, WrittenOverAnOldFileAndAFailureIsReported) {
    test::TempDir dir;
    const std::string target = dir.Write("out.json", std::string("old"));
    std::string error;
    ASSERT_TRUE(WriteCocoFile(target, input, error)) << error;
    EXPECT_EQ(test::ReadFile(target), FormatCocoFile(input));
    // A directory that cannot exist: its parent is a plain file.
    const std::string blocker = dir.Write("file", std::string("x"));
    EXPECT_FALSE(WriteCocoFile(blocker + "/out.json", input, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::ReadFile(blocker), "x");
}

// Every coordinate of a polygon is written with two decimals at most, and an object whose mask
// is empty (all of it outside its picture) is left out, the ids staying consecutive.
TEST_F(CocoDocument, CoordinatesInHundredthsAndEmptyMasksLeftOut) {
    SegObject outside;
    outside.imageIndex = 0;
    // Every point has negative coordinates, at most -60 + 11.5 across, so no pixel is set. Being
    // first in its layer, the object would shift the ids if it were numbered before being dropped.
    outside.contours.push_back(Ring(-60, -40, 10, 10, 8, false));
    auto& objects = test::Arrange(*doc.model.Layers()[0]->Segmentation()).objects;
    objects.insert(objects.begin(), outside);
    input.layers = doc.model.LayerViews();
    const std::string text = FormatCocoFile(input);
    const QJsonArray annotations = Parse(text)["annotations"].toArray();
    ASSERT_EQ(annotations.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(annotations[i].toObject()["id"].toInt(), i + 1);
        EXPECT_GT(annotations[i].toObject()["area"].toInteger(), 500);
    }
    EXPECT_EQ(annotations[0].toObject()["image_id"].toInt(), 1);
    // The double bracket picks out a polygon; a run-length mask is written as an object. The 17
    // added below is the length of this text.
    const std::size_t from = text.find("\"segmentation\":[[");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = text.find("]]", from);
    std::string digits;
    for (std::size_t i = from + 17; i < to; ++i) {
        if (text[i] == '.') {
            std::size_t end = i + 1;
            while (end < to && std::isdigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            EXPECT_LE(end - i - 1, 2u) << text.substr(i - 5, 12);
        }
    }
}

// A small object written in full: the outline of a four-point contour (a rounded diamond of
// quadratic pieces) as its simplified polygon, the area and box of its exact mask.
TEST(CocoExport, ASmallObjectExactly) {
    TestDocument doc;
    Layer& hand = doc.model.NewLayer(LayerType::Segmentation, "hand", 0);
    SegObject object;
    object.imageIndex = 0;
    Contour contour;
    contour.inner = false;
    // The curve passes through the midpoints between neighbouring points. (4, 1) and (10, 4) meet
    // at (7, 2.5), which in the file, at the pixel's centre and with y from the top, is 7.5 and 10
    // - 2.5 - 0.5 = 7: the polygon's first vertex.
    contour.points = {{4, 1, 0}, {10, 4, 0}, {4, 8, 0}, {1, 4, 0}};
    object.contours.push_back(contour);
    hand.Segmentation()->objects.push_back(object);
    CocoInput input;
    input.images = {{"a.pgm", 12, 10}};
    input.layers = doc.model.LayerViews();
    input.dateCreated = "2026-12-18";
    const std::string text = FormatCocoFile(input);
    const std::size_t at = text.find("\"annotations\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at),
              "\"annotations\":[\n{\"id\":1,\"image_id\":1,\"category_id\":1,\"iscrowd\":0,"
              "\"segmentation\":[[7.5,7,8.16,6.62,8.63,6.22,8.91,5.8,9,5.38,8.91,4.93,8.63,4.47,"
              "8.16,3.99,7.5,3.5,6.09,2.75,5.46,2.56,4.88,2.5,4.34,2.56,3.84,2.75,3.4,3.06,3,3.5,"
              "2.52,4.28,2.28,5.02,2.28,5.72,2.52,6.38,3,7,3.46,7.37,3.98,7.61,4.56,7.73,5.2,7.73,"
              "5.91,7.61]],\"area\":25,\"bbox\":[2,3,7,5],"
              "\"keypoints\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"num_keypoints\":0,"
              "\"attributes\":{\"person_modality\":\"\"}}]}\n");
    // The polygon fills exactly the mask's 25 pixels.
    const QJsonArray polygons = QJsonDocument::fromJson(QByteArray::fromStdString(text))
                                    .object()["annotations"]
                                    .toArray()[0]
                                    .toObject()["segmentation"]
                                    .toArray();
    std::vector<std::uint8_t> exact(12 * 10, 0);
    const MaskRaster raster = RasteriseMask(object, 12, 10);
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 12; ++col) {
            // The raster's row 0 is the bottom one, so 9 - row turns it to the top-down order of
            // FillPolygons.
            exact[std::size_t(row) * 12 + col] = raster.At(col, 9 - row) != 0;
        }
    }
    EXPECT_EQ(FillPolygons(polygons, 12, 10), exact);
}

// Every image is decoded for its size, which takes a while on a long sequence: the user sees
// how far it has come and may stop it, and then nothing is written and nothing is reported.
TEST(CocoExportProgress, StoppingWhileTheImagesAreReadWritesNothing) {
    test::TempDir dir;
    const std::vector<int> samples(8 * 6, 100);
    TestDocument doc;
    doc.sequence.sequenceDir = dir.DirWithSeparator();
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm"}) {
        dir.Write(name, test::MakePGM(8, 6, 255, samples));
        doc.sequence.fileNames.push_back(name);
    }
    SegObject object;
    object.imageIndex = 1;
    object.contours.push_back(Ring(4, 3, 2, 2, 12, false));
    doc.model.NewLayer(LayerType::Segmentation, "hand", 0).Segmentation()->objects.push_back(object);
    const std::string target = dir.Write("out.json", std::string("old"));

    RecordingPrompter stopped;
    stopped.stopAt = 2;
    EXPECT_FALSE(doc.ExportCoco(target, stopped));
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_TRUE(stopped.messages.empty());
    EXPECT_EQ(stopped.progress,
              std::vector<std::string>{"Reading the size of every image for the COCO file... (3)"});

    // The same document and target are used again, so a stopped export must not leave anything
    // behind that hinders the next.
    RecordingPrompter finished;
    ASSERT_TRUE(doc.ExportCoco(target, finished));
    const QJsonArray images =
        QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadFile(target)))
            .object()["images"]
            .toArray();
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[2].toObject()["file_name"].toString(), "c.pgm");
    // The sizes come from decoding the files, as the test gives the document their names alone.
    EXPECT_EQ(images[2].toObject()["width"].toInt(), 8);
    EXPECT_EQ(images[2].toObject()["height"].toInt(), 6);
}

}  // namespace
