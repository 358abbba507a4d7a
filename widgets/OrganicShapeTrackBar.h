// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned track bar: a back picture and a two-state thumb dragged along it.
#pragma once

#include "OrganicShapeControls.h"

namespace widgets {

enum class TTrackBarOrientation { trHorizontal, trVertical };

// The thumb picture holds two thumbs side by side: the left one is drawn normally, the right one while
// a mouse button is held on the bar.
class TOrganicShapeTrackBar : public TOrganicShapeControl {
    Q_OBJECT
public:
    explicit TOrganicShapeTrackBar(QWidget* parent = nullptr);

    // A back picture gives the bar its size; a null one leaves the size and draws no back.
    const QImage& BackPicture() const { return FBack; }
    void SetBackPicture(const QImage& picture);
    const QImage& ThumbPicture() const { return FThumb; }
    void SetThumbPicture(const QImage& picture);

    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation orientation);
    int Maximum() const { return FMaximum; }
    void SetMaximum(int maximum);
    // Values above Maximum become Maximum, below 0 become 0.
    int Position() const { return FPosition; }
    void SetPosition(int position);

    // Where the thumb is drawn now, in the bar's coordinates.
    QRect ThumbRect() const;
    bool IsHeld() const { return FHeld; }

signals:
    void PositionChanged(int position);
    // Raised when a mouse button is released on the bar.
    void StopChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsVertical() const { return FOrientation == TTrackBarOrientation::trVertical; }
    int BarLength() const;
    QSize ThumbSize() const;
    int ThumbLength() const;
    int ThumbCross() const;

    QImage FBack;
    QImage FThumb;
    TTrackBarOrientation FOrientation = TTrackBarOrientation::trHorizontal;
    int FMaximum = 10;
    int FPosition = 0;
    bool FHeld = false;
    bool FDragging = false;
};

} // namespace widgets
