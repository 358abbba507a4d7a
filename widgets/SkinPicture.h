// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel work on skin pictures: the hue and intensity conversion and the outline cut from magenta pixels.
#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>

namespace widgets {

// The colour that skins paint where a window or control has no body.
inline constexpr QRgb kInvisibleColor = 0xFFFF00FF;

// Hue turn in degrees (0..360) and the percent of red, green and blue kept (0..100). The defaults
// leave every pixel as drawn.
struct ColourConversion {
    int Hue = 0;
    int Red = 100;
    int Green = 100;
    int Blue = 100;

    bool IsIdentity() const { return (Hue == 0 || Hue == 360) && Red == 100 && Green == 100 && Blue == 100; }
    bool operator==(const ColourConversion&) const = default;
};

// One pixel: the hue is turned in hue/saturation/lightness space, then each channel is scaled by its
// percent and rounded. Alpha is kept.
QRgb ConvertPixel(QRgb pixel, const ColourConversion& conversion);

// The whole picture, as ARGB32; a null picture stays null.
QImage ConvertColours(const QImage& picture, const ColourConversion& conversion);

// Every pixel that is not magenta, built row by row from runs, so a picture of any size stays cheap.
QRegion MaskFromMagenta(const QImage& picture);

// The same picture with magenta pixels made fully transparent, for controls drawn over the window.
QImage MagentaToTransparent(const QImage& picture);

} // namespace widgets
