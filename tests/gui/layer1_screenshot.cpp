// Opens the first picture of the sample sequence in a segmentation layer, outlines the hand with
// mouse clicks (a first segment, Add, then one click per point beside the contour), presses FIT,
// marks the fingertips and saves pictures of the dialog:
//
//   tavlo_layer1_screenshot SAMPLE_IMAGE OUT_DIR
//
// writes OUT_DIR/layer1-clicked.png (the outline as clicked, each point snapped as it was
// inserted), OUT_DIR/layer1-fit.png (after FIT), OUT_DIR/layer1-other.png (the outline no longer
// selected, drawn as another contour), OUT_DIR/layer1-fingertips.png (the five fingertips set
// with "Set" and shown with "Show") and OUT_DIR/layer1-zoomed.png (then zoomed in five steps),
// then OUT_DIR/layer1-box-drag.png and layer1-box.png (Box on the next image) and
// layer1-tracked.png (Shift+T from there). Last, OUT_DIR/layer1-track-stopped.png: the message
// Track gives where it loses the outline, on a copy of the sample whose fourth picture is blank
// (this one needs a real display, as the message is a window of its own).
// The points are placed 4 pixels outside the outline the sample generator draws; the program
// prints how far they lie from it as placed, as inserted and after FIT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "SampleAccuracy.h"
#include "SampleSequence.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "resources/CommandIds.h"
#include "ui/AnnotateLayer1.h"
#include "ui/QtPrompter.h"

namespace {

using namespace tavlo;

struct Spot {
    int x, y;  // picture coordinates, y down
};

// The hand's boundary pixels in order around it (Moore neighbour tracing).
std::vector<Spot> TraceHand(const sample::Hand& hand) {
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < sample::kWidth && y < sample::kHeight &&
               sample::HandCoverage(hand, x, y) >= 0.5;
    };
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    Spot start{-1, -1};
    for (int y = 0; y < sample::kHeight && start.x < 0; ++y) {
        for (int x = 0; x < sample::kWidth; ++x) {
            if (inside(x, y)) {
                start = {x, y};
                break;
            }
        }
    }
    std::vector<Spot> boundary;
    Spot at = start;
    int back = 4;
    do {
        boundary.push_back(at);
        for (int i = 1; i <= 8; ++i) {
            const int d = (back + i) % 8;
            if (inside(at.x + dx[d], at.y + dy[d])) {
                const int before = (back + i + 7) % 8;
                const Spot behind{at.x + dx[before], at.y + dy[before]};
                at = {at.x + dx[d], at.y + dy[d]};
                for (int k = 0; k < 8; ++k) {
                    if (at.x + dx[k] == behind.x && at.y + dy[k] == behind.y) {
                        back = k;
                    }
                }
                break;
            }
        }
    } while ((at.x != start.x || at.y != start.y) && boundary.size() < 100000);
    return boundary;
}

// Distance of a picture position from the hand's outline (coverage 0.5), searched on a fine
// grid around it.
double OutlineDistance(const sample::Hand& hand, double x, double y) {
    const bool in = sample::HandCoverage(hand, x, y) >= 0.5;
    double best = 1e9;
    for (double oy = -8; oy <= 8; oy += 0.25) {
        for (double ox = -8; ox <= 8; ox += 0.25) {
            if ((sample::HandCoverage(hand, x + ox, y + oy) >= 0.5) != in) {
                best = std::min(best, std::hypot(ox, oy));
            }
        }
    }
    return best;
}

void Report(const char* what, const sample::Hand& hand, const std::vector<Spot>& points) {
    std::vector<double> distances;
    for (const Spot& p : points) {
        distances.push_back(OutlineDistance(hand, p.x, p.y));
    }
    std::sort(distances.begin(), distances.end());
    std::printf("%s: %zu points, distance from the outline median %.2f, worst %.2f pixels\n", what,
                distances.size(), distances[distances.size() / 2], distances.back());
}

std::vector<Spot> ContourSpots(const SegStore& store) {
    std::vector<Spot> spots;
    for (const ContourPoint& p : store.objects.at(0).contours.at(0).points) {
        spots.push_back({p.x, sample::kHeight - 1 - p.y});
    }
    return spots;
}

void Save(QWidget& widget, const std::string& path) {
    widget.repaint();
    if (!widget.grab().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("wrote %s\n", path.c_str());
}

void Click(QWidget& widget, QPoint at) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
    widget.repaint();
}

// Waits until the window's run has ended: its buttons are off while it goes.
void WaitForTrack(AnnotateLayer1& layer) {
    QTest::qWait(50);
    for (int waited = 0; !layer.Control(IDC_SEG_COPY)->isEnabled() && waited < 120000;
         waited += 50) {
        QTest::qWait(50);
    }
}

// The first images of the sample copied, the fourth replaced by an even grey that nothing can
// be followed on; the outline of the hand on the second, then Shift+T. The message box is
// photographed from the screen together with the window, then closed.
bool TrackStopped(const std::string& sampleImage, const std::string& out) {
    const QString sampleDir = QFileInfo(QString::fromStdString(sampleImage)).absolutePath();
    QTemporaryDir copy;
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromStdString(sampleaccuracy::FrameName(i));
        if (!QFile::copy(sampleDir + "/" + name, copy.filePath(name))) {
            std::fprintf(stderr, "cannot copy %s\n", name.toStdString().c_str());
            return false;
        }
    }
    QFile blank(copy.filePath(QString::fromStdString(sampleaccuracy::FrameName(3))));
    if (!blank.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray grey = QByteArray("P5\n640 480\n4095\n");
    for (int i = 0; i < 640 * 480; ++i) {
        grey.append(char(0x08)).append(char(0x00));  // 2048, big-endian
    }
    blank.write(grey);
    blank.close();

    QtPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    if (!doc.OnOpenDocument(copy.filePath(QString::fromStdString(sampleaccuracy::FrameName(1)))
                                .toStdString())) {
        std::fprintf(stderr, "cannot open the copied sample\n");
        return false;
    }
    Layer& data = doc.model.NewLayer(LayerType::Segmentation, "hand", 0);
    data.Segmentation()->objects.push_back(
        sampleaccuracy::SkinOutline(sampleaccuracy::Skin(*doc.sequence.currentImage), 1));
    AnnotateLayer1 layer(doc, data, prompter);
    prompter.SetParentWindow(&layer);
    layer.show();
    if (!QTest::qWaitForWindowExposed(&layer)) {
        return false;
    }
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        QTest::qWait(200);  // painted
        const QRect area = layer.frameGeometry().united(box->frameGeometry());
        const QPixmap shot = layer.screen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                        area.height());
        saved = shot.save(QString::fromStdString(out + "/layer1-track-stopped.png"));
        std::printf("stop: \"%s\"\n", box->text().toStdString().c_str());
        box->accept();
    });
    watch.start(50);
    QTest::keyClick(layer.windowHandle(), Qt::Key_T, Qt::ShiftModifier);
    WaitForTrack(layer);
    watch.stop();
    if (!saved) {
        std::fprintf(stderr, "no stop message was shown, or it could not be saved\n");
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAMPLE_IMAGE OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[2];
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    if (!doc.OnOpenDocument(argv[1]) || doc.sequence.currentImage == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    doc.model.BuildPersons().AddEntry("subject1");
    Layer& data = doc.model.NewLayer(LayerType::Segmentation, "hand", 0);
    AnnotateLayer1 layer(doc, data, prompter);
    layer.show();
    if (!QTest::qWaitForWindowExposed(&layer)) {
        std::fprintf(stderr, "the dialog was not shown\n");
        return 1;
    }
    layer.repaint();

    // The sample generator makes 48 frames; img0000 is frame 0.
    const sample::Hand hand = sample::MakeHand(doc.sequence.currentIndex, 48);
    const std::vector<Spot> boundary = TraceHand(hand);
    const SegView& view = layer.Editor().View();
    std::vector<QPoint> clicks;
    std::vector<Spot> placed;
    const std::size_t n = boundary.size();
    for (std::size_t i = 0; i < n; i += 14) {
        // Outward normal from the neighbours ten pixels either side, then 4 pixels out.
        const Spot& a = boundary[(i + n - 10) % n];
        const Spot& b = boundary[(i + 10) % n];
        double nx = -(b.y - a.y);
        double ny = b.x - a.x;
        const double length = std::hypot(nx, ny);
        nx /= length;
        ny /= length;
        if (sample::HandCoverage(hand, boundary[i].x + 3 * nx, boundary[i].y + 3 * ny) >= 0.5) {
            nx = -nx;
            ny = -ny;
        }
        const int x = int(std::lround(boundary[i].x + 4 * nx));
        const int y = int(std::lround(boundary[i].y + 4 * ny));
        placed.push_back({x, y});
        const DialogPoint at = view.ImageToDisplay(x, sample::kHeight - 1 - y);
        clicks.push_back(QPoint(at.x, at.y));
    }

    Report("placed", hand, placed);
    Click(layer, clicks[0]);
    Click(layer, clicks[1]);
    QTest::mouseClick(layer.Control(IDC_SEG_ADD), Qt::LeftButton);
    layer.repaint();
    const SegStore& store = *data.Segmentation();
    for (std::size_t i = 2; i < clicks.size(); ++i) {
        // A click within two pixels of a point selects that point instead of inserting one;
        // an inserted point may have snapped next to where the following click goes.
        const ImagePoint target = view.DisplayToImage(clicks[i].x(), clicks[i].y());
        const std::vector<ContourPoint>& points = store.objects.at(0).contours.at(0).points;
        const bool hits = std::any_of(points.begin(), points.end(), [&](const ContourPoint& p) {
            return std::abs(p.x - target.x) <= 2 && std::abs(p.y - target.y) <= 2;
        });
        if (!hits) {
            Click(layer, clicks[i]);
        }
    }
    Report("clicked", hand, ContourSpots(store));
    Save(layer, out + "/layer1-clicked.png");

    QTest::mouseClick(layer.Control(IDC_SEG_FIT), Qt::LeftButton);
    Report("after FIT", hand, ContourSpots(store));
    Save(layer, out + "/layer1-fit.png");

    // A right click lets go of the contour: it is then drawn as the object's other contours
    // are, white dashes on a black line.
    QTest::mouseClick(&layer, Qt::RightButton, Qt::NoModifier, clicks[0] + QPoint(30, 30));
    Save(layer, out + "/layer1-other.png");

    // The five fingertips: for each finger a right-click to leave the contour, a click on the
    // tip (a first-segment point of its own) and the finger's box, with "Set" checked; then
    // "Show" draws the tips in place of the contours.
    QTest::mouseClick(layer.Control(IDC_SEG_SET), Qt::LeftButton);
    const int fingerBoxes[5] = {IDC_SEG_THUMB, IDC_SEG_INDEX, IDC_SEG_MIDDLE, IDC_SEG_RING,
                                IDC_SEG_LITTLE};
    for (int f = 0; f < 5; ++f) {
        const sample::Finger& finger = hand.fingers[f];
        // Half a finger's radius short of the rounded end of the finger.
        const double reach = finger.length + 0.5 * finger.radius;
        const int x = int(std::lround(finger.baseX + reach * std::sin(finger.angle)));
        const int y = int(std::lround(finger.baseY - reach * std::cos(finger.angle)));
        const DialogPoint at = view.ImageToDisplay(x, sample::kHeight - 1 - y);
        QTest::mouseClick(&layer, Qt::RightButton, Qt::NoModifier, QPoint(at.x, at.y));
        Click(layer, QPoint(at.x, at.y));
        QTest::mouseClick(layer.Control(fingerBoxes[f]), Qt::LeftButton);
    }
    QTest::mouseClick(layer.Control(IDC_SEG_SHOW), Qt::LeftButton);
    Save(layer, out + "/layer1-fingertips.png");
    QTest::mouseClick(layer.Control(IDC_SEG_SHOW), Qt::LeftButton);

    for (int step = 0; step < 5; ++step) {
        QTest::mouseClick(layer.Control(IDC_SEG_ZOOMIN), Qt::LeftButton);
    }
    Save(layer, out + "/layer1-zoomed.png");
    for (int step = 0; step < 5; ++step) {
        QTest::mouseClick(layer.Control(IDC_SEG_ZOOMOUT), Qt::LeftButton);
    }

    // Box on the next image: a rectangle dragged 10 pixels outside the hand, shown while it is
    // dragged and then as the outline it gave.
    QTest::mouseClick(layer.Control(IDC_SEG_NEXT), Qt::LeftButton);
    layer.repaint();
    const sample::Hand next = sample::MakeHand(doc.sequence.currentIndex, 48);
    int left = sample::kWidth, top = sample::kHeight, right = 0, bottom = 0;
    for (int y = 0; y < sample::kHeight; ++y) {
        for (int x = 0; x < sample::kWidth; ++x) {
            if (sample::HandCoverage(next, x, y) >= 0.5) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    QTest::keyClick(layer.windowHandle(), Qt::Key_B);
    const DialogPoint from = view.ImageToDisplay(left - 10, sample::kHeight - 1 - (top - 10));
    const DialogPoint to =
        view.ImageToDisplay(right + 10, sample::kHeight - 1 - std::min(bottom + 10, 479));
    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(from.x, from.y));
    QTest::mouseMove(&layer, QPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    QTest::mouseMove(&layer, QPoint(to.x, to.y));
    Save(layer, out + "/layer1-box-drag.png");
    QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(to.x, to.y));
    Save(layer, out + "/layer1-box.png");
    std::printf("box: %s, %zu points\n", doc.model.UndoStack().undoText().toStdString().c_str(),
                store.objects.back().contours.at(0).points.size());

    // Shift+T from there to the last image: one step on the undo stack.
    QTest::keyClick(layer.windowHandle(), Qt::Key_T, Qt::ShiftModifier);
    // The run goes one image per turn of the event loop, the window's buttons off meanwhile.
    WaitForTrack(layer);
    Save(layer, out + "/layer1-tracked.png");
    std::printf("track: %s, image %d\n", doc.model.UndoStack().undoText().toStdString().c_str(),
                doc.sequence.currentIndex.load());
    std::printf("title: %s\n", layer.windowTitle().toStdString().c_str());
    layer.hide();
    if (QGuiApplication::platformName() == "offscreen") {
        std::printf("no picture of the stop message without a display\n");
        return 0;
    }
    return TrackStopped(argv[1], out) ? 0 : 1;
}
