// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned track bar: a back picture and a two-state thumb dragged along it.
#include "OrganicShapeTrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace widgets {

namespace {
// The thumb is caught only this far across the bar, whatever its picture's size.
constexpr int kMaxCatchWidth = 255;
} // namespace

TOrganicShapeTrackBar::TOrganicShapeTrackBar(QWidget* parent) : TOrganicShapeControl(parent) {}

void TOrganicShapeTrackBar::SetBackPicture(const QImage& picture) {
    FBack = picture;
    // A back picture sets the bar's size; the thumb is placed within that size.
    if (!picture.isNull())
        resize(picture.size());
    update();
}

void TOrganicShapeTrackBar::SetThumbPicture(const QImage& picture) {
    FThumb = picture;
    update();
}

void TOrganicShapeTrackBar::SetOrientation(TTrackBarOrientation orientation) {
    FOrientation = orientation;
    update();
}

void TOrganicShapeTrackBar::SetMaximum(int maximum) {
    // A negative maximum becomes 0. The position is lowered through SetPosition, so
    // PositionChanged is raised for it.
    FMaximum = std::max(0, maximum);
    if (FPosition > FMaximum)
        SetPosition(FMaximum);
    update();
}

void TOrganicShapeTrackBar::SetPosition(int position) {
    // After clamping, an unchanged position raises no signal.
    position = std::clamp(position, 0, FMaximum);
    if (position == FPosition)
        return;
    FPosition = position;
    update();
    emit PositionChanged(FPosition);
}

int TOrganicShapeTrackBar::BarLength() const {
    return IsVertical() ? height() : width();
}

QSize TOrganicShapeTrackBar::ThumbSize() const {
    // The thumb picture holds two thumbs, so each is half its width; an odd width drops the last
    // column, so 21 pixels gives 10.
    return FThumb.isNull() ? QSize(0, 0) : QSize(FThumb.width() / 2, FThumb.height());
}

int TOrganicShapeTrackBar::ThumbLength() const {
    return IsVertical() ? ThumbSize().height() : ThumbSize().width();
}

int TOrganicShapeTrackBar::ThumbCross() const {
    return IsVertical() ? ThumbSize().width() : ThumbSize().height();
}

QRect TOrganicShapeTrackBar::ThumbRect() const {
    const int span = BarLength() - ThumbLength();
    // The position maps linearly onto the free length. With a bar of 110, a thumb of 10, a maximum
    // of 10 and a position of 3, the span is 100 and the thumb sits at 30. The cross offset
    // centres the thumb across the bar.
    const int along =
        (span > 0 && FMaximum > 0) ? static_cast<int>(std::lround(double(FPosition) * span / FMaximum)) : 0;
    const int cross = ((IsVertical() ? width() : height()) - ThumbCross()) / 2;
    const QSize thumb = ThumbSize();
    return IsVertical() ? QRect(QPoint(cross, along), thumb) : QRect(QPoint(along, cross), thumb);
}

void TOrganicShapeTrackBar::paintEvent(QPaintEvent*) {
    const ColourConversion conversion = Conversion();
    QPainter painter(this);
    if (!FBack.isNull())
        painter.drawImage(0, 0, ConvertColours(MagentaToTransparent(FBack), conversion));
    if (FThumb.isNull())
        return;
    const QSize thumb = ThumbSize();
    // The right half is drawn while held, the left half otherwise.
    const QImage half = FThumb.copy(FHeld ? thumb.width() : 0, 0, thumb.width(), thumb.height());
    painter.drawImage(ThumbRect().topLeft(), ConvertColours(MagentaToTransparent(half), conversion));
}

void TOrganicShapeTrackBar::mousePressEvent(QMouseEvent*) {
    // Any button press shows the held thumb; dragging starts only with a move.
    FHeld = true;
    FDragging = false;
    update();
}

void TOrganicShapeTrackBar::mouseMoveEvent(QMouseEvent* event) {
    TOrganicShapeControl::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    const int across = IsVertical() ? at.x() : at.y();
    // A drag starts only when the pointer's cross coordinate lies within the thumb's cross size,
    // capped at kMaxCatchWidth. Once a drag has started, leaving that band does not stop it.
    if (!FDragging && (across < 0 || across > std::min(ThumbCross(), kMaxCatchWidth)))
        return;
    FDragging = true;
    // Half the thumb length is subtracted, so the thumb centres on the pointer.
    const int offset = (IsVertical() ? at.y() : at.x()) - ThumbLength() / 2;
    // A thumb as long as the bar (or longer) leaves nothing to slide along: no position to compute.
    const int span = BarLength() - ThumbLength();
    if (offset <= 0 || span <= 0 || FMaximum <= 0)
        return;
    // With a span of 100 and a maximum of 10, the step is 10. A pointer at 38 with a thumb length
    // of 10 gives an offset of 33, and lround(3.3) makes the position 3.
    const double step = double(span) / FMaximum;
    SetPosition(static_cast<int>(std::lround(offset / step)));
}

void TOrganicShapeTrackBar::mouseReleaseEvent(QMouseEvent*) {
    // Any button release ends the hold and raises StopChanged, whether or not the position moved.
    FHeld = false;
    FDragging = false;
    update();
    emit StopChanged();
}

} // namespace widgets
