// SPDX-License-Identifier: GPL-3.0-or-later
// The LED matrix line: characters drawn as lit and dark LEDs in the Low and High colours, optionally scrolling.
#pragma once

#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace widgets {

// A line of `Cells` character cells, each a grid of LEDs (9 x 13 unless told otherwise). Lit LEDs take the
// High colour, the dark lattice between them the Low colour, on black. The text is plain: nothing in it is
// interpreted. Scrolling moves the text one character to the left every ScrollInterval ms and starts over
// once it has gone by.
class TVrMatrix : public QWidget {
    Q_OBJECT
public:
    explicit TVrMatrix(int cells, QWidget* parent = nullptr, QSize cellLeds = QSize(9, 13));

    int Cells() const { return FCells; }
    QSize CellLeds() const { return FCellLeds; }

    const QString& Text() const { return FText; }
    // Line breaks and tabs become blanks; the scroll starts again from the beginning.
    void SetText(const QString& text);

    QColor LedsLow() const { return FLow; }
    QColor LedsHigh() const { return FHigh; }
    void SetColours(const QColor& low, const QColor& high);

    bool Scrolling() const { return FTimer.isActive(); }
    void SetScrolling(bool on);
    int ScrollInterval() const { return FTimer.interval(); }
    void SetScrollInterval(int ms) { FTimer.setInterval(ms); }

    // The characters the cells show now, one per cell.
    QString VisibleText() const;
    // Side of one LED in pixels: the largest whole number that lets the line fit the control.
    int LedPitch() const;
    QSize sizeHint() const override;

public slots:
    // One step of the scroll; the timer calls it.
    void Step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The LEDs of one character, row by row, lit or dark; made once per character and font.
    const QVector<bool>& Glyph(QChar c);
    void DrawCell(class QPainter& painter, QPoint origin, int pitch, QChar c);

    int FCells;
    QSize FCellLeds;
    QString FText;
    int FOffset = 0;
    QColor FLow{0, 128, 128};
    QColor FHigh{0, 255, 255};
    QTimer FTimer;
    QHash<QChar, QVector<bool>> FGlyphs;
};

} // namespace widgets
