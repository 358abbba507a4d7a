// SPDX-License-Identifier: GPL-3.0-or-later
// The About window: its news line asked of a local HTTP server only when connected, shown, scrolled or
// replaced by the error line, and abandoned when the window closes.
#include "LoopbackHttp.h"
#include "TestSupport.h"
#include "appearance/AboutWindow.h"
#include "core/Accounts.h"
#include "core/MainState.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::httpAnswer;
using testsupport::LoopbackHttp;

namespace {

const QString kWaiting = QStringLiteral("Please wait while downloading NEWS from Olbrant server...");
const QString kOffline = QStringLiteral("You must be connected to Internet to retreive NEWS from Olbrant server...");
const QString kFailed =
    QStringLiteral("An error as occured when retreiving news from Olbrant server...Please retry later...");

// A main state over its own settings file, whose news address is the given one.
struct Fixture {
    QTemporaryDir dir;
    core::MainState state;

    explicit Fixture(bool connected, const QString& url, const QByteArray& moreMain = {}) {
        state.AppDir = dir.path() + u'/';
        state.IsConnected = connected;
        state.SkinText.FontColor = 0x000080; // Low: maroon
        state.SkinHue.FontColor = 0x00FF00;  // High: lime
        testsupport::writeFile(state.AppDir + QStringLiteral("Mervo.ini"),
                               "[Main]\nNewsURL=" + url.toUtf8() + "\n" + moreMain);
    }

    // Made and shown as the tray menu's opener does; released by the test's end if still open.
    QPointer<TForm10> open() {
        auto* form = new TForm10(state);
        form->show();
        return form;
    }
};

// A server whose answer never ends: after a chunked head it sends chunks, as fast as the connection takes
// them (Flood) or one small one at each tick of Drip, until Limit bytes or the client leaves.
class EndlessChunks : public QObject {
public:
    qint64 Limit = 0;
    int DripMs = 0;
    qint64 Sent = 0;
    int Connections = 0;
    QTimer Drip;

    EndlessChunks() {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                Accept(socket);
        });
    }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/news.txt").arg(FServer.serverPort())); }

private:
    void Accept(QTcpSocket* socket) {
        ++Connections;
        FSocket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            FHead += socket->readAll();
            if (!FHead.contains("\r\n\r\n") || FStarted)
                return;
            FStarted = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
            if (DripMs > 0) {
                connect(&Drip, &QTimer::timeout, this, [this] { Send("1\r\nx\r\n"); });
                Drip.start(DripMs);
            } else {
                Flood();
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (DripMs == 0)
                Flood();
        });
    }
    void Send(const QByteArray& bytes) {
        if (FSocket && FSocket->state() == QAbstractSocket::ConnectedState && Sent < Limit) {
            FSocket->write(bytes);
            Sent += bytes.size();
        }
    }
    // Keeps a megabyte queued: the server itself must not be what grows.
    void Flood() {
        static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'n') + "\r\n";
        while (FSocket && FSocket->bytesToWrite() < 1024 * 1024 && Sent < Limit &&
               FSocket->state() == QAbstractSocket::ConnectedState)
            Send(chunk);
    }

    QTcpServer FServer;
    QPointer<QTcpSocket> FSocket;
    QByteArray FHead;
    bool FStarted = false;
};

// A field of the process's status in kB: VmRSS, what it holds now; VmHWM, its peak since last reset.
qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Closes a window left open by a failed check, so that the next test starts with none.
struct CloseLeft {
    ~CloseLeft() { delete Form10; }
};

} // namespace

class TestAboutWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::bypassProxies(); }

    void looksAsAnAboutWindow() {
        CloseLeft cleanup;
        LoopbackHttp server;
        Fixture fixture(false, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->windowTitle(), QStringLiteral("About Mervo"));
        QCOMPARE(form->size(), QSize(377, 155));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->Label1->text(), QStringLiteral("Mervo"));
        QVERIFY(form->Label1->font().bold());
        QVERIFY2(QRegularExpression(QStringLiteral("^Version v\\d+(\\.\\d+)*, licence GPL-3\\.0-or-later$"))
                     .match(form->Label2->text())
                     .hasMatch(),
                 qPrintable(form->Label2->text()));
        // The licence shares the version's line: it fits the panel as it is.
        QVERIFY(form->Label2->sizeHint().width() <= form->Panel1->contentsRect().width());
        QVERIFY(!form->Label3->text().isEmpty());
        QCOMPARE(form->VrShadowButton2->text(), QStringLiteral("Skin Infos"));
        QCOMPARE(form->VrShadowButton2->OutlineColor(), QColor(0, 255, 0));
        QCOMPARE(form->VrMatrix1->Cells(), 33);
        QCOMPARE(form->VrMatrix1->ScrollInterval(), 250);
        QCOMPARE(form->VrMatrix1->LedsLow(), QColor(128, 0, 0));
        QCOMPARE(form->VrMatrix1->LedsHigh(), QColor(0, 255, 0));
        QVERIFY(form->VrMatrix1->Scrolling());
        QVERIFY(!form->GrabNews->isVisible());
        QCOMPARE(form->GrabNews->text(), QStringLiteral("Grabnews"));
    }

    void offlineNeverAsks() {
        CloseLeft cleanup;
        LoopbackHttp server;
        Fixture fixture(false, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QCOMPARE(form->VrMatrix1->Text(), kOffline);
        QVERIFY(!form->GrabNews->isChecked());
        QVERIFY(!form->Timer1->isActive());
        // Well past the second after which a connected opening would have asked.
        QTest::qWait(1600);
        QCOMPARE(server.Connections, 0);
        QCOMPARE(form->VrMatrix1->Text(), kOffline);
    }

    void onlineShowsTheNewsAndScrollsIt() {
        CloseLeft cleanup;
        LoopbackHttp server;
        server.Answer = [](const QByteArray&) {
            return httpAnswer(200, "Mervo 9 is out: faster checks and new skins for everyone.",
                              "Content-Type: application/octet-stream\r\n");
        };
        Fixture fixture(true, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QCOMPARE(form->VrMatrix1->Text(), kWaiting);
        // The request waits for the window's one-second timer.
        QVERIFY(!form->GrabNews->isChecked());
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Timer1->interval(), 1000);
        QCOMPARE(server.Connections, 0);

        const QString news = QStringLiteral("Mervo 9 is out: faster checks and new skins for everyone.");
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), news, 10000);
        QCOMPARE(server.Heads.size(), 1);
        const QByteArray head = server.Heads.first();
        QVERIFY2(head.startsWith("GET /news.txt HTTP/1.1"), head.constData());
        QCOMPARE(testsupport::headerOf(head, "Accept"), QByteArray("*/*"));
        QCOMPARE(testsupport::headerOf(head, "Cache-Control"), QByteArray("no-cache"));
        QVERIFY(testsupport::headerOf(head, "Authorization").isEmpty());

        // The news goes by: what the cells show moves along the text.
        const QString tape = news + QString(33, u' ') + news;
        const QString before = form->VrMatrix1->VisibleText();
        QVERIFY(tape.contains(before));
        QTRY_VERIFY(form->VrMatrix1->VisibleText() != before);
        QVERIFY(tape.contains(form->VrMatrix1->VisibleText()));

        // One download per opening.
        QTest::qWait(1500);
        QCOMPARE(server.Heads.size(), 1);
    }

    void newsIsPlainText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lines and tabs") << QByteArray("First line\r\n\tsecond  line\n")
                                        << QStringLiteral("First line second line");
        QTest::newRow("escape and bell") << QByteArray("\x1b[31mred\x07 alert") << QStringLiteral("[31mred alert");
        QTest::newRow("markup stays text") << QByteArray("<b>bold</b> &amp;") << QStringLiteral("<b>bold</b> &amp;");
        QTest::newRow("UTF-8 and marks") << QByteArray("\xef\xbb\xbf"
                                                       "caf\xc3\xa9 \xe2\x80\xae"
                                                       "ok")
                                         << QString::fromUtf8("caf\xc3\xa9 ok");
    }

    void newsIsPlainText() {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        CloseLeft cleanup;
        LoopbackHttp server;
        server.Answer = [body](const QByteArray&) {
            return httpAnswer(200, body, "Content-Type: text/html\r\n");
        };
        Fixture fixture(true, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), shown, 10000);
    }

    void failuresShowTheErrorLine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("moreMain");
        QTest::addColumn<bool>("asked");
        const QByteArray big(70 * 1024, 'x');
        const QString local = QStringLiteral("http://127.0.0.1:%1/news.txt");
        QTest::newRow("server error") << local << httpAnswer(500, "oops") << QByteArray() << true;
        QTest::newRow("not found") << local << httpAnswer(404, "gone") << QByteArray() << true;
        QTest::newRow("asks a password we lack")
            << local << httpAnswer(401, "no", "WWW-Authenticate: Basic realm=\"news\"\r\n") << QByteArray() << true;
        QTest::newRow("declared body over the cap") << local << httpAnswer(200, big) << QByteArray() << true;
        QTest::newRow("undeclared body over the cap")
            << local << httpAnswer(200, big, {}, false) << QByteArray() << true;
        QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%2/news.txt") << QByteArray() << QByteArray()
                                      << false;
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << QByteArray() << QByteArray() << false;
        QTest::newRow("ftp address") << QStringLiteral("ftp://127.0.0.1:%1/news.txt") << QByteArray() << QByteArray()
                                     << false;
        // No address at all is no failure: tst_aboutnewsdefault shows the window's own line then.
        QTest::newRow("password that does not decipher")
            << local << httpAnswer(200, "news") << QByteArray("NewsUser=reader\nNewsPassword=Q\n") << false;
    }

    void failuresShowTheErrorLine() {
        QFETCH(QString, url);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, moreMain);
        QFETCH(bool, asked);
        CloseLeft cleanup;
        LoopbackHttp server;
        server.Answer = [answer](const QByteArray&) {
            return answer;
        };
        const QString address = QString(url)
                                    .replace(QStringLiteral("%1"), QString::number(server.Url().port()))
                                    .replace(QStringLiteral("%2"), QString::number(testsupport::freeLoopbackPort()));
        Fixture fixture(true, address, moreMain);
        QPointer<TForm10> form = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), kFailed, 10000);
        QCOMPARE(server.Connections > 0, asked);
        // The window stays usable: the line goes on scrolling and the button answers.
        QVERIFY(form->VrMatrix1->Scrolling());
        QVERIFY(form->isVisible());
    }

    void credentialsGoAsBasicAfterAsking_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accepted") << QStringLiteral("s3cret word") << QStringLiteral("members only");
        QTest::newRow("refused") << QStringLiteral("wrong") << kFailed;
    }

    void credentialsGoAsBasicAfterAsking() {
        QFETCH(QString, password);
        QFETCH(QString, shown);
        CloseLeft cleanup;
        LoopbackHttp server;
        const QByteArray expected = "Basic " + QByteArray("reader:s3cret word").toBase64();
        server.Answer = [expected](const QByteArray& head) {
            if (testsupport::headerOf(head, "Authorization") == expected)
                return httpAnswer(200, "members only");
            return httpAnswer(401, "who?", "WWW-Authenticate: Basic realm=\"news\"\r\n");
        };
        const QByteArray stored = core::CryptMe(QStringLiteral("E"), password).toLatin1();
        Fixture fixture(true, server.Url().toString(), "NewsUser=reader\nNewsPassword=" + stored + "\n");
        QPointer<TForm10> form = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), shown, 10000);
        // Asked first without them, then once with them, never again after a refusal.
        QTest::qWait(300);
        QCOMPARE(server.Heads.size(), 2);
        QVERIFY(testsupport::headerOf(server.Heads.at(0), "Authorization").isEmpty());
        QVERIFY(!server.Heads.at(0).contains("s3cret") && !server.Heads.at(0).contains(password.toUtf8()));
        QVERIFY(testsupport::headerOf(server.Heads.at(1), "Authorization").startsWith("Basic "));
    }

    // A redirect may lead to another host (here another port): it never gets the credentials.
    void credentialsStayWithTheirHost() {
        CloseLeft cleanup;
        LoopbackHttp elsewhere;
        elsewhere.Answer = [](const QByteArray& head) {
            if (!testsupport::headerOf(head, "Authorization").isEmpty())
                return httpAnswer(200, "took the password");
            return httpAnswer(401, "who?", "WWW-Authenticate: Basic realm=\"news\"\r\n");
        };
        LoopbackHttp server;
        server.Answer = [to = elsewhere.Url().toEncoded()](const QByteArray&) {
            return httpAnswer(302, {}, "Location: " + to + "\r\n");
        };
        const QByteArray stored = core::CryptMe(QStringLiteral("E"), QStringLiteral("s3cret")).toLatin1();
        Fixture fixture(true, server.Url().toString(), "NewsUser=reader\nNewsPassword=" + stored + "\n");
        QPointer<TForm10> form = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), kFailed, 10000);
        QCOMPARE(server.Heads.size(), 1);
        QCOMPARE(elsewhere.Heads.size(), 1);
        QVERIFY(testsupport::headerOf(elsewhere.Heads.first(), "Authorization").isEmpty());
    }

    void closingBeforeTheRequestSendsNone() {
        CloseLeft cleanup;
        LoopbackHttp server;
        Fixture fixture(true, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->Timer1->isActive());
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QTest::qWait(1500);
        QCOMPARE(server.Connections, 0);
    }

    void closingDuringADownloadAbandonsIt() {
        CloseLeft cleanup;
        LoopbackHttp server;
        server.KeepOpen = true;
        server.Answer = [](const QByteArray&) {
            return httpAnswer(200, "partial...", {}, false).replace("\r\n\r\n", "\r\nContent-Length: 40\r\n\r\n");
        };
        Fixture fixture(true, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_COMPARE_WITH_TIMEOUT(server.Heads.size(), 1, 10000);
        QTest::qWait(100);
        QCOMPARE(form->VrMatrix1->Text(), kWaiting);
        // What the download hands on while and after the window goes; the spies outlive it.
        QSignalSpy done(form->HTTPGet1, &THTTPGet::DoneString);
        QSignalSpy failed(form->HTTPGet1, &THTTPGet::Error);
        QVERIFY(form->HTTPGet1->Busy());

        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form10 == nullptr);
        // The connection is dropped rather than read to its end, and neither the text nor a failure was
        // delivered on the way out.
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenSockets(), 0, 5000);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void abortedDownloadDeliversNothing() {
        LoopbackHttp server;
        server.KeepOpen = true;
        server.Answer = [](const QByteArray&) {
            return httpAnswer(200, "partial...", {}, false).replace("\r\n\r\n", "\r\nContent-Length: 20\r\n\r\n");
        };
        THTTPGet get;
        QSignalSpy done(&get, &THTTPGet::DoneString);
        QSignalSpy failed(&get, &THTTPGet::Error);
        get.URL = server.Url();
        QVERIFY(get.GetString());
        QVERIFY(!get.GetString());
        QTRY_COMPARE_WITH_TIMEOUT(server.Heads.size(), 1, 10000);
        get.Abort();
        QVERIFY(!get.Busy());
        server.FinishAll("0123456789");
        QTest::qWait(300);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    // A chunked body that never ends is cut at the cap, and what waits to be read stays small whatever the
    // framing: the process's peak memory stays near where it was.
    void endlessChunkedBodyStopsAtTheCap() {
        EndlessChunks server;
        server.Limit = qint64(400) * 1024 * 1024;
        // The peak starts again from what the process holds now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 rest = statusKb("VmRSS:");
        QVERIFY(rest > 0);
        THTTPGet get;
        QSignalSpy done(&get, &THTTPGet::DoneString);
        QSignalSpy failed(&get, &THTTPGet::Error);
        get.URL = server.Url();
        QVERIFY(get.GetString());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(done.size(), 0);
        QVERIFY(!get.Busy());
        const qint64 peak = statusKb("VmHWM:");
        QVERIFY2(
            peak - rest < 100 * 1024,
            qPrintable(
                QStringLiteral("%1 kB over %2 kB at rest, %3 bytes sent").arg(peak - rest).arg(rest).arg(server.Sent)));
        // Cut off well before the server's own limit.
        QVERIFY2(server.Sent < 64 * 1024 * 1024, qPrintable(QString::number(server.Sent)));
    }

    // A server that drips a byte at a time never lets the idle time-out fire; the whole answer's deadline
    // ends the news request, and the About window shows the error line.
    void drippingNewsEndsAtTheDeadline() {
        CloseLeft cleanup;
        EndlessChunks server;
        server.Limit = 1024 * 1024;
        server.DripMs = 100;
        Fixture fixture(true, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        form->HTTPGet1->DeadlineMs = 2500;
        QTRY_VERIFY_WITH_TIMEOUT(server.Sent > 0, 10000);
        QCOMPARE(form->VrMatrix1->Text(), kWaiting);
        QTRY_COMPARE_WITH_TIMEOUT(form->VrMatrix1->Text(), kFailed, 10000);
        QVERIFY(!form->HTTPGet1->Busy());
        QCOMPARE(server.Connections, 1);
    }

    void skinInfosPausesTheLineWhileItShows_data() {
        QTest::addColumn<bool>("hooked");
        QTest::newRow("skin information window") << true;
        QTest::newRow("none given") << false;
    }

    void skinInfosPausesTheLineWhileItShows() {
        QFETCH(bool, hooked);
        CloseLeft cleanup;
        LoopbackHttp server;
        Fixture fixture(false, server.Url().toString());
        QPointer<TForm10> form = fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QList<QWidget*> owners;
        bool scrollingMeanwhile = true;
        if (hooked) {
            form->ShowSkinInfos = [&](QWidget* owner) {
                owners.append(owner);
                scrollingMeanwhile = form->VrMatrix1->Scrolling();
            };
        }
        QTest::mouseClick(form->VrShadowButton2, Qt::LeftButton);
        QCOMPARE(owners.size(), hooked ? 1 : 0);
        if (hooked) {
            QCOMPARE(owners.first(), form.data());
            QVERIFY(!scrollingMeanwhile);
        }
        QVERIFY(form->VrMatrix1->Scrolling());
    }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
