// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu item "About" opens the one About window, which asks for the news only when the main window is
// connected; a second "About" leaves the open window and its download alone.
#include "LoopbackHttp.h"
#include "MainFormFakes.h"
#include "TestSupport.h"
#include "app/Openers.h"
#include "appearance/AboutWindow.h"
#include "appearance/SkinInfoWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace appearance;

class TestAboutOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::bypassProxies(); }

    void menuOpensOneAboutWindow_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("requests");
        QTest::newRow("connected") << true << QStringLiteral("today's news") << 1;
        QTest::newRow("not connected")
            << false << QStringLiteral("You must be connected to Internet to retreive NEWS from Olbrant server...")
            << 0;
    }

    void menuOpensOneAboutWindow() {
        QFETCH(bool, connected);
        QFETCH(QString, line);
        QFETCH(int, requests);
        testsupport::LoopbackHttp server;
        server.Answer = [](const QByteArray&) {
            return testsupport::httpAnswer(200, "today's news");
        };
        QTemporaryDir dir;
        testsupport::writeFile(dir.path() + QStringLiteral("/Mervo.ini"),
                               "[Main]\nNewsURL=" + server.Url().toEncoded() + "\n");
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window's own tick would probe the connection; the test decides it instead.
        main.Timer1->stop();
        main.IsConnected = connected;

        clickMenuItem(main.PopupMenu1, main.About1);
        QPointer<TForm10> form = Form10;
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QCOMPARE(form->parentWidget(), &main);

        // A second "About" while it is open makes no second window and no second download.
        clickMenuItem(main.PopupMenu1, main.About1);
        QCOMPARE(Form10, form.data());
        QCOMPARE(windowsShown<TForm10>(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), line, 10000);
        QTest::qWait(1500);
        QCOMPARE(server.Heads.size(), requests);

        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form10 == nullptr);
        QVERIFY(main.isVisible());

        // Once closed, the item opens a fresh window, which asks again when connected.
        clickMenuItem(main.PopupMenu1, main.About1);
        QVERIFY(Form10);
        QCOMPARE(windowsShown<TForm10>(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Form10->VrMatrix1->Text(), line, 10000);
        QCOMPARE(server.Heads.size(), 2 * requests);
        delete Form10;
    }

    // "Skin Infos" shows the information on the skin in force, modally, with the news line still meanwhile.
    void skinInfosShowsTheSkinInForce() {
        QTemporaryDir dir;
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.Timer1->stop();
        clickMenuItem(main.PopupMenu1, main.About1);
        QPointer<TForm10> about = Form10;
        QVERIFY(about);
        QTRY_VERIFY(about->VrMatrix1->Scrolling());

        QString title;
        QString skinName;
        bool modal = false;
        bool scrolling = true;
        QTimer::singleShot(0, this, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            auto* infos = qobject_cast<TForm14*>(shown);
            if (infos) {
                title = infos->windowTitle();
                skinName = infos->Label2->text();
                modal = infos->isModal();
                scrolling = about->VrMatrix1->Scrolling();
            }
            if (shown)
                shown->close();
        });
        QTest::mouseClick(about->VrShadowButton2, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(title, QStringLiteral("Installed skin infos"));
        QCOMPARE(skinName, main.SkinText.Text);
        QVERIFY(modal);
        QVERIFY(!scrolling);
        QVERIFY(about->VrMatrix1->Scrolling());
        delete Form10;
    }
};

QTEST_MAIN(TestAboutOpener)
#include "tst_aboutopener.moc"
