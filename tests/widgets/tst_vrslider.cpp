// SPDX-License-Identifier: GPL-3.0-or-later
// The LED slider under real drags, clicks and keys, and the scale beside it, painted for real.
#include "MouseDrag.h"
#include "widgets/VrScale.h"
#include "widgets/VrSlider.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace widgets;

namespace {
const QColor kLow(128, 0, 0);
const QColor kHigh(255, 0, 0);

// A shown slider 0..360, focused, for real input; its track runs 181 rows, two degrees a row.
struct ShownSlider {
    TVrSlider slider;
    ShownSlider() {
        slider.resize(30, 191);
        slider.setRange(0, 360);
        slider.setPageStep(30);
        slider.SetPalette1(kLow, kHigh);
        slider.show();
        slider.activateWindow();
        slider.setFocus();
    }
};

} // namespace

class TestVrSlider : public QObject {
    Q_OBJECT

private slots:
    // The thumb follows the pointer: a drag to the row of a value gives that value, with every step on
    // the way reported as it happens.
    void dragMovesTheThumbToThePointer_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("target");
        QTest::newRow("up to the middle") << 0 << 180;
        QTest::newRow("down") << 300 << 44;
        QTest::newRow("to the top") << 10 << 360;
        QTest::newRow("to the bottom") << 10 << 0;
    }
    void dragMovesTheThumbToThePointer() {
        QFETCH(int, start);
        QFETCH(int, target);
        ShownSlider s;
        QCOMPARE(s.slider.TrackRect().height(), 181);
        s.slider.setValue(start);
        QSignalSpy changed(&s.slider, &QAbstractSlider::valueChanged);
        const QPoint from = s.slider.ThumbRect().center();
        testsupport::mouseDrag(&s.slider, from, QPoint(from.x(), s.slider.ThumbRect(target).center().y()));
        QCOMPARE(s.slider.value(), target);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.constLast().at(0).toInt(), target);
        QVERIFY(!s.slider.isSliderDown());
    }

    // Caught off-centre, the thumb keeps its distance to the pointer; dragged past an end it stops there.
    void dragKeepsTheGripAndStopsAtTheEnds() {
        ShownSlider s;
        s.slider.setValue(90);
        const QPoint grip = s.slider.ThumbRect().center() + QPoint(0, 3);
        testsupport::mouseDrag(
            &s.slider, grip,
            grip + QPoint(0, s.slider.ThumbRect(180).center().y() - s.slider.ThumbRect(90).center().y()));
        QCOMPARE(s.slider.value(), 180);
        const QPoint top = s.slider.ThumbRect().center();
        testsupport::mouseDrag(&s.slider, top, QPoint(top.x(), -50));
        QCOMPARE(s.slider.value(), 360);
        const QPoint high = s.slider.ThumbRect().center();
        testsupport::mouseDrag(&s.slider, high, QPoint(high.x(), 500));
        QCOMPARE(s.slider.value(), 0);
    }

    void clicksOnTheTrackPageAndTheMiddleButtonJumps() {
        ShownSlider s;
        s.slider.setValue(180);
        const int x = s.slider.width() / 2;
        QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(x, 2));
        QCOMPARE(s.slider.value(), 210);
        QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(x, s.slider.height() - 2));
        QCOMPARE(s.slider.value(), 180);
        QTest::mouseClick(&s.slider, Qt::MiddleButton, {}, QPoint(x, s.slider.ThumbRect(44).center().y()));
        QCOMPARE(s.slider.value(), 44);
    }

    void keysStepAsAnySliderDoes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << int(Qt::Key_Up) << 101;
        QTest::newRow("down") << int(Qt::Key_Down) << 99;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 130;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 70;
        QTest::newRow("home") << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << int(Qt::Key_End) << 360;
    }
    void keysStepAsAnySliderDoes() {
        QFETCH(int, key);
        QFETCH(int, expected);
        ShownSlider s;
        QVERIFY(QTest::qWaitForWindowActive(&s.slider));
        s.slider.setValue(100);
        QSignalSpy changed(&s.slider, &QAbstractSlider::valueChanged);
        QTest::keyClick(&s.slider, Qt::Key(key));
        QCOMPARE(s.slider.value(), expected);
        QCOMPARE(changed.size(), 1);
    }

    // Below the thumb the track is lit in the High colour, above it in the Low colour.
    void theTrackIsLitBelowTheThumb() {
        ShownSlider s;
        s.slider.setValue(180);
        const QImage picture = s.slider.grab().toImage();
        const QRect track = s.slider.TrackRect();
        const QRect thumb = s.slider.ThumbRect();
        const int x = track.center().x();
        QCOMPARE(picture.pixelColor(x, thumb.top() - 3), kLow);
        QCOMPARE(picture.pixelColor(x, track.top() + 1), kLow);
        QCOMPARE(picture.pixelColor(x, thumb.bottom() + 3), kHigh);
        QCOMPARE(picture.pixelColor(x, track.bottom() - 1), kHigh);
        s.slider.setValue(360);
        QCOMPARE(s.slider.grab().toImage().pixelColor(x, track.bottom() - 20), kHigh);
        s.slider.setValue(0);
        QCOMPARE(s.slider.grab().toImage().pixelColor(x, track.top() + 20), kLow);
    }

    // Ticks + 1 marks on each side, evenly spread, in the scale's colour, level with a slider's track
    // of the same height; nothing of that colour between the marks at the edges.
    void theScaleDrawsItsMarksOnBothSides_data() {
        QTest::addColumn<int>("ticks");
        QTest::newRow("twelve") << 12;
        QTest::newRow("one") << 1;
        QTest::newRow("five") << 5;
    }
    void theScaleDrawsItsMarksOnBothSides() {
        QFETCH(int, ticks);
        TVrScale scale;
        scale.resize(40, 201);
        scale.SetRange(0, 360);
        scale.SetTicks(ticks);
        scale.SetColor(kHigh);
        const QImage picture = scale.grab().toImage();
        for (const int x : {0, scale.width() - 1}) {
            QList<int> rows;
            for (int y = 0; y < picture.height(); ++y) {
                if (picture.pixelColor(x, y) == kHigh)
                    rows << y;
            }
            QCOMPARE(rows.size(), ticks + 1);
            QCOMPARE(rows.first(), scale.MarkY(ticks));
            QCOMPARE(rows.last(), scale.MarkY(0));
            for (int i = 1; i < rows.size(); ++i)
                QVERIFY(qAbs(rows[i] - rows[i - 1] - (rows.last() - rows.first()) / ticks) <= 1);
        }
        TVrSlider slider;
        slider.resize(30, 201);
        QCOMPARE(scale.MarkY(0), slider.TrackRect().bottom());
        QCOMPARE(scale.MarkY(ticks), slider.TrackRect().top());
    }
};

QTEST_MAIN(TestVrSlider)
#include "tst_vrslider.moc"
