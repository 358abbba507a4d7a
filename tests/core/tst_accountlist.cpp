// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts rules without the window: refusals, the record built from typed fields, the section saved whole.
#include "core/AccountList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

namespace {

// A full record of ten bar-separated fields: name, POP server, login, password enciphered with
// CryptMe mode E, port 110, check flag 1, time-out 60, SMTP server, email address and full name.
QString record(const QString& name) {
    return name + QStringLiteral("|pop.example.org|joe|") + CryptMe(QStringLiteral("E"), QStringLiteral("secret")) +
           QStringLiteral("|110|1|60|smtp.example.org|joe@example.org|Joe Bloggs");
}

// Only the name is set; BuildRecord turns every other empty field into its placeholder text.
AccountFields named(const QString& name) {
    AccountFields f;
    f.AccountName = name;
    return f;
}

} // namespace

class TestAccountList : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    // Settings rooted at this test's temporary directory with a trailing separator; Ini() names
    // the file inside it.
    Settings settings() const { return Settings(dir->path() + u'/'); }
    QString iniPath() const { return settings().Ini().FileName(); }
    // Writes raw bytes over the ini file, so each test controls the exact section contents.
    void writeIni(const QByteArray& text) {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    // A fresh directory per test, so no ini file carries over from the previous one.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    // replacing is the index of the account being modified, or -1 when adding. A blank name is
    // refused, and so is another account's exact name, while a prefix of it is not and the
    // modified account may keep its own. A bar, the field separator, is refused in the server and
    // full-name fields but allowed in the password, which is stored enciphered.
    void refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("replacing"); // -1: adding
        QTest::addColumn<int>("refusal");
        const auto none = int(AccountRefusal::None);
        QTest::newRow("fresh name") << "AccountName"
                                    << "Club" << -1 << none;
        QTest::newRow("blank name") << "AccountName"
                                    << "  " << -1 << int(AccountRefusal::BlankName);
        QTest::newRow("another's name") << "AccountName"
                                        << "Home" << -1 << int(AccountRefusal::SameName);
        QTest::newRow("a prefix of a name is another name") << "AccountName"
                                                            << "Hom" << -1 << none;
        QTest::newRow("its own name when modifying") << "AccountName"
                                                     << "Home" << 0 << none;
        QTest::newRow("another's name when modifying") << "AccountName"
                                                       << "Work" << 0 << int(AccountRefusal::SameName);
        QTest::newRow("bar in a server") << "PopServer"
                                         << "pop|x" << -1 << int(AccountRefusal::Separator);
        QTest::newRow("bar in the full name") << "FullName"
                                              << "A|B" << -1 << int(AccountRefusal::Separator);
        QTest::newRow("bar in the password") << "Password"
                                             << "a|b" << -1 << none;
    }
    void refusals() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, replacing);
        QFETCH(int, refusal);
        // Home at index 0 and Work at index 1 are the names the rows collide with.
        writeIni(("[Accounts]\nAccount1=" + record(QStringLiteral("Home")) +
                  "\nAccount2=" + record(QStringLiteral("Work")) + "\n")
                     .toUtf8());
        const AccountList list = AccountList::Load(settings());
        QCOMPARE(list.Count(), 2);
        AccountFields f = named(QStringLiteral("Club"));
        if (field == u"AccountName")
            f.AccountName = text;
        else if (field == u"PopServer")
            f.PopServer = text;
        else if (field == u"FullName")
            f.FullName = text;
        else
            f.Password = text;
        QCOMPARE(int(list.Check(f, replacing)), refusal);
    }

    void refusalTexts() {
        // The boolean picks the wording: true for adding, false for modifying, as the two SameName
        // texts show.
        QCOMPARE(AccountList::RefusalText(AccountRefusal::BlankName, true),
                 QStringLiteral("You must specify at least a server name"));
        QCOMPARE(AccountList::RefusalText(AccountRefusal::BlankName, false),
                 QStringLiteral("You must specify a server name"));
        QCOMPARE(AccountList::RefusalText(AccountRefusal::SameName, true),
                 QStringLiteral(" Another entry have the same connection name"));
        QCOMPARE(AccountList::RefusalText(AccountRefusal::SameName, false),
                 QStringLiteral(" You cannot modify it because another entry have to same name"));
    }

    // Port and time-out as typed and as written. Blank or zero becomes 110 and 30; values are read
    // as the file reader reads them, so $6E is 6*16+14 = 110 and 0x10 is 16.
    void builtRecord_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("timeOut");
        QTest::addColumn<QString>("portWritten");
        QTest::addColumn<QString>("timeOutWritten");
        QTest::newRow("blank") << ""
                               << ""
                               << "110"
                               << "30";
        QTest::newRow("zero") << "0"
                              << " 0 "
                              << "110"
                              << "30";
        QTest::newRow("numbers") << "995"
                                 << "45"
                                 << "995"
                                 << "45";
        QTest::newRow("hexadecimal as the file reads it") << "$6E"
                                                          << "0x10"
                                                          << "110"
                                                          << "16";
    }
    void builtRecord() {
        QFETCH(QString, port);
        QFETCH(QString, timeOut);
        QFETCH(QString, portWritten);
        QFETCH(QString, timeOutWritten);
        AccountFields f = named(QStringLiteral("Solo"));
        f.PortText = port;
        f.TimeOutSec = timeOut;
        // CheckIt false writes the check field as 0.
        f.CheckIt = false;
        const QStringList fields = AccountList::BuildRecord(f).split(u'|');
        QCOMPARE(fields.size(), AccountFieldCount);
        QCOMPARE(fields.at(0), QStringLiteral("Solo"));
        QCOMPARE(fields.mid(1, 2), (QStringList{"undefined", "no login name defined"}));
        // Mode D deciphers what mode E produced; an empty password is written as the cipher of the
        // word password.
        QCOMPARE(CryptMe(QStringLiteral("D"), fields.at(3)), QStringLiteral("password"));
        QCOMPARE(fields.mid(4), (QStringList{portWritten, "0", timeOutWritten, "undefined", "no email address defined",
                                             "No user name defined"}));
    }

    void numbersThatAreNoNumberAreRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("timeOut");
        QTest::newRow("port") << "abc"
                              << "30";
        QTest::newRow("time-out") << "110"
                                  << "9x";
    }
    void numbersThatAreNoNumberAreRefused() {
        QFETCH(QString, port);
        QFETCH(QString, timeOut);
        AccountFields f = named(QStringLiteral("Solo"));
        f.PortText = port;
        f.TimeOutSec = timeOut;
        // Text that does not parse as a number makes BuildRecord throw instead of falling back to
        // the default.
        QVERIFY_THROWS_EXCEPTION(EConvertError, AccountList::BuildRecord(f));
    }

    void fieldsOfARecord() {
        // Bad's password field cannot be deciphered, and its check field is 0 where Home's is 1.
        writeIni(("[Accounts]\nAccount1=" + record(QStringLiteral("Home")) + "\nAccount2=Bad|p|l|ZZ|110|0|30|s|e|F\n")
                     .toUtf8());
        const AccountList list = AccountList::Load(settings());
        const AccountFields home = list.FieldsOf(0);
        QCOMPARE(home.Password, QStringLiteral("secret"));
        QCOMPARE(home.SmtpServer, QStringLiteral("smtp.example.org"));
        QVERIFY(home.CheckIt);
        const AccountFields bad = list.FieldsOf(1);
        QCOMPARE(bad.Password, QString()); // can't be deciphered: shown blank
        QVERIFY(!bad.CheckIt);
    }

    // After A is removed and C is replaced by C2, Save rewrites [Accounts] as exactly Account1 and
    // Account2, drops the extra Account5 key, and leaves [Main] and [IPPop] as they were.
    void saveWritesTheWholeSectionRenumbered() {
        writeIni(("[Main]\nSkin=Blue\n[Accounts]\nAccount1=" + record(QStringLiteral("A")) +
                  "\nAccount2=" + record(QStringLiteral("B")) + "\nAccount3=" + record(QStringLiteral("C")) +
                  "\nAccount5=stale|x\n[IPPop]\nPOPRas=1\n")
                     .toUtf8());
        AccountList list = AccountList::Load(settings());
        QCOMPARE(list.Count(), 3);
        list.Remove(0);
        // Index 1 is C once A at index 0 is gone.
        list.Replace(1, record(QStringLiteral("C2")));
        QVERIFY(list.Save(settings()));
        const TIniFile ini = settings().Ini();
        QCOMPARE(ini.ReadSection(QStringLiteral("Accounts")), (QStringList{"Account1", "Account2"}));
        // FillAccount reads the records back from the file in the same order.
        QCOMPARE(FillAccount(ini), list.Records());
        QCOMPARE(AccountList::NameOf(list.Records().at(0)), QStringLiteral("B"));
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Skin"), {}), QStringLiteral("Blue"));
        QCOMPARE(ini.ReadString(QStringLiteral("IPPop"), QStringLiteral("POPRas"), {}), QStringLiteral("1"));
        // A fresh Load of the saved file gives the same records.
        QCOMPARE(AccountList::Load(settings()).Records(), list.Records());
    }

    void failedSaveLeavesTheFileAsItWas() {
        // Mervo.ini is made a directory, so writing the file must fail.
        const QString blocked = dir->filePath(QStringLiteral("blocked/"));
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("Mervo.ini")));
        AccountList list;
        list.Append(record(QStringLiteral("A")));
        // Save returns false, and the directory in the file's place is left untouched.
        QVERIFY(!list.Save(Settings(blocked)));
        QVERIFY(QFileInfo(blocked + QStringLiteral("Mervo.ini")).isDir());
    }

    void emptyListWithoutFileWritesNoFile() {
        // With no records and no ini file, Save succeeds without creating the file.
        QVERIFY(AccountList().Save(settings()));
        QVERIFY(!QFile::exists(iniPath()));
    }
};

QTEST_GUILESS_MAIN(TestAccountList)
#include "tst_accountlist.moc"
