// Writes the timeline's placeholder picture: a plain grey 160 x 120 JPEG with a darker edge,
// shown for images the loader has not decoded yet.
//
//   tavlo-make-nothumb OUT.jpg

#include <cstdio>

#include <QColor>
#include <QCoreApplication>
#include <QImage>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavlo-make-nothumb OUT.jpg\n");
        return 2;
    }
    // The JPEG writer is a plugin, found through the application's library paths.
    QCoreApplication application(argc, argv);
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(160, 160, 160));
    const QRgb edge = qRgb(96, 96, 96);
    for (int x = 0; x < kWidth; ++x) {
        picture.setPixel(x, 0, edge);
        picture.setPixel(x, kHeight - 1, edge);
    }
    for (int y = 0; y < kHeight; ++y) {
        picture.setPixel(0, y, edge);
        picture.setPixel(kWidth - 1, y, edge);
    }
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "JPG", 90)) {
        std::fprintf(stderr, "tavlo-make-nothumb: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
