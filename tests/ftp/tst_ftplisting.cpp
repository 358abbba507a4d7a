// SPDX-License-Identifier: GPL-3.0-or-later
// The listing parsers on real lines of several servers, the size texts of the lists, and the remote path rules.
#include "ftp/FtpListing.h"
#include "ftp/SimpleFtp.h"

#include <QTest>

using namespace ftp;

// Table-driven QtTest cases: each _data slot gives rows to the slot of the same name, which
// fetches them and compares them with the function under test.
class TestFtpListing : public QObject {
    Q_OBJECT

private slots:
    // Rows with parsed false also carry name, folder, size and time columns, but unixLines returns
    // before it compares them.
    void unixLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("when");
        // Expected times are built in UTC, so the rows expect listing times to be read as UTC.
        const auto at = [](int y, int mo, int d, int h = 0, int mi = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
        };
        QTest::newRow("year form") << QByteArray("-rw-r--r--    1 1000     1000       524288 Jan 02  2023 data.bin")
                                   << true << "data.bin" << false << qint64(524288) << at(2023, 1, 2);
        // Time-form rows depend on now, fixed in unixLines at 2026-12-13 15:00 UTC: Mar 14 comes
        // before it and stays in 2026, while Dec 25 falls after tomorrow (Dec 14) and is expected
        // in 2025.
        QTest::newRow("time form, this year")
            << QByteArray("drwxr-xr-x    2 ftp      ftp          4096 Mar 14 09:05 pub") << true << "pub" << true
            << qint64(4096) << at(2026, 3, 14, 9, 5);
        QTest::newRow("time form, a date after tomorrow is last year")
            << QByteArray("-rw-r--r--    1 ftp      ftp             7 Dec 25 23:59 later.txt") << true << "later.txt"
            << false << qint64(7) << at(2025, 12, 25, 23, 59);
        // For a symbolic link, the expected name stops before " -> ", and the size is the link's
        // own 11 bytes with folder false.
        QTest::newRow("symbolic link keeps its own name")
            << QByteArray("lrwxrwxrwx    1 0        0              11 Feb 29  2024 latest -> pub/x/v2.0") << true
            << "latest" << false << qint64(11) << at(2024, 2, 29);
        QTest::newRow("blanks inside the name")
            << QByteArray("-rw-r--r--   1 user group 12 Jun  3  2021 my  holiday  notes.txt") << true
            << "my  holiday  notes.txt" << false << qint64(12) << at(2021, 6, 3);
        // A line with the owner but no group column is still expected to parse, with 99 read as
        // the size.
        QTest::newRow("no group column") << QByteArray("-rw-r--r--   1 owner    99 Oct 10  2020 solo.txt") << true
                                         << "solo.txt" << false << qint64(99) << at(2020, 10, 10);
        // 5368709120 is 5 GiB and does not fit in 32 bits, so the size must be read as a 64-bit
        // number.
        QTest::newRow("size beyond 4 GiB") << QByteArray("-rw-r--r-- 1 a b 5368709120 Jul  1  2022 big.iso") << true
                                           << "big.iso" << false << qint64(5368709120) << at(2022, 7, 1);
        // Lines expected to be refused: a total line, the DOS form, a line that ends at the month,
        // one with no name after the year, and Feb 30, which is not a date.
        QTest::newRow("total line") << QByteArray("total 24") << false << "" << false << qint64(0) << QDateTime();
        QTest::newRow("unknown format") << QByteArray("04-27-23  10:31AM       <DIR>          dos-style") << false << ""
                                        << false << qint64(0) << QDateTime();
        QTest::newRow("cut short") << QByteArray("-rw-r--r-- 1 a b 12 Jun") << false << "" << false << qint64(0)
                                   << QDateTime();
        QTest::newRow("no name after the date")
            << QByteArray("-rw-r--r-- 1 a b 12 Jun  3  2021") << false << "" << false << qint64(0) << QDateTime();
        QTest::newRow("impossible date") << QByteArray("-rw-r--r-- 1 a b 12 Feb 30  2021 odd") << false << "" << false
                                         << qint64(0) << QDateTime();
        QTest::newRow("empty") << QByteArray() << false << "" << false << qint64(0) << QDateTime();
    }
    void unixLines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, parsed);
        TFtpEntry entry;
        // A fixed now keeps the year chosen for time-form lines the same on any run date.
        const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);
        QCOMPARE(ParseUnixListLine(line, now, entry), parsed);
        if (!parsed)
            return;
        QTEST(entry.Name, "name");
        QTEST(entry.IsDirectory, "folder");
        QTEST(entry.Size, "size");
        QTEST(entry.LastWrite, "when");
    }

    // Facts come before the "; " that starts the name; the cdir and pdir entries for "." and "..",
    // a line with no facts and a line with no type fact are all expected to be refused.
    void mlsdLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<qint64>("size");
        QTest::newRow("file") << QByteArray("modify=20261213152050;perm=radfwMT;size=1023;type=file; size-1023.bin")
                              << true << "size-1023.bin" << false << qint64(1023);
        QTest::newRow("folder with blanks") << QByteArray("type=dir;modify=20240101000000; Another folder") << true
                                            << "Another folder" << true << qint64(0);
        QTest::newRow("current folder") << QByteArray("type=cdir;modify=20240101000000; .") << false << "" << false
                                        << qint64(0);
        QTest::newRow("parent folder") << QByteArray("type=pdir; ..") << false << "" << false << qint64(0);
        QTest::newRow("no facts") << QByteArray("plain-name") << false << "" << false << qint64(0);
        QTest::newRow("no type") << QByteArray("size=3; x") << false << "" << false << qint64(0);
    }
    void mlsdLines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, parsed);
        TFtpEntry entry;
        QCOMPARE(ParseMlsdLine(line, entry), parsed);
        if (!parsed)
            return;
        QTEST(entry.Name, "name");
        QTEST(entry.IsDirectory, "folder");
        QTEST(entry.Size, "size");
    }

    // The expected time has no milliseconds, so the row expects the ".123" fraction to be dropped
    // and the modify time to be read as UTC.
    void mlsdTimeIsUniversal() {
        TFtpEntry entry;
        QVERIFY(ParseMlsdLine("type=file;modify=20261213152050.123; a", entry));
        QCOMPARE(entry.LastWrite, QDateTime(QDate(2026, 12, 13), QTime(15, 20, 50), Qt::UTC));
    }

    // CRLF, lone LF and lone CR each end a line, the empty line, the total line and the garbage
    // line are skipped, and the last line is read without any line end.
    void listingTakesAnyLineEndAndSkipsWhatItCannotRead() {
        const QByteArray listing = "total 3\r\n-rw-r--r-- 1 a b 1 Jan  1  2020 one\n"
                                   "garbage line\r-rw-r--r-- 1 a b 2 Jan  1  2020 two\r\n\r\n"
                                   "drwxr-xr-x 1 a b 0 Jan  1  2020 three";
        QStringList names;
        for (const TFtpEntry& entry : ParseListing(listing, false, QDateTime::currentDateTimeUtc()))
            names << entry.Name;
        QCOMPARE(names, QStringList({"one", "two", "three"}));
    }

    // Under 1024 the text is a count of bytes; from 1024 it has two decimals in units of 1024, so
    // 1536/1024 gives "1.50KB" and 5 * 2^30 gives "5.00GB".
    void sizeTexts_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 bytes";
        QTest::newRow("1023") << qint64(1023) << "1023 bytes";
        QTest::newRow("1024") << qint64(1024) << "1.00KB";
        QTest::newRow("1536") << qint64(1536) << "1.50KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00MB";
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << "5.00GB";
    }
    void sizeTexts() {
        QFETCH(qint64, size);
        QTEST(FormatFileSize(size), "text");
    }

    // Dots are refused only as the whole name ("." or ".."), so "..hidden..txt" passes; any slash
    // or backslash, a NUL and the empty name are refused.
    void unsafeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("plain") << "report 2024.txt" << false;
        QTest::newRow("dots inside") << "..hidden..txt" << false;
        QTest::newRow("parent") << ".." << true;
        QTest::newRow("current") << "." << true;
        QTest::newRow("slash") << "../../etc/passwd" << true;
        QTest::newRow("absolute") << "/etc/passwd" << true;
        QTest::newRow("backslash") << "..\\boot.ini" << true;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << true;
        QTest::newRow("empty") << "" << true;
    }
    void unsafeNames() {
        QFETCH(QString, name);
        QTEST(IsUnsafeRemoteName(name), "unsafe");
    }

    // A relative path joins the current folder and is normalised: from "/a", "./b//c/../d" drops
    // ".", skips the empty segment and lets ".." remove "c", giving "/a/b/d"; ".." at "/" stays
    // "/".
    void remotePaths_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::newRow("into a folder") << "/"
                                       << "pub"
                                       << "/pub";
        QTest::newRow("deeper") << "/pub"
                                << "x"
                                << "/pub/x";
        QTest::newRow("up") << "/pub/x"
                            << ".."
                            << "/pub";
        QTest::newRow("up from the top") << "/"
                                         << ".."
                                         << "/";
        QTest::newRow("absolute") << "/pub/x"
                                  << "/incoming"
                                  << "/incoming";
        QTest::newRow("dots and doubled slashes") << "/a"
                                                  << "./b//c/../d"
                                                  << "/a/b/d";
    }
    void remotePaths() {
        QFETCH(QString, current);
        QFETCH(QString, path);
        QTEST(ResolveRemotePath(current, path), "result");
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFtpListing)
#include "tst_ftplisting.moc"
