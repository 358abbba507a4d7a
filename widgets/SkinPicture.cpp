// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel work on skin pictures: the hue and intensity conversion and the outline cut from magenta pixels.
#include "SkinPicture.h"

#include <QList>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

// Only the colour bits are compared, so magenta counts whatever its alpha.
bool isMagenta(QRgb pixel) {
    return (pixel & 0x00FFFFFFu) == (kInvisibleColor & 0x00FFFFFFu);
}

// Returns one channel for position t on the hue circle, a fraction of a turn, wrapped once into
// 0..1: it rises from p to q, holds q, falls back to p and holds p.
double hueToChannel(double p, double q, double t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Clamps after rounding, so the result is always a byte.
int toByte(double channel) {
    return std::clamp(static_cast<int>(std::lround(channel * 255.0)), 0, 255);
}

// Pure red (255, 0, 0) turned 120 degrees gives lightness 0.5, saturation 1, hue 1/3, then q = 1
// and p = 0, so the channels come out 0, 255, 0. Greys return early, which also keeps range from
// being zero below.
QRgb turnHue(QRgb pixel, int degrees) {
    const double r = qRed(pixel) / 255.0;
    const double g = qGreen(pixel) / 255.0;
    const double b = qBlue(pixel) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    // Greys have no hue to turn.
    if (high == low)
        return pixel;
    const double lightness = (high + low) / 2;
    const double range = high - low;
    const double saturation = lightness > 0.5 ? range / (2 - high - low) : range / (high + low);
    double hue = 0;
    if (high == r)
        hue = (g - b) / range + (g < b ? 6 : 0);
    else if (high == g)
        hue = (b - r) / range + 2;
    else
        hue = (r - g) / range + 4;
    // Hue in sixths times 60 gives degrees; with the turn added it becomes a fraction of a full
    // turn.
    hue = std::fmod(hue * 60 + degrees, 360.0) / 360.0;

    const double q = lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    return qRgba(toByte(hueToChannel(p, q, hue + 1.0 / 3)), toByte(hueToChannel(p, q, hue)),
                 toByte(hueToChannel(p, q, hue - 1.0 / 3)), qAlpha(pixel));
}

// Halves round up: 255 at 50 percent gives (12750 + 50) / 100 = 128.
int scale(int channel, int percent) {
    return (channel * percent + 50) / 100;
}

} // namespace

QRgb ConvertPixel(QRgb pixel, const ColourConversion& conversion) {
    // A turn of 360 counts as none, as in IsIdentity.
    if (conversion.Hue % 360 != 0)
        pixel = turnHue(pixel, conversion.Hue % 360);
    return qRgba(scale(qRed(pixel), conversion.Red), scale(qGreen(pixel), conversion.Green),
                 scale(qBlue(pixel), conversion.Blue), qAlpha(pixel));
}

QImage ConvertColours(const QImage& picture, const ColourConversion& conversion) {
    if (picture.isNull())
        return {};
    // Even the identity path returns this copy, so the result is always ARGB32.
    QImage converted = picture.convertToFormat(QImage::Format_ARGB32);
    if (conversion.IsIdentity())
        return converted;
    for (int y = 0; y < converted.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(converted.scanLine(y));
        for (int x = 0; x < converted.width(); ++x)
            line[x] = ConvertPixel(line[x], conversion);
    }
    return converted;
}

QRegion MaskFromMagenta(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Rows with the same runs as the row above only make the rectangles of that row taller, so a
    // picture with straight sides gives a handful of rectangles instead of one per row.
    QList<QRect> rects;
    QList<QRect> openRow;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QList<QRect> row;
        for (int x = 0; x < image.width();) {
            if (isMagenta(line[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && !isMagenta(line[x]))
                ++x;
            row.append(QRect(start, y, x - start, 1));
        }
        const bool sameRuns =
            row.size() == openRow.size() &&
            std::equal(row.cbegin(), row.cend(), openRow.cbegin(),
                       [](const QRect& a, const QRect& b) { return a.left() == b.left() && a.width() == b.width(); });
        // Rows 0 to 9 each with one run from x = 2 to 7 end as the single rectangle (2, 0, 6, 10);
        // a differing row moves the open rectangles to the result and opens its own.
        if (sameRuns) {
            for (QRect& rect : openRow)
                rect.setBottom(y);
        } else {
            rects.append(openRow);
            openRow = row;
        }
    }
    // Flushes the last group; rectangles are ordered by top row, then left edge, and never
    // overlap.
    rects.append(openRow);
    QRegion region;
    region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return region;
}

QImage MagentaToTransparent(const QImage& picture) {
    if (picture.isNull())
        return {};
    // A pixel of 0 in ARGB32 is fully transparent.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (isMagenta(line[x]))
                line[x] = 0;
        }
    }
    return image;
}

} // namespace widgets
