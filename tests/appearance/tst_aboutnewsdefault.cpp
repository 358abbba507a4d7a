// SPDX-License-Identifier: GPL-3.0-or-later
// The About window of a build that names no news address: it asks no host and shows its own line, never the
// error line. Every request would go through a proxy on loopback, which counts it, so that even a build that
// still named a host outside could be caught without leaving the machine.
#include "LoopbackHttp.h"
#include "TestSupport.h"
#include "appearance/AboutWindow.h"
#include "core/MainState.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::LoopbackHttp;

class TestAboutNewsDefault : public QObject {
    Q_OBJECT

private slots:
    void noAddressAsksNothing_data() {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<bool>("connected");
        QTest::newRow("no key, online") << QByteArray() << true;
        QTest::newRow("blank key, online") << QByteArray("NewsURL= \n") << true;
        QTest::newRow("no key, offline") << QByteArray() << false;
    }
    void noAddressAsksNothing() {
        QFETCH(QByteArray, main);
        QFETCH(bool, connected);
        LoopbackHttp proxy;
        QVERIFY(proxy.Listening());
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        const quint16 port = quint16(proxy.Url().port());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));

        QTemporaryDir dir;
        core::MainState state;
        state.AppDir = dir.path() + u'/';
        state.IsConnected = connected;
        testsupport::writeFile(state.AppDir + QStringLiteral("Mervo.ini"), "[Main]\n" + main);
        QPointer<TForm10> form = new TForm10(state);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QString line = form->VrMatrix1->Text();
        QVERIFY2(line.startsWith(QStringLiteral("Mervo v")), qPrintable(line));
        QVERIFY(!line.contains(QStringLiteral("NEWS")));
        // Well past the second after which the window asks for news when it has an address.
        QTest::qWait(1600);
        QCOMPARE(proxy.Connections, 0);
        QCOMPARE(form->VrMatrix1->Text(), line);
        form->close();
        QTRY_VERIFY(form.isNull());
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
};

QTEST_MAIN(TestAboutNewsDefault)
#include "tst_aboutnewsdefault.moc"
