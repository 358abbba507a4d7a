// SPDX-License-Identifier: GPL-3.0-or-later
// The real sound player, talking character, tray icon and address probe, as far as a headless machine allows.
#include "TestSupport.h"
#include "platform/CharacterAgent.h"
#include "platform/NetworkProbe.h"
#include "platform/SoundPlayer.h"
#include "platform/TrayIcon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

namespace {
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A PCM WAV header with the given byte rate and data length, optionally with an extra chunk before "fmt ".
QByteArray wav(quint32 byteRate, quint32 dataBytes, bool extraChunk = false) {
    QByteArray fmt;
    fmt += QByteArray::fromHex("01000100"); // PCM, mono
    fmt += le32(byteRate / 2);              // sample rate
    fmt += le32(byteRate);
    fmt += QByteArray::fromHex("02001000"); // block align 2, 16 bits
    QByteArray body = "WAVE";
    if (extraChunk)
        body += "LIST" + le32(3) + "abc" + '\0';
    body += "fmt " + le32(quint32(fmt.size())) + fmt;
    body += "data" + le32(dataBytes) + QByteArray(int(dataBytes), '\0');
    return "RIFF" + le32(quint32(body.size())) + body;
}

QString writeTemp(QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    testsupport::writeFile(path, content);
    return path;
}

// Runs the ip command; its output is kept for the failure message.
bool runIp(const QString& ip, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ip, arguments);
    const bool ok =
        process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

QWidget* characterWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"CharacterWindow")
            return w;
    return nullptr;
}
} // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT
private slots:
    void wavDuration_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ms");
        QTest::newRow("half a second") << wav(8000, 4000) << 500;
        QTest::newRow("chunk before fmt") << wav(44100, 44100, true) << 1000;
        QTest::newRow("not a wave") << QByteArray("hello world, no RIFF here") << -1;
        QTest::newRow("cut after the header") << wav(8000, 4000).left(20) << -1;
        QTest::newRow("zero byte rate") << wav(0, 4000) << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void wavDuration() {
        QFETCH(QByteArray, content);
        QFETCH(int, ms);
        QTemporaryDir dir;
        QCOMPARE(platform::WavDurationMs(writeTemp(dir, QStringLiteral("s.wav"), content)), ms);
    }

    void audioAsExpected() {
        // The null-sink run says it provides an output; the plain run has none on this machine.
        if (qEnvironmentVariableIntValue("MERVO_EXPECT_AUDIO") == 1)
            QVERIFY(platform::HasAudioOutput());
        else if (platform::HasAudioOutput())
            qInfo("an audio output is present: sounds and speech play for real");
    }

    void soundFinishesOnceAndNeverInsidePlay_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("a short silent wave") << "silent";
        QTest::newRow("garbage file") << "junk";
        QTest::newRow("the shipped chime") << MERVO_SOURCE_DIR "/Sounds/Chime.wav";
    }
    void soundFinishesOnceAndNeverInsidePlay() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = file == u"silent" ? writeTemp(dir, QStringLiteral("s.wav"), wav(8000, 800))
                             : file == u"junk" ? writeTemp(dir, QStringLiteral("s.wav"), QByteArray("junk"))
                                               : file;
        auto player = platform::MakeSoundEffectPlayer();
        int finished = 0;
        player->Play(path, [&] { ++finished; });
        QCOMPARE(finished, 0);
        // No audio output here: skipped at once. With one, the sound plays and the wait is bounded.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 15000);
        // Whatever the first sound left queued runs before a later sound on the same player ends.
        int later = 0;
        player->Play(path, [&] { ++later; });
        QTRY_COMPARE_WITH_TIMEOUT(later, 1, 15000);
        QCOMPARE(finished, 1);
    }

    void characterLoadFailures_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("acs");
        QTest::newRow("no such character") << "Nobody" << QByteArray();
        QTest::newRow("blank name") << " " << QByteArray();
        QTest::newRow("no picture named") << "Pip" << QByteArray("[Character]\nRate=0\n");
        QTest::newRow("picture missing") << "Pip" << QByteArray("[Character]\nPicture=gone.png\n");
        QTest::newRow("picture in another section") << "Pip" << QByteArray("[Other]\nPicture=Pip.png\n");
    }
    void characterLoadFailures() {
        QFETCH(QString, id);
        QFETCH(QByteArray, acs);
        QTemporaryDir dir;
        writeTemp(dir, QStringLiteral("Pip.png"), testsupport::pngBytes(QSize(8, 8), Qt::white));
        if (!acs.isEmpty())
            writeTemp(dir, QStringLiteral("Pip.acs"), acs);
        auto agent = platform::MakeCharacterAgent(dir.path() + u'/');
        QVERIFY(!agent->Load(id));
    }

    void characterShowsSpeaksAndGoesIdle() {
        QTemporaryDir dir;
        writeTemp(dir, QStringLiteral("Owl.png"), testsupport::pngBytes(QSize(40, 50), Qt::blue));
        writeTemp(dir, QStringLiteral("Owl.acs"), "[Character]\nPicture=Owl.png\nLocale=en_US\nRate=0.2\n");
        auto agent = platform::MakeCharacterAgent(dir.path() + u'/');
        int idle = 0;
        agent->OnIdleStart = [&] {
            ++idle;
        };
        QVERIFY(agent->Load(QStringLiteral("Owl")));
        agent->Show();
        QWidget* window = characterWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->height() >= 50);
        agent->Speak(QStringLiteral("Hi! You have a total of 2 messages in your mailboxes"));
        agent->Speak(QStringLiteral("On Mon from Ann  Hello"));
        QCOMPARE(idle, 0);
        // Without an audio output no engine is opened, so the queue runs through at once; with one, each
        // sentence is bounded by the utterance time-out.
        QTRY_COMPARE_WITH_TIMEOUT(idle, 1, 40000);
        agent->Hide();
        QVERIFY(!window->isVisible());
        agent->Unload();
        QVERIFY(!characterWindow());
        // Events the character posted before it was unloaded come before this one.
        bool flushed = false;
        QTimer::singleShot(0, [&flushed] { flushed = true; });
        QTRY_VERIFY(flushed);
        QCOMPARE(idle, 1);
    }

    void trayIconCycles() {
        const auto icons = platform::TrayIcon::DrawMailIcons();
        QCOMPARE(icons.size(), 2);
        const QImage first = icons[0].pixmap(16, 16).toImage();
        const QImage second = icons[1].pixmap(16, 16).toImage();
        QCOMPARE(first.size(), QSize(16, 16));
        QVERIFY(first != second);

        platform::TrayIcon tray;
        tray.CycleInterval = 20;
        tray.SetIcons(icons);
        QCOMPARE(tray.CurrentIndex(), 0);
        tray.SetCycleIcons(true);
        QVERIFY(tray.CycleIcons());
        QTRY_COMPARE_WITH_TIMEOUT(tray.CurrentIndex(), 1, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(tray.CurrentIndex(), 0, 1000); // wraps round
        QCOMPARE(tray.CurrentIcon().pixmap(16, 16).toImage(), first);
        // Stopped means the cycle timer is off, so no later tick can move the icon.
        tray.SetCycleIcons(false);
        QVERIFY(!tray.CycleIcons());
        QCOMPARE(tray.CurrentIndex(), 0);
    }

    // The machine's own interfaces give no known answer, so this runs in a network namespace of its own
    // (the ctest entry tst_desktopservices_netns), where each row sets the interfaces up itself.
    void localAddress_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("expected");
        const QStringList pair{QStringLiteral("link add v0 type veth peer name v1")};
        const QStringList up{QStringLiteral("link set v0 up"), QStringLiteral("link set v1 up")};
        const QString v4 = QStringLiteral("addr add 10.77.0.5/24 dev v0");
        QTest::newRow("loopback only") << QStringList() << "";
        QTest::newRow("an address") << pair + QStringList{v4} + up << "10.77.0.5";
        QTest::newRow("the last of two") << pair + QStringList{v4, QStringLiteral("addr add 10.77.0.6/24 dev v0")} + up
                                         << "10.77.0.6";
        QTest::newRow("interface down") << pair + QStringList{v4, QStringLiteral("link set v1 up")} << "";
        QTest::newRow("no carrier") << pair + QStringList{v4, QStringLiteral("link set v0 up")} << "";
        QTest::newRow("IPv6 only") << pair + QStringList{QStringLiteral("addr add fd00::5/64 dev v0")} + up << "";
        QTest::newRow("second loopback address") << QStringList{QStringLiteral("addr add 127.0.0.2/8 dev lo")} << "";
    }
    void localAddress() {
        QFETCH(QStringList, commands);
        QFETCH(QString, expected);
        if (!qEnvironmentVariableIsSet("MERVO_OWN_NETNS"))
            QSKIP("runs in a network namespace of its own: ctest -R tst_desktopservices_netns");
        // Never touch a namespace that holds interfaces this test did not make.
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
            QVERIFY2(QStringList({"lo", "v0", "v1"}).contains(iface.name()), qPrintable(iface.name()));
        const QString ip = QStandardPaths::findExecutable(
            QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        QVERIFY2(!ip.isEmpty(), "the ip command is missing");
        // What an earlier row made goes first; these fail quietly when there is nothing to remove.
        runIp(ip, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("v0")});
        runIp(ip, QStringLiteral("addr del 127.0.0.2/8 dev lo").split(u' '));
        for (const QString& command : QStringList{QStringLiteral("link set lo up")} + commands) {
            QString output;
            QVERIFY2(runIp(ip, command.split(u' '), &output), qPrintable(command + QStringLiteral(": ") + output));
        }
        // A veth end reports its carrier a moment after both ends are up.
        QTRY_COMPARE(platform::GetLocalAddress(), expected);
    }
};

QTEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
