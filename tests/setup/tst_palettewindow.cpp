// SPDX-License-Identifier: GPL-3.0-or-later
// The palette window over the main setup window, under real clicks: the scheme in force on show, the
// presets and the user pair, and what "Accept" and "Cancel" leave in the setup window.
#include "core/IniFile.h"
#include "platform/FakeDialer.h"
#include "setup/MainSetupWindow.h"
#include "setup/PaletteWindow.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "WindowKeys.h"

using namespace core;
using namespace setup;
using windowkeys::toggle;

namespace {
const QColor kTeal(0, 128, 128);
const QColor kAqua(0, 255, 255);
const QColor kMaroon(128, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kUserLow(10, 20, 30);
const QColor kUserHigh(200, 150, 100);

// Gradient ends are one step off the pure colour at most.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// What the setup window shows of the palette.
struct Shown {
    QString name;
    QColor nameColour;
    QString number;
    QColor low;
    QColor high;
    bool operator==(const Shown&) const = default;
};
Shown shownBy(const TForm2& w) {
    return {w.Label16->text(), w.Label16->palette().color(QPalette::WindowText), w.ColorName->text(),
            ToQColor(w.Shape1Colour()), ToQColor(w.Shape2Colour())};
}
} // namespace

namespace QTest {
template <>
char* toString(const Shown& s) {
    return qstrdup(qPrintable(QStringLiteral("%1 in %2, number %3, %4/%5")
                                  .arg(s.name, s.nameColour.name(), s.number, s.low.name(), s.high.name())));
}
} // namespace QTest

class TestPaletteWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    MainState state;
    QTimer timer1;
    platform::FakeDialer dialer;
    QList<QColor> picks;

    // The setup window shown over the settings file `ini`; the colour dialog answers from `picks`.
    TForm2* openSetup(const QByteArray& ini = {}) {
        if (!ini.isEmpty()) {
            QFile file(dir->filePath(QStringLiteral("Mervo.ini")));
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                return nullptr;
        }
        auto* w = new TForm2(state, &timer1, nullptr, &dialer);
        // The empty program folder has no sound or character folders to list: the window says so.
        w->ShowMessage = [](QWidget*, const QString&) {
        };
        w->ChooseColour = [this](QWidget*, const QColor&) {
            return picks.isEmpty() ? QColor() : picks.takeFirst();
        };
        QSignalSpy listed(w, &TForm2::EntriesListed);
        w->show();
        if (!QTest::qWaitForWindowExposed(w) || !QTest::qWaitFor([&] { return !listed.isEmpty(); }, 5000))
            return nullptr;
        return w;
    }
    // "Change palette", clicked.
    TForm21* openPalette(TForm2* w) {
        click(w->Button4);
        if (!Form21 || !QTest::qWaitForWindowExposed(Form21))
            return nullptr;
        return Form21;
    }
    QByteArray userPair(const char* scheme) const {
        return QByteArray("[Main]\nScheme=") + scheme +
               "\nSchemeColor1=" + ColorToString(FromQColor(kUserLow)).toLatin1() +
               "\nSchemeColor2=" + ColorToString(FromQColor(kUserHigh)).toLatin1() + '\n';
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        state = MainState();
        state.AppDir = dir->path() + u'/';
        picks.clear();
    }
    void cleanup() { delete Form2; }

    // The scheme in force chooses the button; the user swatches and the sample start from its pair.
    void opensOnTheSchemeInForce_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("button");
        QTest::addColumn<QColor>("low");
        QTest::addColumn<QColor>("high");
        QTest::newRow("no settings: cyan") << QByteArray() << 4 << kTeal << kAqua;
        QTest::newRow("red") << QByteArray("[Main]\nScheme=2\nSchemeColor1=clMaroon\nSchemeColor2=clRed\n") << 2
                             << kMaroon << kRed;
        QTest::newRow("user") << userPair("7") << 7 << kUserLow << kUserHigh;
        QTest::newRow("unknown number: user") << userPair("9") << 7 << kUserLow << kUserHigh;
    }
    void opensOnTheSchemeInForce() {
        QFETCH(QByteArray, ini);
        QFETCH(int, button);
        QFETCH(QColor, low);
        QFETCH(QColor, high);
        TForm2* w = openSetup(ini);
        QVERIFY(w);
        TForm21* palette = openPalette(w);
        QVERIFY(palette);
        QCOMPARE(palette->size(), QSize(325, 240));
        QVERIFY(palette->isModal());
        QCOMPARE(palette->windowTitle(), QStringLiteral("Mervo components palette"));
        QCOMPARE(palette->Panel1->text(),
                 QStringLiteral("Choose here the color palette for all led displsy style in Mervo"));
        for (int i = 0; i < 7; ++i)
            QCOMPARE(palette->RadioButtons[i]->isChecked(), i + 1 == button);
        QCOMPARE(palette->Shape13Colour(), low);
        QCOMPARE(palette->Shape14Colour(), high);
        QCOMPARE(palette->VrMatrix1->LedsLow(), low);
        QCOMPARE(palette->VrMatrix1->LedsHigh(), high);
        QCOMPARE(palette->VrShadowButton1->OutlineColor(), high);
        // The caption runs from the Low colour on the left to the High colour on the right.
        const QImage caption = palette->MyGradCap->grab().toImage();
        QVERIFY(near(caption.pixelColor(0, caption.height() - 1), low));
        QVERIFY(near(caption.pixelColor(caption.width() - 1, caption.height() - 1), high));

        // One palette window at most.
        w->Button4->click();
        QCOMPARE(w->findChildren<TForm21*>().size(), 1);
        click(palette->Button2);
    }

    // "Accept" hands the chosen preset back: its name in the Low colour, the pair, the number; the user
    // swatches picked meanwhile count only for "User defined".
    void acceptHandsBackTheChosenPair_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<QColor>>("userPicks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("low");
        QTest::addColumn<QColor>("high");
        QTest::newRow("red") << 2 << QList<QColor>{} << "Red" << kMaroon << kRed;
        QTest::newRow("green, user colours picked")
            << 1 << QList<QColor>{kUserLow, kUserHigh} << "Green" << QColor(0, 128, 0) << QColor(0, 255, 0);
        QTest::newRow("yellow") << 6 << QList<QColor>{} << "Yellow" << QColor(128, 128, 0) << QColor(255, 255, 0);
        QTest::newRow("user defined") << 7 << QList<QColor>{kUserLow, kUserHigh} << "User" << kUserLow << kUserHigh;
        // A cancelled colour dialog keeps the swatch: the user pair stays the one in force.
        QTest::newRow("user, dialogs cancelled") << 7 << QList<QColor>{QColor(), QColor()} << "User" << kTeal << kAqua;
    }
    void acceptHandsBackTheChosenPair() {
        QFETCH(int, button);
        QFETCH(QList<QColor>, userPicks);
        QFETCH(QString, name);
        QFETCH(QColor, low);
        QFETCH(QColor, high);
        TForm2* w = openSetup();
        QVERIFY(w);
        QPointer<TForm21> palette = openPalette(w);
        QVERIFY(palette);
        toggle(palette->RadioButtons[button - 1]);
        QVERIFY(palette->RadioButtons[button - 1]->isChecked());
        picks = userPicks;
        if (!picks.isEmpty()) {
            click(palette->Button3);
            click(palette->Button4);
            QCOMPARE(palette->Shape13Colour(), userPicks[0].isValid() ? userPicks[0] : kTeal);
            QCOMPARE(palette->Shape14Colour(), userPicks[1].isValid() ? userPicks[1] : kAqua);
        }
        // The sample shows what will be handed back.
        QCOMPARE(palette->VrMatrix1->LedsLow(), low);
        QCOMPARE(palette->VrMatrix1->LedsHigh(), high);
        QCOMPARE(palette->VrShadowButton1->OutlineColor(), high);

        click(palette->Button1);
        QTRY_VERIFY(palette.isNull());
        QCOMPARE(shownBy(*w), (Shown{name, low, QString::number(button), low, high}));
    }

    void cancelLeavesTheSetupWindowAsItWas() {
        TForm2* w = openSetup(userPair("7"));
        QVERIFY(w);
        const Shown before = shownBy(*w);
        QPointer<TForm21> palette = openPalette(w);
        QVERIFY(palette);
        toggle(palette->RadioButtons[2]);
        picks = {kRed, kMaroon};
        click(palette->Button3);
        click(palette->Button4);
        click(palette->Button2);
        QTRY_VERIFY(palette.isNull());
        QCOMPARE(shownBy(*w), before);
    }

    // The setup window's own "Accept" stores what the palette handed back.
    void theSetupWindowStoresTheAcceptedPair() {
        TForm2* w = openSetup();
        QVERIFY(w);
        QPointer<TForm21> palette = openPalette(w);
        QVERIFY(palette);
        toggle(palette->RadioButtons[1]);
        click(palette->Button1);
        QTRY_VERIFY(palette.isNull());
        click(w->Button1);
        TIniFile ini(dir->filePath(QStringLiteral("Mervo.ini")));
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Scheme"), {}), QStringLiteral("2"));
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("SchemeColor1"), {}),
                 QStringLiteral("clMaroon"));
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("SchemeColor2"), {}), QStringLiteral("clRed"));
    }
};

QTEST_MAIN(TestPaletteWindow)
#include "tst_palettewindow.moc"
