// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the main state against real settings files in a temporary AppDir.
#include "TestSupport.h"
#include "core/MainState.h"
#include "core/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace core;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Records what the window would be asked to do.
class RecordingState : public MainState {
public:
    // Counts calls to ApplyMinimized. With no StartMinimized key it stays 0 after FormCreate. With
    // StartMinimized=1 it rises by one on FormCreate and by one more on each InitialMe.
    int minimizeRequests = 0;

protected:
    // Replaces the window call with a counter, so start-up can run with no real window and the
    // number of minimize requests can be checked.
    void ApplyMinimized() override { ++minimizeRequests; }
};
} // namespace

// One QTemporaryDir lives as long as the test object and is shared by every slot. init() therefore
// removes the settings file and the Reader folder before each slot. Without that, a file written
// by one slot would be read by the next.
class TestMainState : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Ends in a slash because paths are built by appending names to it. FormCreate gets this exact
    // string, and AppDir is compared with it whole.
    QString appDir() const { return dir.path() + u'/'; }
    QString ini() const { return appDir() + QStringLiteral("Mervo.ini"); }

private slots:
    // Qt Test calls init before every test function. A missing file or folder is not an error
    // here, so the first slot starts the same way as the rest.
    void init() {
        QFile::remove(ini());
        QDir(appDir() + QStringLiteral("Reader")).removeRecursively();
    }

    // With no settings file, every value comes from the built-in defaults. The last check shows
    // that FormCreate only reads the file and never creates it.
    void defaultsWithoutSettingsFile() {
        RecordingState s;
        s.FormCreate(appDir());
        QCOMPARE(s.AppDir, appDir());
        QCOMPARE(s.WindowTop, 0);
        QCOMPARE(s.WindowLeft, 0);
        QCOMPARE(s.TransparencyValue, 0);
        QCOMPARE(s.TimeFormat, QStringLiteral("h:mm"));
        QCOMPARE(s.IntervalTicks, 300);
        QCOMPARE(s.HintType, THintType::haComics);
        QCOMPARE(s.HintTrans, 30);
        QCOMPARE(s.SkinText.Text, QStringLiteral("ERROR"));
        QCOMPARE(ColorToString(s.SkinText.FontColor), QStringLiteral("clTeal"));
        QCOMPARE(ColorToString(s.SkinHue.FontColor), QStringLiteral("clAqua"));
        QCOMPARE(ColorToString(s.HintColor), QStringLiteral("clInfoBk"));
        QVERIFY(!s.PlayWave);
        QVERIFY(!s.BlinkIcon);
        QCOMPARE(s.BlinkTime, 2);
        QVERIFY(!s.UseMSAgent);
        QVERIFY(s.AgentOnlyText);
        QVERIFY(s.OnlyMsgCount);
        QVERIFY(s.PopupMervo);
        QVERIFY(!s.POPRas);
        QVERIFY(s.POPRasDis);
        QCOMPARE(s.POPRasRetry, 1);
        QVERIFY(!s.Win98Grad);
        QCOMPARE(s.minimizeRequests, 0);
        QCOMPARE(s.LocalAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.DateText, QStringLiteral("Today"));
        QVERIFY(s.AccountList.isEmpty());
        QVERIFY(!QFile::exists(ini()));
    }

    // Each row writes a small ini and names the loaded value to compare. The interval counts 60
    // ticks per minute: POPTimer=2 gives 120. For 40000000 minutes, 40000000 × 60 = 2400000000,
    // which passes the int32 limit of 2147483647. That value, like the non-number "ten", leaves
    // the default of 300. PopTimer=0 is kept as 0 ticks.
    void optionsFromFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("expected");
        // Section and key names are matched without regard to case, so "[MAIN]" and "TRANSPARENCY"
        // find the Main/Transparency option.
        QTest::newRow("key in upper case") << QByteArray("[MAIN]\nTRANSPARENCY=40\n") << "transparency" << 40;
        QTest::newRow("PopTimer 0") << QByteArray("[IPPop]\nPopTimer=0\n") << "interval" << 0;
        QTest::newRow("PopTimer as written by setup") << QByteArray("[IPPop]\nPOPTimer=2\n") << "interval" << 120;
        QTest::newRow("PopTimer overflowing 60x") << QByteArray("[IPPop]\nPopTimer=40000000\n") << "interval" << 300;
        QTest::newRow("PopTimer not a number") << QByteArray("[IPPop]\nPopTimer=ten\n") << "interval" << 300;
        // A retry count of 0 is raised to 1, the lowest count kept.
        QTest::newRow("POPRasRetry 0 is 1") << QByteArray("[IPPop]\nPOPRasRetry=0\n") << "retry" << 1;
        // The two flags read differently. AgentOnlyText treats any value other than 0 as on.
        // PlayWave is on only for exactly 1, so 7 leaves it off.
        QTest::newRow("AgentOnlyText on when not 0") << QByteArray("[Main]\nAgentOnlyText=7\n") << "onlyText" << 1;
        QTest::newRow("PlayWave on only when 1") << QByteArray("[Main]\nPlayWave=7\n") << "playWave" << 0;
        QTest::newRow("HintsType 3") << QByteArray("[Main]\nHintsType=3\n") << "hint" << int(THintType::haBalloon);
        // HintsType 9 is outside the known styles, so the default haComics stays.
        QTest::newRow("HintsType 9 keeps style")
            << QByteArray("[Main]\nHintsType=9\n") << "hint" << int(THintType::haComics);
        // A colour that can't be parsed falls back to the default. defaultsWithoutSettingsFile
        // shows this default as clTeal.
        QTest::newRow("bad colour gives default")
            << QByteArray("[Main]\nSchemeColor1=greenish\n") << "schemeLow" << int(0x808000);
        // A leading "$" marks hex, so "$00102030" is read as 0x102030.
        QTest::newRow("hex colour") << QByteArray("[Main]\nSchemeColor2=$00102030\n") << "schemeHigh" << int(0x102030);
        // The sense is inverted: SecDisplay=0 selects the format with seconds, "h:mm:ss".
        QTest::newRow("SecDisplay 0 shows seconds") << QByteArray("[Main]\nSecDisplay=0\n") << "seconds" << 1;
    }
    void optionsFromFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, member);
        QFETCH(int, expected);
        writeFile(ini(), content);
        RecordingState s;
        s.FormCreate(appDir());
        // Maps each row's member name to the loaded value. Bools become 0 or 1. A name missing
        // from the table gives -1, which fails the compare instead of passing unnoticed.
        const QHash<QString, int> got{
            {"transparency", s.TransparencyValue},
            {"interval", s.IntervalTicks},
            {"retry", s.POPRasRetry},
            {"onlyText", s.AgentOnlyText},
            {"playWave", s.PlayWave},
            {"hint", int(s.HintType)},
            {"schemeLow", s.SkinText.FontColor},
            {"schemeHigh", s.SkinHue.FontColor},
            {"seconds", s.TimeFormat == u"h:mm:ss"},
        };
        QCOMPARE(got.value(member, -1), expected);
    }

    // Minimizing is applied at start-up and again after setup. That is why InitialMe raises the
    // count from 1 to 2.
    void startMinimizedAtStartAndAfterSetup() {
        writeFile(ini(), "[Main]\nStartMinimized=1\n");
        RecordingState s;
        s.FormCreate(appDir());
        QCOMPARE(s.minimizeRequests, 1);
        s.InitialMe();
        QCOMPARE(s.minimizeRequests, 2);
    }

    // FormCreate empties the Reader folder of plain files, including hidden and extension-less
    // ones. It keeps subfolders with their contents, and it keeps the symbolic link itself. The
    // file the link points to keeps its bytes.
    void readerEmptiedButSubfolderKept() {
        const QString reader = appDir() + QStringLiteral("Reader/");
        QVERIFY(QDir().mkpath(reader + QStringLiteral("keep")));
        writeFile(reader + QStringLiteral("page.htm"), "<html>");
        writeFile(reader + QStringLiteral("noextension"), "x");
        writeFile(reader + QStringLiteral(".hidden"), "x");
        writeFile(reader + QStringLiteral("keep/inner.txt"), "x");
        const QString outside = appDir() + QStringLiteral("outside.txt");
        writeFile(outside, "keep me");
        // Creates a symbolic link inside Reader that points to a file outside it.
        QVERIFY(QFile::link(outside, reader + QStringLiteral("link.txt")));
        RecordingState s;
        s.FormCreate(appDir());
        QDir readerDir(reader);
        // entryList sorts by name, so the folder "keep" comes before "link.txt".
        QCOMPARE(readerDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{"keep", "link.txt"}));
        QVERIFY(QFile::exists(reader + QStringLiteral("keep/inner.txt")));
        QCOMPARE(readFile(outside), QByteArray("keep me"));
    }

    // With no Reader folder, FormCreate neither fails nor creates one.
    void missingReaderIsIgnored() {
        RecordingState s;
        s.FormCreate(appDir());
        QVERIFY(!QDir(appDir() + QStringLiteral("Reader")).exists());
    }

    // Accounts are read from Account1 upward and stop at the first missing number. Account4 is
    // skipped because Account3 is absent. TakePara splits a record on '|'. In the first record the
    // sixth field, "1", becomes CheckIt. A record with a single field leaves CheckIt empty and
    // takes "b" as FullName.
    void accountsLoadedAtStart() {
        writeFile(ini(), "[Accounts]\nAccount1=a|p|l|00|110|1|30|s|e|f\nAccount2=b\nAccount4=d\n");
        RecordingState s;
        s.FormCreate(appDir());
        QCOMPARE(s.AccountList, (QStringList{"a|p|l|00|110|1|30|s|e|f", "b"}));
        s.TakePara(s.AccountList.at(0));
        QCOMPARE(s.CurrentAccount.CheckIt, QStringLiteral("1"));
        s.TakePara(s.AccountList.at(1));
        QCOMPARE(s.CurrentAccount.CheckIt, QString());
        QCOMPARE(s.CurrentAccount.FullName, QStringLiteral("b"));
    }

    // FormCreate leaves the file byte for byte. SaveOnExit then rewrites only Transparency, Top
    // and Left in place, and keeps every other key, section, order and spelling.
    void shutdownChangesOnlyThreeKeys() {
        const QByteArray before = "[Main]\nSkin=Default\nTransparency=10\nTop=1\nLeft=2\nHintsType=2\n"
                                  "[IPPop]\nPopTimer=3\n[Accounts]\nAccount1=a|b\n";
        writeFile(ini(), before);
        RecordingState s;
        s.FormCreate(appDir());
        QCOMPARE(readFile(ini()), before);
        s.TransparencyValue = 35;
        // The first argument is written as Top and the second as Left: 120 and 340 here.
        s.SaveOnExit(120, 340);
        const QByteArray after = "[Main]\nSkin=Default\nTransparency=35\nTop=120\nLeft=340\nHintsType=2\n"
                                 "[IPPop]\nPopTimer=3\n[Accounts]\nAccount1=a|b\n";
        QCOMPARE(readFile(ini()), after);
    }

    // With no file, SaveOnExit creates one holding only [Main] with Top, Left and TransParency, in
    // that order and spelling. The file is readable and writable by its owner only (0600).
    void shutdownWithoutFileWritesTheThreeKeys() {
        RecordingState s;
        s.FormCreate(appDir());
        s.SaveOnExit(5, 6);
        QCOMPARE(readFile(ini()), QByteArray("[Main]\nTop=5\nLeft=6\nTransParency=0\n"));
        QCOMPARE(std::filesystem::status(ini().toStdString()).permissions(), std::filesystem::perms(0600));
    }

    // Checks the whole key table. Section/name pairs must be unique without regard to case.
    // WriteName may differ from Name only in case. Every reader's default must parse as its key's
    // type. Only CQServer may default to empty text.
    void keyTableIsConsistent() {
        QSet<QString> names;
        for (const SettingKey* key : keys::All) {
            const QString id = (key->Section() + u'/' + key->Name()).toLower();
            QVERIFY2(!names.contains(id), qPrintable(id));
            names.insert(id);
            QCOMPARE(key->WriteName().toLower(), key->Name().toLower());
            // Each reader window is checked because a key's default can differ from one reader to
            // another.
            for (Reader reader : {Reader::MainWindow, Reader::SetupWindow, Reader::ReadMailsWindow, Reader::IcqWindow,
                                  Reader::ClockWindow}) {
                const QString value = key->DefaultFor(reader);
                std::int32_t number = 0;
                switch (key->type) {
                case KeyType::Integer:
                case KeyType::Flag:
                    QVERIFY2(ParseIniInteger(value, number), qPrintable(key->Name()));
                    break;
                case KeyType::Colour:
                    QVERIFY2(StringToColor(value).has_value(), qPrintable(key->Name()));
                    break;
                case KeyType::Text:
                    // No ICQ server is assumed: the window says so instead of calling a host that is gone.
                    if (key != &keys::CQServer)
                        QVERIFY2(!value.isEmpty(), qPrintable(key->Name()));
                    break;
                }
            }
        }
        // Shows per-reader defaults that differ: TextFormat is "1" for setup but "0" for the mail
        // reader, PopTimer is "1" for setup, and the ICQ window's CQUIN is a single space.
        QCOMPARE(keys::TextFormat.DefaultFor(Reader::SetupWindow), QStringLiteral("1"));
        QCOMPARE(keys::TextFormat.DefaultFor(Reader::ReadMailsWindow), QStringLiteral("0"));
        QCOMPARE(keys::PopTimer.DefaultFor(Reader::SetupWindow), QStringLiteral("1"));
        QCOMPARE(keys::CQUIN.DefaultFor(Reader::IcqWindow), QStringLiteral(" "));
    }
};

// No application object is created, so nothing here depends on an event loop.
QTEST_APPLESS_MAIN(TestMainState)
#include "tst_mainstate.moc"
