// SPDX-License-Identifier: GPL-3.0-or-later
// Skinned labels and buttons: faces for normal, hover, pressed and disabled, cut out along magenta pixels.
#include "OrganicShapeControls.h"

#include "OrganicShapeForm.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

namespace widgets {

// With tracking on, mouseMoveEvent below runs even with no button held, which is what lets it
// correct FOver when no enter event arrives.
TOrganicShapeControl::TOrganicShapeControl(QWidget* parent) : QWidget(parent) {
    // Hover faces follow the pointer even with no button held.
    setMouseTracking(true);
}

// Looks for the nearest TOrganicShapeGlassForm among the ancestors on every call, so a control
// moved into another skinned window paints with that window's settings. Outside any such window it
// falls back to a default-constructed ColourConversion.
ColourConversion TOrganicShapeControl::Conversion() const {
    const TOrganicShapeGlassForm* form = GlassFormOf(this);
    return form ? form->Conversion() : ColourConversion{};
}

void TOrganicShapeControl::enterEvent(QEnterEvent* event) {
    FOver = true;
    update();
    QWidget::enterEvent(event);
}

void TOrganicShapeControl::leaveEvent(QEvent* event) {
    FOver = false;
    update();
    QWidget::leaveEvent(event);
}

void TOrganicShapeControl::mouseMoveEvent(QMouseEvent* event) {
    // Some platforms send no enter event to a control that appears under a still pointer.
    const bool inside = rect().contains(event->position().toPoint());
    // Only a change of state schedules a repaint, so moving about inside the control costs no
    // painting.
    if (inside != FOver) {
        FOver = inside;
        update();
    }
    // Taken here: hovering a control is no business of the window behind it.
    event->accept();
}

void TOrganicShapeControl::changeEvent(QEvent* event) {
    // The disabled face is chosen at paint time, so a change of enabled state only needs a
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void TOrganicShapeControl::PaintConverted(const QImage& picture) {
    // A null picture draws nothing. Magenta is made see-through before the colour conversion runs.
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, ConvertColours(MagentaToTransparent(picture), Conversion()));
}

void TOrganicShapeControl::ShapeFrom(const QImage& face) {
    // A null face removes the mask, so the whole rectangle is drawn and takes the mouse.
    if (face.isNull()) {
        clearMask();
        return;
    }
    // Where the control is larger than its face, the uncovered part stays solid.
    QImage outline(size(), QImage::Format_RGB32);
    // The fill is black rather than magenta, so the mask keeps what the face does not cover. For
    // example, a 40x20 face on a 50x20 control leaves a 10-pixel solid strip on the right, and a
    // face larger than the control is clipped to it.
    outline.fill(Qt::black);
    QPainter painter(&outline);
    painter.drawImage(0, 0, face);
    painter.end();
    setMask(MaskFromMagenta(outline));
}

// ---- TOrganicShapeLabel ----

TOrganicShapeLabel::TOrganicShapeLabel(QWidget* parent)
    : TOrganicShapeControl(parent), FColor(palette().color(QPalette::Dark)) {}

void TOrganicShapeLabel::SetCaption(const QString& caption) {
    // An unchanged caption schedules no repaint.
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
}

void TOrganicShapeLabel::SetAlignment(Qt::Alignment alignment) {
    // Vertical bits are dropped because Rendered always adds AlignVCenter; AlignRight |
    // AlignBottom, for example, is kept as AlignRight.
    FAlignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TOrganicShapeLabel::SetFontColor(const QColor& colour) {
    FFontColor = colour;
    update();
}

void TOrganicShapeLabel::SetColor(const QColor& colour) {
    FColor = colour;
    update();
}

void TOrganicShapeLabel::SetFace(const QImage& face) {
    FFace = face;
    // Only the normal face sets the mask; the over and disabled faces never change the outline.
    ShapeFrom(face);
    update();
}

void TOrganicShapeLabel::SetOverFace(const QImage& face) {
    FOverFace = face;
    update();
}

void TOrganicShapeLabel::SetDisabledFace(const QImage& face) {
    FDisabledFace = face;
    update();
}

QImage TOrganicShapeLabel::Rendered() const {
    QImage canvas(size(), QImage::Format_ARGB32);
    // The label colour fills the canvas first, so it shows where the face is smaller than the
    // label or absent.
    canvas.fill(FColor);
    const QImage* face = &FFace;
    // Hover is tested before the disabled state, so a disabled label under the pointer shows its
    // over face when it has one. A chosen face that is null falls back to the normal face.
    if (FOver && !FOverFace.isNull())
        face = &FOverFace;
    else if (!isEnabled() && !FDisabledFace.isNull())
        face = &FDisabledFace;
    QPainter painter(&canvas);
    if (!face->isNull())
        painter.drawImage(0, 0, *face);
    painter.setFont(font());
    painter.setPen(FFontColor);
    painter.drawText(canvas.rect(), static_cast<int>(FAlignment | Qt::AlignVCenter | Qt::TextSingleLine), FCaption);
    painter.end();
    // The caption is converted along with the face and the background, so the font colour changes
    // with the skin's hue too.
    return ConvertColours(canvas, Conversion());
}

void TOrganicShapeLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Rendered());
}

void TOrganicShapeLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FPressed = true;
}

void TOrganicShapeLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release inside the label. MouseUp follows the click
    // and is raised for every release of any button.
    const bool clicked = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Only a left release clears the press, so a right-button release in between does not cancel a
    // pending click.
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    if (clicked)
        emit Click();
    emit MouseUp(event->button(), event->globalPosition().toPoint());
}

void TOrganicShapeLabel::enterEvent(QEnterEvent* event) {
    // The base call runs first, so FOver is already set when MouseEnter listeners run.
    TOrganicShapeControl::enterEvent(event);
    emit MouseEnter();
}

void TOrganicShapeLabel::leaveEvent(QEvent* event) {
    TOrganicShapeControl::leaveEvent(event);
    emit MouseLeave();
}

void TOrganicShapeLabel::resizeEvent(QResizeEvent* event) {
    TOrganicShapeControl::resizeEvent(event);
    // The outline is built at the control's size, so it is rebuilt after each resize.
    ShapeFrom(FFace);
}

// ---- TOrganicShapeButton ----

TOrganicShapeButton::TOrganicShapeButton(QWidget* parent) : TOrganicShapeControl(parent) {}

void TOrganicShapeButton::SetFace(const QImage& face) {
    FFace = face;
    // For a button the face sets the size; a null face leaves the size and clears the mask.
    if (!face.isNull())
        resize(face.size());
    ShapeFrom(face);
    update();
}

void TOrganicShapeButton::SetPressedFace(const QImage& face) {
    FPressedFace = face;
    update();
}

void TOrganicShapeButton::SetOverFace(const QImage& face) {
    FOverFace = face;
    update();
}

void TOrganicShapeButton::SetDisabledFace(const QImage& face) {
    FDisabledFace = face;
    update();
}

const QImage& TOrganicShapeButton::CurrentFace() const {
    // A disabled button shows its disabled face, or else the normal one, whatever the pointer
    // does.
    if (!isEnabled())
        return FDisabledFace.isNull() ? FFace : FDisabledFace;
    // While held, the pressed face shows only with the pointer on the button, as a release there clicks.
    if (FDown && FOver && !FPressedFace.isNull())
        return FPressedFace;
    if (FOver && !FOverFace.isNull())
        return FOverFace;
    return FFace;
}

void TOrganicShapeButton::paintEvent(QPaintEvent*) {
    PaintConverted(CurrentFace());
}

void TOrganicShapeButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    FDown = true;
    // A press proves that the pointer is on the button even when no enter event came, so the
    // pressed face can show at once.
    FOver = true;
    update();
}

void TOrganicShapeButton::mouseReleaseEvent(QMouseEvent* event) {
    // Releases with no press first, and releases of other buttons, do nothing.
    if (event->button() != Qt::LeftButton || !FDown)
        return;
    FDown = false;
    const bool inside = rect().contains(event->position().toPoint());
    update();
    // A release outside the button ends the press without a click. When a sound file is set and
    // exists, PlaySound is raised before Click.
    if (!inside)
        return;
    if (!SoundFile.isEmpty() && QFileInfo::exists(SoundFile))
        emit PlaySound(SoundFile);
    emit Click();
}

} // namespace widgets
