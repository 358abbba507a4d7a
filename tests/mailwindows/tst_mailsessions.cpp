// SPDX-License-Identifier: GPL-3.0-or-later
// The read and delete sessions of the mail windows find a listed message again when another client changed
// the mailbox: by UIDL against the real Dovecot, by size and Message-ID against a scripted server without UIDL.
#include "FakeServer.h"
#include "MailPeers.h"
#include "core/Accounts.h"
#include "mailwindows/MailSessions.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

using namespace mailwindows;
using S = FakeServer;

namespace {

QByteArray Message(int n) {
    return "From: Ann <ann@example.net>\r\nTo: henry@example.org\r\nSubject: M" + QByteArray::number(n) +
           "\r\nMessage-ID: <m" + QByteArray::number(n) + "@example.net>\r\n\r\nBody " + QByteArray::number(n) +
           ".\r\n";
}

// The subjects of a listing, in order.
QStringList Subjects(const AccountListing& listing) {
    // The subjects come in listing order, so comparing them checks both which messages remain and
    // their order.
    QStringList out;
    for (const ListedMessage& message : listing.Messages)
        out << message.Subject;
    return out;
}

} // namespace

class TestMailSessions : public QObject {
    Q_OBJECT
    MailPeers peers;

    // Henry's account points at the test peers' POP3 port and CA file. Its password is ciphered
    // with CryptMe under key "E", the same way every account in these tests is.
    core::MailAccount Henry() const {
        core::MailAccount account;
        account.Name = QStringLiteral("Henry");
        account.PopHost = QStringLiteral("127.0.0.1");
        account.PopPort = peers.Pop3Port;
        account.UserId = QStringLiteral("henry");
        account.CipheredPassword = core::CryptMe(QStringLiteral("E"), peers.Password);
        account.TimeOutMs = 20000;
        account.CaFile = peers.CaFile;
        return account;
    }

    // Lists Henry's account alone. An error or a count other than one only warns; value(0) then
    // yields a default AccountListing, so the caller's subject comparison fails instead of reading
    // past the end.
    AccountListing List() {
        SessionCancel cancel;
        const ListOutcome outcome = ListAccounts({Henry()}, {}, cancel);
        if (outcome.Error.Occurred() || outcome.Accounts.size() != 1)
            qWarning("listing failed: %s", qPrintable(outcome.Error.Text));
        return outcome.Accounts.value(0);
    }

    // Another client deletes message n and ends its session, so that the server removes it.
    bool OtherClientDeletes(int n) {
        // Uses its own TQelPOP session, separate from the session under test. Returns false when
        // the connect or login fails; otherwise it reports whether the session failed by the time
        // of QUIT.
        TQelPOP pop;
        core::SetupPop(pop, Henry());
        pop.Connect();
        if (pop.Failed || !pop.Login())
            return false;
        pop.Delete(n);
        pop.Quit();
        return !pop.Failed;
    }

private slots:
    void initTestCase() { QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)"); }

    // Runs before each data row: Henry's mailbox is emptied and M1..M4 are delivered in order, so
    // every row starts from messages numbered 1 to 4.
    void init() {
        peers.Empty(QStringLiteral("henry"));
        for (int n = 1; n <= 4; ++n)
            QVERIFY(peers.Deliver(QStringLiteral("henry"), Message(n), n));
    }

    void cleanupTestCase() { peers.Empty(QStringLiteral("henry")); }

    // Listed M1..M4; another client deletes one; then the listed third message is deleted or read.
    void actsOnTheListedMessage_data() {
        QTest::addColumn<int>("deletedByOther");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QStringList>("left");
        // Another client deletes M1, so the server renumbers M2, M3 and M4 to 1, 2 and 3. The
        // listed key still says number 3, which now holds M4. The delete must find M3 at number 2
        // by its UIDL, leaving M2 and M4.
        QTest::newRow("delete after renumbering") << 1 << false << false << QStringList{"M2", "M4"};
        // The listed message itself is gone and number 3 now holds M4, so nothing may be deleted:
        // Gone is set and M1, M2 and M4 remain.
        QTest::newRow("delete of a message gone") << 3 << false << true << QStringList{"M1", "M2", "M4"};
        // A read removes nothing, so the only message missing afterwards is the one the other
        // client deleted.
        QTest::newRow("read after renumbering") << 1 << true << false << QStringList{"M2", "M3", "M4"};
        QTest::newRow("read of a message gone") << 3 << true << true << QStringList{"M1", "M2", "M4"};
    }
    void actsOnTheListedMessage() {
        QFETCH(int, deletedByOther);
        QFETCH(bool, read);
        QFETCH(bool, gone);
        QFETCH(QStringList, left);
        const AccountListing listing = List();
        QCOMPARE(Subjects(listing), (QStringList{"M1", "M2", "M3", "M4"}));
        // The key of the third row. The checks below make sure its UIDL is set and differs from
        // the fourth's, because after renumbering only the UIDL tells M3 from M4.
        const TListedMessage third = listing.Messages.at(2).Key;
        QCOMPARE(third.Number, 3);
        QVERIFY(!third.UIDL.isEmpty());
        QVERIFY(third.UIDL != listing.Messages.at(3).Key.UIDL);
        // The deletion comes after the listing, so the key taken above is stale when the session
        // under test runs.
        QVERIFY(OtherClientDeletes(deletedByOther));

        SessionCancel cancel;
        if (read) {
            // A message that is gone is no error: the rows expect Gone and FetchOK to exclude each
            // other.
            const FetchOutcome outcome = FetchMessage(Henry(), third, {}, cancel, QThread::currentThread());
            QVERIFY2(!outcome.Error.Occurred(), qPrintable(outcome.Error.Text));
            QCOMPARE(outcome.Gone, gone);
            QCOMPARE(outcome.FetchOK, !gone);
            if (!gone)
                QCOMPARE(outcome.Message->Subject, QByteArray("M3"));
        } else {
            const DeleteOutcome outcome = DeleteMessage(Henry(), third, {}, cancel);
            QVERIFY2(!outcome.Error.Occurred(), qPrintable(outcome.Error.Text));
            QCOMPARE(outcome.Gone, gone);
            // The test expects RowsChanged in both delete rows, whether the message was deleted or
            // found gone.
            QVERIFY(outcome.RowsChanged);
        }
        // A fresh listing shows what is left on the server, not what the session reported.
        QCOMPARE(Subjects(List()), left);
    }

    // A server without UIDL: the number must still hold a message of the listed size and Message-ID (TOP n 0).
    void withoutUidl_data() {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QList<QByteArray>>("rest"); // commands and answers after the check
        QTest::addColumn<bool>("gone");
        // Two possible TOP 3 0 answers: same carries the listed Message-ID, other carries M4's.
        const QByteArray same = "+OK\r\nMessage-ID: <m3@example.net>\r\nSubject: M3\r\n\r\n.\r\n";
        const QByteArray other = "+OK\r\nMessage-ID: <m4@example.net>\r\nSubject: M4\r\n\r\n.\r\n";
        const QList<QByteArray> dele{"DELE 3", "+OK\r\n"};
        // When the check passes, a read sends LIST 3 and then RETR 3.
        const QList<QByteArray> retr{"LIST 3", "+OK 3 120\r\n", "RETR 3", same};
        // STAT reports three messages, and LIST 3 answers 120, the listed size, so only the
        // Message-ID in the header decides.
        QTest::newRow("delete: still there") << false << QByteArray("+OK 3 360\r\n") << same << dele << false;
        // The header names another message, so no DELE follows and the script goes straight to
        // QUIT.
        QTest::newRow("delete: another message")
            << false << QByteArray("+OK 3 360\r\n") << other << QList<QByteArray>{} << true;
        QTest::newRow("read: still there") << true << QByteArray("+OK 3 360\r\n") << same << retr << false;
        QTest::newRow("read: another message")
            << true << QByteArray("+OK 3 360\r\n") << other << QList<QByteArray>{} << true;
        // STAT reports only two messages, so number 3 can't exist: no LIST or TOP is expected (an
        // empty header leaves them out) and the message is gone.
        QTest::newRow("delete: fewer messages")
            << false << QByteArray("+OK 2 240\r\n") << QByteArray() << QList<QByteArray>{} << true;
    }
    void withoutUidl() {
        QFETCH(bool, read);
        QFETCH(QByteArray, stat);
        QFETCH(QByteArray, header);
        QFETCH(QList<QByteArray>, rest);
        QFETCH(bool, gone);
        // The CAPA answer offers TOP and USER but no STLS; AllowPlainLogin below lets the login go
        // ahead. LAST is expected after STAT.
        QList<S::Step> script{S::Send("+OK ready\r\n"), S::Expect("CAPA"),   S::Send("+OK\r\nTOP\r\nUSER\r\n.\r\n"),
                              S::Expect("USER bob"),    S::Send("+OK\r\n"),  S::Expect("PASS pw"),
                              S::Send("+OK\r\n"),       S::Expect("STAT"),   S::Send(stat),
                              S::Expect("LAST"),        S::Send("+OK 0\r\n")};
        if (!header.isEmpty())
            script << S::Expect("LIST 3") << S::Send("+OK 3 120\r\n") << S::Expect("TOP 3 0") << S::Send(header);
        // rest holds command and answer pairs, taken two at a time; an odd trailing element is
        // ignored by the i + 1 bound.
        for (qsizetype i = 0; i + 1 < rest.size(); i += 2)
            script << S::Expect(rest.at(i)) << S::Send(rest.at(i + 1));
        // Every row ends its session with QUIT, which the last check below requires to be the
        // final command received.
        script << S::Expect("QUIT") << S::Send("+OK\r\n");
        FakeServer server(script);
        core::MailAccount account;
        account.PopHost = QStringLiteral("127.0.0.1");
        account.PopPort = server.PortText();
        account.UserId = QStringLiteral("bob");
        account.CipheredPassword = core::CryptMe(QStringLiteral("E"), QStringLiteral("pw"));
        account.TimeOutMs = 5000;
        account.AllowPlainLogin = true;
        // Number 3, an empty UIDL, size 120 and the Message-ID: the empty UIDL sends the session
        // down the size and Message-ID path.
        const TListedMessage listed{3, {}, 120, "<m3@example.net>"};
        SessionCancel cancel;
        if (read) {
            const FetchOutcome outcome = FetchMessage(account, listed, {}, cancel, QThread::currentThread());
            QVERIFY2(!outcome.Error.Occurred(), qPrintable(outcome.Error.Text));
            QCOMPARE(outcome.Gone, gone);
            QCOMPARE(outcome.FetchOK, !gone);
        } else {
            const DeleteOutcome outcome = DeleteMessage(account, listed, {}, cancel);
            QVERIFY2(!outcome.Error.Occurred(), qPrintable(outcome.Error.Text));
            QCOMPARE(outcome.Gone, gone);
        }
        // An empty Failure means every expected command arrived in the scripted order.
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(server.Received().last(), QByteArray("QUIT\r\n"));
    }

    // Something that is no POP3 server greets: the listing says what it said, whole, as the account's failure.
    void aGreetingThatIsNoPop3IsQuotedWhole() {
        // The pause keeps the connection open, so the failure comes from the greeting's text and
        // not from a closed socket.
        FakeServer server({S::Send("HELLO I AM NOT POP\r\n"), S::Pause(2000)});
        core::MailAccount account;
        account.Name = QStringLiteral("Odd");
        account.PopHost = QStringLiteral("127.0.0.1");
        account.PopPort = server.PortText();
        account.UserId = QStringLiteral("bob");
        account.CipheredPassword = core::CryptMe(QStringLiteral("E"), QStringLiteral("pw"));
        account.TimeOutMs = 5000;
        account.AllowPlainLogin = true;
        SessionCancel cancel;
        const ListOutcome outcome = ListAccounts({account}, {}, cancel);
        // A greeting that is no POP3 is the account's own failure, not an error of the whole
        // listing; the text is quoted without its CRLF.
        QVERIFY2(!outcome.Error.Occurred(), qPrintable(outcome.Error.Text));
        QCOMPARE(outcome.Accounts.size(), 1);
        QCOMPARE(outcome.Accounts[0].Failure, QStringLiteral("HELLO I AM NOT POP"));
        // After such a greeting the client sends nothing at all.
        QCOMPARE(server.Received(), QByteArrayList());
    }

    // A window closed before its session reached the server: the session ends at once instead of waiting
    // for a greeting that a slow server drips.
    void canceledBeforeTheConnect() {
        // The session may give up before its connection is even taken.
        FakeServer server({S::Pause(1), S::Drip("+OK slow", 50)}, 2000);
        core::MailAccount account;
        account.PopHost = QStringLiteral("127.0.0.1");
        account.PopPort = server.PortText();
        account.CipheredPassword = core::CryptMe(QStringLiteral("E"), QStringLiteral("pw"));
        account.TimeOutMs = 60000;
        SessionCancel cancel;
        // Canceled before the call, so the session ends at its first cancel check.
        cancel.Cancel();
        QElapsedTimer clock;
        clock.start();
        // Listed key: number 1, no UIDL, size 10, no Message-ID.
        const FetchOutcome outcome = FetchMessage(account, {1, {}, 10, {}}, {}, cancel, QThread::currentThread());
        // 30000 ms is half the account's 60000 ms timeout, so passing shows that the cancel, not
        // the timeout, ended the session.
        QVERIFY2(clock.elapsed() < 30000, "the session waited for the server's greeting");
        QVERIFY(!outcome.FetchOK);
        QVERIFY(!outcome.Gone);
        // A canceled session reports neither a fetch, nor a gone message, nor an error.
        QVERIFY(!outcome.Error.Occurred());
    }
};

QTEST_GUILESS_MAIN(TestMailSessions)
#include "tst_mailsessions.moc"
