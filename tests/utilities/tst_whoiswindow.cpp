// SPDX-License-Identifier: GPL-3.0-or-later
// The whois window typed into and clicked as a user would, against scripted servers on loopback.
#include "../setup/WindowKeys.h"
#include "FakeServer.h"
#include "TestSupport.h"
#include "utilities/WhoisWindow.h"

#include <QPointer>
#include <QTcpServer>
#include <QTest>

using namespace utilities;

// Each test builds its own window through open() and lets cleanup delete whatever Form24 still
// points to. A test that closes its window has already left Form24 null, as
// closingDuringAQueryCancelsIt checks, and deleting null does nothing.
class TestWhoisWindow : public QObject {
    Q_OBJECT
    core::MainState state;
    // Holds the text of every message the window asked to show, in order. init empties it, so each
    // test compares against exactly the messages its own steps caused.
    QStringList messages;

    QPointer<TForm24> open() {
        auto* form = new TForm24(state);
        // Replaces the window's message box with a recorder, so a refusal becomes a string in
        // messages instead of a modal dialog that would stop the test waiting for a user.
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->show();
        // Only warns here: the checks in each test decide whether a window that was never exposed
        // still behaves.
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the whois window was not exposed");
        return form;
    }
    static void type(QWidget* field, const QString& text) { windowkeys::typeInto(field, text); }
    // Clicks the query button at the fixed point (8, 8) near its top left corner rather than at
    // the centre QTest would pick by default.
    static void query(TForm24* form) { QTest::mouseClick(form->VrShadowButton1, Qt::LeftButton, {}, QPoint(8, 8)); }

private slots:
    void init() { messages.clear(); }
    void cleanup() { delete Form24; }

    // Each row leaves exactly one field bad: a server of blanks only, a domain of blanks only, or
    // a port of 70000, above 65535. All of them must be refused with one message.
    void blankFieldsAreRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank server, domain filled") << "   "
                                                     << "mervo.example"
                                                     << "Please specify server name.";
        QTest::newRow("blank domain") << "whois.example"
                                      << "  "
                                      << "Please specify Domain name.";
        QTest::newRow("port out of range") << "whois.example:70000"
                                           << "mervo.example"
                                           << "The whois server \"whois.example:70000\" is not a host name with an "
                                              "optional port from 1 to 65535.";
    }
    void blankFieldsAreRefusedBeforeAnythingIsSent() {
        QFETCH(QString, server);
        QFETCH(QString, domain);
        QFETCH(QString, message);
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), server);
        type(form->Edit1, domain);
        query(form);
        // Exactly one message, no query running and an empty memo show the input was checked
        // before any connection was made.
        QCOMPARE(messages, QStringList{message});
        QVERIFY(!form->Querying());
        QVERIFY(form->Memo1->toPlainText().isEmpty());
    }

    void answerIsShownLineByLine() {
        // The answer arrives in two sends with three kinds of line end: CR LF, a lone CR and a
        // lone LF. Each becomes one newline in the memo, and the closing "End", with no line end
        // after it, still appears.
        FakeServer server({FakeServer::Expect("mervo.example"), FakeServer::Send("Domain: MERVO.EXAMPLE\r\n"),
                           FakeServer::Send("Status: active\rRegistrar: Example\nEnd"), FakeServer::Close()});
        QPointer<TForm24> form = open();
        // The combo box opens on the first of its six preset servers; the test then types a
        // loopback address over it.
        QCOMPARE(form->ComboBox1->currentText(), form->ComboBox1->itemText(0));
        QCOMPARE(form->ComboBox1->count(), 6);
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + server.PortText());
        type(form->Edit1, QStringLiteral("mervo.example"));
        // Return in the domain field starts the query just as the button does, and the button
        // stays disabled while the animation runs.
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QVERIFY(form->Animate1->isVisible());
        QVERIFY(!form->VrShadowButton1->isEnabled());
        QTRY_VERIFY(!form->Querying());
        QCOMPARE(form->Memo1->toPlainText(),
                 QStringLiteral("Domain: MERVO.EXAMPLE\nStatus: active\nRegistrar: Example\nEnd"));
        QVERIFY(!form->Animate1->isVisible());
        QVERIFY(form->VrShadowButton1->isEnabled());
        // What reached the server is the domain followed by CR LF and nothing more.
        QCOMPARE(server.Received(), QByteArrayList{"mervo.example\r\n"});
    }

    // An answer past the size cap is shown as far as it came, and its last line says it was cut there.
    void aCutAnswerSaysSo() {
        // The reply keeps coming in lines of 99 x's and a newline. The window stops at 1048576
        // bytes and appends a note, and the 30-second wait leaves room to receive that megabyte.
        FakeServer server({FakeServer::Expect("big.example"), FakeServer::Flood(QByteArray(99, 'x') + '\n')});
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + server.PortText());
        type(form->Edit1, QStringLiteral("big.example"));
        query(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Querying(), 30000);
        const QStringList lines = form->Memo1->toPlainText().split(u'\n');
        QCOMPARE(lines.last(), QStringLiteral("[The answer was cut here, at 1048576 bytes.]"));
        QCOMPARE(lines.first(), QString(99, u'x'));
    }

    void refusedServerShowsItsErrorName() {
        // A loopback port from freeLoopbackPort on which no server is started, so the connection
        // attempt is refused.
        const quint16 closedPort = testsupport::freeLoopbackPort();
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:%1").arg(closedPort));
        type(form->Edit1, QStringLiteral("mervo.example"));
        query(form);
        QTRY_VERIFY(!form->Querying());
        QCOMPARE(form->Memo1->toPlainText(),
                 QStringLiteral("Error WSAECONNREFUSED: nothing listens on port %1 of the server").arg(closedPort));
    }

    void serverClosingWithoutAnAnswerSaysSo() {
        FakeServer server({FakeServer::Expect("quiet.example"), FakeServer::Close()});
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + server.PortText());
        type(form->Edit1, QStringLiteral("quiet.example"));
        query(form);
        QTRY_VERIFY(!form->Querying());
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("The server closed the connection without answering."));
    }

    // The answer of the first query is gone as soon as the second starts, and a name beyond ASCII goes out in
    // its ASCII form.
    void aNewQueryClearsTheOldAnswerAndSendsAsciiNames() {
        FakeServer first(
            {FakeServer::Expect("one.example"), FakeServer::Send("first answer\r\n"), FakeServer::Close()});
        // The second server pauses 800 ms before answering, which leaves time to see the memo
        // already empty while the query is still running. The domain is sent in its IDNA form.
        FakeServer second({FakeServer::Expect("xn--bcher-kva.example"), FakeServer::Pause(800),
                           FakeServer::Send("second answer\r\n"), FakeServer::Close()});
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + first.PortText());
        type(form->Edit1, QStringLiteral("one.example"));
        query(form);
        QTRY_VERIFY(!form->Querying());
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("first answer\n"));
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + second.PortText());
        type(form->Edit1, QStringLiteral(u"b\u00fccher.example"));
        query(form);
        // Checked straight after the click, inside that pause: the first answer is cleared as the
        // second query starts, not when its answer arrives.
        QVERIFY(form->Querying());
        QCOMPARE(form->Memo1->toPlainText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Querying(), 10000);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("second answer\n"));
        QCOMPARE(second.Received(), QByteArrayList{"xn--bcher-kva.example\r\n"});
    }

    // Closing while the server keeps the query waiting releases the window at once; the query is canceled.
    void closingDuringAQueryCancelsIt() {
        // The server holds the connection for 1.5 s. WaitForPause returns once it has entered that
        // pause, so the close lands while the query is still in flight.
        FakeServer server({FakeServer::Expect("slow.example"), FakeServer::Pause(1500), FakeServer::Close()});
        QPointer<TForm24> form = open();
        type(form->ComboBox1->lineEdit(), QStringLiteral("127.0.0.1:") + server.PortText());
        type(form->Edit1, QStringLiteral("slow.example"));
        query(form);
        QVERIFY(server.WaitForPause(5000));
        QVERIFY(form->Querying());
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form24 == nullptr);
        // The worker ends without anybody to tell; the server sees the connection closed by the cancel.
        QCOMPARE(server.Failure(), QString());
    }
};

QTEST_MAIN(TestWhoisWindow)
#include "tst_whoiswindow.moc"
