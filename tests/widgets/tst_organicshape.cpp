// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned window and controls under real mouse events: faces, clicks, sounds, dragging, track bar.
#include "TestSupport.h"
#include "widgets/OrganicShapeControls.h"
#include "widgets/OrganicShapeForm.h"
#include "widgets/OrganicShapeTrackBar.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace widgets;
using testsupport::solidImage;

namespace {
// Renders the whole widget again on every call, child widgets included, so it shows the state left
// by the last event.
QColor pixelOf(QWidget& widget, QPoint at) {
    return widget.grab().toImage().pixelColor(at);
}

// A window with a button and a bar on a body of 100 x 140 with magenta left and top edges.
struct Fixture {
    // form is declared first, so it exists before the initialisers below pass it as parent; as
    // their Qt parent it deletes the button, bar and label when the Fixture goes.
    TOrganicShapeGlassForm form;
    TOrganicShapeButton* button = new TOrganicShapeButton(&form);
    TOrganicShapeTrackBar* bar = new TOrganicShapeTrackBar(&form);
    TOrganicShapeLabel* label = new TOrganicShapeLabel(&form);

    Fixture() {
        // A 100 by 140 red body whose first four columns and rows are magenta. Magenta is the
        // see-through colour, so those edges fall outside the window mask.
        QImage picture = solidImage(QSize(100, 140), qRgb(200, 0, 0));
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (x < 4 || y < 4)
                    picture.setPixel(x, y, qRgb(255, 0, 255));
            }
        }
        form.SetPicture(picture);
        // Four 20 by 10 faces in distinct colours, so a single pixel tells which face is drawn:
        // normal (10, 20, 30), pressed red, hover green, disabled grey.
        button->SetFace(solidImage(QSize(20, 10), qRgb(10, 20, 30)));
        button->SetPressedFace(solidImage(QSize(20, 10), qRgb(200, 0, 0)));
        button->SetOverFace(solidImage(QSize(20, 10), qRgb(0, 200, 0)));
        button->SetDisabledFace(solidImage(QSize(20, 10), qRgb(90, 90, 90)));
        button->move(60, 10);
        // A 96-pixel bar with a 16-pixel thumb leaves 80 pixels: one per step up to Maximum 80.
        bar->SetBackPicture(solidImage(QSize(8, 96), qRgb(128, 128, 128)));
        // The thumb picture's left half is white and its right half black. Only one half is drawn
        // across the 8-pixel bar, and thumbShowsRightHalfWhileHeld sees the black half while it is
        // held.
        QImage thumb = solidImage(QSize(16, 16), qRgb(255, 255, 255));
        for (int y = 0; y < 16; ++y) {
            for (int x = 8; x < 16; ++x)
                thumb.setPixel(x, y, qRgb(0, 0, 0));
        }
        bar->SetThumbPicture(thumb);
        bar->SetOrientation(TTrackBarOrientation::trVertical);
        bar->SetMaximum(80);
        bar->move(10, 20);
        label->setGeometry(30, 40, 50, 20);
        form.move(100, 100);
        form.show();
    }
};
} // namespace

class TestOrganicShape : public QObject {
    Q_OBJECT
private slots:
    void windowTakesPictureSizeAndOutline() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QCOMPARE(f.form.size(), QSize(100, 140));
        QCOMPARE(f.form.pos(), QPoint(100, 100));
        QVERIFY(f.form.windowFlags() & Qt::FramelessWindowHint);
        // Points two pixels in from the left or top edge sit on magenta and are cut out; (4, 4)
        // and the far corner (99, 139) are kept.
        QVERIFY(!f.form.mask().contains(QPoint(2, 50)));
        QVERIFY(!f.form.mask().contains(QPoint(50, 2)));
        QVERIFY(f.form.mask().contains(QPoint(4, 4)));
        QVERIFY(f.form.mask().contains(QPoint(99, 139)));
    }

    void dragsTheWindowFromItsPicture() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        // The press at (50, 100) and the move to (70, 130) make an offset of (20, 30), which added
        // to the start at (100, 100) gives (120, 130).
        QTest::mousePress(&f.form, Qt::LeftButton, {}, QPoint(50, 100));
        QTest::mouseMove(&f.form, QPoint(70, 130));
        QTest::mouseRelease(&f.form, Qt::LeftButton, {}, QPoint(70, 130));
        QCOMPARE(f.form.pos(), QPoint(120, 130));
        // A move without the button held moves nothing.
        QTest::mouseMove(&f.form, QPoint(40, 60));
        QCOMPARE(f.form.pos(), QPoint(120, 130));
    }

    void rangesOfHueIntensityAndTransparency() {
        Fixture f;
        QSignalSpy changed(&f.form, &TOrganicShapeGlassForm::ConversionChanged);
        // Out-of-range values are ignored, not clamped: 400 and -1 leave the hue at 200, 101
        // leaves red at 30, and -5 leaves green at 100. Only the three accepted changes (hue 200,
        // red 30, blue 0) emit ConversionChanged. Transparency 120 is likewise ignored.
        f.form.SetSkinHue(200);
        f.form.SetSkinHue(400);
        f.form.SetSkinHue(-1);
        QCOMPARE(f.form.SkinHue(), 200);
        f.form.SetSkinRedIntensity(30);
        f.form.SetSkinRedIntensity(101);
        f.form.SetSkinGreenIntensity(-5);
        f.form.SetSkinBlueIntensity(0);
        QCOMPARE(f.form.Conversion(), (ColourConversion{200, 30, 100, 0}));
        QCOMPARE(changed.count(), 3);
        f.form.SetTransparency(40);
        f.form.SetTransparency(120);
        QCOMPARE(f.form.Transparency(), 40);
        // 255 - 40 * 255 / 100 = 153 of 255.
        QCOMPARE(qRound(f.form.windowOpacity() * 255), 153);
    }

    void hueRecoloursWindowAndControls() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QCOMPARE(pixelOf(f.form, QPoint(50, 100)), QColor(200, 0, 0));
        // A hue of 120 moves each channel one place, red to green, green to blue and blue to red,
        // so (200, 0, 0) becomes (0, 200, 0) and the button face (10, 20, 30) becomes (30, 10,
        // 20). Back at hue 0, a blue intensity of 0 removes only blue.
        f.form.SetSkinHue(120);
        QCOMPARE(pixelOf(f.form, QPoint(50, 100)), QColor(0, 200, 0));
        QCOMPARE(pixelOf(*f.button, QPoint(5, 5)), QColor(30, 10, 20));
        f.form.SetSkinHue(0);
        f.form.SetSkinBlueIntensity(0);
        QCOMPARE(pixelOf(*f.button, QPoint(5, 5)), QColor(10, 20, 0));
    }

    // Hover shows green, a press red, and a release returns to hover. Leaving for the form
    // restores the normal face, and disabling shows grey until the disabled face is cleared; after
    // that the normal face is drawn.
    void buttonFacesFollowTheMouse() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        TOrganicShapeButton& b = *f.button;
        QCOMPARE(b.size(), QSize(20, 10));
        QCOMPARE(pixelOf(b, QPoint(5, 5)), QColor(10, 20, 30));
        QTest::mouseMove(&b, QPoint(5, 5));
        QTRY_COMPARE(pixelOf(b, QPoint(5, 5)), QColor(0, 200, 0));
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(pixelOf(b, QPoint(5, 5)), QColor(200, 0, 0));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(pixelOf(b, QPoint(5, 5)), QColor(0, 200, 0));
        QTest::mouseMove(&f.form, QPoint(50, 100));
        QTRY_COMPARE(pixelOf(b, QPoint(5, 5)), QColor(10, 20, 30));
        b.setEnabled(false);
        QCOMPARE(pixelOf(b, QPoint(5, 5)), QColor(90, 90, 90));
        b.SetDisabledFace(QImage());
        QCOMPARE(pixelOf(b, QPoint(5, 5)), QColor(10, 20, 30));
    }

    // An empty hover face means the normal face is drawn while the pointer is over the button.
    void emptyHoverFaceShowsNormalFace() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        f.button->SetOverFace(QImage());
        QTest::mouseMove(f.button, QPoint(5, 5));
        QTRY_VERIFY(f.button->IsOver());
        QCOMPARE(pixelOf(*f.button, QPoint(5, 5)), QColor(10, 20, 30));
    }

    // Click fires on every valid click, but PlaySound fires only once the file exists on disk, and
    // it carries the file's path. A release off the button, a right click, or a click while
    // disabled gives no Click.
    void clickPlaysSoundOnlyWhenTheFileExists() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QTemporaryDir dir;
        f.button->SoundFile = dir.filePath(QStringLiteral("ExitButton.wav"));
        QSignalSpy clicks(f.button, &TOrganicShapeButton::Click);
        QSignalSpy sounds(f.button, &TOrganicShapeButton::PlaySound);
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(sounds.count(), 0);
        QFile wav(f.button->SoundFile);
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.close();
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(sounds.count(), 1);
        QCOMPARE(sounds.at(0).at(0).toString(), f.button->SoundFile);
        // Released off the button, or with another button: no click.
        QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(30, 5));
        QTest::mouseClick(f.button, Qt::RightButton, {}, QPoint(5, 5));
        f.button->setEnabled(false);
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 2);
    }

    // A 40 by 10 face is drawn at the label's top left without resizing it; the rest shows the
    // background colour, as at (45, 15). The face's magenta pixel at (0, 0) is cut from the mask.
    // A right click gives MouseUp, with the button and the global position, but no Click; leaving
    // gives MouseLeave and restores the face. Disabled with no disabled face, the label keeps its
    // normal face.
    void labelFacesCaptionAndEvents() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        TOrganicShapeLabel& l = *f.label;
        l.SetColor(QColor(0, 0, 255));
        // No face: the background colour; the face never changes the label's size.
        QCOMPARE(l.Rendered().pixelColor(2, 2), QColor(0, 0, 255));
        QImage face = solidImage(QSize(40, 10), qRgb(0, 128, 0));
        face.setPixel(0, 0, qRgb(255, 0, 255));
        l.SetFace(face);
        l.SetOverFace(solidImage(QSize(40, 10), qRgb(255, 255, 0)));
        QCOMPARE(l.size(), QSize(50, 20));
        QCOMPARE(l.Rendered().pixelColor(2, 2), QColor(0, 128, 0));
        QCOMPARE(l.Rendered().pixelColor(45, 15), QColor(0, 0, 255));
        QVERIFY(!l.mask().contains(QPoint(0, 0)));
        QVERIFY(l.mask().contains(QPoint(1, 0)));
        QVERIFY(l.mask().contains(QPoint(45, 15)));

        QSignalSpy clicks(&l, &TOrganicShapeLabel::Click);
        QSignalSpy ups(&l, &TOrganicShapeLabel::MouseUp);
        QSignalSpy leaves(&l, &TOrganicShapeLabel::MouseLeave);
        QTest::mouseMove(&l, QPoint(5, 5));
        QTRY_COMPARE(l.Rendered().pixelColor(2, 2), QColor(255, 255, 0));
        QTest::mouseClick(&l, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(&l, Qt::RightButton, {}, QPoint(6, 7));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(ups.count(), 2);
        QCOMPARE(ups.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(ups.at(1).at(1).toPoint(), l.mapToGlobal(QPoint(6, 7)));
        QTest::mouseMove(&f.form, QPoint(50, 120));
        QTRY_COMPARE(leaves.count(), 1);
        QCOMPARE(l.Rendered().pixelColor(2, 2), QColor(0, 128, 0));

        l.setEnabled(false);
        QCOMPARE(l.Rendered().pixelColor(2, 2), QColor(0, 128, 0));
        l.SetDisabledFace(solidImage(QSize(40, 10), qRgb(60, 60, 60)));
        QCOMPARE(l.Rendered().pixelColor(2, 2), QColor(60, 60, 60));
    }

    // On a 300-pixel label, "left" means the caption ends before x 100, "right" that it starts
    // after x 200, and centre that it lies between the two.
    void labelCaptionAlignmentAndColour_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("inLeftThird");
        QTest::addColumn<bool>("inRightThird");
        QTest::newRow("left") << int(Qt::AlignLeft) << true << false;
        QTest::newRow("right") << int(Qt::AlignRight) << false << true;
        QTest::newRow("centre") << int(Qt::AlignHCenter) << false << false;
    }
    void labelCaptionAlignmentAndColour() {
        QFETCH(int, alignment);
        QFETCH(bool, inLeftThird);
        QFETCH(bool, inRightThird);
        Fixture f;
        TOrganicShapeLabel& l = *f.label;
        l.setGeometry(0, 0, 300, 30);
        l.SetColor(Qt::white);
        l.SetFontColor(QColor(255, 0, 0));
        l.SetCaption(QStringLiteral("88"));
        l.SetAlignment(Qt::Alignment(alignment));
        const QImage image = l.Rendered();
        // Scans column by column to find the first and last columns holding any pixel that is not
        // the white background, which is the caption's horizontal extent.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        }
        QVERIFY(first >= 0);
        QCOMPARE(last < 100, inLeftThird);
        QCOMPARE(first > 200, inRightThird);
        if (!inLeftThird && !inRightThird)
            QVERIFY(first > 100 && last < 200);
        // The caption passes through the conversion too: no red left without red intensity.
        f.form.SetSkinRedIntensity(0);
        const QImage noRed = l.Rendered();
        for (int x = first; x <= last; ++x) {
            for (int y = 0; y < noRed.height(); ++y)
                QCOMPARE(noRed.pixelColor(x, y).red(), 0);
        }
    }

    // The press at (4, 50) only catches the thumb and leaves the position at 30; each move then
    // sets position to y - 8, so (4, 12) gives 4 and 88 or beyond clamps to 80. Moves at y 8 or
    // less, or with x outside 0 to 8 before any move has been taken, change nothing. After one
    // move is taken, x no longer matters: (60, 20) gives 12.
    void trackBarDrag_data() {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<int>("position");
        // Offset along the bar less half the thumb (8), one step per pixel.
        QTest::newRow("to 4") << QPoint(4, 50) << QList<QPoint>{{4, 12}} << 4;
        QTest::newRow("to 6") << QPoint(4, 50) << QList<QPoint>{{4, 14}} << 6;
        QTest::newRow("to the end") << QPoint(4, 50) << QList<QPoint>{{4, 88}} << 80;
        QTest::newRow("past the end") << QPoint(4, 50) << QList<QPoint>{{4, 300}} << 80;
        QTest::newRow("at or above half a thumb: ignored") << QPoint(4, 50) << QList<QPoint>{{4, 8}, {4, 2}} << 30;
        QTest::newRow("across beyond the thumb: ignored") << QPoint(4, 50) << QList<QPoint>{{9, 40}} << 30;
        QTest::newRow("caught, then anywhere across") << QPoint(4, 50) << QList<QPoint>{{4, 40}, {60, 20}} << 12;
        QTest::newRow("across below zero: ignored") << QPoint(4, 50) << QList<QPoint>{{-1, 20}} << 30;
    }
    void trackBarDrag() {
        QFETCH(QPoint, pressAt);
        QFETCH(QList<QPoint>, moves);
        QFETCH(int, position);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        TOrganicShapeTrackBar& bar = *f.bar;
        QCOMPARE(bar.size(), QSize(8, 96));
        bar.SetPosition(30);
        // StopChanged fires once, on release, however many moves came before it.
        QSignalSpy stops(&bar, &TOrganicShapeTrackBar::StopChanged);
        QTest::mousePress(&bar, Qt::LeftButton, {}, pressAt);
        QVERIFY(bar.IsHeld());
        for (const QPoint& at : moves)
            QTest::mouseMove(&bar, at);
        QCOMPARE(bar.Position(), position);
        QCOMPARE(stops.count(), 0);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, moves.constLast());
        QCOMPARE(stops.count(), 1);
        QVERIFY(!bar.IsHeld());
    }

    void thumbShowsRightHalfWhileHeld() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        TOrganicShapeTrackBar& bar = *f.bar;
        // The thumb is drawn white, the normal half, at rest; while held, the same pixel turns
        // black, and after release it is white again. The track at (4, 10) shows the grey back
        // picture.
        bar.SetPosition(40);
        // Centred across (the thumb is as wide as the bar) and 40 of 80 steps along 80 pixels.
        QCOMPARE(bar.ThumbRect(), QRect(0, 40, 8, 16));
        QCOMPARE(pixelOf(bar, QPoint(4, 48)), QColor(255, 255, 255));
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(4, 48));
        QCOMPARE(pixelOf(bar, QPoint(4, 48)), QColor(0, 0, 0));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(4, 48));
        QCOMPARE(pixelOf(bar, QPoint(4, 48)), QColor(255, 255, 255));
        QCOMPARE(pixelOf(bar, QPoint(4, 10)), QColor(128, 128, 128));
    }

    // A magenta pixel in the bar's back picture lets the window's red body show through,
    // recoloured by hue 120 to green. The grey next to it stays grey, since rotating the channels
    // of a grey changes nothing.
    void magentaOfTheBarStaysSeeThroughUnderAnyHue() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QImage back = solidImage(QSize(8, 96), qRgb(128, 128, 128));
        back.setPixel(0, 95, qRgb(255, 0, 255));
        f.bar->SetBackPicture(back);
        f.form.SetSkinHue(120);
        // The window's own picture shows through, turned like the rest.
        QCOMPARE(pixelOf(f.form, f.bar->pos() + QPoint(0, 95)), QColor(0, 200, 0));
        QCOMPARE(pixelOf(f.form, f.bar->pos() + QPoint(1, 95)), QColor(128, 128, 128));
    }

    // Unlike the hue, position is clamped into 0 to Maximum: 120 becomes 80 and -3 becomes 0, and
    // lowering Maximum to 20 pulls the position of 50 down to 20.
    void positionIsKeptInRange() {
        TOrganicShapeTrackBar bar;
        bar.SetMaximum(80);
        bar.SetPosition(120);
        QCOMPARE(bar.Position(), 80);
        bar.SetPosition(-3);
        QCOMPARE(bar.Position(), 0);
        bar.SetPosition(50);
        bar.SetMaximum(20);
        QCOMPARE(bar.Position(), 20);
    }

    // A thumb as long as the 96-pixel bar or longer leaves no room to move. Dragging changes
    // nothing and the thumb sits at the top.
    void thumbAsLongAsTheBarIsIgnored_data() {
        QTest::addColumn<int>("thumbLength");
        QTest::newRow("as long") << 96;
        QTest::newRow("longer") << 120;
    }
    void thumbAsLongAsTheBarIsIgnored() {
        QFETCH(int, thumbLength);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        f.bar->SetThumbPicture(solidImage(QSize(16, thumbLength), qRgb(255, 255, 255)));
        f.bar->SetPosition(30);
        QTest::mousePress(f.bar, Qt::LeftButton, {}, QPoint(4, 50));
        QTest::mouseMove(f.bar, QPoint(4, 70));
        QTest::mouseMove(f.bar, QPoint(4, 95));
        QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(4, 95));
        QCOMPARE(f.bar->Position(), 30);
        QCOMPARE(f.bar->ThumbRect().top(), 0);
    }

    // The thumb picture's width holds two halves, so a 20-wide picture gives a 10-pixel thumb. A
    // position of 30 at 2 pixels a step puts the thumb's left edge at 60.
    void horizontalBarMeasuresAlongX() {
        TOrganicShapeGlassForm form;
        auto* bar = new TOrganicShapeTrackBar(&form);
        bar->SetBackPicture(solidImage(QSize(110, 10), qRgb(1, 1, 1)));
        bar->SetThumbPicture(solidImage(QSize(20, 10), qRgb(2, 2, 2)));
        bar->SetMaximum(50);
        form.resize(200, 50);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // (110 - 10) / 50 = 2 pixels a step; (65 - 5) / 2 = 30.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
        QTest::mouseMove(bar, QPoint(65, 5));
        QCOMPARE(bar->Position(), 30);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(65, 5));
        QCOMPARE(bar->ThumbRect(), QRect(60, 0, 10, 10));
    }
};

QTEST_MAIN(TestOrganicShape)
#include "tst_organicshape.moc"
