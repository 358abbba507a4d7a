// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item "Change Skin Hue Color" opens the one hue window over the real main window: the window
// and its labels and buttons turn at once, and the skin in force keeps the colours.
#include "MainFormFakes.h"
#include "MouseDrag.h"
#include "TestSupport.h"
#include "app/Openers.h"
#include "appearance/SkinChooserWindow.h"
#include "appearance/SkinHueWindow.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// A skin of one red picture, its time label in pure red.
void makeSkin(const QString& appDir) {
    const QString folder = appDir + QStringLiteral("Skins/Mine/");
    QVERIFY(QDir().mkpath(folder));
    QImage picture(320, 220, QImage::Format_RGB32);
    picture.fill(QColor(200, 0, 0));
    QVERIFY(picture.save(folder + QStringLiteral("mask_MainForm.bmp"), "BMP"));
    writeFile(folder + QStringLiteral("coord.ini"), "[Main]\nSkinHue=0\nSkinArtist=Me\n\n[IPTime]\nFontColor=255,0,0\n"
                                                    "color_r=255\ncolor_g=0\ncolor_b=0\n");
    writeFile(appDir + QStringLiteral("Mervo.ini"), "[Main]\nSkin=Mine\nAccountsSetupOffered=1\n");
}

// A second skin of one green picture beside "Mine", turned 40 degrees by its own file.
const QByteArray kEmberCoord("[Main]\nSkinHue=40\nSkinArtist=Other\n");
void makeEmber(const QString& appDir) {
    const QString folder = appDir + QStringLiteral("Skins/Ember/");
    QVERIFY(QDir().mkpath(folder));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    QVERIFY(picture.save(folder + QStringLiteral("mask_MainForm.bmp"), "BMP"));
    writeFile(folder + QStringLiteral("coord.ini"), kEmberCoord);
}

bool reddish(const QColor& c) {
    return c.red() > 150 && c.green() < 60 && c.blue() < 60;
}
bool cyanish(const QColor& c) {
    return c.red() < 60 && c.green() > 150 && c.blue() > 150;
}

int count(const QImage& image, QRect area, bool (*test)(const QColor&)) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

void dragTo(widgets::TVrSlider* slider, int value) {
    const QPoint from = slider->ThumbRect().center();
    testsupport::mouseDrag(slider, from, QPoint(from.x(), slider->ThumbRect(value).center().y()));
}
} // namespace

class TestHueOpener : public QObject {
    Q_OBJECT

private slots:
    void trayItemTurnsTheMainWindowAndItsControls() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + u'/';
        makeSkin(appDir);
        Doubles doubles;
        mainwindow::TMainForm main(appDir, doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QRect label = main.IPTime->geometry();
        QVERIFY(count(main.grab().toImage(), label, reddish) > 0);

        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QPointer<TForm7> form = Form7;
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QCOMPARE(windowsShown<TForm7>(), 1);

        dragTo(form->VrSlider1, 180);
        QCOMPARE(main.core::MainState::SkinHue.Text, QStringLiteral("180"));
        const QImage turned = main.grab().toImage();
        QCOMPARE(count(turned, main.rect(), reddish), 0);
        QVERIFY(count(turned, label, cyanish) > 0);
        QVERIFY(cyanish(turned.pixelColor(2, 2)));

        QVERIFY(main.Timer1->isActive());
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(main.Timer1->isActive());
        QCOMPARE(readFile(appDir + QStringLiteral("Skins/Mine/coord.ini")),
                 QByteArray("[Main]\nSkinHue=180\nSkinArtist=Me\nSkinRedIntensity=100\nSkinGreenIntensity=100\n"
                            "SkinBlueIntensity=100\n\n[IPTime]\nFontColor=255,0,0\ncolor_r=255\ncolor_g=0\n"
                            "color_b=0\n"));

        // The skin put on again reads 180 from its file, and the window opens there.
        main.core::MainState::SkinHue.Text.clear();
        main.SetSkinHue(0);
        main.PlaceSkin();
        QCOMPARE(main.widgets::TOrganicShapeGlassForm::SkinHue(), 180);
        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QVERIFY(Form7);
        QCOMPARE(Form7->VrSlider1->value(), 180);
        Form7->close();
    }

    // Another skin put on through the chooser while the hue window is open takes the colours set afterwards;
    // the skin that was in force when the window opened keeps its file as it was.
    void coloursGoToTheSkinInForceAtClose() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + u'/';
        makeSkin(appDir);
        makeEmber(appDir);
        const QByteArray mine = readFile(appDir + QStringLiteral("Skins/Mine/coord.ini"));
        Doubles doubles;
        mainwindow::TMainForm main(appDir, doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QPointer<TForm7> hue = Form7;
        QVERIFY(hue);
        QCOMPARE(hue->VrSlider1->value(), 0);

        clickMenuItem(main.PopupMenu1, main.ChangeSkin1);
        QPointer<TForm22> chooser = Form22;
        QVERIFY(chooser);
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        const QList<QListWidgetItem*> ember = chooser->ListBox1->findItems(QStringLiteral("Ember"), Qt::MatchExactly);
        QCOMPARE(ember.size(), 1);
        QTest::mouseClick(chooser->ListBox1->viewport(), Qt::LeftButton, {},
                          chooser->ListBox1->visualItemRect(ember.first()).center());
        QTest::mouseClick(chooser->VrShadowButton1, Qt::LeftButton, {}, chooser->VrShadowButton1->rect().center());
        QTRY_VERIFY(chooser.isNull());
        QCOMPARE(main.SkinText.Text, QStringLiteral("Ember"));
        QCOMPARE(main.widgets::TOrganicShapeGlassForm::SkinHue(), 40);
        // The open window follows the skin put on.
        QCOMPARE(hue->VrSlider1->value(), 40);

        // A page up is 30 degrees more.
        QTest::keyClick(hue->VrSlider1, Qt::Key_PageUp);
        QCOMPARE(main.widgets::TOrganicShapeGlassForm::SkinHue(), 70);
        hue->close();
        QTRY_VERIFY(hue.isNull());
        QCOMPARE(readFile(appDir + QStringLiteral("Skins/Mine/coord.ini")), mine);
        QCOMPARE(readFile(appDir + QStringLiteral("Skins/Ember/coord.ini")),
                 QByteArray("[Main]\nSkinHue=70\nSkinArtist=Other\nSkinRedIntensity=100\nSkinGreenIntensity=100\n"
                            "SkinBlueIntensity=100\n"));
    }

    // Closed untouched after the switch, the window writes nowhere: the new skin's own values are in force.
    void switchingAloneWritesNothing() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + u'/';
        makeSkin(appDir);
        makeEmber(appDir);
        const QByteArray mine = readFile(appDir + QStringLiteral("Skins/Mine/coord.ini"));
        Doubles doubles;
        mainwindow::TMainForm main(appDir, doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QPointer<TForm7> hue = Form7;
        QVERIFY(hue);
        clickMenuItem(main.PopupMenu1, main.ChangeSkin1);
        QPointer<TForm22> chooser = Form22;
        QVERIFY(chooser);
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        // The list is sorted: Ember, then Mine (selected); one step up is Ember.
        QTest::keyClick(chooser->ListBox1, Qt::Key_Up);
        QCOMPARE(chooser->ListBox1->currentItem()->text(), QStringLiteral("Ember"));
        QTest::mouseClick(chooser->VrShadowButton1, Qt::LeftButton, {}, chooser->VrShadowButton1->rect().center());
        QTRY_VERIFY(chooser.isNull());
        hue->close();
        QTRY_VERIFY(hue.isNull());
        QCOMPARE(readFile(appDir + QStringLiteral("Skins/Mine/coord.ini")), mine);
        QCOMPARE(readFile(appDir + QStringLiteral("Skins/Ember/coord.ini")), kEmberCoord);
    }

    // Red taken to 0 leaves no red anywhere in the window: picture, labels and buttons.
    void redToZeroLeavesNoRed() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + u'/';
        makeSkin(appDir);
        Doubles doubles;
        mainwindow::TMainForm main(appDir, doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        clickMenuItem(main.PopupMenu1, main.ChangeColor1);
        QPointer<TForm7> form = Form7;
        QVERIFY(form);
        dragTo(form->VrSlider2, 0);
        QCOMPARE(main.SkinRedIntensity(), 0);
        const QImage shown = main.grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                QVERIFY2(shown.pixelColor(x, y).red() == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        form->close();
        QVERIFY(readFile(appDir + QStringLiteral("Skins/Mine/coord.ini")).contains("SkinRedIntensity=0\n"));
    }
};

QTEST_MAIN(TestHueOpener)
#include "tst_hueopener.moc"
