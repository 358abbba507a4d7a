// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli's account and mail commands run as a user would, against the real Postfix and Dovecot.
#include "FakeServer.h"
#include "MailPeers.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

using Run = testsupport::ProgramRun;

} // namespace

// Each command runs mervo-cli as its own process, with MERVO_HOME pointing at one temporary
// directory, so all slots share a single Mervo.ini. QtTest runs the slots in the order they are
// declared. The later ones rely on the "Home" account added in accounts(), and only
// errorsAreOneLineWithoutPassword removes it.
class TestCliMail : public QObject {
    Q_OBJECT

    MailPeers peers;
    // This directory holds Mervo.ini and the attachment file, and it is removed along with the
    // test object.
    QTemporaryDir home;

    // The whole system environment is passed on, and only MERVO_HOME is overridden, so every run
    // reads and writes the same settings.
    Run Cli(const QStringList& arguments, const QByteArray& input = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MERVO_HOME"), home.path());
        return testsupport::runProgram(QStringLiteral(MERVO_CLI), arguments, input, env);
    }

    // The password is not among these arguments; callers give it on stdin, ended by a newline.
    QStringList AddArguments(const QString& name, const QString& user) {
        return {QStringLiteral("account"),
                QStringLiteral("add"),
                name,
                QStringLiteral("--pop"),
                QStringLiteral("127.0.0.1:") + peers.Pop3Port,
                QStringLiteral("--user"),
                user,
                QStringLiteral("--smtp"),
                QStringLiteral("127.0.0.1:") + peers.SmtpPort,
                QStringLiteral("--email"),
                user + QStringLiteral("@example.org"),
                QStringLiteral("--name"),
                QStringLiteral("Gina Example")};
    }

    // Replaces one text of the settings file by another.
    bool SetIni(const QByteArray& from, const QByteArray& to) {
        QFile ini(home.filePath(QStringLiteral("Mervo.ini")));
        if (!ini.open(QIODevice::ReadOnly)) {
            return false;
        }
        QByteArray text = ini.readAll();
        ini.close();
        // When from is absent the file is left as it was and false is returned, so a test notices
        // a wrong expectation about the file. The file is truncated only after its old text has
        // been read.
        if (!text.contains(from) || !ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        // QByteArray::replace changes every occurrence of from, not just the first one.
        return ini.write(text.replace(from, to)) > 0;
    }

private slots:
    // The settings start with only the test CA file under [IPPop], so the CLI's TLS sessions to
    // the peers verify. SetIni later inserts its cap right after the "[IPPop]\n" header written
    // here.
    void initTestCase() {
        QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)");
        QVERIFY(home.isValid());
        QFile ini(home.filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[IPPop]\nCAFile=" + peers.CaFile.toUtf8() + "\n");
        ini.close();
        // Emptying the mailbox makes the one sent message number 1, which sendCheckListFetchDelete
        // counts on.
        peers.Empty(QStringLiteral("gina"));
    }

    void accounts() {
        const Run add =
            Cli(AddArguments(QStringLiteral("Home"), QStringLiteral("gina")), peers.Password.toUtf8() + "\n");
        QCOMPARE(add.code, 0);
        // Not a terminal: the password is read as it comes, with no prompt on either stream.
        QVERIFY(add.err.isEmpty());
        QVERIFY(add.out.isEmpty());
        // Adding a second account with the same name is refused with exit code 1 and a one-line
        // error; the "x" password never matters.
        const Run again = Cli(AddArguments(QStringLiteral("Home"), QStringLiteral("gina")), "x\n");
        QCOMPARE(again.code, 1);
        QCOMPARE(again.err.count('\n'), 1);
        // With no input there is no password to read, so the add fails.
        const Run noPassword = Cli(AddArguments(QStringLiteral("Other"), QStringLiteral("gina")));
        QCOMPARE(noPassword.code, 1);
        const Run list = Cli({QStringLiteral("account"), QStringLiteral("list")});
        QCOMPARE(list.code, 0);
        // One account per line, tab-separated, holding every setting except the password.
        QCOMPARE(list.out, "Home\tpop=127.0.0.1:" + peers.Pop3Port.toUtf8() + "\tuser=gina\tsmtp=127.0.0.1:" +
                               peers.SmtpPort.toUtf8() + "\temail=gina@example.org\tname=Gina Example\tcheck=1\n");
        QVERIFY(!list.out.contains(peers.Password.toUtf8()));
        QFile ini(home.filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        // The settings keep the account as one pipe-separated value under Account1, and the
        // password is not written there.
        QVERIFY(settings.contains("Account1=Home|127.0.0.1|gina|"));
        QVERIFY(!settings.contains(peers.Password.toUtf8()));
    }

    void sendCheckListFetchDelete() {
        // A random base-36 tag marks this run's subject, so the check below can tell its own
        // message by that subject.
        const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate(), 36);
        QFile attachment(home.filePath(QStringLiteral("notes.txt")));
        QVERIFY(attachment.open(QIODevice::WriteOnly));
        attachment.write("attached notes\n");
        attachment.close();
        // The body has a line with a lone dot, which must survive SMTP dot-stuffing. The fetch
        // below looks for it whole, with CRLF line endings.
        const Run send = Cli({QStringLiteral("send"), QStringLiteral("--account"), QStringLiteral("Home"),
                              QStringLiteral("--to"), QStringLiteral("gina@example.org"), QStringLiteral("--subject"),
                              QStringLiteral("Grüße ") + QString::fromLatin1(tag), QStringLiteral("--attach"),
                              attachment.fileName()},
                             "Body of the message.\n.\nEnd.\n");
        QVERIFY2(send.code == 0, send.err.constData());

        Run check;
        // Delivery through Postfix to Dovecot happens in the background. Up to 100 checks, 100 ms
        // apart (about 10 s), wait for the message, and the assertions after the loop report what
        // the last check printed.
        for (int i = 0; i < 100; ++i) {
            check = Cli({QStringLiteral("check"), QStringLiteral("--headers")});
            if (check.out.contains("You Have 1 msg.")) {
                break;
            }
            QThread::msleep(100);
        }
        QVERIFY2(check.code == 0, check.err.constData());
        const QList<QByteArray> lines = check.out.split('\n');
        // With --headers the output is a count line, then one "On … from …" line per message
        // ending in two spaces and the subject, then a Total line.
        QCOMPARE(lines.value(0), QByteArray("You Have 1 msg. in your Home account."));
        QVERIFY(lines.value(1).startsWith("On "));
        QVERIFY(lines.value(1).contains(" from "));
        QVERIFY(lines.value(1).endsWith("  Grüße " + tag));
        QCOMPARE(lines.value(2), QByteArray("Total: 1"));

        const Run list = Cli({QStringLiteral("list"), QStringLiteral("Home")});
        QCOMPARE(list.code, 0);
        QVERIFY(list.out.startsWith("1\t"));
        QVERIFY(list.out.contains("Grüße " + tag));

        // Fetch prints the raw message. The attachment appears with its file name and as base64.
        const Run fetch = Cli({QStringLiteral("fetch"), QStringLiteral("Home"), QStringLiteral("1")});
        QCOMPARE(fetch.code, 0);
        QVERIFY(fetch.out.contains("\r\nBody of the message.\r\n.\r\nEnd.\r\n"));
        QVERIFY(fetch.out.contains("FileName=\"notes.txt\""));
        QVERIFY(fetch.out.contains(QByteArray("attached notes\n").toBase64()));

        // There is no message 99, so the fetch fails with exit code 1, a single error line and
        // nothing on stdout.
        const Run missing = Cli({QStringLiteral("fetch"), QStringLiteral("Home"), QStringLiteral("99")});
        QCOMPARE(missing.code, 1);
        QCOMPARE(missing.err.count('\n'), 1);
        // The server's own words, whole (a handler left pointing into a finished call once changed them).
        QVERIFY2(missing.err.endsWith(": There's no message 99.\n"), missing.err.constData());
        QVERIFY(missing.out.isEmpty());

        // Deleting message 1 leaves the mailbox at 0 when checked again.
        QCOMPARE(Cli({QStringLiteral("delete"), QStringLiteral("Home"), QStringLiteral("1")}).code, 0);
        const Run after = Cli({QStringLiteral("check")});
        QCOMPARE(after.out, QByteArray("You Have 0 msg. in your Home account.\nTotal: 0\n"));
    }

    // A listing's unique ids still name their messages after another client deleted one before them.
    void fetchAndDeleteByUniqueId() {
        // The three mails are written straight into the maildir with sequences 1 to 3, so Dovecot
        // numbers them 1 to 3 in that order.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(peers.Deliver(
                QStringLiteral("gina"),
                "Subject: M" + QByteArray::number(n) + "\r\n\r\nBody " + QByteArray::number(n) + "\r\n", n));
        }
        const Run list = Cli({QStringLiteral("list"), QStringLiteral("Home")});
        QCOMPARE(list.code, 0);
        QByteArrayList ids;
        // Each listing line has six tab-separated columns, and the last one is the unique id.
        for (const QByteArray& line : list.out.split('\n')) {
            if (!line.isEmpty()) {
                const QByteArrayList columns = line.split('\t');
                QCOMPARE(columns.size(), 6);
                ids << columns.last();
            }
        }
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(QByteArray()));
        QVERIFY(ids.at(0) != ids.at(2));

        // Once message 1 is gone, the next session numbers the remaining two 1 and 2. The third
        // message's old number no longer names it, so only its unique id can find it.
        QCOMPARE(Cli({QStringLiteral("delete"), QStringLiteral("Home"), QStringLiteral("1")}).code, 0);
        const Run deleted = Cli(
            {QStringLiteral("delete"), QStringLiteral("Home"), QStringLiteral("--uidl"), QString::fromUtf8(ids.at(2))});
        QVERIFY2(deleted.code == 0, deleted.err.constData());
        // Message 2 now has number 1, and its id still fetches it.
        const Run second = Cli(
            {QStringLiteral("fetch"), QStringLiteral("Home"), QStringLiteral("--uidl"), QString::fromUtf8(ids.at(1))});
        QCOMPARE(second.code, 0);
        QVERIFY(second.out.startsWith("Subject: M2\r\n"));
        // An id whose message was deleted gives exit code 1, one fixed error line and no output.
        const Run gone = Cli(
            {QStringLiteral("fetch"), QStringLiteral("Home"), QStringLiteral("--uidl"), QString::fromUtf8(ids.at(2))});
        QCOMPARE(gone.code, 1);
        QCOMPARE(gone.err, QByteArray("mervo-cli: fetch: Home: The message is no longer on the server\n"));
        QVERIFY(gone.out.isEmpty());
        QCOMPARE(Cli({QStringLiteral("check")}).out, QByteArray("You Have 1 msg. in your Home account.\nTotal: 1\n"));
        // The mailbox is emptied so that later tests start from nothing.
        peers.Empty(QStringLiteral("gina"));
    }

    // A listing stops at the settings' cap and says so beside the table, which stays one message a line.
    void listingStopsAtTheCap() {
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(
                peers.Deliver(QStringLiteral("gina"), "Subject: C" + QByteArray::number(n) + "\r\n\r\nBody\r\n", n));
        }
        // A cap of 2 is put in right after the section header and taken out straight after the two
        // runs. The mailbox is emptied before any assertion, so a failed compare leaves neither
        // the cap nor the mails for later tests.
        QVERIFY(SetIni("[IPPop]\n", "[IPPop]\nMaxListCount=2\n"));
        const Run list = Cli({QStringLiteral("list"), QStringLiteral("Home")});
        const Run check = Cli({QStringLiteral("check"), QStringLiteral("--headers")});
        QVERIFY(SetIni("[IPPop]\nMaxListCount=2\n", "[IPPop]\n"));
        peers.Empty(QStringLiteral("gina"));
        QCOMPARE(list.code, 0);
        QCOMPARE(list.out.count('\n'), 2);
        // With 3 messages and a cap of 2, the note says 3 − 2 = 1 more. It goes to stderr, so
        // stdout keeps exactly two table lines.
        QCOMPARE(list.err, QByteArray("mervo-cli: list: 1 more messages were not listed (a listing stops at 2).\n"));
        QCOMPARE(check.code, 0);
        // In check's output, the same note stands between the last listed header and the total,
        // which still counts all 3.
        QVERIFY2(check.out.endsWith("  C2\n1 more messages were not listed (a listing stops at 2).\nTotal: 3\n"),
                 check.out.constData());
    }

    // Against a scripted server that asks for no login: that is said, a refused reset after the message was
    // taken is no failure, and a Cc list refused after the To list was delivered says which list has it.
    void sendSaysWhatWasDelivered_data() {
        // Each row gives the optional Cc, the reply to RSET, the expected exit code and the text
        // the second error line must end with.
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QByteArray>("resetReply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("reset refused") << QString() << QByteArray("500 5.5.1 no reset\r\n") << 0
                                       << QByteArray("the message was delivered; the server then refused: 5.5.1 no "
                                                     "reset (500)");
        QTest::newRow("cc refused") << QStringLiteral("Carol <carol@example.org>") << QByteArray("250 ok\r\n") << 1
                                    << QByteArray("delivered to the To list; not to the Cc list: 5.1.1 no such user "
                                                  "(550)");
    }
    void sendSaysWhatWasDelivered() {
        QFETCH(QString, cc);
        QFETCH(QByteArray, resetReply);
        // The script is the dialogue the CLI must hold. The EHLO reply offers no AUTH, one message
        // goes to the To list, and then the RSET is answered by the row's reply. Each Expect is a
        // prefix match on one client line.
        QList<FakeServer::Step> script{FakeServer::Send("220 open ESMTP\r\n"),
                                       FakeServer::Expect("EHLO"),
                                       FakeServer::Send("250-open\r\n250 8BITMIME\r\n"),
                                       FakeServer::Expect("MAIL FROM:<gina@example.org>"),
                                       FakeServer::Send("250 ok\r\n"),
                                       FakeServer::Expect("RCPT TO:<gina@example.org>"),
                                       FakeServer::Send("250 ok\r\n"),
                                       FakeServer::Expect("DATA"),
                                       FakeServer::Send("354 go\r\n"),
                                       FakeServer::ExpectData(),
                                       FakeServer::Send("250 queued\r\n"),
                                       FakeServer::Expect("RSET"),
                                       FakeServer::Send(resetReply)};
        // With a Cc, the CLI opens a second transaction for the Cc list, and the script refuses it
        // at RCPT with 550.
        if (!cc.isEmpty()) {
            script << FakeServer::Expect("MAIL FROM:<gina@example.org>") << FakeServer::Send("250 ok\r\n")
                   << FakeServer::Expect("RCPT TO:<carol@example.org>")
                   << FakeServer::Send("550 5.1.1 no such user\r\n");
        }
        FakeServer server(script);
        QStringList add = AddArguments(QStringLiteral("Open"), QStringLiteral("gina"));
        // The SMTP address points at the fake server's port, while POP still goes to Dovecot.
        add[add.indexOf(QStringLiteral("--smtp")) + 1] = QStringLiteral("127.0.0.1:") + server.PortText();
        QCOMPARE(Cli(add, peers.Password.toUtf8() + "\n").code, 0);
        QStringList arguments{QStringLiteral("send"), QStringLiteral("--account"),        QStringLiteral("Open"),
                              QStringLiteral("--to"), QStringLiteral("gina@example.org"), QStringLiteral("--subject"),
                              QStringLiteral("Once")};
        if (!cc.isEmpty()) {
            arguments << QStringLiteral("--cc") << cc;
        }
        const Run send = Cli(arguments, "Body.\n");
        // The account is removed before any assertion, so a failure here does not leave "Open" for
        // later slots.
        QCOMPARE(Cli({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("Open")}).code, 0);
        // Failure() waits for the server thread, so the whole script has been played. An empty
        // result means every expected line came.
        QCOMPARE(server.Failure(), QString());
        QTEST(send.code, "code");
        const QByteArrayList lines = send.err.split('\n');
        QCOMPARE(lines.value(0),
                 QByteArray("mervo-cli: send: The server did not ask for a password; the message goes without a "
                            "login."));
        QFETCH(QByteArray, said);
        // The second error line must end with the row's text. The next check ensures that what was
        // delivered is not reported as not accepted.
        QVERIFY2(lines.value(1).endsWith(said), send.err.constData());
        QVERIFY(!lines.value(1).contains("not accepted"));
    }

    void errorsAreOneLineWithoutPassword() {
        const Run unknown = Cli({QStringLiteral("list"), QStringLiteral("Nobody")});
        QCOMPARE(unknown.code, 1);
        QCOMPARE(unknown.err.count('\n'), 1);
        // Adding an account does not try the password, so a wrong one is stored without complaint.
        QCOMPARE(Cli(AddArguments(QStringLiteral("Wrong"), QStringLiteral("gina")), "not-the-password\n").code, 0);
        const Run check = Cli({QStringLiteral("check")});
        QCOMPARE(check.code, 1);
        // Check goes through every account. The refused login of "Wrong" gives exit code 1 and one
        // error line, while Home's count still reaches stdout.
        QVERIFY(check.err.startsWith("mervo-cli: check: Wrong: login refused"));
        QCOMPARE(check.err.count('\n'), 1);
        QVERIFY(!check.err.contains("not-the-password"));
        QVERIFY(check.out.contains("in your Home account."));
        const Run send =
            Cli({QStringLiteral("send"), QStringLiteral("--account"), QStringLiteral("Home"), QStringLiteral("--to"),
                 QStringLiteral("nobody@example.org"), QStringLiteral("--subject"), QStringLiteral("x")},
                "x\n");
        QCOMPARE(send.code, 1);
        QCOMPARE(send.err.count('\n'), 1);
        QVERIFY(send.err.contains("550"));
        QCOMPARE(Cli({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("Wrong")}).code, 0);
        QCOMPARE(Cli({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("Home")}).code, 0);
        // Removing an account that is already gone fails with exit code 1.
        QCOMPARE(Cli({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("Home")}).code, 1);
        QCOMPARE(Cli({QStringLiteral("account"), QStringLiteral("list")}).out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliMail)
#include "tst_cli_mail.moc"
