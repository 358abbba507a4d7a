// SPDX-License-Identifier: GPL-3.0-or-later
// The styled hint box: its four outlines, the arrow at the anchor, the line breaks of the header list, hiding.
#include "widgets/MagicHints.h"

#include <QTest>

using widgets::THintType;
using widgets::TMagicHints;

class TestMagicHints : public QObject {
    Q_OBJECT
private slots:
    void outlines_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("cornerInside"); // the box's top-left corner pixel
        QTest::addColumn<bool>("arrow");
        QTest::newRow("round rectangle") << int(THintType::haComics) << false << true;
        QTest::newRow("ellipse") << int(THintType::haEllipse) << false << true;
        QTest::newRow("balloon") << int(THintType::haBalloon) << false << true;
        QTest::newRow("plain box") << int(THintType::haNormal) << true << false;
    }
    void outlines() {
        QFETCH(int, type);
        QFETCH(bool, cornerInside);
        QFETCH(bool, arrow);
        TMagicHints hints;
        hints.HintType = THintType(type);
        const QPoint anchor(200, 150);
        hints.ShowHint(QStringLiteral("On Mon  from Ann  Hello\r\rOn Tue  from Bob  Hi\r\r"), anchor);
        QVERIFY(hints.isVisible());
        // Below the anchor, the arrow's point touching it.
        QCOMPARE(hints.y(), anchor.y());
        const QPainterPath shape = hints.Shape();
        const QRectF bounds = shape.boundingRect();
        QCOMPARE(bounds.top() < 1.0, arrow);
        const QRectF box = shape.boundingRect().adjusted(0, arrow ? 12 : 0, 0, 0);
        QCOMPARE(shape.contains(box.topLeft() + QPointF(1.5, 1.5)), cornerInside);
        QVERIFY(shape.contains(box.center()));
    }

    void headerListLines() {
        TMagicHints hints;
        hints.ShowHint(QStringLiteral("first\r\rsecond\r\nthird\r\r"), QPoint(10, 10));
        QCOMPARE(hints.Text(), QStringLiteral("first\nsecond\nthird"));
    }

    void colourTransparencyAndHidePause() {
        TMagicHints hints;
        hints.Transparency = 40;
        hints.HidePause = 50;
        hints.Color = QColor(Qt::yellow);
        hints.HintType = THintType::haNormal;
        hints.ShowHint(QStringLiteral("text"), QPoint(10, 10));
        QCOMPARE(hints.windowOpacity(), 0.6);
        const QImage face = hints.grab().toImage();
        // Inside the box, in its padding: the colour (the shadow and frame are outside).
        QCOMPARE(face.pixelColor(face.width() - 7, face.height() - 7), QColor(Qt::yellow));
        QTRY_VERIFY(!hints.isVisible());
    }
};

QTEST_MAIN(TestMagicHints)
#include "tst_magichints.moc"
