// SPDX-License-Identifier: GPL-3.0-or-later
// The LED matrix line: characters drawn as lit and dark LEDs in the Low and High colours, optionally scrolling.
#include "VrMatrix.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace widgets {

TVrMatrix::TVrMatrix(int cells, QWidget* parent, QSize cellLeds)
    : QWidget(parent), FCells(qMax(1, cells)), FCellLeds(cellLeds.expandedTo(QSize(1, 1))) {
    FTimer.setInterval(250);
    connect(&FTimer, &QTimer::timeout, this, &TVrMatrix::Step);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVrMatrix::SetText(const QString& text) {
    QString flat = text;
    for (QChar& c : flat)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            c = u' ';
    FText = flat;
    FOffset = 0;
    update();
}

void TVrMatrix::SetColours(const QColor& low, const QColor& high) {
    FLow = low;
    FHigh = high;
    update();
}

void TVrMatrix::SetScrolling(bool on) {
    if (on)
        FTimer.start();
    else
        FTimer.stop();
}

void TVrMatrix::Step() {
    // The text goes by followed by one line of blanks, so that its end and its next start never touch.
    const int tape = static_cast<int>(FText.size()) + FCells;
    FOffset = (FOffset + 1) % tape;
    update();
}

QString TVrMatrix::VisibleText() const {
    const int tape = static_cast<int>(FText.size()) + FCells;
    QString shown;
    shown.reserve(FCells);
    for (int i = 0; i < FCells; ++i) {
        const int at = (FOffset + i) % tape;
        shown += at < FText.size() ? FText.at(at) : QChar(u' ');
    }
    return shown;
}

int TVrMatrix::LedPitch() const {
    const int across = width() / (FCells * FCellLeds.width());
    const int down = height() / FCellLeds.height();
    return qMax(1, qMin(across, down));
}

QSize TVrMatrix::sizeHint() const {
    // One pixel a LED: the line fits the small windows it sits in; a larger control gets larger LEDs.
    return {FCells * FCellLeds.width(), FCellLeds.height()};
}

void TVrMatrix::changeEvent(QEvent* event) {
    // A glyph is drawn from the control's font; another font draws other LEDs.
    if (event->type() == QEvent::FontChange)
        FGlyphs.clear();
    QWidget::changeEvent(event);
}

const QVector<bool>& TVrMatrix::Glyph(QChar c) {
    auto found = FGlyphs.constFind(c);
    if (found != FGlyphs.constEnd())
        return *found;
    // The character is drawn once, without smoothing, in a fixed-pitch font the size of a cell; each pixel
    // that comes out dark enough is a lit LED.
    QImage cell(FCellLeds, QImage::Format_Grayscale8);
    cell.fill(Qt::white);
    {
        QPainter painter(&cell);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(qMax(4, FCellLeds.height() - 2));
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), FCellLeds), Qt::AlignCenter, QString(c));
    }
    QVector<bool> leds(FCellLeds.width() * FCellLeds.height());
    for (int y = 0; y < FCellLeds.height(); ++y) {
        const uchar* row = cell.constScanLine(y);
        for (int x = 0; x < FCellLeds.width(); ++x)
            leds[y * FCellLeds.width() + x] = row[x] < 128;
    }
    return *FGlyphs.insert(c, leds);
}

void TVrMatrix::DrawCell(QPainter& painter, QPoint origin, int pitch, QChar c) {
    const QVector<bool>& leds = Glyph(c);
    // Large LEDs keep a dark seam so that they read as separate lamps.
    const int lamp = pitch >= 3 ? pitch - 1 : pitch;
    for (int y = 0; y < FCellLeds.height(); ++y)
        for (int x = 0; x < FCellLeds.width(); ++x) {
            const bool lit = leds[y * FCellLeds.width() + x];
            // Dark LEDs form a lattice, every other one, so that the lit ones stand out at any size.
            if (!lit && ((x | y) & 1))
                continue;
            painter.fillRect(origin.x() + x * pitch, origin.y() + y * pitch, lamp, lamp, lit ? FHigh : FLow);
        }
}

void TVrMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int pitch = LedPitch();
    const QSize line(FCells * FCellLeds.width() * pitch, FCellLeds.height() * pitch);
    const QPoint start((width() - line.width()) / 2, (height() - line.height()) / 2);
    const QString shown = VisibleText();
    for (int i = 0; i < FCells; ++i)
        DrawCell(painter, start + QPoint(i * FCellLeds.width() * pitch, 0), pitch, shown.at(i));
}

} // namespace widgets
