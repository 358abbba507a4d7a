// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: stretched, kept in proportion or centred, with magenta optionally cut out.
#include "OrganicShapeImage.h"

#include "SkinPicture.h"

#include <QPainter>

namespace widgets {

TOrganicShapeImage::TOrganicShapeImage(QWidget* parent) : QWidget(parent) {}

void TOrganicShapeImage::SetPicture(const QImage& picture) {
    FPicture = picture;
    Changed();
}

void TOrganicShapeImage::SetStretch(bool on) {
    FStretch = on;
    Changed();
}

void TOrganicShapeImage::SetProportionalStretch(bool on) {
    FProportionalStretch = on;
    Changed();
}

void TOrganicShapeImage::SetCenter(bool on) {
    FCenter = on;
    Changed();
}

void TOrganicShapeImage::SetTransparent(bool on) {
    FTransparent = on;
    Changed();
}

void TOrganicShapeImage::Changed() {
    FShown = FTransparent ? MagentaToTransparent(FPicture) : FPicture;
    update();
}

QRect TOrganicShapeImage::PictureRect() const {
    if (FPicture.isNull() || width() <= 0 || height() <= 0)
        return {};
    QSize drawn = FPicture.size();
    const bool larger = drawn.width() > width() || drawn.height() > height();
    if (FProportionalStretch && (FStretch || larger))
        drawn = drawn.scaled(size(), Qt::KeepAspectRatio);
    else if (FStretch)
        drawn = size();
    if (drawn.isEmpty())
        return {};
    const QPoint origin = FCenter ? QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2) : QPoint();
    return {origin, drawn};
}

void TOrganicShapeImage::paintEvent(QPaintEvent*) {
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    // Pixel art of skins must not blur, and a smooth scale would blend magenta into the edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, FShown);
}

} // namespace widgets
