// SPDX-License-Identifier: GPL-3.0-or-later
// Account records: the password cipher, the record splitter and the loading of the account list.
#include "core/Accounts.h"
#include "core/IniFile.h"
#include "core/SettingsKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

// Checks CryptMe, EncipherBytes and DecipherBytes, TakePara with JoinRecord, and FillAccount;
// QTEST_APPLESS_MAIN runs the slots without creating a Qt application object.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void roundTripForEverySeed_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("abc") << "abc";
        QTest::newRow("one character") << "x";
        QTest::newRow("longer than the key") << "correct horse battery";
        QTest::newRow("non-ASCII") << "p\u00e4ssw\u00f6rd\u20ac";
    }
    void roundTripForEverySeed() {
        QFETCH(QString, plain);
        // Length is counted in UTF-8 bytes, not characters: the non-ASCII row has six ASCII
        // letters, two two-byte letters and a three-byte euro sign, 13 bytes, so its cipher has 2
        // + 26 = 28 digits.
        const qsizetype bytes = plain.toUtf8().size();
        const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]+$"));
        // Every possible seed is tried; each must come back as the first two hex digits, and the
        // text must decipher without being told the seed.
        for (int seed = 0; seed < 256; ++seed) {
            const QString cipher = CryptMe(QStringLiteral("E"), plain, static_cast<std::uint8_t>(seed));
            QCOMPARE(cipher.size(), 2 + 2 * bytes);
            QVERIFY2(upperHex.match(cipher).hasMatch(), qPrintable(cipher));
            QCOMPARE(cipher.left(2).toInt(nullptr, 16), seed);
            QCOMPARE(CryptMe(QStringLiteral("D"), cipher), plain);
        }
    }

    // Without a seed argument CryptMe picks one itself, so 64 encipherings of "abc" are expected
    // to give more than one cipher text while each still deciphers.
    void randomSeedsDifferButAllDecipher() {
        QSet<QString> seen;
        for (int i = 0; i < 64; ++i) {
            const QString cipher = CryptMe(QStringLiteral("E"), QStringLiteral("abc"));
            QCOMPARE(CryptMe(QStringLiteral("D"), cipher), QStringLiteral("abc"));
            seen.insert(cipher);
        }
        QVERIFY(seen.size() > 1);
    }

    void code255DecipheredAsItself() {
        // A character with code 255 makes the enciphered byte equal to the one before it. (After a
        // byte of 255 it would come back as 0, but UTF-8 passwords never hold that byte.)
        for (int seed : {0, 7, 128, 254}) {
            // The lone byte 0xff is not valid UTF-8, yet the "D" mode of CryptMe still hands it
            // back as the character U+00FF.
            const QString cipher = EncipherBytes(QByteArray(1, '\xff'), static_cast<std::uint8_t>(seed));
            QCOMPARE(DecipherBytes(cipher), QByteArray(1, '\xff'));
            QCOMPARE(CryptMe(QStringLiteral("D"), cipher), QString(QChar(0xff)));
        }
    }

    // Modes are case sensitive: only "E" and "D" act, and any other mode returns a null string,
    // even for input that would decipher.
    void otherModesGiveNothing() {
        QCOMPARE(CryptMe(QStringLiteral("e"), QStringLiteral("abc")), QString());
        QCOMPARE(CryptMe(QStringLiteral("X"), QStringLiteral("0102")), QString());
    }

    void unreadableCipherTexts_data() {
        QTest::addColumn<QString>("cipher");
        QTest::newRow("empty") << "";
        QTest::newRow("seed only, one digit") << "A";
        QTest::newRow("seed only") << "A1";
        QTest::newRow("not hexadecimal") << "A1ZZ";
        QTest::newRow("blank inside") << "A1 2";
    }
    // Each of these must throw EConvertError instead of returning text; two digits hold only the
    // seed, so "A1" counts as unreadable too.
    void unreadableCipherTexts() {
        QFETCH(QString, cipher);
        QVERIFY_THROWS_EXCEPTION(EConvertError, CryptMe(QStringLiteral("D"), cipher));
    }

    // The stray trailing digit is read as a byte of its own: two enciphered bytes plus "7"
    // decipher to three bytes.
    void oddLengthReadsLastDigitAlone() {
        const QString cipher = EncipherBytes("ab", 0x10);
        QCOMPARE(DecipherBytes(cipher + u'7').size(), 3);
    }

    void icqDefaultPasswordDeciphers() {
        // The 18 digits are two for IcqSeed and sixteen for the eight bytes of "icqpassw"; the
        // fixed seed makes the stored default reproducible.
        const QString stored = keys::CQPassword.DefaultFor(Reader::IcqWindow);
        QCOMPARE(stored.size(), 18);
        QCOMPARE(stored, CryptMe(QStringLiteral("E"), QStringLiteral("icqpassw"), IcqSeed));
    }

    void takePara_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("fields");
        const QString full =
            QStringLiteral("Home|pop.example.org|joe|0A1B|110|1|30|smtp.example.org|joe@example.org|Joe");
        QTest::newRow("ten fields") << full << full.split(u'|');
        QTest::newRow("bar in the full name")
            << QStringLiteral("Home|pop|joe|0A1B|110|1|30|smtp|joe@x|Joe|Junior")
            << QStringList{"Home", "pop", "joe", "0A1B", "110", "1", "30", "smtp", "joe@x", "Junior"};
        // The last piece always lands in FullName: with eleven pieces "Junior" replaces "Joe", and
        // with three pieces "joe" goes to FullName while the fields between stay empty.
        QTest::newRow("short record leaves the rest empty")
            << QStringLiteral("Home|pop|joe") << QStringList{"Home", "pop", "", "", "", "", "", "", "", "joe"};
        // Fields are split as they are, with no trimming of blanks.
        QTest::newRow("blanks kept") << QStringLiteral(" a |b|c|d|e|1 |g|h|i| j ")
                                     << QStringList{" a ", "b", "c", "d", "e", "1 ", "g", "h", "i", " j "};
        QTest::newRow("empty") << QString() << QStringList(10, QString());
    }
    void takePara() {
        QFETCH(QString, record);
        QFETCH(QStringList, fields);
        const AccountRecord a = TakePara(record);
        const QStringList got{a.AccountName, a.PopServer,  a.LoginName,  a.CipheredPassword, a.PortText,
                              a.CheckIt,     a.TimeOutSec, a.SmtpServer, a.EMailAddress,     a.FullName};
        QCOMPARE(got, fields);
        // Only a record of exactly ten pieces is expected to come back unchanged from JoinRecord;
        // shorter or longer ones are rebuilt differently.
        if (record.count(u'|') == 9)
            QCOMPARE(JoinRecord(a), record);
    }

    void fillAccount_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("expected");
        // FillAccount reads Account1, Account2 and so on, stopping at the first key that is absent
        // or holds only blanks, so later keys are never read; key names match in any case.
        QTest::newRow("gap after two") << QByteArray("Account1=a\nAccount2=b\nAccount4=d\n") << QStringList{"a", "b"};
        QTest::newRow("blank value ends the list")
            << QByteArray("Account1=a\nAccount2=   \nAccount3=c\n") << QStringList{"a"};
        QTest::newRow("first missing") << QByteArray("Account2=b\n") << QStringList{};
        QTest::newRow("keys in another case") << QByteArray("ACCOUNT1=a\naccount2=b\n") << QStringList{"a", "b"};
    }
    void fillAccount() {
        QFETCH(QByteArray, section);
        QFETCH(QStringList, expected);
        // The temporary directory and the Mervo.ini in it are removed when the slot returns.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Mervo.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Accounts]\n" + section);
        file.close();
        QCOMPARE(FillAccount(TIniFile(path)), expected);
    }
};

QTEST_APPLESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
