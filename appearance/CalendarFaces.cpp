// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar's own pictures: its rounded face and its button faces, drawn with magenta where nothing is.
#include "CalendarFaces.h"

#include "widgets/SkinPicture.h"

#include <QPainter>
#include <QPolygon>

namespace appearance {

namespace {
const QColor kLight(0xFF, 0xFF, 0xE1);
const QColor kOlive(0x80, 0x80, 0x00);
const QColor kBrightOlive(0xA8, 0xA8, 0x00);
const QColor kMaroon(0x80, 0x00, 0x00);

// Antialiasing would blend the edges into magenta-like pinks that the outline then keeps.
QImage MagentaCanvas(QSize size) {
    // Format_RGB32 has no alpha channel, so the parts outside the drawn shape can only be marked
    // by a colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(widgets::kInvisibleColor);
    return image;
}

// One arrow head pointing left or right, centred on x.
QPolygon ArrowHead(int x, int middle, int half, bool left) {
    // For example, x=26, half=4 and pointing left gives a tip at 22 and a back edge at 30,
    // spanning middle−4 to middle+4.
    const int tip = left ? x - half : x + half;
    const int back = left ? x + half : x - half;
    return QPolygon({QPoint(tip, middle), QPoint(back, middle - half), QPoint(back, middle + half)});
}

void DrawSign(QPainter& painter, QSize size, ButtonSign sign) {
    const int middle = size.height() / 2;
    const int centre = size.width() / 2;
    // A 12‑pixel‑high button gives half=4. The minimum of 2 keeps a head visible on very short
    // faces.
    const int half = std::max(2, size.height() / 2 - 2);
    painter.setPen(kLight);
    painter.setBrush(kLight);
    switch (sign) {
    case ButtonSign::Close:
        // The cross stays 3 pixels inside every edge, since the last pixel column and row are
        // size−1.
        painter.drawLine(3, 3, size.width() - 4, size.height() - 4);
        painter.drawLine(3, size.height() - 4, size.width() - 4, 3);
        break;
    case ButtonSign::MonthBack:
    case ButtonSign::MonthForward:
        painter.drawPolygon(ArrowHead(centre, middle, half, sign == ButtonSign::MonthBack));
        break;
    case ButtonSign::YearBack:
    case ButtonSign::YearForward: {
        const bool left = sign == ButtonSign::YearBack;
        // For a 52‑wide button, centre=26 and half=4 place the heads on 22 and 30, so they meet at
        // the centre.
        painter.drawPolygon(ArrowHead(centre - half, middle, half, left));
        painter.drawPolygon(ArrowHead(centre + half, middle, half, left));
        break;
    }
    }
}
} // namespace

QImage CalendarFace(QSize size, const QColor& body, const QColor& border, const QColor& title) {
    QImage face = MagentaCanvas(size);
    QPainter painter(&face);
    painter.setPen(border);
    painter.setBrush(title);
    // The rectangle is one pixel smaller so the pen's right and bottom edge lands inside the
    // image.
    painter.drawRoundedRect(QRect(QPoint(0, 0), size - QSize(1, 1)), 10, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    // This leaves a 15‑pixel caption strip on top and a 17‑pixel margin below the body.
    painter.drawRect(4, 15, size.width() - 8, size.height() - 32);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(body);
    // The width leaves room on the right for the close button.
    painter.drawText(QRect(12, 1, size.width() - 36, 13), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Year Calendar"));
    return face;
}

QImage ButtonFace(QSize size, ButtonSign sign, ButtonLook look) {
    QImage face = MagentaCanvas(size);
    QPainter painter(&face);
    const QColor fill = look == ButtonLook::Pressed ? kMaroon : look == ButtonLook::Over ? kBrightOlive : kOlive;
    painter.setPen(kMaroon);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size - QSize(1, 1)), 3, 3);
    DrawSign(painter, size, sign);
    return face;
}

} // namespace appearance
