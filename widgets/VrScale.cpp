// SPDX-License-Identifier: GPL-3.0-or-later
// The tick scale set beside a vertical slider as a reading aid: evenly spaced marks on both sides and figures.
#include "VrScale.h"

#include <QPainter>

namespace widgets {

namespace {
constexpr int kMark = 5;
constexpr int kPeakMark = 9;
} // namespace

TVrScale::TVrScale(QWidget* parent) : QWidget(parent) {}

void TVrScale::SetTicks(int ticks) {
    FTicks = qMax(1, ticks);
    update();
}

void TVrScale::SetRange(int minimum, int maximum) {
    FMin = minimum;
    FMax = qMax(minimum, maximum);
    update();
}

void TVrScale::SetColor(const QColor& colour) {
    FColor = colour;
    update();
}

void TVrScale::SetInset(int pixels) {
    FInset = qMax(0, pixels);
    update();
}

QSize TVrScale::sizeHint() const {
    const int figures = fontMetrics().horizontalAdvance(QString::number(FMax));
    return {2 * kPeakMark + figures + 6, 160};
}

int TVrScale::MarkY(int index) const {
    const int span = qMax(0, height() - 2 * FInset - 1);
    // Rounded to the nearest row so that the marks spread evenly whatever the height.
    return height() - 1 - FInset - (span * index + FTicks / 2) / FTicks;
}

void TVrScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(FColor);
    const int right = width() - 1;
    for (int i = 0; i <= FTicks; ++i) {
        const int length = i == FTicks ? kPeakMark : kMark;
        const int y = MarkY(i);
        painter.drawLine(0, y, length - 1, y);
        painter.drawLine(right - length + 1, y, right, y);
    }
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    const int textHeight = QFontMetrics(small).height();
    const QRect column(kPeakMark, 0, width() - 2 * kPeakMark, height());
    const auto figure = [&](int y, int value) {
        const QRect box(column.left(), y - textHeight / 2, column.width(), textHeight);
        painter.drawText(box, Qt::AlignCenter, QString::number(value));
    };
    figure(qMax(textHeight / 2, MarkY(FTicks)), FMax);
    figure(MarkY(0) - (MarkY(0) - MarkY(FTicks)) / 2, FMin + (FMax - FMin) / 2);
    figure(qMin(height() - textHeight / 2, MarkY(0)), FMin);
}

} // namespace widgets
