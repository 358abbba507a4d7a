// SPDX-License-Identifier: GPL-3.0-or-later
// The menu item "Read - Send mails " opens the read-mails window, and closing it gives the items back.
#include "MainFormFakes.h"
#include "app/Openers.h"
#include "mailwindows/ReadMailsWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace mailwindows;
using namespace app;

// Installs only the read-mails opener on the main form, so the click on Readmails1 has just this
// one path to follow.
class TestReadMailsOpener : public QObject {
    Q_OBJECT

private slots:
    void menuOpensAndCloseGivesBack() {
        QTemporaryDir dir;
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        main.Openers.Readmails = ReadMailsOpener(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Set before opening so that the last check can show that opening and closing the window
        // leaves LastTotal at 7.
        main.LastTotal = 7;

        clickMenuItem(main.PopupMenu1, main.Readmails1);
        // Form4 is the global that points at the open read-mails window; the QPointer turns null
        // once that window is deleted, which the close step waits for.
        QPointer<TForm4> form = Form4;
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Read mails content"));
        QVERIFY(!main.CheckItemsEnabled());
        for (QAction* item : {main.Readmails1, main.CheckmailNow1, main.MainSetUp1, main.Accountssetup1})
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));

        // A second click finds the window open and makes no other.
        main.Readmails1->setEnabled(true);
        // The item is re-enabled only so that this click can reach the opener; the count of TForm4
        // top-level widgets must stay at one.
        clickMenuItem(main.PopupMenu1, main.Readmails1);
        int windows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows += qobject_cast<TForm4*>(widget) ? 1 : 0;
        QCOMPARE(windows, 1);
        QCOMPARE(Form4, form.data());

        // Closing must delete the window, clear Form4 and give the disabled items back.
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form4 == nullptr);
        QVERIFY(main.CheckItemsEnabled());
        QCOMPARE(main.LastTotal, 7);
    }
};

QTEST_MAIN(TestReadMailsOpener)
#include "tst_readmailsopener.moc"
