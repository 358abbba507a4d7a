// SPDX-License-Identifier: GPL-3.0-or-later
// Skin pictures checked pixel by pixel: hue turns, colour intensities and the outline cut from magenta.
#include "widgets/SkinPicture.h"

#include <QTest>

using namespace widgets;

namespace {
// Checks the colour conversion applied to skin pictures, first one pixel at a time against known
// results and then over a whole image, and the mask built from a picture's pure magenta pixels.
// The mask tests compare every pixel of several crafted pictures with the mask's contents, then
// count rectangles to show that identical rows are joined into one band. The last test checks that
// magenta becomes fully transparent while other pixels keep their value.
const QRgb kMagenta = qRgb(255, 0, 255);
} // namespace

class TestSkinPicture : public QObject {
    Q_OBJECT
private slots:
    void convertPixel_data() {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<QRgb>("expected");
        // Each conversion is a hue turn in degrees followed by red, green and blue intensity in
        // percent; a turn of 0 and intensities of 100 leave the pixel as it was.
        QTest::newRow("identity") << qRgb(12, 200, 77) << 0 << 100 << 100 << 100 << qRgb(12, 200, 77);
        QTest::newRow("red turned 120 is green") << qRgb(255, 0, 0) << 120 << 100 << 100 << 100 << qRgb(0, 255, 0);
        QTest::newRow("red turned 240 is blue") << qRgb(255, 0, 0) << 240 << 100 << 100 << 100 << qRgb(0, 0, 255);
        QTest::newRow("red turned 60 is yellow") << qRgb(255, 0, 0) << 60 << 100 << 100 << 100 << qRgb(255, 255, 0);
        // Azure sits at 209.9 degrees: turned by 180 it lands just short of 30.
        QTest::newRow("azure turned 180 is orange")
            << qRgb(0, 128, 255) << 180 << 100 << 100 << 100 << qRgb(255, 127, 0);
        QTest::newRow("dark green turned 120 is dark blue")
            << qRgb(0, 128, 0) << 120 << 100 << 100 << 100 << qRgb(0, 0, 128);
        QTest::newRow("full turn changes nothing")
            << qRgb(40, 90, 160) << 360 << 100 << 100 << 100 << qRgb(40, 90, 160);
        QTest::newRow("grey has no hue") << qRgb(128, 128, 128) << 90 << 100 << 100 << 100 << qRgb(128, 128, 128);
        // Intensity scales the channel and rounds to nearest: 255 * 50 / 100 = 127.5 gives 128.
        QTest::newRow("half red rounds up") << qRgb(255, 255, 255) << 0 << 50 << 100 << 100 << qRgb(128, 255, 255);
        QTest::newRow("no red at all") << qRgb(255, 200, 100) << 0 << 0 << 100 << 100 << qRgb(0, 200, 100);
        // 200 at 10, 50 and 0 percent gives 20, 100 and 0.
        QTest::newRow("each channel its own") << qRgb(200, 200, 200) << 0 << 10 << 50 << 0 << qRgb(20, 100, 0);
        // Red turned 120 degrees is pure green (0, 255, 0); halving green then gives 127.5,
        // rounded to 128, so the turn comes before the scaling.
        QTest::newRow("hue first, then intensities") << qRgb(255, 0, 0) << 120 << 100 << 50 << 100 << qRgb(0, 128, 0);
        // Alpha passes through both steps unchanged.
        QTest::newRow("alpha kept") << qRgba(255, 0, 0, 60) << 120 << 100 << 100 << 100 << qRgba(0, 255, 0, 60);
    }
    void convertPixel() {
        QFETCH(QRgb, pixel);
        QFETCH(int, hue);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(QRgb, expected);
        QCOMPARE(QColor::fromRgba(ConvertPixel(pixel, {hue, red, green, blue})), QColor::fromRgba(expected));
    }

    void convertsEveryPixel() {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(qRgb(255, 0, 0));
        // A dark grey pixel has no hue, so a turn of 240 leaves it while the red ones become blue.
        picture.setPixel(1, 1, qRgb(10, 10, 10));
        const QImage turned = ConvertColours(picture, {240, 100, 100, 100});
        QCOMPARE(turned.size(), picture.size());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const QRgb want = (x == 1 && y == 1) ? qRgb(10, 10, 10) : qRgb(0, 0, 255);
                QCOMPARE(QColor(turned.pixel(x, y)), QColor(want));
            }
        }
        QVERIFY(ConvertColours(QImage(), {120, 50, 50, 50}).isNull());
        // An empty conversion leaves the grey pixel as it was.
        QCOMPARE(ConvertColours(picture, {}).pixel(1, 1), qRgb(10, 10, 10));
    }

    void maskMatchesMagentaPixels_data() {
        QTest::addColumn<QImage>("picture");
        // Top and bottom rows are fully magenta, rows 2 to 5 have holes at column 0, at the
        // touching columns 5 and 6, and at 16, and one lone magenta pixel sits at (10, 7), so runs
        // start and end at the edges, meet each other and stand alone.
        QImage holes(17, 9, QImage::Format_RGB32);
        holes.fill(qRgb(30, 60, 90));
        for (int x = 0; x < 17; ++x) {
            holes.setPixel(x, 0, kMagenta);
            holes.setPixel(x, 8, kMagenta);
        }
        for (int y = 2; y < 6; ++y) {
            holes.setPixel(0, y, kMagenta);
            holes.setPixel(5, y, kMagenta);
            holes.setPixel(6, y, kMagenta);
            holes.setPixel(16, y, kMagenta);
        }
        holes.setPixel(10, 7, kMagenta);
        QTest::newRow("runs and holes") << holes;

        // Magenta outside a disc of squared radius 30 about (6, 6), giving curved edges that
        // differ row by row.
        QImage corners(12, 12, QImage::Format_RGB32);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x)
                corners.setPixel(x, y, (x - 6) * (x - 6) + (y - 6) * (y - 6) > 30 ? kMagenta : qRgb(1, 2, 3));
        }
        QTest::newRow("disc") << corners;

        // With no kept pixel the mask is empty, which the bounding check below allows.
        QImage none(5, 4, QImage::Format_RGB32);
        none.fill(kMagenta);
        QTest::newRow("all magenta") << none;

        QImage nearly(4, 1, QImage::Format_RGB32);
        // One step below magenta in red is not cut; only an exact match is.
        nearly.fill(qRgb(254, 0, 255));
        nearly.setPixel(2, 0, kMagenta);
        QTest::newRow("nearly magenta stays") << nearly;

        // Alpha is ignored: fully transparent magenta is still cut and transparent black is kept.
        QImage alpha(3, 3, QImage::Format_ARGB32);
        alpha.fill(qRgba(255, 0, 255, 0));
        alpha.setPixel(1, 1, qRgba(0, 0, 0, 0));
        QTest::newRow("magenta with any alpha") << alpha;
    }
    void maskMatchesMagentaPixels() {
        QFETCH(QImage, picture);
        const QRegion mask = MaskFromMagenta(picture);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Only the colour bits are compared, so alpha does not decide what counts as
                // magenta.
                const bool magenta = (picture.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
                // The mask holds exactly the non-magenta pixels; the message names the failing
                // pixel.
                QVERIFY2(mask.contains(QPoint(x, y)) != magenta, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        // No part of the mask may lie outside the picture.
        QVERIFY(picture.rect().contains(mask.boundingRect()) || mask.isEmpty());
    }

    void straightSidesGiveFewRectangles() {
        QImage picture(200, 300, QImage::Format_RGB32);
        picture.fill(qRgb(0, 0, 0));
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 10; ++x)
                picture.setPixel(x, y, kMagenta);
        }
        // One band for the whole height: rows with equal runs are merged instead of kept one by one.
        QCOMPARE(MaskFromMagenta(picture).rectCount(), 1);
        // The kept area starts after the ten magenta columns: x 10 to 199 over all 300 rows.
        QCOMPARE(MaskFromMagenta(picture).boundingRect(), QRect(10, 0, 190, 300));
    }

    void magentaBecomesTransparent() {
        QImage picture(2, 1, QImage::Format_RGB32);
        picture.setPixel(0, 0, kMagenta);
        picture.setPixel(1, 0, qRgb(9, 8, 7));
        const QImage clear = MagentaToTransparent(picture);
        // The input has no alpha channel, yet the result gives the magenta pixel alpha 0.
        QCOMPARE(qAlpha(clear.pixel(0, 0)), 0);
        QCOMPARE(clear.pixel(1, 0), qRgb(9, 8, 7));
    }
};

// QTEST_GUILESS_MAIN starts a non-GUI application object; nothing here is shown on screen.
QTEST_GUILESS_MAIN(TestSkinPicture)
#include "tst_skinpicture.moc"
