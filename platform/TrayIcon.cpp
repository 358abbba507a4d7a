// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon with an icon list that it can cycle through on its own timer.
#include "TrayIcon.h"

#include <QPainter>
#include <QPixmap>

namespace platform {

// The cycle timer steps through the icons and wraps around. With the two mail icons, the index
// goes 0, 1, 0, 1 every CycleInterval ms; with no icons, a tick does nothing.
TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    connect(&FCycle, &QTimer::timeout, this, [this] {
        if (!FIcons.isEmpty())
            ShowIndex((FIndex + 1) % int(FIcons.size()));
    });
    connect(&FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trays that speak StatusNotifierItem report only Trigger, never DoubleClick: both show the window.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            emit Activated();
    });
}

bool TrayIcon::IsAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QList<QIcon> TrayIcon::DrawMailIcons() {
    QList<QIcon> icons;
    // The plain envelope is drawn first, so it is index 0 and the lit one with the red dot in the
    // top right corner is index 1.
    for (const bool lit : {false, true}) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor paper = lit ? QColor(255, 220, 60) : QColor(240, 240, 240);
        const QColor edge = lit ? QColor(200, 40, 20) : QColor(40, 70, 120);
        p.setPen(QPen(edge, 1));
        p.setBrush(paper);
        // Half-pixel coordinates put the one-pixel outline on pixel centres so that antialiasing
        // keeps it sharp; the polyline is the flap, meeting in the middle.
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        if (lit) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 20));
            p.drawEllipse(QRectF(10, 0, 6, 6));
        }
        // The painter is ended before the pixmap is turned into an icon.
        p.end();
        icons.append(QIcon(picture));
    }
    return icons;
}

QIcon TrayIcon::DrawFailedIcon() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
    // A thick, round-capped red stroke runs from the bottom left to the top right, across the
    // greyed envelope.
    p.setPen(QPen(QColor(210, 30, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 14), QPointF(13, 1));
    p.end();
    return QIcon(picture);
}

// The first icon of the new list is shown at once; a running cycle goes on from there.
void TrayIcon::SetIcons(const QList<QIcon>& icons) {
    FIcons = icons;
    ShowIndex(0);
}

void TrayIcon::SetCycleIcons(bool on) {
    if (on) {
        ShowIndex(0);
        FCycle.start(CycleInterval);
    } else {
        FCycle.stop();
        ShowIndex(0);
    }
}

// An index outside the list is stored but leaves the shown icon unchanged, which is also what
// happens with an empty list.
void TrayIcon::ShowIndex(int index) {
    FIndex = index;
    if (index >= 0 && index < FIcons.size())
        FTray.setIcon(FIcons.at(index));
}

} // namespace platform
