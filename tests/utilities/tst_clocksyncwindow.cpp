// SPDX-License-Identifier: GPL-3.0-or-later
// The clock window against a scripted time server: the answer shown, the clock set to it later, refusals.
#include "TestSupport.h"
#include "utilities/ClockSyncWindow.h"

#include <QLocale>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <ctime>

using namespace utilities;

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The four bytes a time server sends for the instant.
QByteArray rfc868(const QDateTime& instant) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(instant.toSecsSinceEpoch() + 2208988800LL), bytes.data());
    return bytes;
}

// Answers every connection with the bytes it holds at that moment, then closes.
struct TimeServer {
    QTcpServer server;
    QByteArray answer;
    TimeServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                client->write(answer);
                client->disconnectFromHost();
            }
        });
    }
};
} // namespace

class TestClockSyncWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<core::MainState> state;
    TimeServer peer;
    platform::FakeClockSetter* setter = nullptr;
    qint64 monotonic = 0;

    QPointer<TForm6> open() {
        auto owned = std::make_unique<platform::FakeClockSetter>();
        setter = owned.get();
        auto* form = new TForm6(*state, std::move(owned));
        form->WSTimeClient1->Addr = QStringLiteral("127.0.0.1");
        form->WSTimeClient1->Port = peer.server.serverPort();
        form->WSTimeClient1->TimeOutMs = 2000;
        form->Monotonic = [this] {
            return monotonic;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the clock window was not exposed");
        return form;
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8)); }

private slots:
    void initTestCase() {
        // A zone with daylight saving, so that summer and winter answers show different offsets.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // A locale of fixed formats, so that the line shown can be compared with a fixed text.
        QLocale::setDefault(QLocale::c());
    }
    void init() {
        state = std::make_unique<core::MainState>();
        monotonic = 0;
    }
    void cleanup() { delete Form6; }

    void answerIsShownThenTheClockIsSetTwentySecondsLater() {
        peer.answer = QByteArray::fromHex("E7000000");
        QPointer<TForm6> form = open();
        QCOMPARE(form->VrMatrix1->Text(), QStringLiteral("Click <Get Time> to begin..."));
        QVERIFY(!form->SetButton->isEnabled());
        click(form->VrShadowButton1);
        QTRY_VERIFY(form->SetButton->isEnabled());
        const QDateTime answer = utc(2022, 10, 23, 18, 1, 36);
        // Universal time named as such, never with the local zone's name (here CET).
        QCOMPARE(form->VrMatrix1->Text(), QStringLiteral("23 Oct 2022 18:01:36 UTC Greenwich Time"));
        QCOMPARE(form->VrClock2->Time(), QTime(20, 1, 36));

        monotonic += 20000;
        QTRY_COMPARE(form->VrClock2->Time(), QTime(20, 1, 56));
        click(form->SetButton);
        QCOMPARE(setter->Asked, QList<QDateTime>{answer.addSecs(20)});
        QCOMPARE(form->VrMatrix1->Text(), QStringLiteral("System clock set successfully"));
        QVERIFY(form->SetButton->isEnabled());
    }

    // Central European time is an hour ahead of UTC in winter and two in summer.
    void daylightSavingMovesTheLocalClock_data() {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QTime>("shown");
        QTest::newRow("winter") << utc(2022, 1, 10, 12, 0, 0) << QTime(13, 0, 0);
        QTest::newRow("summer") << utc(2022, 7, 10, 12, 0, 0) << QTime(14, 0, 0);
        QTest::newRow("just before the spring change") << utc(2022, 3, 27, 0, 59, 59) << QTime(1, 59, 59);
        QTest::newRow("just after the spring change") << utc(2022, 3, 27, 1, 0, 0) << QTime(3, 0, 0);
    }
    void daylightSavingMovesTheLocalClock() {
        QFETCH(QDateTime, instant);
        QFETCH(QTime, shown);
        peer.answer = rfc868(instant);
        QPointer<TForm6> form = open();
        click(form->VrShadowButton1);
        QTRY_VERIFY(form->SetButton->isEnabled());
        QCOMPARE(form->VrClock2->Time(), shown);
    }

    void refusalResetsTheInternetClock() {
        peer.answer = QByteArray::fromHex("E7000000");
        QPointer<TForm6> form = open();
        setter->Refuse = true;
        click(form->VrShadowButton1);
        QTRY_VERIFY(form->SetButton->isEnabled());
        click(form->SetButton);
        QCOMPARE(setter->Asked.size(), 1);
        QCOMPARE(form->VrMatrix1->Text(), QStringLiteral("Error when setting system time (not allowed)"));
        QCOMPARE(form->VrClock2->Time(), QTime(0, 0, 0));
        QVERIFY(!form->SetButton->isEnabled());
        QVERIFY(!form->VrTimer1->isActive());
        click(form->SetButton);
        QCOMPARE(setter->Asked.size(), 1);
    }

    void shortAnswerIsAnError() {
        peer.answer = QByteArray::fromHex("E700");
        QPointer<TForm6> form = open();
        click(form->VrShadowButton1);
        QTRY_VERIFY(form->VrMatrix1->Text().startsWith(QStringLiteral("An error is occured... (")));
        // The whole message stands in the window, not only as it scrolls through the LED line.
        QVERIFY(form->VrMatrix1->Text().size() > form->VrMatrix1->Cells());
        QCOMPARE(form->lblStatus->text(), form->VrMatrix1->Text());
        QVERIFY(form->lblStatus->isVisible());
        QCOMPARE(form->VrMatrix1->toolTip(), form->VrMatrix1->Text());
        QVERIFY(!form->SetButton->isEnabled());
        QCOMPARE(form->VrClock2->Time(), QTime(0, 0, 0));
    }

    // The server comes from the settings file, with its port when one is given.
    void serverComesFromTheSettings_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("port");
        QTest::newRow("no setting") << QString() << "time.nist.gov" << 37;
        QTest::newRow("host") << "time.example"
                              << "time.example" << 37;
        QTest::newRow("host and port") << "127.0.0.1:3737"
                                       << "127.0.0.1" << 3737;
    }
    void serverComesFromTheSettings() {
        QFETCH(QString, setting);
        QFETCH(QString, addr);
        QFETCH(int, port);
        QTemporaryDir dir;
        state->AppDir = dir.path() + u'/';
        if (!setting.isEmpty())
            testsupport::writeFile(dir.filePath(QStringLiteral("Mervo.ini")),
                                   "[Main]\nTimeServer=" + setting.toUtf8() + "\n");
        TForm6 form(*state, std::make_unique<platform::FakeClockSetter>());
        QCOMPARE(form.WSTimeClient1->Addr, addr);
        QCOMPARE(int(form.WSTimeClient1->Port), port);
    }

    // The server in use is shown; another typed there is asked from then on and kept in the settings file.
    void serverIsShownAndCanBeChanged() {
        QTemporaryDir dir;
        state->AppDir = dir.path() + u'/';
        testsupport::writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nTimeServer=time.example\n");
        TimeServer other;
        other.answer = rfc868(utc(2024, 1, 15, 10, 0, 0));
        QPointer<TForm6> form = open();
        QCOMPARE(form->edtServer->text(), QStringLiteral("time.example"));
        const QString typed = QStringLiteral("127.0.0.1:%1").arg(other.server.serverPort());
        // The user clicks into the field, replaces its text and leaves it with Tab.
        QTest::mouseClick(form->edtServer, Qt::LeftButton);
        QTRY_VERIFY(form->edtServer->hasFocus());
        form->edtServer->selectAll();
        QTest::keyClicks(form->edtServer, typed);
        QTest::keyClick(form->edtServer, Qt::Key_Tab);
        QCOMPARE(int(form->WSTimeClient1->Port), int(other.server.serverPort()));
        QCOMPARE(core::Settings(state->AppDir).Text(core::keys::TimeServer, core::Reader::ClockWindow), typed);
        click(form->VrShadowButton1);
        QTRY_VERIFY(form->SetButton->isEnabled());
        QVERIFY2(form->VrMatrix1->Text().contains(QStringLiteral("10:00:00")), qPrintable(form->VrMatrix1->Text()));
    }

    void closingReleasesTheWindow() {
        peer.answer = QByteArray::fromHex("E7000000");
        QPointer<TForm6> form = open();
        click(form->VrShadowButton1);
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form6 == nullptr);
    }
};

QTEST_MAIN(TestClockSyncWindow)
#include "tst_clocksyncwindow.moc"
