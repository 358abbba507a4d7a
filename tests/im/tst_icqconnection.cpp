// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ connection component against the scripted OSCAR server: log-in, contacts, messages, directory and
// broken servers.
#include "OscarPeer.h"
#include "TestSupport.h"
#include "im/IcqConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using namespace im;

// Under the address sanitizer freed blocks wait in a quarantine of up to 256 MB, which would hide what the
// peak memory checks below look for: it is kept small here.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime calls this hook once at start-up and parses the returned option
    // string; in a build without the address sanitizer nothing calls it, and the quarantine
    // setting has no effect.
    return "quarantine_size_mb=8";
}

namespace {
// The process's peak resident memory in KiB.
qint64 peakKiB() {
    // Reads the Linux per-process status file, so on a system without /proc, or when it cannot be
    // opened, the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
} // namespace

// Each test builds its own OscarPeer and TICQConnection on the stack, so no server or client state
// carries over from one test or data row to the next. kMe is the account number the peer is told
// to accept.
class TestIcqConnection : public QObject {
    Q_OBJECT

    static constexpr quint32 kMe = 1001;

    // Points the client at the peer's log-in port on loopback. The password here must match the
    // one startPeer registers, or the log-in fails; contacts default to two numbers that later
    // tests send traffic from.
    static void prepare(TICQConnection& icq, const OscarPeer& peer, const QStringList& contacts = {"2002", "3003"}) {
        icq.ServerName = QStringLiteral("127.0.0.1");
        icq.ServerPort = peer.LoginPort();
        icq.UIN = kMe;
        icq.Password = QStringLiteral("secret");
        icq.Contact_List = contacts;
    }
    static void startPeer(OscarPeer& peer) {
        // Registering the account before Start lets the peer answer the very first log-in request.
        peer.Passwords.insert(kMe, "secret");
        QVERIFY(peer.Start());
    }
    // Logs in and waits until the server has the client's "ready".
    static bool logIn(TICQConnection& icq, OscarPeer& peer) {
        // The spy has to exist before SetActive, because a signal emitted before a spy is attached
        // is never recorded.
        QSignalSpy success(&icq, &TICQConnection::OnLoginSuccess);
        if (!icq.SetActive(true))
            return false;
        // Client-side success alone is not enough: the peer's Ready() is also awaited, up to 5 s
        // more, so that later checks of what the server received are not racing the end of the
        // log-in. On failure, every packet the server got is logged as channel, family, subtype
        // and hex data.
        if (success.wait(10000) && QTest::qWaitFor([&] { return peer.Ready(); }, 5000))
            return true;
        qWarning() << "log-in failed:" << icq.LastError() << peer.FromClient().size();
        for (const auto& got : peer.FromClient())
            qWarning() << got.channel << got.family << got.subtype << got.data.toHex();
        return false;
    }
    // A directory entry with every field filled in, so that each user-information argument can be
    // checked against a distinct value; the about text holds markup to check it arrives as plain,
    // unchanged text.
    static OscarPeer::Person anna() {
        OscarPeer::Person p;
        p.nick = "anna";
        p.first = "Anna";
        p.last = "Berg";
        p.email = "anna@example.org";
        p.authorize = true;
        p.city = "Lund";
        p.state = "Skane";
        p.phone = "+46 46 000";
        p.homePage = "http://anna.example.org/";
        p.about = "<b>not markup</b>";
        p.country = 46;
        p.age = 33;
        p.zone = 0xFE;
        p.sex = 1;
        return p;
    }

private slots:
    void logInThroughTheRedirect() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        // A status set before activation must go out during the log-in itself, which is why
        // StatusesSet() later starts with it.
        icq.SetStatus(kStatusOccupied);
        QVERIFY(logIn(icq, peer));
        QVERIFY(icq.Active());
        QVERIFY(icq.LoggedIn());
        QVERIFY(peer.BosConnected());
        QCOMPARE(peer.Buddies(), (QList<QByteArray>{"2002", "3003"}));
        QCOMPARE(peer.StatusesSet(), QList<quint32>{kStatusOccupied});
        // The log-in sequence as the server saw it, family and subtype of each SNAC up to "client ready".
        QList<quint32> snacs;
        // Collects family<<16|subtype of each data-channel packet. Once 0x00010002 is appended,
        // the last() check rejects every later packet, so whatever the client sends after "client
        // ready" is left out of the comparison.
        for (const OscarPeer::Received& got : peer.FromClient())
            if (got.channel == kSnacData && (snacs.isEmpty() || snacs.last() != 0x00010002))
                snacs << (quint32(got.family) << 16 | got.subtype);
        // Family 0x17 comes first, on the log-in connection, and family 1 follows on the second
        // connection; the list must match in count and order.
        QCOMPARE(snacs, (QList<quint32>{0x00170006, 0x00170002, 0x00010017, 0x00010006, 0x00010008, 0x00020002,
                                        0x00020004, 0x00040004, 0x00030004, 0x0001001E, 0x00010002}));
        // The password never crosses the wire, not even hashed without the key.
        for (const OscarPeer::Received& got : peer.FromClient())
            QVERIFY(!got.data.contains("secret"));
        // A change after log-in is sent as a second status, not as a replacement of the first in
        // the peer's record.
        icq.SendStatusChange(kStatusDoNotDisturb);
        QTRY_COMPARE(peer.StatusesSet(), (QList<quint32>{kStatusOccupied, kStatusDoNotDisturb}));
        QCOMPARE(icq.Status(), kStatusDoNotDisturb);
        // Logging out closes the session quietly.
        QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
        // Deactivating takes effect at once on the client side. The server may see either a closed
        // socket or a last frame on the sign-off channel; either is accepted.
        icq.SetActive(false);
        QVERIFY(!icq.Active());
        QTRY_VERIFY(peer.ClientGone() || peer.FromClient().last().channel == kSignOff);
        // A log-out the client asked for is not reported as an ended session.
        QCOMPARE(ended.count(), 0);
    }

    void everyContactIsHandedOver() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        QStringList contacts;
        QList<QByteArray> expected;
        // Numbers 100000, 100007, … up to 102093 give 300 distinct contacts, and 4294967295, the
        // largest value that fits in 32 bits, is appended as the 301st. The server must receive
        // all 301 in the same order.
        for (int i = 0; i < 300; ++i) {
            contacts << QString::number(100000 + i * 7);
            expected << QByteArray::number(100000 + i * 7);
        }
        contacts << QStringLiteral("4294967295");
        expected << "4294967295";
        prepare(icq, peer, contacts);
        QVERIFY(logIn(icq, peer));
        QCOMPARE(peer.Buddies(), expected);
    }

    void logInFailures_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("fault");
        // The first row fails through the password alone; the other two use the right password and
        // rely on a fault the peer injects into the log-in exchange.
        QTest::newRow("wrong password") << "wrong" << int(OscarPeer::LoginFault::None);
        QTest::newRow("server closes in the middle of a packet")
            << "secret" << int(OscarPeer::LoginFault::CloseMidPacket);
        QTest::newRow("frame with a huge length") << "secret" << int(OscarPeer::LoginFault::HugeFrame);
    }
    void logInFailures() {
        QFETCH(QString, password);
        QFETCH(int, fault);
        OscarPeer peer;
        startPeer(peer);
        peer.Fault = OscarPeer::LoginFault(fault);
        TICQConnection icq;
        prepare(icq, peer);
        icq.Password = password;
        QSignalSpy failed(&icq, &TICQConnection::OnLoginFailed);
        QSignalSpy success(&icq, &TICQConnection::OnLoginSuccess);
        // Activation itself succeeds; the failure has to arrive later as OnLoginFailed, with no
        // retry (exactly one attempt at the peer) and a non-empty error text.
        QVERIFY(icq.SetActive(true));
        QVERIFY(failed.wait(10000));
        QCOMPARE(success.count(), 0);
        QVERIFY(!icq.Active());
        QVERIFY(!icq.LastError().isEmpty());
        QVERIFY(!peer.Ready());
        QCOMPARE(peer.LoginAttempts(), 1);
    }

    // Keep-alives are no answer: a log-in step the server never answers fails at its deadline however busy the
    // connection is otherwise.
    void logInStepDeadlineIgnoresKeepAlives() {
        OscarPeer peer;
        startPeer(peer);
        // The peer keeps sending keep-alives but never answers the log-in step, so a deadline
        // restarted by any incoming traffic would never expire.
        peer.Fault = OscarPeer::LoginFault::KeepAlivesOnly;
        TICQConnection icq;
        prepare(icq, peer);
        icq.StepTimeoutMs = 600;
        QSignalSpy failed(&icq, &TICQConnection::OnLoginFailed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(icq.SetActive(true));
        // The 6 s wait is ten times the 600 ms step timeout, which leaves room for a slow machine.
        QVERIFY2(failed.wait(6000), "the log-in went on while the server sent only keep-alives");
        // Coarse timers may fire a little early.
        QVERIFY(clock.elapsed() >= 500);
        QCOMPARE(icq.LastError(), QStringLiteral("The server did not answer in time."));
        QVERIFY(!icq.Active());
        QCOMPARE(peer.LoginAttempts(), 1);
    }

    // A server nobody listens on is a failed log-in; a name that does not resolve says so.
    void unreachableServers_data() {
        QTest::addColumn<QString>("server");
        // notFound picks the signal expected: true means OnServerNotFound, false means
        // OnLoginFailed.
        QTest::addColumn<bool>("notFound");
        QTest::newRow("nobody listening") << "127.0.0.1" << false;
        // A name no resolver can look up (an empty label), so that nothing leaves the machine.
        QTest::newRow("name that does not resolve") << "icq..invalid" << true;
    }
    void unreachableServers() {
        QFETCH(QString, server);
        QFETCH(bool, notFound);
        TICQConnection icq;
        icq.ServerName = server;
        // Port taken from testsupport; the first row relies on nothing listening there.
        icq.ServerPort = testsupport::freeLoopbackPort();
        icq.UIN = kMe;
        QSignalSpy notFoundSpy(&icq, &TICQConnection::OnServerNotFound);
        QSignalSpy failed(&icq, &TICQConnection::OnLoginFailed);
        QVERIFY(icq.SetActive(true));
        // Waits until exactly one of the two signals has fired in total, so a run that emits both
        // shows up at this point or in the comparison below.
        QTRY_COMPARE_WITH_TIMEOUT(notFoundSpy.count() + failed.count(), 1, 10000);
        QCOMPARE(notFoundSpy.count(), notFound ? 1 : 0);
        QVERIFY(!icq.Active());
    }

    void contactListThatCannotStart_data() {
        QTest::addColumn<QStringList>("contacts");
        // Each list holds an entry outside 1 to 4294967295 or not a plain number: a sign, zero,
        // 2^32, a blank, or "+-" placed after a valid number, which shows a single bad entry
        // rejects the whole list.
        QTest::newRow("plus and minus") << QStringList{"2002", "+-"};
        QTest::newRow("a sign") << QStringList{"+2002"};
        QTest::newRow("zero") << QStringList{"0"};
        QTest::newRow("beyond 32 bits") << QStringList{"4294967296"};
        QTest::newRow("blank") << QStringList{" "};
    }
    void contactListThatCannotStart() {
        QFETCH(QStringList, contacts);
        TICQConnection icq;
        icq.ServerName = QStringLiteral("127.0.0.1");
        icq.UIN = kMe;
        icq.Contact_List = contacts;
        // No port or peer is set: the list is rejected inside SetActive, before any connection is
        // tried, and SetActive returns false.
        QVERIFY(!icq.SetActive(true));
        QVERIFY(!icq.Active());
        QCOMPARE(icq.LastError(), QStringLiteral("Error convert Contact List"));
    }

    void contactsComeAndGo() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy online(&icq, &TICQConnection::OnUserOnLine);
        QSignalSpy changed(&icq, &TICQConnection::OnUserStatusChanged);
        QSignalSpy offline(&icq, &TICQConnection::OnUserOffLine);
        // The arrival's arguments are checked by position: number, status, two 4-byte values taken
        // from the peer's packet, and a port.
        peer.SendArrival(2002, kStatusOnline);
        QVERIFY(online.wait(5000));
        QCOMPARE(online[0][0].value<quint32>(), quint32(2002));
        QCOMPARE(online[0][1].value<quint32>(), kStatusOnline);
        QCOMPARE(online[0][2].toByteArray(), QByteArray::fromHex("c0000207"));
        QCOMPARE(online[0][3].toByteArray(), QByteArray::fromHex("0a000007"));
        QCOMPARE(online[0][4].value<quint32>(), quint32(8080));
        // The same status again is no change; another one is.
        peer.SendArrival(2002, kStatusOnline);
        peer.SendArrival(2002, kStatusOccupied);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][1].value<quint32>(), quint32(17));
        peer.SendDeparture(2002);
        QVERIFY(offline.wait(5000));
        QCOMPARE(offline[0][0].value<quint32>(), quint32(2002));
        // Neither the repeated arrival nor the departure may raise a second OnUserOnLine.
        QCOMPARE(online.count(), 1);
    }

    void messagesTravelWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        // 2000 one-byte characters fit in a single 7800-byte part; 10000 need two.
        QTest::newRow("2,000 characters") << QString(2000, u'm') << 1;
        QTest::newRow("longer than one message") << QString(10000, u'L') << 2;
        QString wide;
        // 1500 emoji at 4 UTF-16 bytes each plus 1500 accented letters at 2 bytes each make 9000
        // bytes, which is more than one part, so a part boundary falls inside this text.
        for (int i = 0; i < 3000; ++i)
            wide += i % 2 ? QStringLiteral("\u00e9") : QStringLiteral("\U0001F600");
        QTest::newRow("wide characters across a part boundary") << wide << 2;
        // Even empty text is sent as one message.
        QTest::newRow("empty") << QString() << 1;
    }
    void messagesTravelWhole() {
        QFETCH(QString, text);
        QFETCH(int, parts);
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        // Parts as large as the server's ICBM limits allow (8000 bytes less room for the headers).
        QTRY_COMPARE(icq.MessagePartBytes(), 7800);
        QSignalSpy sent(&icq, &TICQConnection::OnMessageSent);
        // One Send call yields a single non-zero id and a single OnMessageSent, however many parts
        // go over the wire.
        const quint32 id = icq.Send(3003, text);
        QVERIFY(id != 0);
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent[0][0].value<quint32>(), id);
        QCOMPARE(peer.Messages().size(), parts);
        QByteArray joined;
        for (const OscarPeer::Message& m : peer.Messages()) {
            QCOMPARE(m.to, quint32(3003));
            QCOMPARE(m.channel, quint16(1));
            joined += m.text;
        }
        // The first part's charset decides how the joined bytes are decoded: 0 as Latin-1,
        // anything else as UTF-16BE. Equality with the original proves the parts concatenate with
        // no bytes lost, added or reordered.
        const bool ascii = peer.Messages().first().charset == 0;
        QCOMPARE(ascii ? QString::fromLatin1(joined) : QStringDecoder(QStringDecoder::Utf16BE).decode(joined), text);
        // And the same text comes back whole.
        QSignalSpy received(&icq, &TICQConnection::OnMessageReceived);
        // The text is sent back in the charset the client chose (0 or 2), so the receive path is
        // tested with the same encoding.
        peer.SendText(3003, ascii ? text.toLatin1() : QStringEncoder(QStringEncoder::Utf16BE).encode(text),
                      ascii ? 0 : 2);
        QVERIFY(received.wait(5000));
        QCOMPARE(received[0][0].value<quint32>(), quint32(3003));
        QCOMPARE(received[0][1].toString(), text);
    }

    void webAddresses() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy sent(&icq, &TICQConnection::OnMessageSent);
        // A URL message goes out on channel 4, with description and address joined by a single
        // 0xFE byte, as the check below shows.
        QVERIFY(icq.SendURL(2002, QStringLiteral("our page"), QStringLiteral("http://mervo.example/")) != 0);
        QVERIFY(sent.wait(5000));
        QCOMPARE(peer.Messages().size(), 1);
        QCOMPARE(peer.Messages()[0].channel, quint16(4));
        QCOMPARE(peer.Messages()[0].text, QByteArray("our page\xfehttp://mervo.example/"));
        QSignalSpy url(&icq, &TICQConnection::OnURLReceived);
        // Incoming URL messages are split back into description (argument 1) and address (argument
        // 2).
        peer.SendUrl(2002, "look", "http://example.org/a?b=c");
        QVERIFY(url.wait(5000));
        QCOMPARE(url[0][0].value<quint32>(), quint32(2002));
        QCOMPARE(url[0][1].toString(), QStringLiteral("look"));
        QCOMPARE(url[0][2].toString(), QStringLiteral("http://example.org/a?b=c"));
    }

    void offlineMessagesAtLogIn() {
        OscarPeer peer;
        startPeer(peer);
        // The second field follows the channel numbers used above: the 1 entry arrives as a text
        // message, and the 4 entry, with its 0xFE separator, arrives as a URL.
        peer.OfflineMessages = {{2002, 1, "while you were away"}, {3003, 4, "a page\xfehttp://example.org/"}};
        TICQConnection icq;
        prepare(icq, peer);
        QSignalSpy received(&icq, &TICQConnection::OnMessageReceived);
        QSignalSpy url(&icq, &TICQConnection::OnURLReceived);
        QVERIFY(logIn(icq, peer));
        // QTRY because offline messages are delivered after log-in completes, not as part of it.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][1].toString(), QStringLiteral("while you were away"));
        QTRY_COMPARE(url.count(), 1);
        QCOMPARE(url[0][2].toString(), QStringLiteral("http://example.org/"));
        // The server is told to forget them.
        QTRY_VERIFY(std::any_of(peer.FromClient().begin(), peer.FromClient().end(), [](const auto& got) {
            return got.family == 0x0015 && got.data.mid(10, 2) == QByteArray::fromHex("3e00");
        }));
    }

    void userInformation() {
        OscarPeer peer;
        startPeer(peer);
        peer.Directory.insert(2002, anna());
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy info(&icq, &TICQConnection::OnUserInfoReceived);
        // The request id returned here must come back as argument 0 of the answer, which is how
        // callers match answers to requests.
        const quint16 id = icq.SendUserInfoRequest(2002);
        QVERIFY(info.wait(5000));
        // Arguments 2, 5 and 6 carry the nick, e-mail address and authorize flag of anna().
        QCOMPARE(info[0][0].value<quint16>(), id);
        QCOMPARE(info[0][1].value<quint32>(), quint32(2002));
        QCOMPARE(info[0][2].toString(), QStringLiteral("anna"));
        QCOMPARE(info[0][5].toString(), QStringLiteral("anna@example.org"));
        QCOMPARE(info[0][6].toBool(), true);
        QSignalSpy ext(&icq, &TICQConnection::OnUserExtInfoReceived);
        const quint16 extId = icq.SendUserExtInfoRequest(2002);
        QVERIFY(ext.wait(5000));
        QCOMPARE(ext.count(), 1);
        const QList<QVariant> e = ext[0];
        // The extended answer carries city, country, zone, state, age, sex, phone, home page and
        // about text at positions 2 to 10, each matched against anna().
        QCOMPARE(e[0].value<quint16>(), extId);
        QCOMPARE(e[1].value<quint32>(), quint32(2002));
        QCOMPARE(e[2].toString(), QStringLiteral("Lund"));
        QCOMPARE(e[3].value<quint16>(), quint16(46));
        QCOMPARE(e[4].value<quint8>(), quint8(0xFE));
        QCOMPARE(e[5].toString(), QStringLiteral("Skane"));
        QCOMPARE(e[6].value<quint16>(), quint16(33));
        QCOMPARE(e[7].value<quint8>(), quint8(1));
        QCOMPARE(e[8].toString(), QStringLiteral("+46 46 000"));
        QCOMPARE(e[9].toString(), QStringLiteral("http://anna.example.org/"));
        QCOMPARE(e[10].toString(), QStringLiteral("<b>not markup</b>"));
    }

    void directorySearch_data() {
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<QString>("nick");
        // more is what the peer reports as further results left; moreFound is the flag expected in
        // OnEndOfSearch.
        QTest::addColumn<quint32>("more");
        QTest::addColumn<QList<quint32>>("found");
        QTest::addColumn<bool>("moreFound");
        // By number, only 2002 matches; by nick, both entries named twin match, with 5 more
        // reported; an unknown nick finds no one but still ends the search.
        QTest::newRow("by number") << true << QString() << 0u << QList<quint32>{2002} << false;
        QTest::newRow("by nick, two of them and more left")
            << false << "twin" << 5u << QList<quint32>{4004, 5005} << true;
        QTest::newRow("by nick, nobody") << false << "ghost" << 0u << QList<quint32>{} << false;
    }
    void directorySearch() {
        QFETCH(bool, byNumber);
        QFETCH(QString, nick);
        QFETCH(quint32, more);
        QFETCH(QList<quint32>, found);
        QFETCH(bool, moreFound);
        OscarPeer peer;
        startPeer(peer);
        peer.Directory.insert(2002, anna());
        OscarPeer::Person twin;
        twin.nick = "twin";
        peer.Directory.insert(4004, twin);
        peer.Directory.insert(5005, twin);
        peer.MoreFound = more;
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy users(&icq, &TICQConnection::OnUserFound);
        QSignalSpy end(&icq, &TICQConnection::OnEndOfSearch);
        // A nick search passes only the nick; the other three search fields are empty.
        const quint16 id = byNumber ? icq.SendFindUserByUINRequest(2002)
                                    : icq.SendFindUserRequest(nick, QString(), QString(), QString());
        QVERIFY(end.wait(5000));
        QList<quint32> got;
        // Every result must carry the search's id, and the numbers must arrive in the order listed
        // in the data row.
        for (const QList<QVariant>& user : users) {
            QCOMPARE(user[0].value<quint16>(), id);
            got << user[1].value<quint32>();
        }
        QCOMPARE(got, found);
        QCOMPARE(end.count(), 1);
        QCOMPARE(end[0][0].value<quint16>(), id);
        QCOMPARE(end[0][1].toBool(), moreFound);
    }

    void keepAliveWhileQuiet() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        // With a 50 ms period, two keep-alives are due well within QTRY's default timeout.
        icq.KeepAliveMs = 50;
        QVERIFY(logIn(icq, peer));
        QTRY_VERIFY(peer.KeepAlives() >= 2);
    }

    // Whatever a broken or hostile server sends during a session, it ends cleanly with a reason.
    void hostileSession_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("close");
        // Builds a data frame: the fixed four-byte start, then the length as two big-endian bytes,
        // then the data. For example, 10 bytes give the length bytes 00 0a.
        const auto flap = [](const QByteArray& data) {
            return QByteArray::fromHex("2a027777") + char(data.size() >> 8) + char(data.size()) + data;
        };
        // The header declares 0xffff bytes but only 4000 follow, and the socket stays open, so the
        // session has to end from the header alone.
        QTest::newRow("huge frame length") << QByteArray::fromHex("2a027777ffff") + QByteArray(4000, 'x') << false;
        QTest::newRow("not a frame") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << false;
        QTest::newRow("SNAC cut short") << flap(QByteArray::fromHex("00030b")) << false;
        QTest::newRow("arrival with a TLV beyond its end") << flap(QByteArray::fromHex("0003000b000000000000"
                                                                                       "0432303032"
                                                                                       "0000"
                                                                                       "0001"
                                                                                       "00060040"
                                                                                       "0000"))
                                                           << false;
        QTest::newRow("message with its sender cut") << flap(QByteArray::fromHex("00040007000000000000"
                                                                                 "0102030405060708"
                                                                                 "0001"
                                                                                 "10"
                                                                                 "3230"))
                                                     << false;
        QTest::newRow("text fragment longer than its TLV") << flap(QByteArray::fromHex("00040007000000000000"
                                                                                       "0102030405060708"
                                                                                       "0001"
                                                                                       "0432303032"
                                                                                       "0000"
                                                                                       "0000"
                                                                                       "00020006"
                                                                                       "0101"
                                                                                       "00ff"
                                                                                       "0000"))
                                                           << false;
        QTest::newRow("search answer cut short") << flap(QByteArray::fromHex("00150003000000000000"
                                                                             "0001"
                                                                             "0011"
                                                                             "0f00"
                                                                             "e9030000"
                                                                             "da07"
                                                                             "0100"
                                                                             "ae01"
                                                                             "0a"
                                                                             "2000"
                                                                             "d207"))
                                                 << false;
        // A frame announcing 0x40 bytes, cut off after 4 of them; the close flag makes the peer
        // drop the connection afterwards.
        QTest::newRow("closed in the middle of a frame") << QByteArray::fromHex("2a0277770040"
                                                                                "0003000b")
                                                         << true;
        // Built by hand rather than with flap, because its frame start differs from the data
        // frames.
        QTest::newRow("sign-off: the number logged in elsewhere") << QByteArray::fromHex("2a047777000c"
                                                                                         "00010004"
                                                                                         "31303031"
                                                                                         "00090000")
                                                                  << false;
    }
    void hostileSession() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, close);
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
        peer.SendRaw(bytes);
        // Only the cut-off frame row closes the socket; in every other row the client must end the
        // session from the bytes alone.
        if (close)
            peer.CloseClient();
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(!ended[0][0].toString().isEmpty());
        QVERIFY(!icq.Active());
        // Once the session has ended, Send refuses and returns 0 instead of a message id.
        QCOMPARE(icq.Send(2002, QStringLiteral("after the end")), quint32(0));
    }

    // Packets of the families the client reads, well framed but with random contents behind a valid start: each is
    // taken, skipped or ends the session with a reason; none reads out of bounds (the sanitizers watch).
    void randomContentsNeverCrash_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("arrivals") << 0;
        QTest::newRow("departures") << 1;
        QTest::newRow("text messages") << 2;
        QTest::newRow("typed messages") << 3;
        QTest::newRow("directory answers") << 4;
        QTest::newRow("ICBM limits and acknowledgements") << 5;
    }
    void randomContentsNeverCrash() {
        QFETCH(int, kind);
        // The seed depends only on the row, so a failing row replays the same bytes on every run.
        QRandomGenerator random(quint32(1234 + kind));
        const auto bytes = [&random](int most) {
            // Returns between 0 and most random bytes, with the length itself random as well.
            QByteArray b(random.bounded(most + 1), '\0');
            for (char& c : b)
                c = char(random.bounded(256));
            return b;
        };
        const auto be16 = [](int v) {
            return QByteArray(1, char(v >> 8)) + char(v);
        };
        const auto le16 = [](int v) {
            return QByteArray(1, char(v)) + char(v >> 8);
        };
        // Wraps data in a SNAC header (family and subtype as big-endian words, then six zero
        // bytes) inside a data frame whose two-byte length covers the whole body.
        const auto snac = [&be16](int family, int subtype, const QByteArray& data) {
            const QByteArray body = be16(family) + be16(subtype) + QByteArray(6, '\0') + data;
            return QByteArray("*\x02\x00\x01", 4) + be16(int(body.size())) + body;
        };
        // A fixed sender fragment put into every generated packet; arrivals and departures use
        // only its first five bytes.
        const QByteArray user = QByteArray::fromHex("0432303032"
                                                    "0000");
        int sessions = 0;
        // 40 rounds, each with a fresh server and client, so that one session ending does not hide
        // what later inputs would do.
        for (int round = 0; round < 40; ++round) {
            OscarPeer peer;
            startPeer(peer);
            TICQConnection icq;
            prepare(icq, peer);
            QVERIFY(logIn(icq, peer));
            ++sessions;
            // Information requests are left open before the noise, so directory answers arrive
            // while the client has requests outstanding.
            for (quint32 uin : {2002u, 3003u}) {
                icq.SendUserInfoRequest(uin);
                icq.SendUserExtInfoRequest(uin);
            }
            QByteArray packet;
            switch (kind) {
            case 0:
            case 1:
                packet = snac(3, kind == 0 ? 0x0B : 0x0C, user.left(5) + bytes(4) + bytes(60));
                break;
            case 2:
                packet =
                    snac(4, 7, bytes(8) + be16(1) + user + be16(random.bounded(3)) + be16(2) + be16(40) + bytes(40));
                break;
            case 3:
                // Channel 4 message: a type 5 TLV of length 30 holding random bytes.
                packet = snac(4, 7, bytes(8) + be16(4) + user + be16(0) + be16(5) + be16(30) + bytes(30));
                break;
            case 4: {
                const int subtypes[] = {0x0104, 0x00C8, 0x00DC, 0x00E6, 0x01A4, 0x01AE, 0x0041};
                // The body is 10 fixed-layout bytes plus up to 80 random ones; it is wrapped in a
                // type 1 TLV whose length is body size + 2, because the little-endian size word
                // inside is counted too. For example, a 50-byte body gives the TLV length 52 and
                // the inner size 50.
                const QByteArray body = QByteArray::fromHex("e9030000") + le16(random.bounded(2) ? 0x07DA : 0x0041) +
                                        le16(1 + random.bounded(4)) + le16(subtypes[random.bounded(7)]) + bytes(80);
                packet = snac(0x15, 3, be16(1) + be16(int(body.size()) + 2) + le16(int(body.size())) + body);
                break;
            }
            default:
                // Row 5: family 4, subtype 0x05 or 0x0C, with up to 20 random bytes.
                packet = snac(4, random.bounded(2) ? 0x05 : 0x0C, bytes(20));
            }
            QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
            QSignalSpy received(&icq, &TICQConnection::OnMessageReceived);
            peer.SendRaw(packet);
            peer.SendText(3003, "after the noise");
            // Passes once the session has ended or the follow-up text has come through.
            QTRY_VERIFY(ended.count() == 1 ||
                        std::any_of(received.begin(), received.end(), [](const QList<QVariant>& args) {
                            return args[1].toString() == QStringLiteral("after the noise");
                        }));
            // An ended session must leave the client inactive, and a session that did not end must
            // still be active.
            QCOMPARE(icq.Active(), ended.isEmpty());
        }
        QCOMPARE(sessions, 40);
    }

    // A server that stops reading while it draws answers out (each "end of offline messages" makes the client
    // confirm it) ends the session once the cap is queued; the client does not grow with what the server sends.
    void serverThatNeverReadsEndsTheSession() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
        peer.StopReading();
        // SNAC(15,03) with the meta type 0x0042, "no more offline messages".
        const QByteArray reply = QByteArray::fromHex("2a0277770018"
                                                     "00150003000000000000"
                                                     "0001000a"
                                                     "0800e903000042000100");
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += reply;
        // Taken before the flood, so that only growth caused by it is measured.
        const qint64 before = peakKiB();
        // 400,000 replies (12 MB) paced so that the peer's own buffer stays small; each draws a request out.
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
        // Stops at 200 bursts, when the session ends, or after 120 s, whichever comes first.
        while (sent < 200 && ended.isEmpty() && clock.elapsed() < 120000) {
            // Sends only while less than 256 KiB waits in the peer's buffer, so the measured
            // growth belongs to the client rather than to the peer.
            if (peer.PendingToClient() < 256 * 1024) {
                peer.SendRaw(burst);
                ++sent;
            }
            // Lets the client read and answer between sends for up to 5 ms.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        const qint64 rise = peakKiB() - before;
        qInfo("%d bursts sent before the end; peak memory up %lld KiB", sent, rise);
        // The end must be caused by the client's outgoing cap, recognised by its reason text; the
        // last error is printed if the check fails.
        QVERIFY2(ended[0][0].toString().contains(QStringLiteral("stopped taking")), qPrintable(icq.LastError()));
        QVERIFY(!icq.Active());
        // 48 MiB is far below the 12 MB of replies times the answers each one draws out.
        QVERIFY2(rise < 48 * 1024, qPrintable(QStringLiteral("peak memory rose by %1 KiB").arg(rise)));
    }

    // Presence of numbers that are no contacts is passed over: no event, no entry kept, the session goes on
    // and a contact's arrival after the flood still counts.
    void presenceOfStrangersIsIgnored() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        // Plain counters connected to the signals: they must stay at zero for changes and
        // departures, whatever the flood contains.
        int online = 0, changed = 0, offline = 0;
        connect(&icq, &TICQConnection::OnUserOnLine, this, [&online] { ++online; });
        connect(&icq, &TICQConnection::OnUserStatusChanged, this, [&changed] { ++changed; });
        connect(&icq, &TICQConnection::OnUserOffLine, this, [&offline] { ++offline; });
        QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
        // SNAC(03,0B) with 700 users each, every one a different stranger with a status TLV.
        quint32 next = 10000000;
        // Names count up from 10000000, all eight digits long, so each entry is 1 + 8 + 8 + 4 = 21
        // bytes; 700 entries plus the 10-byte SNAC header make a body of 14,710 bytes, which fits
        // the two-byte frame length.
        const auto arrivals = [&next](int subtype) {
            QByteArray users;
            for (int i = 0; i < 700; ++i) {
                const QByteArray name = QByteArray::number(next++);
                users += char(name.size()) + name + QByteArray::fromHex("0000000100060004") +
                         QByteArray::fromHex("00000011");
            }
            const QByteArray body =
                QByteArray::fromHex("0003") + char(0) + char(subtype) + QByteArray::fromHex("000000000000") + users;
            return QByteArray::fromHex("2a027777") + char(body.size() >> 8) + char(body.size()) + body;
        };
        const qint64 before = peakKiB();
        int sent = 0;
        // Up to 400 frames, that is 280,000 distinct strangers, paced by the same 256 KiB limit as
        // above.
        while (sent < 400 && ended.isEmpty()) {
            if (peer.PendingToClient() < 256 * 1024) {
                peer.SendRaw(arrivals(0x0B));
                ++sent;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // A real contact arriving after the flood must still raise OnUserOnLine once.
        peer.SendArrival(2002, 0);
        QTRY_COMPARE(online, 1);
        const qint64 rise = peakKiB() - before;
        qInfo("%u strangers announced; peak memory up %lld KiB", next - 10000000, rise);
        // If entries for strangers were kept, growth would follow the 280,000 numbers; the cap
        // here is 32 MiB.
        QVERIFY2(rise < 32 * 1024, qPrintable(QStringLiteral("peak memory rose by %1 KiB").arg(rise)));
        QCOMPARE(changed, 0);
        QCOMPARE(offline, 0);
        QCOMPARE(ended.count(), 0);
        QVERIFY(icq.LoggedIn());
    }

    // Families, subtypes and channels the client does not know are passed over; the session goes on.
    void unknownTrafficIsSkipped() {
        OscarPeer peer;
        startPeer(peer);
        TICQConnection icq;
        prepare(icq, peer);
        QVERIFY(logIn(icq, peer));
        QSignalSpy received(&icq, &TICQConnection::OnMessageReceived);
        QSignalSpy ended(&icq, &TICQConnection::OnSessionEnded);
        // Unknown family 0x0099: a declared length of 16 covers the 10-byte SNAC header and 6 data
        // bytes.
        peer.SendRaw(QByteArray::fromHex("2a0277770010"
                                         "00990001000000000000"
                                         "010203040506"));
        // A frame on a channel the client does not handle, followed by an empty frame with length
        // 0, then a known family with subtype 0xff.
        peer.SendRaw(QByteArray::fromHex("2a0677770002"
                                         "abcd"));
        peer.SendRaw(QByteArray::fromHex("2a057777"
                                         "0000"));
        peer.SendRaw(QByteArray::fromHex("2a027777000c"
                                         "000400ff000000000000"
                                         "beef"));
        // A text sent after the unknown frames shows the client kept its place in the stream; on
        // failure the last error is printed.
        peer.SendText(2002, "still here");
        QVERIFY2(received.wait(5000), qPrintable(icq.LastError()));
        QCOMPARE(received[0][1].toString(), QStringLiteral("still here"));
        QCOMPARE(ended.count(), 0);
        QVERIFY(icq.LoggedIn());
    }
};

// The tests need an event loop but no GUI application; including the moc output is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIcqConnection)
#include "tst_icqconnection.moc"
