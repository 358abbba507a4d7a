// SPDX-License-Identifier: GPL-3.0-or-later
// A whole check from the main window against the test Dovecot: one account with mail, one refusing the login,
// one server greeting with "-ERR"; the labels, the hint, LastTotal and what the character is asked to say.
#include "MailPeers.h"
#include "MainFormFakes.h"
#include "platform/TrayIcon.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using namespace mainwindow;

namespace {
QByteArray record(const QString& name, const QString& user, const QString& password, const QString& port) {
    return (name + QStringLiteral("|127.0.0.1|") + user + u'|' + CryptMe(QStringLiteral("E"), password) + u'|' + port +
            QStringLiteral("|1|20|smtp|me@example.org|Me"))
        .toUtf8();
}

// A POP3 server that turns every client away in its greeting, and tells when the client has hung up.
class RefusingServer : public QTcpServer {
public:
    int connections = 0;
    int closed = 0;
    RefusingServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
                socket->write("-ERR too busy, try later\r\n");
            }
        });
    }
};
} // namespace

class TestMainCheckDovecot : public QObject {
    Q_OBJECT
    MailPeers peers;
    QStringList delivered;

private slots:
    void initTestCase() { QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)"); }

    void cleanupTestCase() {
        for (const QString& path : std::as_const(delivered))
            QFile::remove(path);
    }

    void checkOfThreeAccounts() {
        // Other tests share bob's mailbox: count what is there and add two of ours.
        const QString maildir = peers.Maildir(QStringLiteral("bob"));
        auto inbox = [&] {
            return QDir(maildir + QStringLiteral("/new")).entryList(QDir::Files).size() +
                   QDir(maildir + QStringLiteral("/cur")).entryList(QDir::Files).size();
        };
        const int before = int(inbox());
        for (int n = 1; n <= 2; ++n) {
            const QByteArray message = "From: Ann Example <ann@example.net>\r\nTo: bob@example.org\r\n"
                                       "Subject: Check " +
                                       QByteArray::number(n) + "\r\nDate: Sat, 12 Dec 2026 10:0" +
                                       QByteArray::number(n) + ":00 +0100\r\n\r\nHello.\r\n";
            QVERIFY(peers.Deliver(QStringLiteral("bob"), message, 900 + n));
        }
        for (const QString& name : QDir(maildir + QStringLiteral("/new")).entryList({QStringLiteral("*.mervo")}))
            if (name.contains(QStringLiteral("M00090")))
                delivered.append(maildir + QStringLiteral("/new/") + name);
        const int total = int(inbox());
        QCOMPARE(total, before + 2);

        RefusingServer refusing;
        QVERIFY(refusing.listen(QHostAddress::LocalHost));

        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nOnlyMsgCount=0\nAgentOnlyText=0\nUseMSAgent=1\nAgentCharacter=Pip\n");
        // The test CA signs Dovecot's certificate; the client upgrades with STLS and must trust it.
        ini.write("[IPPop]\nCAFile=" + peers.CaFile.toUtf8() + "\n[Accounts]\n");
        ini.write("Account1=" +
                  record(QStringLiteral("Busy"), QStringLiteral("x"), QStringLiteral("x"),
                         QString::number(refusing.serverPort())) +
                  "\n");
        ini.write("Account2=" +
                  record(QStringLiteral("Alice"), QStringLiteral("alice"), QStringLiteral("wrong"), peers.Pop3Port) +
                  "\n");
        ini.write("Account3=" + record(QStringLiteral("Bob"), QStringLiteral("bob"), peers.Password, peers.Pop3Port) +
                  "\n");
        ini.close();

        Doubles doubles;
        MainServices services = doubles.services();
        services.Runner.reset(); // the real runner, over the real POP3 client
        TMainForm form(dir.path() + u'/', std::move(services));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Timer1->setInterval(3600 * 1000);
        form.IsConnected = true;
        form.LocalAddress = doubles.probe->address;
        form.Countdown = form.IntervalTicks;
        form.Timer1Timer();

        QVERIFY(!form.CheckItemsEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form.CheckItemsEnabled(), 60000);
        QVERIFY(form.Timer1->isActive());
        QVERIFY(!form.Checking);

        // The refused greeting's connection was closed before the check went on.
        QCOMPARE(refusing.connections, 1);
        QTRY_COMPARE(refusing.closed, 1);

        QCOMPARE(form.LastTotal, total);
        // Two accounts could not be counted: the count is marked, and the address label names the first.
        QCOMPARE(form.TextMsgCount->text(), QString::number(total) + QStringLiteral("? Msgs"));
        QVERIFY2(form.TextDNS->text().startsWith(QStringLiteral("Busy: ")) &&
                     form.TextDNS->text().endsWith(QStringLiteral(" (+1 more)")),
                 qPrintable(form.TextDNS->text()));
        QCOMPARE(form.IPDate->text(), form.DateText);

        const QString line1 =
            QStringLiteral("On Sat, 12 Dec 2026 10:01:00  from Ann Example <ann@example.net>  Check 1");
        const QString line2 =
            QStringLiteral("On Sat, 12 Dec 2026 10:02:00  from Ann Example <ann@example.net>  Check 2");
        const QString head = QStringLiteral("You Have %1 msg. in your Bob account.").arg(total);
        QCOMPARE(form.AgentMsgList.first(), head);
        QCOMPARE(form.AgentMsgList.size(), total + 1);
        QVERIFY(form.AgentMsgList.contains(line1));
        QVERIFY(form.AgentMsgList.contains(line2));
        QVERIFY(form.WindowHint().startsWith(head + QStringLiteral("\r\r")));
        QVERIFY(form.WindowHint().contains(line1 + QStringLiteral("\r\r") + line2 + QStringLiteral("\r\r")));
        // The two failing accounts are not counted, and not left looking like empty mailboxes either: the hint
        // and the tray's tooltip name them with the reason each gave.
        const QString hint = form.WindowHint();
        const qsizetype failed = hint.indexOf(QStringLiteral("Not checked:\r"));
        QVERIFY2(failed > 0, qPrintable(hint));
        QVERIFY(!hint.left(failed).contains(QStringLiteral("Alice")));
        const QStringList failures = hint.mid(failed).split(u'\r', Qt::SkipEmptyParts).mid(1);
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.at(0).startsWith(QStringLiteral("Busy: ")) && failures.at(0).size() > 6,
                 qPrintable(failures.at(0)));
        QVERIFY2(failures.at(1).startsWith(QStringLiteral("Alice: ")) &&
                     failures.at(1).contains(QStringLiteral("auth"), Qt::CaseInsensitive),
                 qPrintable(failures.at(1)));
        const QString tip = form.MyTrayIcon->Icon().toolTip();
        QCOMPARE(tip, QStringLiteral("Mervo: %1? Msgs\nNot checked:\n").arg(total) + failures.join(u'\n'));

        QCOMPARE(doubles.agent->spoken.first(),
                 QStringLiteral("Hi! You have a total of %1 messages in your mailboxes").arg(total));
        QCOMPARE(doubles.agent->spoken.mid(1), form.AgentMsgList);
    }

    // A refused password alone: the window says the account was not checked, never "0", the address label
    // says why, and the tray shows its failed icon.
    void wrongPasswordIsNotAnEmptyMailbox() {
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[IPPop]\nCAFile=" + peers.CaFile.toUtf8() + "\n[Accounts]\nAccount1=" +
                  record(QStringLiteral("Alice"), QStringLiteral("alice"), QStringLiteral("wrong"), peers.Pop3Port) +
                  "\n");
        ini.close();
        Doubles doubles;
        MainServices services = doubles.services();
        services.Runner.reset();
        TMainForm form(dir.path() + u'/', std::move(services));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Timer1->setInterval(3600 * 1000);
        form.LastTotal = 5;
        form.IsConnected = true;
        form.Countdown = form.IntervalTicks;
        form.Timer1Timer();
        QTRY_VERIFY_WITH_TIMEOUT(form.CheckItemsEnabled(), 60000);
        QCOMPARE(form.TextMsgCount->text(), QStringLiteral("Not checked"));
        QVERIFY2(form.TextDNS->text().startsWith(QStringLiteral("Alice: ")) &&
                     form.TextDNS->text().contains(QStringLiteral("auth"), Qt::CaseInsensitive),
                 qPrintable(form.TextDNS->text()));
        QVERIFY(form.MyTrayIcon->Icon().toolTip().startsWith(QStringLiteral("Mervo: Not checked\n")));
        QCOMPARE(form.MyTrayIcon->CurrentIcon().pixmap(16, 16).toImage(),
                 platform::TrayIcon::DrawFailedIcon().pixmap(16, 16).toImage());
    }
};

QTEST_MAIN(TestMainCheckDovecot)
#include "tst_maincheck_dovecot.moc"
