// SPDX-License-Identifier: GPL-3.0-or-later
// The LED matrix and the outlined button, painted for real and driven by real timer ticks and input.
#include "widgets/VrMatrix.h"
#include "widgets/VrShadowButton.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace widgets;

namespace {
// An exact colour pair compared pixel by pixel. A pixel counts only when it equals one of them
// exactly.
const QColor kLow(128, 0, 0);
const QColor kHigh(255, 255, 0);

// Counts the pixels whose colour is exactly colour; blended shades in between are not counted.
int countColour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}
} // namespace

class TestLedWidgets : public QObject {
    Q_OBJECT

private slots:
    // In a 6-cell matrix the text runs on a loop of itself followed by six blanks, and each Step
    // shifts it one cell left. For "NEWS" the loop is 10 long: at 7 steps the cells show positions
    // 7, 8, 9, 0, 1, 2, which is "   NEW", and at 10 steps it is back at rest. Tabs and newlines
    // show as blanks, and markup is shown as plain characters.
    void scrollShowsTheTextThenBlanksThenStartsOver_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("shown");
        QTest::newRow("at rest") << "NEWS" << 0 << "NEWS  ";
        QTest::newRow("one step") << "NEWS" << 1 << "EWS   ";
        QTest::newRow("gone by") << "NEWS" << 4 << "      ";
        QTest::newRow("coming back") << "NEWS" << 7 << "   NEW";
        QTest::newRow("round trip") << "NEWS" << 10 << "NEWS  ";
        QTest::newRow("longer than the line") << "HEADLINES" << 2 << "ADLINE";
        QTest::newRow("line breaks are blanks") << "A\nB\tC" << 0 << "A B C ";
        QTest::newRow("markup stays text") << "<b>x</b>" << 0 << "<b>x</";
    }
    void scrollShowsTheTextThenBlanksThenStartsOver() {
        QFETCH(QString, text);
        QFETCH(int, steps);
        QFETCH(QString, shown);
        TVrMatrix matrix(6);
        matrix.SetText(text);
        for (int i = 0; i < steps; ++i)
            matrix.Step();
        QCOMPARE(matrix.VisibleText(), shown);
    }

    // With a 20 ms interval, QTRY waits until at least one tick has moved the text. Once scrolling
    // is off the text stays put for 100 ms, and a new text starts at rest, padded with blanks to
    // the 4 cells.
    void theTimerScrollsOnlyWhileOn() {
        TVrMatrix matrix(4);
        matrix.SetText(QStringLiteral("ABCDEFGH"));
        matrix.SetScrollInterval(20);
        matrix.SetScrolling(true);
        QTRY_VERIFY(matrix.VisibleText() != QStringLiteral("ABCD"));
        matrix.SetScrolling(false);
        const QString stopped = matrix.VisibleText();
        QTest::qWait(100);
        QCOMPARE(matrix.VisibleText(), stopped);
        matrix.SetText(QStringLiteral("XY"));
        QCOMPARE(matrix.VisibleText(), QStringLiteral("XY  "));
    }

    // Lit LEDs take the High colour, the dark lattice the Low colour, and a blank lights nothing.
    void ledsAreDrawnInTheColourPair() {
        // Sized to 3 cells of 9 by 13 LEDs at 2 pixels each, which gives LedPitch 2 and makes each
        // character cell 18 by 26 pixels.
        TVrMatrix matrix(3);
        matrix.resize(3 * 9 * 2, 13 * 2);
        matrix.SetColours(kLow, kHigh);
        QCOMPARE(matrix.LedPitch(), 2);
        matrix.SetText(QStringLiteral("   "));
        const QImage blank = matrix.grab().toImage();
        QCOMPARE(countColour(blank, kHigh), 0);
        QVERIFY(countColour(blank, kLow) > 0);
        matrix.SetText(QStringLiteral("W#M"));
        const QImage lit = matrix.grab().toImage();
        // 48 is only a lower bound on lit pixels, one that these three dense characters exceed.
        QVERIFY(countColour(lit, kHigh) > 3 * 4 * 4);
        // Only the cells of characters light up: a blank middle cell stays dark.
        matrix.SetText(QStringLiteral("W M"));
        const QImage gap = matrix.grab().toImage();
        // The middle cell covers x 18 to 35; it has no High pixel, while the first cell, holding
        // W, does.
        QCOMPARE(countColour(gap.copy(9 * 2, 0, 9 * 2, 13 * 2), kHigh), 0);
        QVERIFY(countColour(gap.copy(0, 0, 9 * 2, 13 * 2), kHigh) > 0);
    }

    // One mouse click and one Space after taking focus give two clicked signals. The outline
    // colour shows at the left edge halfway down. Once disabled, a click adds nothing and that
    // edge pixel is no longer the outline colour.
    void buttonClicksByMouseAndSpaceAndDrawsItsOutline() {
        TVrShadowButton button(QStringLiteral("Skin Infos"));
        button.resize(button.sizeHint());
        button.SetOutlineColor(kHigh);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 2);
        const QImage face = button.grab().toImage();
        QCOMPARE(face.pixelColor(0, face.height() / 2), kHigh);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 2);
        QVERIFY(button.grab().toImage().pixelColor(0, face.height() / 2) != kHigh);
    }
};

QTEST_MAIN(TestLedWidgets)
#include "tst_ledwidgets.moc"
