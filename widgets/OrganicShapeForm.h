// SPDX-License-Identifier: GPL-3.0-or-later
// The shaped, frameless skinned window: its picture is its background and its magenta pixels are cut out.
#pragma once

#include "SkinPicture.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace widgets {

// The window picture gives the window its size and outline. Hue and colour intensities are held here
// and apply to every skinned control inside the window as well, so that one setting recolours the
// whole skin. Pressing the left button on the picture, outside the controls, drags the window.
class TOrganicShapeGlassForm : public QWidget {
    Q_OBJECT
public:
    explicit TOrganicShapeGlassForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Resizes the window to the picture and rebuilds the outline; a null picture leaves an unshaped window.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }

    // Each setter accepts only its range (hue 0..360, intensities and transparency 0..100) and
    // ignores any other value, so a bad number from a skin leaves the value in force.
    int SkinHue() const { return FConversion.Hue; }
    void SetSkinHue(int degrees);
    int SkinRedIntensity() const { return FConversion.Red; }
    void SetSkinRedIntensity(int percent);
    int SkinGreenIntensity() const { return FConversion.Green; }
    void SetSkinGreenIntensity(int percent);
    int SkinBlueIntensity() const { return FConversion.Blue; }
    void SetSkinBlueIntensity(int percent);
    const ColourConversion& Conversion() const { return FConversion; }

    // Percent of see-through: 0 is opaque. Shown only where a compositor runs.
    int Transparency() const { return FTransparency; }
    void SetTransparency(int percent);

signals:
    void ConversionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetConversion(const ColourConversion& conversion);

    QImage FPicture;
    QImage FConverted;
    ColourConversion FConversion;
    int FTransparency = 0;
    bool FDragging = false;
    QPoint FDragOffset;
};

// The glass form a control lives in, for its colour conversion; none outside a skinned window.
const TOrganicShapeGlassForm* GlassFormOf(const QWidget* widget);

} // namespace widgets
