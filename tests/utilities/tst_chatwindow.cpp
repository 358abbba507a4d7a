// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window typed into and clicked as a user would, its server on loopback and a friend's client beside it.
#include "TestSupport.h"
#include "utilities/ChatWindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace utilities;

class TestChatWindow : public QObject {
    Q_OBJECT
    core::MainState state;
    QStringList messages;

    QPointer<TForm11> open() {
        auto* form = new TForm11(state);
        form->ListenAddress = QHostAddress::LocalHost;
        form->LocalAddress = [] {
            return QStringLiteral("127.0.0.1");
        };
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the chat window was not exposed");
        return form;
    }
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8)); }
    // Server on at a free port, and the window's own client connected to it.
    static quint16 serveAndJoin(TForm11* form, const QString& nick) {
        const quint16 port = testsupport::freeLoopbackPort();
        type(form->EditPort, QString::number(port));
        type(form->EditNick, nick);
        click(form->VrSwitch1);
        click(form->Button1);
        return port;
    }
    static QStringList conversation(TForm11* form) {
        return form->Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void init() { messages.clear(); }
    void cleanup() { delete Form11; }

    void serverOnAndJoinedShowsOneUserAndTheWelcome() {
        QPointer<TForm11> form = open();
        QCOMPARE(form->Label1->text(), QStringLiteral("Not active..."));
        const quint16 port = serveAndJoin(form, QStringLiteral("ann"));
        QCOMPARE(form->Label1->text(), QStringLiteral("127.0.0.1:%1").arg(port));
        QCOMPARE(form->ChatServer->Port(), port);
        QTRY_COMPARE(conversation(form), QStringList{QStringLiteral("Welcome To: ann")});
        QCOMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 1"));
        QVERIFY(form->IsConnected());
        QVERIFY(form->EditNick->isReadOnly() && form->EditHost->isReadOnly() && form->EditPort->isReadOnly());
        QCOMPARE(form->lblState->text(), QStringLiteral("Connected to 127.0.0.1:%1 as ann").arg(port));
        QVERIFY(messages.isEmpty());
    }

    // A line typed here shows once here and once at a friend, after the nick; Enter in an empty box is a
    // line break, and the next Enter sends an empty message.
    void linesReachEveryoneOnce() {
        QPointer<TForm11> form = open();
        const quint16 port = serveAndJoin(form, QStringLiteral("ann"));
        QTRY_VERIFY(form->IsConnected());
        netutils::TChatClient friendClient;
        QStringList heard;
        connect(&friendClient, &netutils::TChatClient::LineReceived, this,
                [&heard](const QString& line) { heard << line; });
        QSignalSpy joined(&friendClient, &netutils::TChatClient::Connected);
        friendClient.ConnectTo(QStringLiteral("127.0.0.1"), port);
        QVERIFY(joined.wait(5000));
        QVERIFY(friendClient.SendLine(QStringLiteral("Welcome To: bob")));
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 2"));
        QTRY_COMPARE(conversation(form).size(), 2);

        form->Memo2->setFocus();
        QTest::keyClicks(form->Memo2, QStringLiteral("hello <b>bob</b>"));
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QCOMPARE(form->Memo2->toPlainText(), QString());
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\n"));
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QCOMPARE(form->Memo2->toPlainText(), QString());
        const QStringList said{QStringLiteral("ann: hello <b>bob</b>"), QStringLiteral("ann: ")};
        // Whether the friend came in time to hear ann's welcome too depends on the order of connections.
        QTRY_COMPARE(heard.mid(heard.indexOf(QStringLiteral("Welcome To: bob")) + 1), said);
        QTRY_COMPARE(form->Memo1->toPlainText().split(u'\n').mid(2), said);
    }

    // An outside client floods the server with ordinary lines (up to 100 MB, reading none of its echoes): the
    // flood is held back and its sender dropped, while the window's own client stays and goes on chatting.
    void theWindowKeepsItsClientThroughAFlood() {
        QPointer<TForm11> form = open();
        const quint16 port = serveAndJoin(form, QStringLiteral("ann"));
        QTRY_VERIFY(form->IsConnected());
        QTRY_COMPARE(conversation(form).size(), 1);
        QTcpSocket flood;
        // It reads nothing, and lets the system hold little for it.
        flood.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        flood.setReadBufferSize(1);
        flood.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(flood.waitForConnected(5000));
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 2"));
        QByteArray chunk;
        while (chunk.size() < 1000000)
            chunk += "bob: " + QByteArray(93, 'f') + "\r\n";
        const qint64 limit = 100LL * 1000 * 1000;
        qint64 written = 0;
        QElapsedTimer clock;
        clock.start();
        while (written < limit && flood.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 60000) {
            if (flood.bytesToWrite() < qint64(chunk.size())) {
                flood.write(chunk);
                written += chunk.size();
            }
            QTest::qWait(1);
        }
        qInfo("%lld bytes written by the flood in %lld ms", written, qint64(clock.elapsed()));
        QTRY_COMPARE_WITH_TIMEOUT(form->VrNum1->VisibleText(), QStringLiteral(" 1"), 30000);
        QVERIFY(form->IsConnected());
        form->Memo2->setFocus();
        QTest::keyClicks(form->Memo2, QStringLiteral("still here"));
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(conversation(form).last(), QStringLiteral("ann: still here"), 30000);
        QVERIFY(messages.isEmpty());
    }

    void disconnectAndConnectAgainMovesTheCounter() {
        QPointer<TForm11> form = open();
        serveAndJoin(form, QStringLiteral("ann"));
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 1"));
        click(form->Button2);
        QVERIFY(!form->IsConnected());
        QVERIFY(!form->EditNick->isReadOnly());
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 0"));
        QCOMPARE(form->lblState->text(), QStringLiteral("Not connected"));
        // Typed while not connected: kept in the box, with word of why, and sent by Enter once connected.
        form->Memo2->setFocus();
        QTest::keyClicks(form->Memo2, QStringLiteral("kept"));
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("kept"));
        QVERIFY2(form->lblState->text().startsWith(QStringLiteral("Not connected: your line was not sent and is kept")),
                 qPrintable(form->lblState->text()));
        click(form->Button1);
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 1"));
        QTRY_VERIFY(form->IsConnected());
        form->Memo2->setFocus();
        QTest::keyClick(form->Memo2, Qt::Key_Return);
        QCOMPARE(form->Memo2->toPlainText(), QString());
        QTRY_VERIFY(conversation(form).contains(QStringLiteral("ann: kept")));
        // Connect while connected does nothing.
        click(form->Button1);
        QTest::qWait(100);
        QCOMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 1"));
    }

    // The server switched off under connected clients: each is told, the window's own client says it was cut
    // off, and the one who switched it off learns how many were.
    void serverGoingAwayDisconnects() {
        QPointer<TForm11> form = open();
        const quint16 port = serveAndJoin(form, QStringLiteral("ann"));
        QTRY_VERIFY(form->IsConnected());
        netutils::TChatClient friendClient;
        QStringList heard;
        connect(&friendClient, &netutils::TChatClient::LineReceived, this,
                [&heard](const QString& line) { heard << line; });
        QSignalSpy lost(&friendClient, &netutils::TChatClient::Lost);
        QSignalSpy joined(&friendClient, &netutils::TChatClient::Connected);
        friendClient.ConnectTo(QStringLiteral("127.0.0.1"), port);
        QVERIFY(joined.wait(5000));
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 2"));
        click(form->VrSwitch1);
        QCOMPARE(form->Label1->text(), QStringLiteral("Not active..."));
        QTRY_VERIFY(!form->IsConnected());
        QVERIFY(!form->EditHost->isReadOnly());
        QTRY_VERIFY(lost.count() > 0);
        QCOMPARE(heard.last(), QStringLiteral("*** The chat server was switched off."));
        QTRY_COMPARE(conversation(form).last(), QStringLiteral("*** The chat server was switched off."));
        QTRY_COMPARE(
            form->lblState->text(),
            QStringLiteral("Disconnected from 127.0.0.1:%1: The chat server closed the connection.").arg(port));
        QCOMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 0"));
    }

    // Switched off with only other users on it, the window says how many were cut off.
    void switchingOffTellsHowManyWereCutOff() {
        QPointer<TForm11> form = open();
        const quint16 port = testsupport::freeLoopbackPort();
        type(form->EditPort, QString::number(port));
        click(form->VrSwitch1);
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(other.waitForConnected(5000));
        QTRY_COMPARE(form->VrNum1->VisibleText(), QStringLiteral(" 1"));
        click(form->VrSwitch1);
        QCOMPARE(form->lblState->text(),
                 QStringLiteral("Your chat server is off: 1 connected user(s) were told and disconnected."));
        QTRY_VERIFY(other.bytesAvailable() > 0 || other.waitForReadyRead(100));
        QCOMPARE(other.readLine(), QByteArray("*** The chat server was switched off.\r\n"));
    }

    void badPortsAreRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("zero") << "0";
        QTest::newRow("too big") << "65536";
        QTest::newRow("not a number") << "80a";
    }
    void badPortsAreRefused() {
        QFETCH(QString, port);
        QPointer<TForm11> form = open();
        type(form->EditPort, port);
        click(form->VrSwitch1);
        QVERIFY(!form->VrSwitch1->isChecked());
        QVERIFY(!form->ChatServer->Active());
        click(form->Button1);
        QCOMPARE(messages, QStringList(2, QStringLiteral("The port must be a number from 1 to 65535.")));
        QVERIFY(!form->IsConnected());
    }

    void noServerThereIsAnError() {
        QPointer<TForm11> form = open();
        type(form->EditPort, QString::number(testsupport::freeLoopbackPort()));
        click(form->Button1);
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(!form->IsConnected());
    }
};

QTEST_MAIN(TestChatWindow)
#include "tst_chatwindow.moc"
