// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu item "Change Skin" opens the one skin chooser, and a skin chosen there reskins the main window.
#include "MainFormFakes.h"
#include "TestSupport.h"
#include "app/Openers.h"
#include "appearance/SkinChooserWindow.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::pngBytes;
using testsupport::writeFile;

namespace {

void addSkin(const QString& skins, const QString& name, const QColor& colour) {
    QVERIFY(QDir().mkpath(skins + name));
    writeFile(skins + name + QStringLiteral("/Mask_MainForm.bmp"), pngBytes(QSize(120, 90), colour));
}

// Where the window shows its own picture: its controls sit elsewhere.
QColor windowPixel(QWidget& window) {
    return window.grab().toImage().pixelColor(window.width() / 2, 2);
}

void clickName(TForm22& form, const QString& name) {
    const QList<QListWidgetItem*> found = form.ListBox1->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(found.first()).center());
}

} // namespace

class TestChangeSkinOpener : public QObject {
    Q_OBJECT

private slots:
    void chosenSkinReskinsMainWindow() {
        QTemporaryDir dir;
        const QString skins = dir.path() + QStringLiteral("/Skins/");
        addSkin(skins, QStringLiteral("Green"), Qt::green);
        addSkin(skins, QStringLiteral("Red"), Qt::red);
        writeFile(dir.path() + QStringLiteral("/Mervo.ini"), "[Main]\r\nSkin=Green\r\nAccountsSetupOffered=1\r\n");
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.SkinText.Text, QStringLiteral("Green"));
        QCOMPARE(windowPixel(main), QColor(Qt::green));

        clickMenuItem(main.PopupMenu1, main.ChangeSkin1);
        QPointer<TForm22> form = Form22;
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        // A second opening finds the chooser open.
        clickMenuItem(main.PopupMenu1, main.ChangeSkin1);
        QCOMPARE(windowsShown<TForm22>(), 1);
        QCOMPARE(Form22, form.data());
        QCOMPARE(form->ListBox1->currentItem()->text(), QStringLiteral("Green"));

        clickName(*form, QStringLiteral("Red"));
        QTest::mouseClick(form->VrShadowButton1, Qt::LeftButton, {}, form->VrShadowButton1->rect().center());
        QTRY_VERIFY(form.isNull());
        QCOMPARE(main.SkinText.Text, QStringLiteral("Red"));
        QCOMPARE(main.Ini().Text(core::keys::Skin, core::Reader::MainWindow), QStringLiteral("Red"));
        QCOMPARE(windowPixel(main), QColor(Qt::red));
        QVERIFY(main.Timer1->isActive());
        // The skin loaded itself (its button pictures, which it lacks, come from the default skin).
        QVERIFY2(!doubles.problems->join(u'\n').contains(QStringLiteral("default skin is used instead")),
                 qPrintable(doubles.problems->join(u'\n')));

        // Once closed, the item opens a fresh one on the new skin.
        clickMenuItem(main.PopupMenu1, main.ChangeSkin1);
        QVERIFY(Form22);
        QCOMPARE(Form22->ListBox1->currentItem()->text(), QStringLiteral("Red"));
    }
};

QTEST_MAIN(TestChangeSkinOpener)
#include "tst_changeskinopener.moc"
