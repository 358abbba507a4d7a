// SPDX-License-Identifier: GPL-3.0-or-later
// The hue window over a skinned window: live turns and dims under real drags and keys, stored on close.
#include "MouseDrag.h"
#include "TestSupport.h"
#include "appearance/SkinHueWindow.h"
#include "appearance/skin/CoordIni.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
const QColor kRed(200, 0, 0);
const QColor kBrown(200, 100, 50);
const QByteArray kCoord("; made by hand\n[MAIN]\nSkinArtist=Ren\xe9\nSkinHue=0\n\n[IPTime]\nleft=6\n");

// A skinned window: red on the left, brown on the right.
QImage twoColours() {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(kRed);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            picture.setPixelColor(x, y, kBrown);
    return picture;
}

bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1;
}

// The main window's side of things: its state, its tick and a skinned window placed from a skin folder.
struct Main {
    QTemporaryDir dir;
    core::MainState state;
    QTimer timer1;
    widgets::TOrganicShapeGlassForm skinned;
    skin::SkinFolder folder;

    explicit Main(const QByteArray& coord = kCoord) {
        QDir(dir.path()).mkpath(QStringLiteral("Skins/Tiny"));
        writeFile(CoordPath(), coord);
        folder = skin::SkinFolder::FromDirectory(dir.filePath(QStringLiteral("Skins/Tiny")));
        state.SkinText = {QStringLiteral("Tiny"), core::FromQColor(QColor(0, 128, 128))};
        state.SkinHue.FontColor = core::FromQColor(QColor(0, 255, 255));
        skinned.SetPicture(twoColours());
        Place();
        timer1.start(1000);
        skinned.show();
    }
    QString CoordPath() const { return dir.filePath(QStringLiteral("Skins/Tiny/Coord.INI")); }
    // As a skin is put on at start: the file's values on the window, the hue as text in SkinHue.
    void Place() {
        const skin::SkinColours colours = skin::ReadSkinColours(folder.Coord());
        skinned.SetSkinHue(colours.Hue);
        skinned.SetSkinRedIntensity(colours.Red);
        skinned.SetSkinGreenIntensity(colours.Green);
        skinned.SetSkinBlueIntensity(colours.Blue);
        state.SkinHue.Text = QString::number(skinned.SkinHue());
    }
    QColor Shown(int x) { return skinned.grab().toImage().pixelColor(x, 10); }
    TForm7* Open(const skin::SkinFolder& skin) {
        auto* form = new TForm7(state, &timer1, skinned, skin);
        form->show();
        return QTest::qWaitForWindowExposed(form) ? form : nullptr;
    }
};

void dragTo(widgets::TVrSlider* slider, int value) {
    const QPoint from = slider->ThumbRect().center();
    testsupport::mouseDrag(slider, from, QPoint(from.x(), slider->ThumbRect(value).center().y()));
}
} // namespace

class TestSkinHueWindow : public QObject {
    Q_OBJECT

private slots:
    void hueTurnsTheWindowAtOnceAndIsStoredOnClose() {
        Main main;
        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        QCOMPARE(form->size(), QSize(274, 281));
        QVERIFY(!form->StoreNote->isVisible());
        QCOMPARE(form->VrSlider1->value(), 0);

        dragTo(form->VrSlider1, 180);
        QCOMPARE(form->VrSlider1->value(), 180);
        QCOMPARE(main.skinned.SkinHue(), 180);
        QCOMPARE(main.state.SkinHue.Text, QStringLiteral("180"));
        // Red turned half way round the colour circle is cyan.
        QVERIFY2(near(main.Shown(5), QColor(0, 200, 200)), qPrintable(main.Shown(5).name()));
        QCOMPARE(readFile(main.CoordPath()), kCoord);

        // The tick is held while the file is replaced, and runs again afterwards.
        QList<bool> tickingWhileWriting;
        form->WriteKeys = [&, write = form->WriteKeys](const skin::SkinFolder& folder, const skin::CoordKeys& keys,
                                                       QString* error) {
            tickingWhileWriting << main.timer1.isActive();
            return write(folder, keys, error);
        };
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form7 == nullptr);
        QCOMPARE(tickingWhileWriting, QList<bool>{false});
        QVERIFY(main.timer1.isActive());
        QCOMPARE(readFile(main.CoordPath()),
                 QByteArray("; made by hand\n[MAIN]\nSkinArtist=Ren\xe9\nSkinHue=180\nSkinRedIntensity=100\n"
                            "SkinGreenIntensity=100\nSkinBlueIntensity=100\n\n[IPTime]\nleft=6\n"));

        // Put on afresh from the file, the skin comes back turned, and the window opens at 180.
        Main again(readFile(main.CoordPath()));
        QCOMPARE(again.skinned.SkinHue(), 180);
        QPointer<TForm7> reopened = again.Open(again.folder);
        QVERIFY(reopened);
        QCOMPARE(reopened->VrSlider1->value(), 180);
        reopened->close();
    }

    // Each intensity slider taken to 0 with the keyboard removes its colour from the whole picture and
    // leaves the others; the value in force is what is stored.
    void intensityToZeroRemovesItsColour_data() {
        QTest::addColumn<int>("slider");
        QTest::addColumn<QColor>("red");
        QTest::addColumn<QColor>("brown");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("red") << 2 << QColor(0, 0, 0) << QColor(0, 100, 50) << QByteArray("SkinRedIntensity=0");
        QTest::newRow("green") << 3 << kRed << QColor(200, 0, 50) << QByteArray("SkinGreenIntensity=0");
        QTest::newRow("blue") << 4 << kRed << QColor(200, 100, 0) << QByteArray("SkinBlueIntensity=0");
    }
    void intensityToZeroRemovesItsColour() {
        QFETCH(int, slider);
        QFETCH(QColor, red);
        QFETCH(QColor, brown);
        QFETCH(QByteArray, stored);
        Main main;
        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        auto* target = form->findChild<widgets::TVrSlider*>(QStringLiteral("VrSlider%1").arg(slider));
        QCOMPARE(target->value(), 100);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Home);
        QCOMPARE(target->value(), 0);
        QCOMPARE(main.Shown(5), red);
        QCOMPARE(main.Shown(30), brown);
        form->close();
        QVERIFY(readFile(main.CoordPath()).contains(stored + '\n'));
    }

    // A built-in skin has no file: the colours still apply, the window says why nothing will be kept,
    // and closing writes nothing.
    void builtInSkinAppliesLiveAndStoresNothing() {
        Main main;
        int writes = 0;
        QStringList messages;
        QPointer<TForm7> form = main.Open(skin::SkinFolder::FromMemory(QStringLiteral("Default"), {}));
        QVERIFY(form);
        form->WriteKeys = [&](const skin::SkinFolder&, const skin::CoordKeys&, QString*) {
            ++writes;
            return true;
        };
        form->ShowMessage = [&](QWidget*, const QString& text) {
            messages << text;
        };
        QVERIFY(form->StoreNote->isVisible());
        QVERIFY(form->StoreNote->text().contains(QStringLiteral("cannot be stored")));
        dragTo(form->VrSlider1, 180);
        QVERIFY(near(main.Shown(5), QColor(0, 200, 200)));
        form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(writes, 0);
        QVERIFY(messages.isEmpty());
        QCOMPARE(readFile(main.CoordPath()), kCoord);
        QVERIFY(main.timer1.isActive());
    }

    // Closed with the values its file gives (untouched, or moved and put back), the skin is not written.
    void unchangedValuesWriteNothing() {
        Main main;
        int writes = 0;
        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        form->WriteKeys = [&](const skin::SkinFolder&, const skin::CoordKeys&, QString*) {
            ++writes;
            return true;
        };
        dragTo(form->VrSlider1, 180);
        dragTo(form->VrSlider1, 0);
        QCOMPARE(main.skinned.SkinHue(), 0);
        form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(writes, 0);
        QCOMPARE(readFile(main.CoordPath()), kCoord);
        QVERIFY(main.timer1.isActive());
    }

    // A file that cannot be written is told, and a tick that was stopped before stays stopped.
    void aFailedWriteIsToldAndAStoppedTickStaysStopped() {
        Main main;
        main.timer1.stop();
        QVERIFY(QDir(main.dir.filePath(QStringLiteral("Skins/Tiny"))).removeRecursively());
        QStringList messages;
        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        form->ShowMessage = [&](QWidget*, const QString& text) {
            messages << text;
        };
        dragTo(form->VrSlider1, 90);
        form->close();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("The skin colours could not be stored in ")),
                 qPrintable(messages.first()));
        QVERIFY(!main.timer1.isActive());
    }

    // An installed skin lies in a folder that is not the user's: its colours go into a copy of its coord.ini
    // in the user's own skins folder, which is read from then on; the installed file stays as it is.
    void installedSkinKeepsItsColoursInTheUsersCopy() {
        Main main;
        QTemporaryDir root;
        const QString installed = root.filePath(QStringLiteral("usr/share/mervo/Skins/Default"));
        QVERIFY(QDir().mkpath(installed) && QDir().mkpath(root.filePath(QStringLiteral("usr/bin"))));
        QVERIFY(twoColours().save(installed + QStringLiteral("/mask_MainForm.bmp"), "BMP"));
        writeFile(installed + QStringLiteral("/coord.ini"), kCoord);
        const QString home = root.filePath(QStringLiteral("home/.config/mervo/"));
        QVERIFY(QDir().mkpath(home));
        const QStringList layers = platform::FindDataFolderLayers(
            home, QStringLiteral("Skins"), {root.filePath(QStringLiteral("usr/bin/../share/mervo"))});
        main.folder = skin::OpenSkin(layers, QStringLiteral("Default")).Folder;
        QCOMPARE(QFileInfo(main.folder.Path()).canonicalFilePath(), QFileInfo(installed).canonicalFilePath());
        main.Place();

        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        QVERIFY(!form->StoreNote->isVisible());
        dragTo(form->VrSlider1, 180);
        form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(readFile(installed + QStringLiteral("/coord.ini")), kCoord);
        QCOMPARE(readFile(home + QStringLiteral("Skins/Default/coord.ini")),
                 QByteArray("; made by hand\n[MAIN]\nSkinArtist=Ren\xe9\nSkinHue=180\nSkinRedIntensity=100\n"
                            "SkinGreenIntensity=100\nSkinBlueIntensity=100\n\n[IPTime]\nleft=6\n"));

        // Put on again, the skin is still the installed one, turned by the user's copy; the window opens at 180
        // and a second change goes to the same copy.
        main.folder = skin::OpenSkin(layers, QStringLiteral("Default")).Folder;
        QCOMPARE(QFileInfo(main.folder.Path()).canonicalFilePath(), QFileInfo(installed).canonicalFilePath());
        main.skinned.SetSkinHue(0);
        main.Place();
        QCOMPARE(main.skinned.SkinHue(), 180);
        form = main.Open(main.folder);
        QVERIFY(form);
        QCOMPARE(form->VrSlider1->value(), 180);
        dragTo(form->VrSlider2, 50);
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(
            readFile(home + QStringLiteral("Skins/Default/coord.ini")).contains("SkinHue=180\nSkinRedIntensity=50\n"));
        QCOMPARE(readFile(installed + QStringLiteral("/coord.ini")), kCoord);
    }

    // Shown, the hue slider and its scale and title take the pair of the colour scheme.
    void theHueSliderTakesTheSchemeColours() {
        Main main;
        QPointer<TForm7> form = main.Open(main.folder);
        QVERIFY(form);
        dragTo(form->VrSlider1, 180);
        const QImage slider = form->VrSlider1->grab().toImage();
        const QRect track = form->VrSlider1->TrackRect();
        QCOMPARE(slider.pixelColor(track.center().x(), track.top() + 2), QColor(0, 128, 128));
        QCOMPARE(slider.pixelColor(track.center().x(), track.bottom() - 2), QColor(0, 255, 255));
        QCOMPARE(form->VrScale1->grab().toImage().pixelColor(0, form->VrScale1->MarkY(0)), QColor(0, 255, 255));
        QCOMPARE(form->VrScale1->Ticks(), 12);
        form->close();
    }
};

QTEST_MAIN(TestSkinHueWindow)
#include "tst_skinhuewindow.moc"
