// SPDX-License-Identifier: GPL-3.0-or-later
// The record files beside the program: text read as UTF-8 or 8-bit, and only changed lines written anew.
#include "TestSupport.h"
#include "core/RecordFile.h"

#include <QTemporaryDir>
#include <QTest>

using core::TFileEncoding;
using core::TRecordFile;

// Record files keep each line's original bytes. Only a line whose text changes is encoded again,
// in the encoding found when the bytes were read.
class TestRecordFile : public QObject {
    Q_OBJECT

private slots:
    // Bytes that form valid UTF-8 are decoded as UTF-8. Otherwise each byte becomes the code point
    // of the same number: 0xFC gives ü, a cut-off 0xC3 gives Ã, and 0x80 and 0x9F give U+0080 and
    // U+009F.
    void bytesToText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("eightBit");
        QTest::newRow("ASCII") << QByteArray("plain") << QStringLiteral("plain") << false;
        QTest::newRow("valid UTF-8") << QByteArray("J\xc3\xbcrgen") << QStringLiteral("J\u00fcrgen") << false;
        QTest::newRow("one 8-bit byte") << QByteArray("J\xfcrgen") << QStringLiteral("J\u00fcrgen") << true;
        QTest::newRow("UTF-8 cut in the middle") << QByteArray("a\xc3") << QStringLiteral("a\u00c3") << true;
        QTest::newRow("control range of 8-bit") << QByteArray("\x80\x9f") << QStringLiteral("\u0080\u009f") << true;
    }
    void bytesToText() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, eightBit);
        // Set to Utf8 before the call, so an EightBit result can only come from TextOfBytes.
        TFileEncoding found = TFileEncoding::Utf8;
        QTEST(core::TextOfBytes(bytes, &found), "text");
        QCOMPARE(found == TFileEncoding::EightBit, eightBit);
        // Written back in the encoding it was read in, the text gives its bytes again.
        QCOMPARE(core::BytesOfText(core::TextOfBytes(bytes), found), bytes);
    }

    // Unchanged lines keep their bytes, and the changed line is encoded in the file's encoding: é
    // is one byte 0xE9 in an 8-bit file and two bytes C3 A9 in UTF-8. Every line end is written as
    // CR LF, even a bare LF or CR, and a last line without an end gets one.
    void untouchedLinesKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("written");
        // The second line is changed to "b|\u00e9t\u00e9" in each case.
        QTest::newRow("8-bit file stays 8-bit") << QByteArray("a|caf\xe9\r\nb|x\r\nc|\xa3\x35\r\n")
                                                << QByteArray("a|caf\xe9\r\nb|\xe9t\xe9\r\nc|\xa3\x35\r\n");
        QTest::newRow("UTF-8 file stays UTF-8")
            << QByteArray("a|caf\xc3\xa9\nb|x\nc|y\n") << QByteArray("a|caf\xc3\xa9\r\nb|\xc3\xa9t\xc3\xa9\r\nc|y\r\n");
        // 0xFF can't occur in UTF-8, so the file is 8-bit. A bare CR still ends a line. The last
        // line, "b|x", has no end.
        QTest::newRow("last line without an end")
            << QByteArray("a|\xff\rb|x") << QByteArray("a|\xff\r\nb|\xe9t\xe9\r\n");
    }
    void untouchedLinesKeepTheirBytes() {
        QFETCH(QByteArray, content);
        TRecordFile file;
        file.SetBytes(content);
        // Rows ending with a line end hold 3 lines, and the row ending in 'x' holds 2. A final
        // line end therefore adds no empty extra line.
        QCOMPARE(file.Count(), 3 - (content.endsWith('x') ? 1 : 0));
        file.SetLine(1, QStringLiteral("b|\u00e9t\u00e9"));
        QTEST(file.Bytes(), "written");
    }

    // An 8-bit file can only hold characters up to U+00FF, so é is accepted and U+20AC is refused.
    // Loading UTF-8 bytes with SetBytes changes the encoding, after which U+20AC fits.
    void eightBitFileRefusesWhatItCannotHold() {
        TRecordFile file;
        file.SetBytes("a|\xe9\r\n");
        QVERIFY(file.CanStore(QStringLiteral("\u00e9t\u00e9")));
        QVERIFY(!file.CanStore(QStringLiteral("\u20ac")));
        file.SetBytes("a|\xc3\xa9\r\n");
        QVERIFY(file.CanStore(QStringLiteral("\u20ac")));
    }

    void settingTheSameTextLeavesTheLine() {
        TRecordFile file;
        // A line that is not what UTF-8 would give for its text: set to that same text, it keeps its bytes.
        file.SetBytes("x|\xe9\r\n");
        // Line gives the text decoded from the 8-bit byte. Setting that same text back is not
        // counted as a change, so 0xE9 is not rewritten as UTF-8.
        file.SetLine(0, file.Line(0));
        QCOMPARE(file.Bytes(), QByteArray("x|\xe9\r\n"));
    }

    // The copy keeps the EightBit encoding, and Clear empties only the lines. So the appended ü is
    // written as the single byte 0xFC. AppendCopy takes a line's bytes from another file by index,
    // here in reverse order. RemoveAt(0) then drops "2|b".
    void copiedLinesAndRemovals() {
        TRecordFile read;
        read.SetBytes("1|\xe9\r\n2|b\r\n");
        TRecordFile file = read;
        file.Clear();
        QCOMPARE(file.Encoding(), TFileEncoding::EightBit);
        file.AppendCopy(read, 1);
        file.AppendCopy(read, 0);
        file.Append(QStringLiteral("3|\u00fc"));
        QCOMPARE(file.Bytes(), QByteArray("2|b\r\n1|\xe9\r\n3|\xfc\r\n"));
        file.RemoveAt(0);
        QCOMPARE(file.Lines(), (QStringList{QStringLiteral("1|\u00e9"), QStringLiteral("3|\u00fc")}));
    }

    // Load on a path that does not exist returns false and leaves the file empty. Save writes CR
    // LF line ends and applies the given permissions. Saving a file with no lines deletes it from
    // disk.
    void savesAndDeletes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.bkm"));
        TRecordFile file;
        QVERIFY(!file.Load(path));
        QVERIFY(file.IsEmpty());
        file.Append(QStringLiteral("a|b"));
        QString error;
        QVERIFY(file.Save(path, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(testsupport::readFile(path), QByteArray("a|b\r\n"));
        // ReadUser and WriteUser are masked out because Qt reports them for the current user, who
        // owns the file. All other bits must be exactly owner read and write.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(file.Load(path));
        file.RemoveAt(0);
        QVERIFY(file.Save(path, error));
        QVERIFY(!QFile::exists(path));
    }

    // RecordFields splits on '|' and keeps empty fields, so "a|b||c" gives four. Text with no '|'
    // gives one field.
    void fields() {
        QCOMPARE(core::RecordFields(QStringLiteral("a|b||c")), (QStringList{"a", "b", "", "c"}));
        QCOMPARE(core::RecordFields(QStringLiteral("alone")), QStringList{"alone"});
    }
};

// Runs with a non-GUI application object, enough for file access and QTemporaryDir.
QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
