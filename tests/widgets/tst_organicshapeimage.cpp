// SPDX-License-Identifier: GPL-3.0-or-later
// Where the picture control puts its picture for each mode, read from the pixels of a real paint.
#include "widgets/OrganicShapeImage.h"

#include <QTest>

using namespace widgets;

namespace {
// Paints a picture control on a blue parent and reads single pixels back from a grab, checking
// where each mix of stretch, proportional, centre and transparent modes puts a two-colour picture.
// A second test reads the computed picture rectangle directly instead of pixels. The three colours
// let each probed pixel tell which source it came from: the parent behind, the picture's body, or
// its cut-out colour.
const QColor kBehind = Qt::blue;
const QColor kBody = Qt::red;
// Magenta, the colour that transparent mode removes: with transparency on, these pixels show the
// parent's blue instead.
const QColor kCut = QColor(255, 0, 255);

// 10 x 10: the left half red, the right half the cut-out colour.
QImage halfCutPicture() {
    QImage picture(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, x < 5 ? kBody : kCut);
    return picture;
}
} // namespace

class TestOrganicShapeImage : public QObject {
    Q_OBJECT

private slots:
    // A 40 x 20 control on a blue parent; each row probes one point.
    void pictureLandsWhereTheModeSays_data() {
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<bool>("center");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("expected");
        // Plain mode draws the picture unscaled at the top left, covering columns and rows 0 to 9,
        // and the control paints nothing of its own beyond it.
        QTest::newRow("plain: top left body") << false << false << false << false << QPoint(2, 2) << kBody;
        QTest::newRow("plain: cut colour kept") << false << false << false << false << QPoint(7, 7) << kCut;
        QTest::newRow("plain: beyond the picture") << false << false << false << false << QPoint(12, 2) << kBehind;
        QTest::newRow("transparent: cut shows behind") << false << false << false << true << QPoint(7, 7) << kBehind;
        QTest::newRow("transparent: body stays") << false << false << false << true << QPoint(2, 7) << kBody;
        // Centred, the 10 x 10 picture sits at (15, 5), so x 17 is column 2 of the picture, in the
        // red half.
        QTest::newRow("center: middle") << false << false << true << false << QPoint(17, 7) << kBody;
        QTest::newRow("center: top left empty") << false << false << true << false << QPoint(2, 2) << kBehind;
        // Stretch fills the whole 40 x 20 control, so red covers x below 20 and magenta the rest.
        QTest::newRow("stretch: left half") << true << false << false << false << QPoint(18, 18) << kBody;
        QTest::newRow("stretch: right half") << true << false << false << false << QPoint(22, 1) << kCut;
        QTest::newRow("stretch transparent") << true << false << false << true << QPoint(38, 18) << kBehind;
        // Proportional stretch is limited by the height: 10 x 10 becomes 20 x 20 at the left, red
        // for x below 10 and magenta from 10 to 19; centred, it moves to x 10 to 29.
        QTest::newRow("proportional: square kept") << true << true << false << false << QPoint(8, 18) << kBody;
        QTest::newRow("proportional: cut part") << true << true << false << false << QPoint(12, 18) << kCut;
        QTest::newRow("proportional: right empty") << true << true << false << false << QPoint(25, 10) << kBehind;
        QTest::newRow("proportional centred: left empty") << true << true << true << false << QPoint(8, 10) << kBehind;
        QTest::newRow("proportional centred: body") << true << true << true << false << QPoint(12, 10) << kBody;
        QTest::newRow("proportional centred: cut") << true << true << true << false << QPoint(28, 10) << kCut;
        // Proportional without stretch does not enlarge a picture smaller than the control.
        QTest::newRow("proportional alone: small stays") << false << true << false << false << QPoint(12, 2) << kBehind;
    }
    void pictureLandsWhereTheModeSays() {
        QFETCH(bool, stretch);
        QFETCH(bool, proportional);
        QFETCH(bool, center);
        QFETCH(bool, transparent);
        QFETCH(QPoint, at);
        QFETCH(QColor, expected);
        // The parent fills its background with blue and owns the control, which is deleted with
        // it.
        QWidget parent;
        parent.resize(40, 20);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, kBehind);
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
        auto* image = new TOrganicShapeImage(&parent);
        image->setGeometry(0, 0, 40, 20);
        image->SetPicture(halfCutPicture());
        image->SetStretch(stretch);
        image->SetProportionalStretch(proportional);
        image->SetCenter(center);
        image->SetTransparent(transparent);
        // grab() renders the parent together with its child, so the pixel shows what the control
        // left visible.
        QCOMPARE(parent.grab().toImage().pixelColor(at), expected);
    }

    // A picture larger than the control is shrunk to fit, in proportion, even without Stretch.
    void proportionalShrinksALargePicture() {
        QWidget parent;
        parent.resize(40, 20);
        auto* image = new TOrganicShapeImage(&parent);
        image->setGeometry(0, 0, 40, 20);
        image->SetPicture(QImage(100, 100, QImage::Format_RGB32));
        // Without proportional stretch the rectangle keeps the picture's own size and overflows
        // the control.
        QCOMPARE(image->PictureRect(), QRect(0, 0, 100, 100));
        image->SetProportionalStretch(true);
        QCOMPARE(image->PictureRect(), QRect(0, 0, 20, 20));
        image->SetCenter(true);
        // Centring offsets by half the spare width: (40 - 20) / 2 = 10.
        QCOMPARE(image->PictureRect(), QRect(10, 0, 20, 20));
    }
};

QTEST_MAIN(TestOrganicShapeImage)
#include "tst_organicshapeimage.moc"
