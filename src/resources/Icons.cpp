/*
 * Paints icons with QPainter on transparent pixmaps. The application icon is one drawing in a
 * 32-unit square, scaled to three sizes, while a toolbar icon is chosen by command id and drawn by
 * a helper in fixed pixel coordinates. Each helper sets the pen and brush it needs and leaves them
 * changed, which does no harm because every icon gets a painter of its own.
 */
#include "resources/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "resources/CommandIds.h"

namespace tavlo {

namespace {

// The helpers' coordinates are written for this size and do not scale with it.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

QPixmap Blank(int width, int height) {
    QPixmap pixmap(width, height);
    // A new pixmap's contents are undefined until filled, and the drawings leave much of it
    // uncovered.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawFolder(QPainter& p) {
    p.setPen(QColor(120, 90, 10));
    p.setBrush(QColor(250, 210, 90));
    // With a one-pixel pen the outline adds a pixel to the width and height: this covers x 1 to 14
    // and y 4 to 13, inside the 16 x 15 button.
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
}

void DrawDisk(QPainter& p) {
    p.setPen(QColor(20, 20, 80));
    p.setBrush(QColor(60, 80, 170));
    p.drawRect(1, 1, 13, 12);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(4, 9, 7, 4);
}

void DrawScissors(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(4, 1, 10, 9);
    p.drawLine(11, 1, 5, 9);
    p.drawEllipse(2, 9, 4, 4);
    p.drawEllipse(9, 9, 4, 4);
}

void DrawPages(QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 8, 9);
    // Painted second, so its white fill hides the corner of the first page.
    p.drawRect(6, 4, 8, 9);
    p.drawLine(8, 7, 12, 7);
    p.drawLine(8, 9, 12, 9);
}

void DrawClipboard(QPainter& p) {
    p.setPen(QColor(90, 60, 20));
    p.setBrush(QColor(190, 140, 70));
    p.drawRect(1, 2, 11, 12);
    p.setBrush(Qt::white);
    p.drawRect(6, 6, 8, 8);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(4, 1, 5, 2);
}

// Shared by two lister commands, which differ only in `accent`, the colour of the three lines at y
// = 4, 7 and 10.
void DrawList(QPainter& p, const QColor& accent) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 13, 12);
    p.setPen(accent);
    for (int y = 4; y <= 10; y += 3) {
        p.drawLine(3, y, 12, y);
    }
}

void DrawFilm(QPainter& p) {
    // Without a pen a rectangle covers exactly its width and height, so the film spans all 16
    // columns.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(0, 2, 16, 11);
    p.setBrush(QColor(120, 190, 240));
    p.drawRect(3, 4, 10, 7);
    p.setBrush(Qt::white);
    // Five holes, at x = 1, 4, 7, 10 and 13, in the film's top row (2) and bottom row (12).
    for (int x = 1; x < 16; x += 3) {
        p.drawRect(x, 2, 1, 1);
        p.drawRect(x, 12, 1, 1);
    }
}

void DrawPerson(QPainter& p) {
    p.setPen(QColor(40, 60, 40));
    p.setBrush(QColor(110, 180, 110));
    p.drawEllipse(5, 1, 5, 5);
    p.drawRoundedRect(3, 7, 9, 7, 2, 2);
}

void DrawHelp(QPainter& p) {
    p.setPen(QColor(20, 40, 120));
    p.setBrush(QColor(230, 236, 255));
    p.drawEllipse(1, 0, 13, 13);
    QFont font = p.font();
    // A size in pixels keeps the glyph within the button whatever the screen's resolution.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(1, 0, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QIcon AppIcon() {
    // A frame of film with an open hand on it: sequences of hands, annotated.
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap = Blank(size, size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing below is in 32-unit coordinates: the factor is 0.5 for 16 pixels and 1.5 for
        // 48. Dividing by 32.0 matters, as integer division would give 0 for 16.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(45, 50, 60));
        p.drawRoundedRect(1, 3, 30, 26, 4, 4);
        p.setBrush(QColor(250, 250, 250));
        for (int x = 4; x < 30; x += 6) {
            p.drawRect(x, 5, 3, 2);
            p.drawRect(x, 25, 3, 2);
        }
        p.setBrush(QColor(240, 190, 150));
        QPainterPath hand;
        hand.addRoundedRect(10, 14, 13, 9, 3, 3);
        for (int finger = 0; finger < 4; ++finger) {
            // The left edges are at 10.5, 13.6, 16.7 and 19.8, and the two middle fingers start
            // one unit higher. All reach below y = 14, the top of the palm, so they join it.
            hand.addRoundedRect(10.5 + finger * 3.1, 9 - (finger == 1 || finger == 2 ? 1 : 0), 2.6,
                                8, 1.3, 1.3);
        }
        hand.addRoundedRect(21, 15, 6, 3, 1.5, 1.5);
        p.drawPath(hand.simplified());
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon CommandIcon(int id) {
    QPixmap pixmap = Blank(kButtonWidth, kButtonHeight);
    QPainter p(&pixmap);
    switch (id) {
        case ID_FILE_OPEN:
            DrawFolder(p);
            break;
        case ID_FILE_SAVE:
            DrawDisk(p);
            break;
        case ID_EDIT_CUT:
            DrawScissors(p);
            break;
        case ID_EDIT_COPY:
            DrawPages(p);
            break;
        case ID_EDIT_PASTE:
            DrawClipboard(p);
            break;
        case ID_WINDOWS_GESTURELISTER:
            DrawList(p, QColor(200, 60, 40));
            break;
        case ID_WINDOWS_VIDEOVIEWER:
            DrawFilm(p);
            break;
        case ID_WINDOWS_PERSONLISTER:
            DrawPerson(p);
            break;
        case ID_WINDOWS_EVENTLISTER:
            DrawList(p, QColor(40, 90, 200));
            break;
        case ID_APP_ABOUT:
            DrawHelp(p);
            break;
        default:
            // A null icon, unlike one built from the untouched pixmap, which would be invisible
            // yet not null.
            return {};
    }
    // Painting has to finish before the pixmap is handed to the icon, since the painter itself
    // lives until the function returns.
    p.end();
    return QIcon(pixmap);
}

}  // namespace tavlo
