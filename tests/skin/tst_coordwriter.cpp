// SPDX-License-Identifier: GPL-3.0-or-later
// Keys written back into a skin's coord.ini: set where the reader finds them, every other byte kept.
#include "TestSupport.h"
#include "appearance/skin/CoordIni.h"
#include "appearance/skin/CoordWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace skin;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// The pair of keys every row writes into Main. When neither key exists, the rows expect them
// appended in this order, SkinHue first.
const CoordKeys kHue{{QStringLiteral("SkinHue"), QStringLiteral("180")},
                     {QStringLiteral("SkinRedIntensity"), QStringLiteral("40")}};
} // namespace

class TestCoordWriter : public QObject {
    Q_OBJECT
private slots:
    // The first row expects a key found in any case to be rewritten with the given name and no
    // blanks, so "skinhue = 20" becomes "SkinHue=180". The header's own case and the non-UTF-8
    // byte \xe9 stay as they were.
    void setsKeysKeepingOtherLines_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("replaced in place, case kept elsewhere")
            << QByteArray("; skin\n[MAIN]\nskinhue = 20\nSkinArtist=Ren\xe9\nSkinRedIntensity=100\n[IPTime]\nleft=6\n")
            << QByteArray("; skin\n[MAIN]\nSkinHue=180\nSkinArtist=Ren\xe9\nSkinRedIntensity=40\n[IPTime]\nleft=6\n");
        // New keys go after the last entry of the section, ahead of the blank line before the next
        // header.
        QTest::newRow("missing keys after the section's last entry")
            << QByteArray("[Main]\nSkinArtist=A\n\n[IPTime]\nleft=6\n")
            << QByteArray("[Main]\nSkinArtist=A\nSkinHue=180\nSkinRedIntensity=40\n\n[IPTime]\nleft=6\n");
        // When the section is missing it is appended after a blank line. An empty file gets no
        // leading blank line.
        QTest::newRow("no section: added at the end")
            << QByteArray("[IPTime]\nleft=6\n")
            << QByteArray("[IPTime]\nleft=6\n\n[Main]\nSkinHue=180\nSkinRedIntensity=40\n");
        QTest::newRow("empty file") << QByteArray() << QByteArray("[Main]\nSkinHue=180\nSkinRedIntensity=40\n");
        // Added lines take the CRLF ending the file already uses.
        QTest::newRow("line ends of the file")
            << QByteArray("[Main]\r\nSkinHue=0\r\n[x]\r\na=1\r\n")
            << QByteArray("[Main]\r\nSkinHue=180\r\nSkinRedIntensity=40\r\n[x]\r\na=1\r\n");
        // With no final line end, none is added; the inserted keys are joined with "\n".
        QTest::newRow("no final line end")
            << QByteArray("[Main]\nSkinHue=0") << QByteArray("[Main]\nSkinHue=180\nSkinRedIntensity=40");
        // The reader takes the first section and the first key of a name; a comment is not a key.
        QTest::newRow("first of repeats, comments skipped")
            << QByteArray("[Main]\n;SkinHue=5\nSkinHue=1\nSkinHue=2\n[Main]\nSkinRedIntensity=7\n")
            << QByteArray(
                   "[Main]\n;SkinHue=5\nSkinHue=180\nSkinHue=2\nSkinRedIntensity=40\n[Main]\nSkinRedIntensity=7\n");
        // Only keys under [Main] count. SkinHue under [Other] stays, and both keys are appended
        // after the bare [Main] header at the end.
        QTest::newRow("key of another section untouched")
            << QByteArray("[Other]\nSkinHue=9\n[Main]\n")
            << QByteArray("[Other]\nSkinHue=9\n[Main]\nSkinHue=180\nSkinRedIntensity=40\n");
    }
    // Each row also reads the written bytes back with the skin reader, so the writer and the
    // reader must agree on which section and key occurrence is live.
    void setsKeysKeepingOtherLines() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray written = SetCoordKeys(before, QStringLiteral("Main"), kHue);
        QCOMPARE(written, after);
        // What is written is what the skin reader reads back.
        const SkinColours read = ReadSkinColours(CoordIni::FromText(written));
        QCOMPARE(read.Hue, 180);
        QCOMPARE(read.Red, 40);
    }

    void writesTheFileAtomically() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Coord.INI"));
        writeFile(path, "[Main]\nSkinArtist=A\n");
        // Permissions are set to owner read/write plus group read before writing, so the check
        // below sees whether the writer keeps them rather than using defaults for a new file.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        QString error;
        QVERIFY(WriteCoordKeys(path, QStringLiteral("Main"), kHue, &error));
        QCOMPARE(readFile(path), QByteArray("[Main]\nSkinArtist=A\nSkinHue=180\nSkinRedIntensity=40\n"));
        // The owner and group bits as they were (the user bits only mirror the owner's for the caller).
        const auto bits =
            QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(bits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // Only the target file may remain in the folder: no temporary or backup file is left
        // beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Coord.INI")});

        // A file that does not exist yet is created holding just the section and keys; the error
        // argument can be omitted.
        const QString fresh = dir.filePath(QStringLiteral("new.ini"));
        QVERIFY(WriteCoordKeys(fresh, QStringLiteral("Main"), kHue));
        QCOMPARE(readFile(fresh), QByteArray("[Main]\nSkinHue=180\nSkinRedIntensity=40\n"));
    }

    // Failures that no user rights get past: nothing is made and nothing is changed.
    void refusesWhatCannotBeWritten_data() {
        // The target is a directory, a path beneath a plain file, and a path inside a folder that
        // does not exist.
        QTest::addColumn<QString>("relative");
        QTest::newRow("a folder by that name") << "folder";
        QTest::newRow("inside a file") << "plain/coord.ini";
        QTest::newRow("missing folder") << "missing/coord.ini";
    }
    // Each case must return false and set an error text. The file "plain" must keep its bytes, and
    // the listing, hidden entries included, must show only the two entries made here. "folder"
    // must stay empty, so no partial or temporary file is left anywhere.
    void refusesWhatCannotBeWritten() {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        writeFile(dir.filePath(QStringLiteral("plain")), "[Main]\nSkinHue=3\n");
        QString error;
        QVERIFY(!WriteCoordKeys(dir.filePath(relative), QStringLiteral("Main"), kHue, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("plain"))), QByteArray("[Main]\nSkinHue=3\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
        QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCoordWriter)
#include "tst_coordwriter.moc"
