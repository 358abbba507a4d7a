// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the mail codecs: base64 streams, quoted-printable, encoded words, charsets, uuencode, addresses,
// dates, ids, header lookup and the small text functions.
#include "mail/DisplayText.h"
#include "mail/QelMIME.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <ctime>
#include <thread>
#include <vector>

// Qt Test runs each private slot as a test; a slot with a matching _data slot runs once per row
// that the _data slot adds, and QFETCH reads that row's columns by name.
class TestQelMime : public QObject {
    Q_OBJECT

private slots:
    void encodingStream_data();
    void encodingStream();
    void encodingStreamRefusesReadAndSeek();
    void decodingStream_data();
    void decodingStream();
    void decodingMatchesReferenceOnWrappedText_data();
    void decodingMatchesReferenceOnWrappedText();
    void strayCharacterAnywhereInALongRun();
    void quotedPrintable_data();
    void quotedPrintable();
    void encodedWords_data();
    void encodedWords();
    void headerTextCharsets_data();
    void headerTextCharsets();
    void displayTextFallback_data();
    void displayTextFallback();
    void uuDecode_data();
    void uuDecode();
    void displayAddressList_data();
    void displayAddressList();
    void commentWinsOverName();
    void recipientList_data();
    void recipientList();
    void rfcDate();
    void timeZoneText_data();
    void timeZoneText();
    void timeZoneTextUsesCurrentOffsetWithoutDaylightSaving();
    void messageIdAndBoundary();
    void wordAsInt_data();
    void wordAsInt();
    void isDottedIP_data();
    void isDottedIP();
    void contentTypeOf_data();
    void contentTypeOf();
    void contentTypeOfFromManyThreads();
    void headerLookup_data();
    void headerLookup();
    void headerParameter_data();
    void headerParameter();
};

// Writes each chunk in order through an encoding stream over a write-only buffer. The inner block
// destroys the stream before the buffer is read, so a partial group still held by the stream is
// written out first. The "1 byte" row expects "YQ==", and the odd-writes row expects no padding
// partway through, so the padded tail can only come out at that point.
static QByteArray EncodeWithStream(const QByteArrayList& writes) {
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    {
        TBase64EncodingStream stream(&target);
        for (const QByteArray& w : writes)
            stream.write(w);
    }
    return target.data();
}

void TestQelMime::encodingStream_data() {
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QByteArray>("expected");
    // 57 input bytes are 19 groups of three, which encode to 76 characters, one full MIME line;
    // "aaa" encodes to "YWFh", hence 19 repeats.
    const QByteArray line57(57, 'a');
    const QByteArray encoded57 = QByteArray("YWFh").repeated(19);
    QTest::newRow("0 bytes") << QByteArrayList{} << QByteArray();
    QTest::newRow("1 byte") << QByteArrayList{"a"} << QByteArray("YQ==");
    QTest::newRow("2 bytes") << QByteArrayList{"ab"} << QByteArray("YWI=");
    QTest::newRow("3 bytes") << QByteArrayList{"abc"} << QByteArray("YWJj");
    // A full line ends in CR LF even when no more data follows.
    QTest::newRow("57 bytes: one line and CR LF") << QByteArrayList{line57} << encoded57 + "\r\n";
    // The 58th byte starts a second line, which is padded and not closed by CR LF.
    QTest::newRow("58 bytes: padded group on a second line") << QByteArrayList{line57 + "a"} << encoded57 + "\r\nYQ==";
    // 1 + 30 + 27 = 58 bytes split away from group boundaries must give the same text, so the
    // stream carries partial groups from one write to the next.
    QTest::newRow("58 bytes in odd writes")
        << QByteArrayList{"a", line57.left(30), line57.left(27)} << encoded57 + "\r\nYQ==";
}

void TestQelMime::encodingStream() {
    QFETCH(QByteArrayList, writes);
    QFETCH(QByteArray, expected);
    QCOMPARE(EncodeWithStream(writes), expected);
    // The one-shot encoder must match the stream byte for byte on the same joined input.
    QCOMPARE(EncodeBase64Lines(writes.join()), expected);
}

void TestQelMime::encodingStreamRefusesReadAndSeek() {
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    TBase64EncodingStream stream(&target);
    stream.write("abcdef");
    // "abcdef" is two groups, so the position counts the 8 encoded characters, not the 6 bytes
    // written.
    QCOMPARE(stream.pos(), 8);
    // Seeking to the current position succeeds; seeking back to 3 fails and sets the error text.
    QVERIFY(stream.seek(8));
    QVERIFY(!stream.seek(3));
    QCOMPARE(stream.errorString(), QStringLiteral("Invalid stream operation"));
    char c;
    // ignoreMessage also makes the test fail if this warning is not emitted, so the read must go
    // through QIODevice's write-only check.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::read (QIODevice): WriteOnly device");
    QCOMPARE(stream.read(&c, 1), -1);
}

void TestQelMime::decodingStream_data() {
    QTest::addColumn<QByteArrayList>("writes");
    // One value per write: what that call to write() returned.
    QTest::addColumn<QList<qint64>>("returned");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole groups") << QByteArrayList{"QUJD"} << QList<qint64>{3} << QByteArray("ABC");
    // "QU" holds no whole group and returns 0; "JDRE" completes "QUJD" (3 bytes) and keeps "RE";
    // "VG" completes "REVG" (3 more). So write() returns the decoded bytes it produced, not the
    // characters it took.
    QTest::newRow("group split across writes")
        << QByteArrayList{"QU", "JDRE", "VG"} << QList<qint64>{0, 3, 3} << QByteArray("ABCDEF");
    QTest::newRow("one pad") << QByteArrayList{"QUI="} << QList<qint64>{2} << QByteArray("AB");
    QTest::newRow("two pads") << QByteArrayList{"QQ=="} << QList<qint64>{1} << QByteArray("A");
    // Padding right after a full group ends the data; the extra pad characters add nothing.
    QTest::newRow("group starting with a pad") << QByteArrayList{"QUJD===="} << QList<qint64>{3} << QByteArray("ABC");
    QTest::newRow("line breaks skipped") << QByteArrayList{"QU\r\nJD\nREVG\r\n"} << QList<qint64>{6}
                                         << QByteArray("ABCDEF");
    QTest::newRow("blanks and stray characters skipped")
        << QByteArrayList{"QU JD*RE\tVG"} << QList<qint64>{6} << QByteArray("ABCDEF");
    // The held "QUI" gives nothing until the "=" in the next write completes the group, which then
    // yields 2 bytes.
    QTest::newRow("group split in the padding")
        << QByteArrayList{"QUI", "="} << QList<qint64>{0, 2} << QByteArray("AB");
    // The end of the data is the padding: some mailers append text, or a second encoding, after it.
    QTest::newRow("text after the padding") << QByteArrayList{"QQ==QUJD"} << QList<qint64>{1} << QByteArray("A");
    // After "QUI=" the data has ended, so the whole next write is ignored and returns 0.
    QTest::newRow("text after the padding, next write")
        << QByteArrayList{"QUI=\r\n", "QUJD"} << QList<qint64>{2, 0} << QByteArray("AB");
    QTest::newRow("text after a padding group of four")
        << QByteArrayList{"QUJD====QUJD"} << QList<qint64>{3} << QByteArray("ABC");
    // A truncated last group still carries whole bytes; they come out when the stream closes.
    QTest::newRow("truncated group of two") << QByteArrayList{"QUJDRE"} << QList<qint64>{3} << QByteArray("ABCD");
    // Three characters carry 18 bits, two whole bytes, both held until close.
    QTest::newRow("truncated group of three") << QByteArrayList{"QUJ"} << QList<qint64>{0} << QByteArray("AB");
    // A lone leftover character carries 6 bits, less than a byte, so nothing more comes out.
    QTest::newRow("truncated group of one") << QByteArrayList{"QUJDR"} << QList<qint64>{3} << QByteArray("ABC");
    // A single "=" after "QQ" still leaves its one byte, given at close.
    QTest::newRow("padding short of its second =") << QByteArrayList{"QQ="} << QList<qint64>{0} << QByteArray("A");
}

void TestQelMime::decodingStream() {
    QFETCH(QByteArrayList, writes);
    QFETCH(QList<qint64>, returned);
    QFETCH(QByteArray, expected);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QList<qint64> counts;
    {
        TBase64DecodingStream stream(&target);
        for (const QByteArray& w : writes)
            counts.append(stream.write(w));
        // Read and seek are tried while the stream is still alive, after the writes.
        char c;
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::read (QIODevice): WriteOnly device");
        QCOMPARE(stream.read(&c, 1), -1);
        QVERIFY(!stream.seek(0));
        QCOMPARE(stream.errorString(), QStringLiteral("Invalid stream operation"));
    }
    // Checked after the stream is destroyed, so the target includes bytes flushed at close while
    // the counts hold only what the writes returned.
    QCOMPARE(counts, returned);
    QCOMPARE(target.data(), expected);
    // The one-shot decoder must agree with the stream on the same text.
    QCOMPARE(DecodeBase64(writes.join()), expected);
}

void TestQelMime::decodingMatchesReferenceOnWrappedText_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunk");
    // 57 bytes fill exactly one line, 58 spill onto a second, 65537 is not a multiple of three;
    // chunks of 1 and 7 split groups and CR LF pairs, 76 is the line length without its CR LF so
    // the breaks drift, and 4096 covers many lines per write.
    for (const int size : {0, 1, 2, 57, 58, 1000, 65537})
        for (const int chunk : {1, 7, 76, 4096})
            QTest::addRow("%d bytes in writes of %d", size, chunk) << size << chunk;
}

// Random data, MIME-wrapped with CR LF, decoded in writes of every size, against Qt's own decoder.
void TestQelMime::decodingMatchesReferenceOnWrappedText() {
    QFETCH(int, size);
    QFETCH(int, chunk);
    QByteArray data(size, Qt::Uninitialized);
    // Seeded from the row's parameters, so a failing row produces the same data when run again.
    QRandomGenerator random(static_cast<quint32>(size * 31 + chunk));
    for (char& c : data)
        c = static_cast<char>(random.bounded(256));
    const QByteArray wrapped = EncodeBase64Lines(data);
    // A full last line must not be followed by an empty line.
    QVERIFY(!wrapped.contains("\r\n\r\n"));
    // Reference check: with CR LF removed, Qt's decoder must recover the data.
    QCOMPARE(QByteArray::fromBase64(QByteArray(wrapped).replace("\r\n", "")), data);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    {
        TBase64DecodingStream stream(&target);
        // mid() returns a shorter piece at the end, so the last write may be smaller than the
        // chunk.
        for (qsizetype i = 0; i < wrapped.size(); i += chunk)
            stream.write(wrapped.mid(i, chunk));
    }
    QCOMPARE(target.data(), data);
    QCOMPARE(DecodeBase64(wrapped), data);
}

// Long runs decode sixteen characters at a time; a character outside the alphabet at any place in a block
// must be skipped exactly as on the slow path.
void TestQelMime::strayCharacterAnywhereInALongRun() {
    // 60 bytes encode to 80 characters with no padding, five blocks of sixteen; i * 37 + 11
    // spreads the byte values.
    QByteArray data(60, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 37 + 11);
    const QByteArray clean = data.toBase64();
    // A character outside the alphabet, a blank, a line feed and a byte with the high bit set.
    for (const char stray : {'*', ' ', '\n', '\x80'}) {
        // Inserting before each character puts the stray at every position inside each block of
        // sixteen.
        for (int at = 0; at < clean.size(); ++at) {
            QByteArray text = clean;
            text.insert(at, stray);
            QCOMPARE(DecodeBase64(text), data);
        }
    }
}

void TestQelMime::quotedPrintable_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // Escapes accept lower-case hex as well as upper-case.
    QTest::newRow("escapes") << QByteArray("a=3Db=E9=e9") << QByteArray("a=b\xE9\xE9");
    QTest::newRow("soft break CR LF") << QByteArray("abc=\r\ndef") << QByteArray("abcdef");
    QTest::newRow("soft break LF") << QByteArray("abc=\ndef") << QByteArray("abcdef");
    // Blanks between "=" and the line break are dropped along with the break.
    QTest::newRow("soft break after blanks") << QByteArray("abc= \t\r\ndef") << QByteArray("abcdef");
    QTest::newRow("hard line break kept") << QByteArray("abc\r\ndef") << QByteArray("abc\r\ndef");
    // "=00" yields a NUL byte, and decoding carries on past it.
    QTest::newRow("zero byte does not end the text") << QByteArray("a=00b") << QByteArray("a\0b", 3);
    // "=XY" is not hex, so the "=" and both characters are kept as they stand.
    QTest::newRow("invalid escape kept") << QByteArray("50=XY off") << QByteArray("50=XY off");
    QTest::newRow("half escape kept") << QByteArray("a=4") << QByteArray("a=4");
    // A lone "=" at the very end is dropped like a soft break.
    QTest::newRow("final = is a soft break") << QByteArray("abc=") << QByteArray("abc");
    // Only encoded words turn underscores into blanks; body text keeps them.
    QTest::newRow("underscores kept in a body") << QByteArray("caf=E9_au_lait") << QByteArray("caf\xE9_au_lait");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Escapes and soft breaks at every place within and across the eight-byte steps of a long run.
    for (int offset = 0; offset < 18; ++offset) {
        const QByteArray before(offset, 'a');
        QTest::addRow("escape after %d bytes", offset)
            << before + "=41" + QByteArray(20, 'b') + "=\r\n=" << before + "A" + QByteArray(20, 'b');
    }
}

void TestQelMime::quotedPrintable() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(DecodeQuotedPrintable(text), expected);
}

void TestQelMime::encodedWords_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    // The result is raw bytes of the word's charset: E9 stays a single byte and is not converted.
    QTest::newRow("Q word: underscores are blanks")
        << QByteArray("=?iso-8859-1?Q?caf=E9_au_lait?=") << QByteArray("caf\xE9 au lait");
    QTest::newRow("lower-case letter") << QByteArray("=?utf-8?q?a_b?=") << QByteArray("a b");
    // The blanks between plain text and the word are kept; only the word itself is replaced by its
    // decoded bytes.
    QTest::newRow("B word") << QByteArray("Re: =?UTF-8?B?R3LDvMOfZQ==?= !")
                            << QByteArray("Re: Gr\xC3\xBC\xC3\x9F"
                                          "e !");
    // A word with an unknown encoding letter is removed, and the blanks on both sides remain,
    // giving two blanks.
    QTest::newRow("unknown letter removes the word") << QByteArray("a =?utf-8?X?abc?= b") << QByteArray("a  b");
    QTest::newRow("unterminated word kept") << QByteArray("a =?utf-8?Q?abc") << QByteArray("a =?utf-8?Q?abc");
    QTest::newRow("no letter") << QByteArray("x =?utf-8") << QByteArray("x =?utf-8");
    // Whitespace that is only blanks and folding between two encoded words is dropped, so the
    // words join.
    QTest::newRow("space between adjacent words dropped")
        << QByteArray("=?utf-8?Q?Hello?= \r\n\t=?utf-8?Q?World?=") << QByteArray("HelloWorld");
    QTest::newRow("space before text kept") << QByteArray("=?utf-8?Q?a?= b =?utf-8?Q?c?=") << QByteArray("a b c");
    // The decoded bytes look like another encoded word but are output as they are, not scanned
    // again.
    QTest::newRow("decoded text not searched again")
        << QByteArray("=?utf-8?B?PT91dGYtOD9RP3g/PQ==?=") << QByteArray("=?utf-8?Q?x?=");
    QTest::newRow("plain text") << QByteArray("Just text; with a semicolon")
                                << QByteArray("Just text; with a semicolon");
}

void TestQelMime::encodedWords() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(DecodeEncodedWords(value), expected);
}

void TestQelMime::headerTextCharsets_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // Here the decoded bytes are converted to text with the word's charset.
    QTest::newRow("ISO-8859-1") << QByteArray("=?ISO-8859-1?Q?Andr=E9?=") << QStringLiteral("André");
    QTest::newRow("ISO-8859-2") << QByteArray("=?ISO-8859-2?Q?=B3=F3d=BC?=") << QStringLiteral("łódź");
    QTest::newRow("UTF-8") << QByteArray("=?UTF-8?B?R3LDvMOfZQ==?=") << QStringLiteral("Grüße");
    QTest::newRow("KOI8-R") << QByteArray("=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=") << QStringLiteral("Привет");
    QTest::newRow("Shift_JIS") << QByteArray("=?Shift_JIS?B?k/qWew==?=") << QStringLiteral("日本");
    QTest::newRow("two charsets side by side")
        << QByteArray("=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?= =?ISO-8859-2?Q?_=B3=F3d=BC?=") << QStringLiteral("Привет łódź");
    // A "*" suffix after the charset name does not stop the charset from being found.
    QTest::newRow("language suffix") << QByteArray("=?utf-8*en?Q?caf=C3=A9?=") << QStringLiteral("café");
    // Valid UTF-8 bytes under an unknown charset name still come out as UTF-8.
    QTest::newRow("unknown charset falls back") << QByteArray("=?x-unknown?Q?caf=C3=A9?=") << QStringLiteral("café");
    // Words split by bytes: a character that lies across two words of one charset is whole again.
    QTest::newRow("character split across B words")
        << QByteArray("=?UTF-8?B?5pc=?= =?utf-8?B?peacrA==?=") << QStringLiteral("日本");
    // The C3 of é ends one word and A9 starts the next; the CR LF and blank between them are
    // dropped before joining.
    QTest::newRow("character split across Q words, folded")
        << QByteArray("=?UTF-8?Q?caf=C3?=\r\n =?UTF-8?Q?=A9_au_lait?=") << QStringLiteral("café au lait");
    // A B word and a Q word placed directly together are joined the same way, since only the
    // charset has to match.
    QTest::newRow("split across a B and a Q word")
        << QByteArray("=?UTF-8?B?5pc=?==?UTF-8?Q?=A5?=") << QStringLiteral("日");
    // With different charsets each word is converted alone: the lone C3 becomes U+FFFD, and A9 in
    // ISO-8859-1 is ©.
    QTest::newRow("other charset between is not joined")
        << QByteArray("=?UTF-8?Q?=C3?= =?ISO-8859-1?Q?=A9?=") << QStringLiteral("\uFFFD©");
    // Plain text between the words stops the join, so each half character becomes U+FFFD.
    QTest::newRow("text between is not joined")
        << QByteArray("=?UTF-8?Q?=C3?= x =?UTF-8?Q?=A9?=") << QStringLiteral("\uFFFD x \uFFFD");
    // Raw 8-bit bytes outside encoded words are read as UTF-8.
    QTest::newRow("raw UTF-8 around a word")
        << QByteArray("\xC3\xA9t\xC3\xA9 =?utf-8?Q?=C3=A9?=") << QStringLiteral("été é");
}

void TestQelMime::headerTextCharsets() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(DecodeHeaderText(value), expected);
}

void TestQelMime::displayTextFallback_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("valid UTF-8 unlabelled") << QByteArray("caf\xC3\xA9") << QByteArray() << QStringLiteral("café");
    // Bytes that are not valid UTF-8 and have no label are read as windows-1252: E9 gives é and 80
    // gives €.
    QTest::newRow("invalid UTF-8 unlabelled is windows-1252")
        << QByteArray("caf\xE9 \x80") << QByteArray() << QStringLiteral("café €");
    // An ISO-8859-1 label is read as windows-1252, so 93 and 94 become curly quotes rather than
    // control characters.
    QTest::newRow("Latin-1 label with windows-1252 quotes")
        << QByteArray("\x93hi\x94") << QByteArray("iso-8859-1") << QStringLiteral("“hi”");
    // An unknown label, and a label with a "//" suffix, both end in é, the same result as
    // unlabelled invalid UTF-8.
    QTest::newRow("unknown label") << QByteArray("caf\xE9") << QByteArray("x-nonsense") << QStringLiteral("café");
    QTest::newRow("hostile label") << QByteArray("caf\xE9") << QByteArray("UTF-8//TRANSLIT") << QStringLiteral("café");
    // With a known charset, bad bytes become U+FFFD instead of triggering the fallback.
    QTest::newRow("bad bytes in a named charset") << QByteArray("a\xFF"
                                                                "b")
                                                  << QByteArray("utf-8") << QStringLiteral("a\uFFFDb");
    QTest::newRow("KOI8-R body") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4") << QByteArray("koi8-r")
                                 << QStringLiteral("Привет");
}

void TestQelMime::displayTextFallback() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, expected);
    QCOMPARE(DisplayText(bytes, charset), expected);
}

void TestQelMime::uuDecode_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("expected");
    // A uuencoded line ending in a blank; the decoder reads a blank like a backquote, and the next
    // row strips it to check that missing trailing characters are tolerated.
    const QByteArray hello = "72&5L;&\\L('5U96YC;V1E9\"!W;W)L9\"$ ";
    // "#" gives a length of 3 bytes; the "`" line is the zero-length line before "end".
    QTest::newRow("one line") << QByteArrayList{"begin 644 a.txt", "#86)C", "`", "end"} << QByteArray("abc");
    // Lines after "end" are ignored.
    QTest::newRow("stops at end") << QByteArrayList{"begin 644 a", "#86)C", "end", "#86)C"} << QByteArray("abc");
    QTest::newRow("blank becomes backquote")
        << QByteArrayList{"begin 644 a", hello, "`"} << QByteArray("Hello, uuencoded world!");
    QTest::newRow("trailing blank stripped by a mailer")
        << QByteArrayList{"begin 644 a", hello.trimmed(), "`"} << QByteArray("Hello, uuencoded world!");
    // "M" announces 45 bytes but the line holds only enough for 3; the output is what the line
    // holds.
    QTest::newRow("short line gives what it holds") << QByteArrayList{"begin 644 a", "M86)C"} << QByteArray("abc");
    // Lower-case "a" lies outside the uuencode range from blank to backquote, so that line ends
    // decoding and only the first line's bytes remain.
    QTest::newRow("bad character ends the block")
        << QByteArrayList{"begin 644 a", "#86)C", "#8a)C", "#86)C"} << QByteArray("abc");
    QTest::newRow("empty line ends the block")
        << QByteArrayList{"begin 644 a", "#86)C", "", "#86)C"} << QByteArray("abc");
    // With no data lines the result is empty.
    QTest::newRow("begin line only") << QByteArrayList{"begin 644 a"} << QByteArray();
}

void TestQelMime::uuDecode() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, expected);
    // The overload that returns bytes and the one that writes to a device must produce the same
    // output.
    QCOMPARE(UUDecodeLines(lines), expected);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    UUDecodeLines(lines, target);
    QCOMPARE(target.data(), expected);
}

void TestQelMime::displayAddressList_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("text");
    // Names come out in quotes before the bracketed address; a bare address becomes its own
    // display name.
    QTest::newRow("name and address") << QByteArray("John Smith <js@example.org>")
                                      << QByteArray("\"John Smith\" <js@example.org>")
                                      << QStringLiteral("\"John Smith\" <js@example.org>");
    QTest::newRow("quoted name with a comma")
        << QByteArray("\"Smith, John\" <js@example.org>") << QByteArray("\"Smith, John\" <js@example.org>")
        << QStringLiteral("\"Smith, John\" <js@example.org>");
    QTest::newRow("bare address") << QByteArray("js@example.org") << QByteArray("\"js@example.org\" <js@example.org>")
                                  << QStringLiteral("\"js@example.org\" <js@example.org>");
    // Empty input gives a null result, which compares equal to the expected QByteArray().
    QTest::newRow("empty") << QByteArray() << QByteArray() << QString();
    QTest::newRow("two addresses") << QByteArray("a@x.org, B <b@x.org>")
                                   << QByteArray("\"a@x.org\" <a@x.org>, \"B\" <b@x.org>")
                                   << QStringLiteral("\"a@x.org\" <a@x.org>, \"B\" <b@x.org>");
    // The byte form keeps the name in its KOI8-R bytes; the text form converts them with the
    // word's charset.
    QTest::newRow("encoded name") << QByteArray("=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?= <p@x.ru>")
                                  << QByteArray("\"\xF0\xD2\xC9\xD7\xC5\xD4\" <p@x.ru>")
                                  << QStringLiteral("\"Привет\" <p@x.ru>");
    // Split characters in a name are joined as in header text, in both forms.
    QTest::newRow("name split inside a character")
        << QByteArray("=?UTF-8?Q?Ren=C3?= =?UTF-8?Q?=A9?= <r@x.org>") << QByteArray("\"Ren\xC3\xA9\" <r@x.org>")
        << QStringLiteral("\"René\" <r@x.org>");
}

void TestQelMime::displayAddressList() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QFETCH(QString, text);
    QCOMPARE(DisplayAddressList(value), expected);
    QCOMPARE(DisplayAddressListText(value), text);
}

void TestQelMime::commentWinsOverName() {
    const QByteArray address = "John Smith (Johnny) <js@example.org>";
    // With true the angle brackets are kept; a comment in parentheses becomes the display name in
    // place of the words before it.
    QCOMPARE(BareAddress(address, true), QByteArray("<js@example.org>"));
    QCOMPARE(DisplayName(address, true), QByteArray("\"Johnny\""));
    // With false the brackets are removed, and neither the comments nor the other words are taken
    // as the address.
    QCOMPARE(BareAddress("a (one) b (two) <c@d>", false), QByteArray("c@d"));
    // Parentheses in the wrong order are not read as a comment, and the text comes back unchanged.
    QCOMPARE(BareAddress(") x (", false), QByteArray(") x ("));
}

void TestQelMime::recipientList_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArrayList>("expected");
    // Input of blanks only gives an empty list.
    QTest::newRow("empty") << QByteArray("  ") << QByteArrayList{};
    // The comma inside the quoted name does not split the list, addresses are lower-cased, and the
    // trailing comma adds no entry.
    QTest::newRow("names, case, trailing comma")
        << QByteArray("\"X, Y\" <A@B.org>, c@D.org,") << QByteArrayList{"a@b.org", "c@d.org"};
}

void TestQelMime::recipientList() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(RecipientList(value), expected);
}

void TestQelMime::rfcDate() {
    // The day of the month has no leading zero, while the time fields are padded to two digits.
    const QDateTime t(QDate(2003, 3, 5), QTime(9, 7, 3), QTimeZone(3600));
    QCOMPARE(RfcDate(t), QByteArray("Wed, 5 Mar 2003 09:07:03 +0100"));
    // A UTC time gives +0000.
    const QDateTime utc(QDate(2024, 12, 29), QTime(23, 0, 59), QTimeZone::utc());
    QCOMPARE(RfcDate(utc), QByteArray("Sun, 29 Dec 2024 23:00:59 +0000"));
}

void TestQelMime::timeZoneText_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one hour east") << 3600 << QByteArray("+0100");
    QTest::newRow("five hours west") << -18000 << QByteArray("-0500");
    // 19800 s is 5 h 30 min, so the last two digits are minutes (30), not a decimal fraction of an
    // hour.
    QTest::newRow("half hour") << 19800 << QByteArray("+0530");
    // A zero offset is written with "+".
    QTest::newRow("Greenwich") << 0 << QByteArray("+0000");
}

void TestQelMime::timeZoneText() {
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    QCOMPARE(TimeZoneText(offset), expected);
}

// Asia/Tokyo has no daylight saving, so +0900 holds on any date; tzset() makes the C library read
// TZ again.
void TestQelMime::timeZoneTextUsesCurrentOffsetWithoutDaylightSaving() {
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    const QByteArray text = TimeZoneText();
    // TZ is restored before QCOMPARE, which returns from the function on failure and would
    // otherwise leave the zone changed for later tests; a null saved value means TZ was unset, so
    // it is removed rather than set to empty.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    QCOMPARE(text, QByteArray("+0900"));
}

void TestQelMime::messageIdAndBoundary() {
    // Expected form: "<QEL.", today's date as yyyy.MM.dd., eight letters a to t, "@", then the
    // host, then ">".
    const QString id = QString::fromLatin1(NewMessageId("mail.example.org"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd."));
    QVERIFY2(QRegularExpression(QStringLiteral("^<QEL\\.") + QRegularExpression::escape(today) +
                                QStringLiteral("[a-t]{8}@mail\\.example\\.org>$"))
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    const QString boundary = QString::fromLatin1(NewBoundary());
    QVERIFY2(QRegularExpression(QStringLiteral("^--_QEL_bound_[a-y]{12}$")).match(boundary).hasMatch(),
             qPrintable(boundary));
    // Passes if either pair of calls differs, so a single chance repeat does not fail the run.
    QVERIFY(NewBoundary() != NewBoundary() || NewBoundary() != NewBoundary());
}

void TestQelMime::wordAsInt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    // Words are counted from 1 and split on blanks, so "+OK" is word 1 and "12" is word 2.
    QTest::newRow("first word") << QByteArray("+OK 12 3400") << 2 << 12;
    QTest::newRow("runs of blanks") << QByteArray("  +OK   12    3400 ") << 3 << 3400;
    // A missing word or one that is not a number gives the default passed as the third argument.
    QTest::newRow("past the end") << QByteArray("+OK 12") << 3 << -1;
    QTest::newRow("not a number") << QByteArray("+OK twelve") << 2 << -1;
    QTest::newRow("word 1") << QByteArray("42") << 1 << 42;
}

void TestQelMime::wordAsInt() {
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(WordAsInt(text, n, -1), expected);
}

void TestQelMime::isDottedIP_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");
    // An address is four dot-separated decimal parts, each from 0 to 255.
    QTest::newRow("address") << QByteArray("192.168.0.1") << true;
    QTest::newRow("255s") << QByteArray("255.255.255.255") << true;
    QTest::newRow("too large") << QByteArray("192.168.0.256") << false;
    QTest::newRow("three parts") << QByteArray("10.0.1") << false;
    QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << false;
    QTest::newRow("host name") << QByteArray("pop.example.org") << false;
    QTest::newRow("empty part") << QByteArray("1..2.3") << false;
    // A very large part is rejected rather than wrapping round to a small value.
    QTest::newRow("huge number") << QByteArray("1.2.3.99999999999999") << false;
}

void TestQelMime::isDottedIP() {
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    QCOMPARE(IsDottedIP(text), expected);
}

void TestQelMime::contentTypeOf_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The type comes from the extension; anything not matched gives application/octet-stream.
    QTest::newRow("pdf") << QStringLiteral("report.pdf") << QStringLiteral("application/pdf");
    QTest::newRow("upper-case gif") << QStringLiteral("PIC.GIF") << QStringLiteral("image/gif");
    QTest::newRow("html") << QStringLiteral("page.html") << QStringLiteral("text/html");
    QTest::newRow("unknown extension") << QStringLiteral("data.zzqqxx") << QStringLiteral("application/octet-stream");
    QTest::newRow("no extension") << QStringLiteral("qzfile") << QStringLiteral("application/octet-stream");
    // A subject with NUL bytes names unnamed parts; the MIME database must never see them.
    QTest::newRow("NUL and control bytes")
        << QString::fromUtf16(u"Re4\x03\0\0\0\0\0\0.html", 15) << QStringLiteral("text/html");
    QTest::newRow("only control bytes") << QString::fromUtf16(u"\0\x01\x1f", 3)
                                        << QStringLiteral("application/octet-stream");
    // Types are registered for extensions: the rest of a name does not change its type.
    QTest::newRow("last extension only") << QStringLiteral("backup.tar.gz") << QStringLiteral("application/gzip");
    QTest::newRow("extension in any case") << QStringLiteral("MAIN.C") << QStringLiteral("text/x-csrc");
    // A well-known name with no extension gets no special type.
    QTest::newRow("well-known name without extension")
        << QStringLiteral("Makefile") << QStringLiteral("application/octet-stream");
    // A name ending in a dot has an empty extension and gets the default.
    QTest::newRow("name ending in a dot") << QStringLiteral("report.") << QStringLiteral("application/octet-stream");
}

void TestQelMime::contentTypeOf() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ContentTypeOf(name), expected);
    // Asked again (now answered from what the first call learnt), the answer is the same.
    QCOMPARE(ContentTypeOf(name), expected);
}

// Messages are parsed on worker threads at once; their lookups share one table.
void TestQelMime::contentTypeOfFromManyThreads() {
    // The expected types are worked out on this thread before any worker starts.
    const QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("PNG"), QStringLiteral("txt"),
                                    QStringLiteral("zzqqxx"), QStringLiteral("html")};
    QStringList expected;
    for (const QString& e : extensions)
        expected << ContentTypeOf(QStringLiteral("a.") + e);
    // Workers count failures in an atomic instead of using QCOMPARE, which works by returning from
    // the test function and would only return from the lambda.
    QAtomicInt wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop variable changes after each thread starts.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread starts at a different extension, so the threads ask for different
                // types at the same moment.
                const qsizetype k = (i + t) % extensions.size();
                // Unseen extensions too, so that the table is written while others read it.
                if (ContentTypeOf(QStringLiteral("f%1.").arg(i) + extensions.at(k)) != expected.at(k) ||
                    ContentTypeOf(QStringLiteral("g.x%1y%2").arg(t).arg(i)) !=
                        QStringLiteral("application/octet-stream"))
                    wrong.ref();
            }
        });
    }
    // All workers finish before the count is read.
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.loadRelaxed(), 0);
}

void TestQelMime::headerLookup_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("structured");
    QTest::addColumn<QByteArray>("expected");
    // The key is upper-case with its colon, yet it matches the lower-case header in the
    // content-type row, so matching ignores case; unstructured values keep their semicolons.
    QTest::newRow("subject keeps its semicolon")
        << QByteArrayList{"Subject: Lunch; at noon"} << QByteArray("SUBJECT:") << false << QByteArray("Lunch; at noon");
    // Each continuation line, starting with blanks or a tab, is joined with a single blank.
    QTest::newRow("folded subject joined with one blank")
        << QByteArrayList{"Subject: Hello", "   World", "\tagain", "To: x"} << QByteArray("SUBJECT:") << false
        << QByteArray("Hello World again");
    // A structured value is cut at the first ";", leaving the type without parameters.
    QTest::newRow("content type cut at parameters") << QByteArrayList{"content-type: Text/HTML; charset=utf-8"}
                                                    << QByteArray("CONTENT-TYPE:") << true << QByteArray("Text/HTML");
    // The first matching header wins.
    QTest::newRow("first of two") << QByteArrayList{"X: 1", "To: a@b", "To: c@d"} << QByteArray("TO:") << false
                                  << QByteArray("a@b");
    // The empty line ends the header block, so later lines are not searched and the result is
    // null.
    QTest::newRow("not past the blank line")
        << QByteArrayList{"X: 1", "", "To: a@b"} << QByteArray("TO:") << false << QByteArray();
    // Blank and whitespace-only lines before the first header are skipped rather than ending the
    // block.
    QTest::newRow("leading blank lines skipped")
        << QByteArrayList{"", "  ", "To: a@b"} << QByteArray("TO:") << false << QByteArray("a@b");
}

void TestQelMime::headerLookup() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, key);
    QFETCH(bool, structured);
    QFETCH(QByteArray, expected);
    const QByteArray found = header::Find(lines, key);
    // Nullness is compared separately so that an absent header differs from one with an empty
    // value.
    QCOMPARE(found.isNull(), expected.isNull());
    if (!found.isNull())
        QCOMPARE(header::Value(found, key, structured), expected);
}

void TestQelMime::headerParameter_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("charset");
    // A 90-character boundary, longer than a MIME line, must come back whole.
    const QByteArray longBoundary = QByteArray("b").repeated(90);
    QTest::newRow("plain") << QByteArray("Content-Type: multipart/mixed; boundary=abc") << QByteArray("boundary")
                           << QByteArray("abc") << QByteArray();
    // A quoted value keeps its ";" and loses the backslashes before escaped quotes.
    QTest::newRow("quoted with ; inside") << QByteArray("Content-Type: text/plain; name=\"a;b \\\"c\\\".txt\"; x=1")
                                          << QByteArray("name") << QByteArray("a;b \"c\".txt") << QByteArray();
    // The parameter name is matched without regard to case, and the folded second line is reached
    // through the lookup.
    QTest::newRow("folded onto the next line") << QByteArray("Content-Type: multipart/mixed;\n\tboundary=\"xyz\"")
                                               << QByteArray("BOUNDARY") << QByteArray("xyz") << QByteArray();
    // The name must match the whole parameter name, so "filename" is not taken for "name".
    QTest::newRow("name is not filename") << QByteArray("Content-Type: x/y; filename=a.txt; name=b.txt")
                                          << QByteArray("name") << QByteArray("b.txt") << QByteArray();
    QTest::newRow("long boundary not cut")
        << QByteArray("Content-Type: multipart/mixed; boundary=\"" + longBoundary + "\"") << QByteArray("boundary")
        << longBoundary << QByteArray();
    // Extended value: the charset comes before the first quote, the language sits between the
    // quotes, and percent escapes become raw bytes that are not converted; the charset is reported
    // through the out pointer.
    QTest::newRow("RFC 2231 value") << QByteArray("Content-Disposition: attachment; filename*=utf-8''%C3%A9t%C3%A9.txt")
                                    << QByteArray("filename") << QByteArray("\xC3\xA9t\xC3\xA9.txt")
                                    << QByteArray("utf-8");
    // Sections are joined in number order, not line order; section 0 supplies the charset, and the
    // extended form wins over the plain name= value.
    QTest::newRow("RFC 2231 sections") << QByteArray("Content-Type: x/y; name*1=\" part.pdf\"; "
                                                     "name*0*=iso-8859-1'fr'%E9t%E9; name=fallback")
                                       << QByteArray("name") << QByteArray("\xE9t\xE9 part.pdf")
                                       << QByteArray("iso-8859-1");
    // An absent parameter gives a null value and an empty charset.
    QTest::newRow("absent") << QByteArray("Content-Type: text/plain") << QByteArray("name") << QByteArray()
                            << QByteArray();
}

void TestQelMime::headerParameter() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, charset);
    // The line goes through the lookup, so that folded parameters are read as well.
    const QByteArray key = line.left(line.indexOf(':') + 1).toUpper();
    const QByteArray found = header::Find(line.split('\n'), key);
    QVERIFY(!found.isNull());
    QByteArray foundCharset;
    const QByteArray value = header::Parameter(found, name, &foundCharset);
    QCOMPARE(value, expected);
    // QByteArray treats null and empty as equal, so nullness is checked on its own.
    QCOMPARE(value.isNull(), expected.isNull());
    QCOMPARE(foundCharset, charset);
}

// Supplies a main that runs the tests under QCoreApplication; the moc include provides the
// meta-object code for the Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestQelMime)
#include "tst_qelmime.moc"
