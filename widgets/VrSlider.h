// SPDX-License-Identifier: GPL-3.0-or-later
// The LED-style vertical slider: the part below the thumb lit in the High colour, the rest in the Low colour.
#pragma once

#include <QAbstractSlider>
#include <QColor>

namespace widgets {

// Minimum at the bottom, maximum at the top. It takes keys and the wheel as any slider does (arrows a
// single step, Page Up/Down a page, Home/End the ends); with the mouse the thumb is dragged, a press on
// the track beside the thumb pages towards the pointer and a middle-button press puts the thumb there.
// valueChanged follows every move while dragging.
class TVrSlider : public QAbstractSlider {
    Q_OBJECT
public:
    explicit TVrSlider(QWidget* parent = nullptr);

    QColor Palette1Low() const { return FLow; }
    QColor Palette1High() const { return FHigh; }
    void SetPalette1(const QColor& low, const QColor& high);

    // Where the thumb sits for `value`, in the slider's coordinates.
    QRect ThumbRect(int value) const;
    QRect ThumbRect() const { return ThumbRect(value()); }
    // The track: the part the thumb's centre runs along.
    QRect TrackRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ValueAt(int y) const;

    QColor FLow{0, 128, 0};
    QColor FHigh{0, 255, 0};
    // Distance from the thumb's centre to where it was caught, so that a drag does not jump.
    int FGrab = 0;
    bool FDragging = false;
};

} // namespace widgets
