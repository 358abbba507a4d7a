// SPDX-License-Identifier: GPL-3.0-or-later
// The main setup options without the window: what is shown, what "Accept" makes of typed texts, one atomic save.
#include "core/Accounts.h"
#include "core/SetupOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

namespace {

// Returns an empty array when the file can't be opened, for example when it does not exist, so a
// compare with expected contents fails.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens for writing, which truncates any earlier contents, and replaces them with bytes.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Unlike the shared folder in TestMainState, init makes a new empty QTemporaryDir before every
// slot. The previous one is deleted when the pointer is replaced.
class TestSetupOptions : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    // Builds a new Settings on each call, so after Save a fresh instance reads what is on disk
    // rather than what is held in memory.
    Settings settings() const { return Settings(dir->path() + u'/'); }
    QString iniPath() const { return settings().Ini().FileName(); }

private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    // Values are the texts the setup window would show. PopTimer is "1" and CQUIN is "0". CQServer
    // is empty, and CQPassword shows the blank ICQ password constant.
    void shownWithoutSettingsFile() {
        const SetupOptions o = SetupOptions::Load(settings());
        QCOMPARE(o.PopTimer, QStringLiteral("1"));
        QCOMPARE(o.BlinkTime, QStringLiteral("30"));
        QCOMPARE(o.POPRasRetry, QStringLiteral("1"));
        QCOMPARE(o.CQUIN, QStringLiteral("0"));
        // The OSCAR port, and no log-in server assumed.
        QCOMPARE(o.CQServerPort, QStringLiteral("5190"));
        QCOMPARE(o.CQServer, QString());
        QCOMPARE(o.CQPassword, QString::fromLatin1(BlankIcqPassword.data(), qsizetype(BlankIcqPassword.size())));
        QCOMPARE(o.CustomMail, QStringLiteral("Mail client"));
        QCOMPARE(o.HintsType, 1);
        QCOMPARE(o.HintTrans, 30);
        QCOMPARE(o.Scheme, QStringLiteral("4"));
        QCOMPARE(ColorToString(o.SchemeColor1), QStringLiteral("clTeal"));
        QVERIFY(o.PopupMervo && o.POPRasDis && o.TextFormat && o.OnlyMsgCount && o.AgentOnlyText);
        // The clock drops its seconds when the key is absent, and the box says so.
        QVERIFY(o.SecDisplay);
        QVERIFY(!o.StartMinimized && !o.PlayWave && !o.UseMSAgent && !o.POPRas && !o.BlinkIcon);
    }

    // Stored numbers are shown as the number they parse to, so "0015" shows as "15". A non-number
    // or empty value shows the window's own default: 1 for the interval, 30 for blinking and 1 for
    // retries.
    void storedNumbersShownWhole_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("popTimer");
        QTest::addColumn<QString>("blinkTime");
        QTest::addColumn<QString>("retries");
        QTest::newRow("three digits") << QByteArray("[IPPop]\nPOPTimer=120\nPOPRasRetry=100\n[Main]\nBlinkTime=3600\n")
                                      << "120"
                                      << "3600"
                                      << "100";
        QTest::newRow("leading zeros read as the number") << QByteArray("[IPPop]\nPOPTimer=0015\n") << "15"
                                                          << "30"
                                                          << "1";
        QTest::newRow("no number: the window's default")
            << QByteArray("[IPPop]\nPOPTimer=soon\nPOPRasRetry=x\n[Main]\nBlinkTime=\n") << "1"
            << "30"
            << "1";
    }
    void storedNumbersShownWhole() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, popTimer);
        QFETCH(QString, blinkTime);
        QFETCH(QString, retries);
        writeAll(iniPath(), ini);
        const SetupOptions o = SetupOptions::Load(settings());
        QCOMPARE(o.PopTimer, popTimer);
        QCOMPARE(o.BlinkTime, blinkTime);
        QCOMPARE(o.POPRasRetry, retries);
    }

    // What Normalise makes of typed texts. A non-number interval becomes 5 and 0 becomes 1.
    // 35791394 is the largest interval kept, because 35791394 × 60 = 2147483640 still fits in
    // int32. Blink time 1 becomes 2. A blank UIN becomes "0" and a blank port becomes "5190". UIN
    // and port are trimmed, and a blank password becomes "icqpassw".
    void acceptRules_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("interval no number") << "PopTimer"
                                            << "abc"
                                            << "5";
        QTest::newRow("interval zero") << "PopTimer"
                                       << "0"
                                       << "1";
        QTest::newRow("interval 120") << "PopTimer"
                                      << "120"
                                      << "120";
        QTest::newRow("interval at the limit") << "PopTimer"
                                               << "35791394"
                                               << "35791394";
        QTest::newRow("blink one") << "BlinkTime"
                                   << "1"
                                   << "2";
        QTest::newRow("blink 300") << "BlinkTime"
                                   << "300"
                                   << "300";
        QTest::newRow("retry zero") << "POPRasRetry"
                                    << "0"
                                    << "1";
        QTest::newRow("UIN blank") << "CQUIN"
                                   << "  "
                                   << "0";
        QTest::newRow("UIN trimmed") << "CQUIN"
                                     << " 4242 "
                                     << "4242";
        QTest::newRow("port blank") << "CQServerPort"
                                    << ""
                                    << "5190";
        QTest::newRow("port trimmed") << "CQServerPort"
                                      << " 5191 "
                                      << "5191";
        QTest::newRow("blank ICQ password") << "CQPassword"
                                            << "  "
                                            << "icqpassw";
    }
    void acceptRules() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        SetupOptions o = SetupOptions::Load(settings());
        // fields and names are parallel arrays. The loop picks the field whose name matches the
        // row, and a name not in the list leaves target null so the QVERIFY fails.
        QString* fields[] = {&o.PopTimer, &o.BlinkTime, &o.POPRasRetry, &o.CQUIN, &o.CQServerPort, &o.CQPassword};
        const char* names[] = {"PopTimer", "BlinkTime", "POPRasRetry", "CQUIN", "CQServerPort", "CQPassword"};
        QString* target = nullptr;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (field == QLatin1String(names[i]))
                target = fields[i];
        }
        QVERIFY(target);
        *target = typed;
        o.Normalise();
        QCOMPARE(*target, written);
    }

    // A refused number throws EConvertError with the message for the first bad value, and
    // Normalise leaves the fields as typed. CQUIN also holds non-digits, yet the message concerns
    // the number, so the number fields are checked before the ICQ number.
    void refusedNumbersChangeNothing_data() {
        QTest::addColumn<QString>("popTimer");
        QTest::addColumn<QString>("blinkTime");
        QTest::addColumn<QString>("retries");
        QTest::addColumn<QString>("message");
        QTest::newRow("retry text") << "5"
                                    << "30"
                                    << "ab"
                                    << "'ab' is not a valid integer value";
        QTest::newRow("blink text") << "5"
                                    << "x"
                                    << "1"
                                    << "'x' is not a valid integer value";
        QTest::newRow("interval sign only") << "+"
                                            << "30"
                                            << "1"
                                            << "'+' is not a valid integer value";
        // 35791395 × 60 = 2147483700, one step past the int32 limit, so this interval is refused
        // with the range message.
        QTest::newRow("interval beyond the countdown") << "35791395"
                                                       << "30"
                                                       << "1"
                                                       << "The interval must be a number of minutes from 1 to 35791394";
    }
    void refusedNumbersChangeNothing() {
        QFETCH(QString, popTimer);
        QFETCH(QString, blinkTime);
        QFETCH(QString, retries);
        QFETCH(QString, message);
        SetupOptions o = SetupOptions::Load(settings());
        o.PopTimer = popTimer;
        o.BlinkTime = blinkTime;
        o.POPRasRetry = retries;
        o.CQUIN = QStringLiteral("no number");
        try {
            o.Normalise();
            QFAIL("accepted");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        QCOMPARE(o.PopTimer, popTimer);
        QCOMPARE(o.CQUIN, QStringLiteral("no number"));
    }

    // An ICQ number or port typed wrong is refused with a word on what is wrong, and nothing changes.
    void icqNumbersTypedWrongAreRefused_data() {
        QTest::addColumn<QString>("uin");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("number with a letter") << "12a"
                                              << "5190"
                                              << "The ICQ number '12a' is not made of digits only";
        QTest::newRow("number with a sign") << "-5"
                                            << "5190"
                                            << "The ICQ number '-5' is not made of digits only";
        QTest::newRow("port a word") << "1001"
                                     << "x"
                                     << "The ICQ server port 'x' is not a number from 1 to 65535";
        QTest::newRow("port zero") << "1001"
                                   << "0"
                                   << "The ICQ server port '0' is not a number from 1 to 65535";
        QTest::newRow("port beyond 16 bits") << "1001"
                                             << "65536"
                                             << "The ICQ server port '65536' is not a number from 1 to 65535";
        QTest::newRow("port with a sign") << "1001"
                                          << "+5190"
                                          << "The ICQ server port '+5190' is not a number from 1 to 65535";
    }
    // The ICQ number must be digits only, with no sign. The port must be a plain decimal from 1 to
    // 65535, with no sign. The message names the value as typed, and both fields keep the typed
    // text.
    void icqNumbersTypedWrongAreRefused() {
        QFETCH(QString, uin);
        QFETCH(QString, port);
        QFETCH(QString, message);
        SetupOptions o = SetupOptions::Load(settings());
        o.CQUIN = uin;
        o.CQServerPort = port;
        try {
            o.Normalise();
            QFAIL("accepted");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        QCOMPARE(o.CQUIN, uin);
        QCOMPARE(o.CQServerPort, port);
    }

    // Save writes every option and keeps the leading comment, other keys and other sections. An
    // existing key keeps the file's spelling, so "secdisplay" stays in lower case. The default
    // password is stored as the CryptMe result, not as plain text. Group and other permission bits
    // are cleared, and a reload shows the new interval.
    void saveWritesEveryKeyAndKeepsTheRest() {
        writeAll(iniPath(), "; mine\n[Main]\nSkin=Blue\nsecdisplay=1\n[Accounts]\nAccount1=a|b\n");
        SetupOptions o = SetupOptions::Load(settings());
        o.SecDisplay = false;
        o.PopTimer = QStringLiteral("7");
        o.POPRasEntry = QStringLiteral("Mobile");
        o.Normalise();
        QVERIFY(o.Save(settings()));
        const Settings s = settings();
        QCOMPARE(s.Text(keys::Skin, Reader::MainWindow), QStringLiteral("Blue"));
        QCOMPARE(s.Ini().ReadString(QStringLiteral("Accounts"), QStringLiteral("Account1"), {}), QStringLiteral("a|b"));
        QCOMPARE(s.Ini().ReadString(QStringLiteral("Main"), QStringLiteral("SecDisplay"), {}), QStringLiteral("0"));
        QCOMPARE(s.Ini().ReadString(QStringLiteral("IPPop"), QStringLiteral("POPTimer"), {}), QStringLiteral("7"));
        QCOMPARE(s.Text(keys::POPRasEntry, Reader::MainWindow), QStringLiteral("Mobile"));
        QCOMPARE(s.Text(keys::CQPassword, Reader::MainWindow),
                 CryptMe(QStringLiteral("E"), QStringLiteral("icqpassw"), IcqSeed));
        const QByteArray text = readAll(iniPath());
        QVERIFY(text.startsWith("; mine\n"));
        QVERIFY2(text.contains("secdisplay=0"), text.constData()); // the file's own spelling stays
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(iniPath()) & others, QFileDevice::Permissions());
        QCOMPARE(SetupOptions::Load(settings()).PopTimer, QStringLiteral("7"));
    }

    void failedSaveLeavesTheFileAsItWas() {
        writeAll(iniPath(), "[Main]\nHintTrans=55\n");
        const QByteArray before = readAll(iniPath());
        // A folder in the file's place: the file can't be replaced. Works for root too.
        const QString blocked = dir->filePath(QStringLiteral("blocked/"));
        // Creates "blocked/Mervo.ini" as a folder, so the settings file in blocked can't be
        // written or replaced there.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("Mervo.ini")));
        SetupOptions o = SetupOptions::Load(settings());
        o.Normalise();
        // Save reports failure by returning false rather than throwing. Afterwards the folder
        // still stands, and the first folder's settings file keeps its bytes.
        QVERIFY(!o.Save(Settings(blocked)));
        QVERIFY(QFileInfo(blocked + QStringLiteral("Mervo.ini")).isDir());
        QCOMPARE(readAll(iniPath()), before);
    }
};

// Runs with a non-GUI application object. Nothing here needs a window.
QTEST_GUILESS_MAIN(TestSetupOptions)
#include "tst_setupoptions.moc"
