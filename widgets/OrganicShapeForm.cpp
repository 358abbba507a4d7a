// SPDX-License-Identifier: GPL-3.0-or-later
// The shaped, frameless skinned window: its picture is its background and its magenta pixels are cut out.
#include "OrganicShapeForm.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

namespace widgets {

TOrganicShapeGlassForm::TOrganicShapeGlassForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::FramelessWindowHint) {}

void TOrganicShapeGlassForm::SetPicture(const QImage& picture) {
    // Dropping the cached conversion makes the next paint convert the new picture. The resize
    // comes before the mask so that both have the picture's size.
    FPicture = picture;
    FConverted = QImage();
    if (picture.isNull()) {
        clearMask();
    } else {
        resize(picture.size());
        setMask(MaskFromMagenta(picture));
    }
    update();
}

void TOrganicShapeGlassForm::SetSkinHue(int degrees) {
    if (degrees < 0 || degrees > 360)
        return;
    // Only the hue changes; the intensities in force are copied over unchanged.
    ColourConversion next = FConversion;
    next.Hue = degrees;
    SetConversion(next);
}

void TOrganicShapeGlassForm::SetSkinRedIntensity(int percent) {
    if (percent < 0 || percent > 100)
        return;
    ColourConversion next = FConversion;
    next.Red = percent;
    SetConversion(next);
}

void TOrganicShapeGlassForm::SetSkinGreenIntensity(int percent) {
    if (percent < 0 || percent > 100)
        return;
    ColourConversion next = FConversion;
    next.Green = percent;
    SetConversion(next);
}

void TOrganicShapeGlassForm::SetSkinBlueIntensity(int percent) {
    if (percent < 0 || percent > 100)
        return;
    ColourConversion next = FConversion;
    next.Blue = percent;
    SetConversion(next);
}

void TOrganicShapeGlassForm::SetConversion(const ColourConversion& conversion) {
    // An equal conversion leaves the cache alone and raises no signal. Any change clears the
    // cache, so the window picture is converted again on its next paint.
    if (conversion == FConversion)
        return;
    FConversion = conversion;
    FConverted = QImage();
    // The controls read the conversion when they paint; updating the whole window repaints them too.
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
    emit ConversionChanged();
}

void TOrganicShapeGlassForm::SetTransparency(int percent) {
    if (percent < 0 || percent > 100)
        return;
    FTransparency = percent;
    // A worked case: 30 percent gives lround(76.5) = 77, so alpha is 255 - 77 = 178 and the
    // opacity is about 0.698. Zero percent gives 1.0, and 100 percent gives 0.0.
    const int alpha = 255 - static_cast<int>(std::lround(percent * 255.0 / 100.0));
    setWindowOpacity(alpha / 255.0);
}

void TOrganicShapeGlassForm::paintEvent(QPaintEvent*) {
    if (FPicture.isNull())
        return;
    // The converted picture is cached, so it is rebuilt only after a picture or conversion change.
    if (FConverted.isNull())
        FConverted = ConvertColours(FPicture, FConversion);
    QPainter painter(this);
    painter.drawImage(0, 0, FConverted);
}

void TOrganicShapeGlassForm::mousePressEvent(QMouseEvent* event) {
    // Only the left button on a top-level form drags it; a form embedded in another widget passes
    // the press on.
    if (event->button() != Qt::LeftButton || !isWindow()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Wayland lets no client place its own window: the compositor moves it instead.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle() &&
        windowHandle()->startSystemMove()) {
        return;
    }
    // When startSystemMove fails or is unavailable, the form moves itself by hand.
    FDragging = true;
    // The offset is taken from the frame's top-left, which is what move() places. A press at
    // (500,300) with the frame at (400,250) keeps the grip at (100,50).
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TOrganicShapeGlassForm::mouseMoveEvent(QMouseEvent* event) {
    // The window moves only while a drag is under way and the left button is still held.
    if (FDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - FDragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void TOrganicShapeGlassForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FDragging = false;
    QWidget::mouseReleaseEvent(event);
}

const TOrganicShapeGlassForm* GlassFormOf(const QWidget* widget) {
    // The search starts at the parent, so a form asking for itself gets its enclosing form, if
    // any.
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto* form = qobject_cast<const TOrganicShapeGlassForm*>(w))
            return form;
    }
    return nullptr;
}

} // namespace widgets
