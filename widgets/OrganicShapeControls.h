// SPDX-License-Identifier: GPL-3.0-or-later
// Skinned labels and buttons: faces for normal, hover, pressed and disabled, cut out along magenta pixels.
#pragma once

#include "SkinPicture.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace widgets {

// What every skinned control shares: it paints through the colour conversion of its window.
class TOrganicShapeControl : public QWidget {
    Q_OBJECT
public:
    explicit TOrganicShapeControl(QWidget* parent = nullptr);

    ColourConversion Conversion() const;
    bool IsOver() const { return FOver; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Draws the picture through the window's conversion, magenta made see-through.
    void PaintConverted(const QImage& picture);
    // The outline of a face picture, magenta cut out; no face gives a whole rectangle.
    void ShapeFrom(const QImage& face);

    bool FOver = false;
};

// A one-line caption drawn on a face picture, in the label's font, colour and alignment.
class TOrganicShapeLabel : public TOrganicShapeControl {
    Q_OBJECT
public:
    explicit TOrganicShapeLabel(QWidget* parent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // The names a plain label has, so that code written for one keeps working.
    const QString& text() const { return FCaption; }
    void setText(const QString& text) { SetCaption(text); }

    // Left, right or centred; the caption is always centred vertically.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    const QColor& FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& colour);
    // Seen where the label has no face picture.
    const QColor& Color() const { return FColor; }
    void SetColor(const QColor& colour);

    // The normal face gives the outline but never the size.
    const QImage& Face() const { return FFace; }
    void SetFace(const QImage& face);
    const QImage& OverFace() const { return FOverFace; }
    void SetOverFace(const QImage& face);
    const QImage& DisabledFace() const { return FDisabledFace; }
    void SetDisabledFace(const QImage& face);

    // The picture as it is painted now (face, caption, conversion), for checks and previews.
    QImage Rendered() const;

signals:
    void Click();
    void MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
    QColor FFontColor = Qt::black;
    QColor FColor;
    QImage FFace;
    QImage FOverFace;
    QImage FDisabledFace;
    bool FPressed = false;
};

// A picture button: the normal face gives its size and outline; a click may play the skin's sound.
class TOrganicShapeButton : public TOrganicShapeControl {
    Q_OBJECT
public:
    explicit TOrganicShapeButton(QWidget* parent = nullptr);

    const QImage& Face() const { return FFace; }
    void SetFace(const QImage& face);
    const QImage& PressedFace() const { return FPressedFace; }
    void SetPressedFace(const QImage& face);
    const QImage& OverFace() const { return FOverFace; }
    void SetOverFace(const QImage& face);
    const QImage& DisabledFace() const { return FDisabledFace; }
    void SetDisabledFace(const QImage& face);

    // The face in force now, before conversion.
    const QImage& CurrentFace() const;
    bool IsDown() const { return FDown; }

    // The wave file of the click; PlaySound is raised only when it exists at the moment of the click.
    QString SoundFile;

signals:
    void PlaySound(const QString& fileName);
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage FFace;
    QImage FPressedFace;
    QImage FOverFace;
    QImage FDisabledFace;
    bool FDown = false;
};

} // namespace widgets
