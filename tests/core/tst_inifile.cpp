// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file class: case-blind names, defaults, kept lines, atomic 0600 writes, colour texts.
#include "TestSupport.h"
#include "core/Colour.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace core;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Lowers the largest file this process may write for as long as it lives; writing past it fails with
// EFBIG instead of the signal that would end the test.
class FileSizeLimit {
public:
    // Saves the current limits, ignores SIGXFSZ and lowers only the soft limit. The hard limit is
    // left alone, so the destructor can raise the soft limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        // The previous handler is kept so the destructor can put it back.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = FSaved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is restored before the handler, so SIGXFSZ is still ignored until writes can no
    // longer exceed the limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }
    // Not copyable, so the limit and handler are restored once, by the single owner.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Holds both the soft and hard values read by getrlimit.
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
};
} // namespace

// Every test uses Mervo.ini in one temporary folder that lives as long as the test object.
class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Mervo.ini")); }

private slots:
    // Each test starts with no settings file.
    void init() { QFile::remove(path()); }

    void missingFileGivesDefaults() {
        // Reading a missing file returns each default and creates no file.
        const TIniFile ini(path());
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Skin"), QStringLiteral("ERROR")),
                 QStringLiteral("ERROR"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 7), 7);
        QVERIFY(!QFile::exists(path()));
    }

    void namesMatchWithoutCase() {
        writeFile(path(), "[MAIN]\nTRANSPARENCY=40\n");
        const TIniFile ini(path());
        // Section and key names match in any case on either side.
        QCOMPARE(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Transparency"), 0), 40);
        QCOMPARE(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("transParency"), 0), 40);
    }

    // Decimal, a sign, hex after "$" or "0x", and blanks around the number are read. Text after
    // digits, an empty value or 4294967296 (2^32) gives the default 99, e.g. "$1F" is 31 but
    // "5min" is 99.
    void integers_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("12") << 12;
        QTest::newRow("negative") << QByteArray("-3") << -3;
        QTest::newRow("hex") << QByteArray("$1F") << 31;
        QTest::newRow("hex after 0x") << QByteArray("0x1f") << 31;
        QTest::newRow("blank around") << QByteArray("  8  ") << 8;
        QTest::newRow("letters") << QByteArray("abc") << 99;
        QTest::newRow("number and letters") << QByteArray("5min") << 99;
        QTest::newRow("empty") << QByteArray("") << 99;
        QTest::newRow("too large for 32 bits") << QByteArray("4294967296") << 99;
    }
    void integers() {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        writeFile(path(), "[IPPop]\nPopTimer=" + stored + "\n");
        QCOMPARE(TIniFile(path()).ReadInteger(QStringLiteral("IPPop"), QStringLiteral("PopTimer"), 99), expected);
    }

    void writeKeepsOtherLinesAndSpelling() {
        const QByteArray before = "; Mervo settings\r\n[Main]\r\nSkin=Blue Sky\r\nTransparency=10\r\n\r\n"
                                  "[IPPop]\r\nPOPTimer=3\r\n";
        writeFile(path(), before);
        TIniFile ini(path());
        // The key is spelled "TransParency" here, yet the existing "Transparency" line is updated
        // in place and keeps its spelling.
        QVERIFY(ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("TransParency"), 25));
        QVERIFY(ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 5));
        QVERIFY(ini.WriteString(QStringLiteral("ZanCQ"), QStringLiteral("CQUIN"), QStringLiteral("123")));
        // The comment, blank lines and CRLF endings survive. The new key Top goes at the end of
        // [Main], before its blank line. The new section is added at the end after a blank line,
        // also with CRLF.
        const QByteArray after = "; Mervo settings\r\n[Main]\r\nSkin=Blue Sky\r\nTransparency=25\r\nTop=5\r\n\r\n"
                                 "[IPPop]\r\nPOPTimer=3\r\n\r\n[ZanCQ]\r\nCQUIN=123\r\n";
        QCOMPARE(readFile(path()), after);
    }

    void everyReadSeesTheLatestFile() {
        TIniFile ini(path());
        QVERIFY(ini.WriteString(QStringLiteral("Main"), QStringLiteral("Skin"), QStringLiteral("One")));
        // Another writer changes the file after this object's own write, and the next read must
        // see that change.
        writeFile(path(), "[Main]\nSkin=Two\n");
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Skin"), QString()), QStringLiteral("Two"));
    }

    void writtenWithOwnerOnlyMode() {
        writeFile(path(), "[Main]\nSkin=x\n");
        // The file starts readable by group and others, and a write must leave it at 0600 whatever
        // it was before.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ReadGroup));
        TIniFile ini(path());
        QVERIFY(ini.WriteString(QStringLiteral("Accounts"), QStringLiteral("Account1"), QStringLiteral("a|b")));
        QCOMPARE(std::filesystem::status(path().toStdString()).permissions(), std::filesystem::perms(0600));
    }

    void unwritableFolderReportsFailure() {
        TIniFile ini(dir.filePath(QStringLiteral("no/such/folder/Mervo.ini")));
        // The write fails without creating any of the missing folders.
        QVERIFY(!ini.WriteString(QStringLiteral("Main"), QStringLiteral("Skin"), QStringLiteral("x")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("no"))));
    }

    // A write the disk refuses (here: a file size limit of zero, which holds for root too) must leave
    // the file as it was, not truncated and not half written, and leave no temporary file beside it.
    void refusedWriteKeepsFile() {
        const QByteArray before = "[Main]\nSkin=Blue Sky\nTop=5\n";
        writeFile(path(), before);
        TIniFile ini(path());
        bool written = true;
        {
            // The limit lasts only for this block, so the checks below can read and list files
            // again.
            const FileSizeLimit noBytes(0);
            written = ini.WriteString(QStringLiteral("Main"), QStringLiteral("Skin"), QStringLiteral("Other"));
        }
        QVERIFY(!written);
        QCOMPARE(readFile(path()), before);
        // Hidden files are listed too, so a leftover temporary file whose name starts with a dot
        // would also fail the check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mervo.ini")});
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Skin"), QString()), QStringLiteral("Blue Sky"));
    }

    void deleteKey() {
        writeFile(path(), "[Accounts]\nAccount1=a\nAccount2=b\n");
        TIniFile ini(path());
        // Section and key match without case. ReadSection then returns only the remaining key
        // name.
        QVERIFY(ini.DeleteKey(QStringLiteral("accounts"), QStringLiteral("ACCOUNT1")));
        QCOMPARE(ini.ReadSection(QStringLiteral("Accounts")), QStringList{QStringLiteral("Account2")});
    }

    void utf8AndLatin1Files() {
        writeFile(path(), "[Accounts]\nAccount1=Caf\xc3\xa9\n");
        QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("Accounts"), QStringLiteral("Account1"), QString()),
                 QStringLiteral("Caf\u00e9"));
        // The same word stored as single Latin-1 bytes reads back as the same text as its UTF-8
        // form above.
        writeFile(path(), "[Accounts]\nAccount1=Caf\xe9\n");
        QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("Accounts"), QStringLiteral("Account1"), QString()),
                 QStringLiteral("Caf\u00e9"));
    }

    void colourTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("writtenBack");
        // Names are read in any case and written back in one fixed spelling. "$" hex is taken as
        // the stored value, e.g. "$00336699" gives 0x336699. A value that has a name is written
        // back as that name, so "$000000FF" and decimal 255 both become "clRed". An unknown name,
        // bad hex or an empty text gives no value.
        QTest::newRow("named") << "clTeal" << true << 0x808000 << "clTeal";
        QTest::newRow("named other case") << "CLAQUA" << true << 0xFFFF00 << "clAqua";
        QTest::newRow("system colour") << "clInfoBk" << true << int(0xFF000018u) << "clInfoBk";
        QTest::newRow("hex BGR") << "$00336699" << true << 0x336699 << "$00336699";
        QTest::newRow("hex that is a name") << "$000000FF" << true << 0x0000FF << "clRed";
        QTest::newRow("decimal") << "255" << true << 255 << "clRed";
        QTest::newRow("unknown name") << "clPink" << false << 0 << "";
        QTest::newRow("bad hex") << "$XYZ" << false << 0 << "";
        QTest::newRow("empty") << "" << false << 0 << "";
    }
    void colourTexts() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(int, value);
        QFETCH(QString, writtenBack);
        const auto colour = StringToColor(text);
        QCOMPARE(colour.has_value(), readable);
        if (readable) {
            QCOMPARE(*colour, value);
            QCOMPARE(ColorToString(*colour), writtenBack);
        }
    }

    void colourToQColor() {
        // The stored value is laid out as 0x00BBGGRR. 0x336699 gives red 0x99, green 0x66 and blue
        // 0x33, and FromQColor packs them back.
        QCOMPARE(ToQColor(0x336699), QColor(0x99, 0x66, 0x33));
        QCOMPARE(FromQColor(QColor(0x99, 0x66, 0x33)), 0x336699);
        QCOMPARE(ToQColor(*StringToColor(QStringLiteral("clInfoBk"))), QColor(255, 255, 225));
    }
};

// No application object is created; none of these tests waits on an event loop.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
