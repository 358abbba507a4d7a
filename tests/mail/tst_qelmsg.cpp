// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the message model: parsing fixture messages, attachments, the message list and hostile input.
#include "mail/DisplayText.h"
#include "mail/QelMsg.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// Each slot named X_data fills a table that QtTest runs the slot X of the same name on, once per
// row, with QFETCH reading that row's columns; the other slots run once.
class TestQelMsg : public QObject {
    Q_OBJECT

private slots:
    void parsesFixture_data();
    void parsesFixture();
    void attachmentData_data();
    void attachmentData();
    void headerFields();
    void senderNameInItsOwnCharset_data();
    void senderNameInItsOwnCharset();
    void internationalMessage();
    void linesAndWholeTextParseAlike();
    void foldedSubjectJoinedWithBlank();
    void rawMailKeptOnlyWhenAsked();
    void textLinesOutliveAndIgnoreTheirNeighbours_data();
    void textLinesOutliveAndIgnoreTheirNeighbours();
    void badUULineDoesNotStopTheParse();
    void depthIsCapped();
    void hostileInput_data();
    void hostileInput();
    void saveToFile();
    void saveToFileReportsFailure();
    void attachedFilesAdd();
    void messageList();
};

// Reads a message file from the folder the build passes in as MERVO_MAIL_DATA. A missing file
// stops the whole run with qFatal instead of failing one row, because no row can be checked
// without its input.
static QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(MERVO_MAIL_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Flattens each attachment to "name|type|id" in list order, so that one QCOMPARE checks the whole
// list, its order included. The rows compare the ContentId exactly as the parser stores it: " "
// for a part without one, ": <logo@x>" for the inline image.
static QStringList Describe(const TQelMsg& msg) {
    QStringList items;
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
        const TAttachedFile& f = msg.AttachedFiles.Items(i);
        items << f.FileName + u'|' + f.ContentType + u'|' + QString::fromLatin1(f.ContentId);
    }
    return items;
}

// Each row names a fixture and gives the decoded subject, the upper-case content type, the body
// lines joined with LF, and the attachment descriptions the parse must give.
void TestQelMsg::parsesFixture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("attachments");
    // The semicolon in the subject must not cut the value short.
    QTest::newRow("plain message without MIME")
        << "plain.eml"
        << "Lunch; at noon" << QByteArray("TEXT/PLAIN") << QByteArray("Hello Bob,\nsee you.") << QStringList{};
    QTest::newRow("mailbox separator line")
        << "mbox-from.eml"
        << "No from header" << QByteArray("TEXT/PLAIN") << QByteArray("Body line") << QStringList{};
    // The body keeps the raw Latin-1 bytes \xE9: Text holds undecoded bytes, and only the PDF
    // becomes an attachment.
    QTest::newRow("multipart/mixed with a base64 PDF")
        << "mixed-pdf.eml"
        << "The report" << QByteArray("MULTIPART/MIXED")
        << QByteArray("Here is the r\xE9sum\xE9 and the report, as promised.\n")
        << QStringList{"report.pdf|application/pdf| "};
    // The plain part becomes Text, and the HTML alternative becomes an attachment named after the
    // subject plus ".html".
    QTest::newRow("multipart/alternative")
        << "alternative.eml"
        << "Weekly news" << QByteArray("MULTIPART/ALTERNATIVE") << QByteArray("Plain version")
        << QStringList{"Weekly news.html|text/html| "};
    // The attachments of the nested parts are listed in document order, and both text parts, Intro
    // and Outro, are joined into Text.
    QTest::newRow("nested multipart/related in document order")
        << "nested-related.eml"
        << "Report: Q1" << QByteArray("MULTIPART/MIXED") << QByteArray("Intro\nOutro")
        << QStringList{"Report Q1.html|text/html| ", "logo.png|image/png|: <logo@x>", "notes.txt|text/plain| "};
    // The begin line and the data lines leave Text, but the "end" line stays in it, as the
    // expected "Here is the file:\nend\nBye" shows.
    QTest::newRow("uuencoded block in text")
        << "uuencoded.eml"
        << "File attached the old way" << QByteArray("TEXT/PLAIN") << QByteArray("Here is the file:\nend\nBye")
        << QStringList{"hello.txt|text/plain| "};
    // The whole message is the picture, so Text is empty, and the name comes from the subject with
    // its colon dropped, plus ".gif".
    QTest::newRow("unnamed image/gif named after the subject")
        << "unnamed-gif.eml"
        << "Re: holiday pictures" << QByteArray("IMAGE/GIF") << QByteArray()
        << QStringList{"Re holiday pictures.gif|image/gif| "};
    // There is no body, yet the HTML type still yields an attachment named after the subject, and
    // its data is empty, as attachmentData checks.
    QTest::newRow("header-only fetch of an HTML message") << "html-header-only.eml"
                                                          << "Big sale today" << QByteArray("TEXT/HTML") << QByteArray()
                                                          << QStringList{"Big sale today.html|text/html| "};
    // Blanks after a delimiter are transport padding: the parts must not vanish.
    QTest::newRow("delimiters with trailing blanks")
        << "padded-delimiter.eml"
        << "Padded" << QByteArray("MULTIPART/MIXED") << QByteArray("The text part.")
        << QStringList{"notes.txt|text/plain| "};
    // The text of the enclosed message is appended to Text and its attachment is listed, but its
    // header fields do not appear in Text.
    QTest::newRow("enclosed message: its leaves, not its fields")
        << "forwarded.eml"
        << "Fwd: minutes" << QByteArray("MULTIPART/MIXED") << QByteArray("See below.\nThe minutes.")
        << QStringList{"votes.csv|text/csv| "};
    // Real mail that breaks the rules; the body is kept, as Python's email package keeps it.
    QTest::newRow("body right after the last header")
        << "no-blank-line.eml"
        << "No blank line" << QByteArray("TEXT/PLAIN")
        << QByteArray("Hello Bob,\nthe body follows the last header directly.") << QStringList{};
    // The obsolete syntax of blanks before the colon is still a header line: the header goes on after it.
    QTest::newRow("blanks before a colon")
        << "spaced-colon.eml"
        << "After a spaced colon" << QByteArray("TEXT/PLAIN") << QByteArray("Body") << QStringList{};
    // The first line is not a header, so the whole input is body: the subject is empty, the later
    // "Subject:" line stays text, and the type falls back to TEXT/PLAIN.
    QTest::newRow("first line not a header")
        << "no-header.eml"
        << "" << QByteArray("TEXT/PLAIN")
        << QByteArray("Hello Bob,\nSubject: not a header, the message has none\n\nBye") << QStringList{};
    // Inside parts, just as at the top level, the body may follow the header with no blank line
    // between them.
    QTest::newRow("parts whose body follows their header")
        << "part-no-blank-line.eml"
        << "Parts without blank lines" << QByteArray("MULTIPART/MIXED")
        << QByteArray("The text part, right after its header.") << QStringList{"notes.txt|text/plain| "};
    // Both base64 parts are still found, even though text follows the end of the encoded data.
    QTest::newRow("base64 with text past its end")
        << "base64-past-end.eml"
        << "Base64 past its end" << QByteArray("MULTIPART/MIXED") << QByteArray("Two files.")
        << QStringList{"footer.txt|text/plain| ", "cut.txt|text/plain| "};
    // Encoded words that split the bytes of one character between them must still decode to whole
    // characters.
    QTest::newRow("subject split inside a character")
        << "split-encoded-words.eml"
        << "日本語の件名です" << QByteArray("TEXT/PLAIN") << QByteArray("Body") << QStringList{};
    // Format characters would let "invoice<RLO>txt.exe" show as "invoiceexe.txt".
    QTest::newRow("names with format characters")
        << "bidi-names.eml"
        << "Names that pose" << QByteArray("MULTIPART/MIXED") << QByteArray("Three files.")
        << QStringList{"invoicetxt.exe|application/x-ms-dos-executable| ", "photognp.js|application/javascript| ",
                       "notes.txt|text/plain| "};
}

// SubjectText is compared decoded, while ContentType is the raw upper-case bytes. Text is joined
// with LF, so a missing or extra line shows up as a difference.
void TestQelMsg::parsesFixture() {
    QFETCH(QString, file);
    QFETCH(QString, subject);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, attachments);
    TQelMsg msg;
    msg.SetRawMail(Fixture(file));
    QCOMPARE(msg.SubjectText(), subject);
    QCOMPARE(msg.ContentType, contentType);
    QCOMPARE(msg.Text.join('\n'), text);
    QCOMPARE(Describe(msg), attachments);
}

// Rows give either the exact bytes or the hex SHA-256 of the data, for binary parts too large to
// write inline. An empty sha256 column selects the exact comparison, so an empty data column then
// means the data must be empty.
void TestQelMsg::attachmentData_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("sha256");
    QTest::newRow("base64 PDF") << "mixed-pdf.eml" << 0 << QByteArray()
                                << QByteArray("7e990f6b679431fa5143092ee23094e8c8b835b17def12259f19d47f15172b4c");
    QTest::newRow("HTML part as received")
        << "alternative.eml" << 0 << QByteArray("<p>HTML version</p>") << QByteArray();
    QTest::newRow("base64 image in a nested part")
        << "nested-related.eml" << 1 << QByteArray()
        << QByteArray("110009dcee21620b166f3abfecb5eff7a873be729d1c2d53822e7acc5f34eb9b");
    // The part's final line end is dropped: "first note\nsecond note" has no trailing LF.
    QTest::newRow("7bit named part less its final line end")
        << "nested-related.eml" << 2 << QByteArray("first note\nsecond note") << QByteArray();
    QTest::newRow("uuencoded block") << "uuencoded.eml" << 0 << QByteArray("Hello, uuencoded world!") << QByteArray();
    QTest::newRow("base64 GIF") << "unnamed-gif.eml" << 0 << QByteArray()
                                << QByteArray("693d949d8c3fdc7fd4ace7c340b5f177a9f0c5be7bafee8bc93a7d88b7523d75");
    QTest::newRow("header only: empty data") << "html-header-only.eml" << 0 << QByteArray("") << QByteArray();
    QTest::newRow("base64: text after the padding is no data")
        << "base64-past-end.eml" << 0 << QByteArray("Hello, world!") << QByteArray();
    // Compared with the row above, the expected data ends a few bytes short, yet the bytes decoded
    // before the cut are kept.
    QTest::newRow("base64: a truncated last group keeps its bytes")
        << "base64-past-end.eml" << 1 << QByteArray("Hello, worl") << QByteArray();
    QTest::newRow("format characters: data still decoded") << "bidi-names.eml" << 0 << QByteArray("MZ") << QByteArray();
    // The explicit length of 8 keeps the zero byte and "end" after it; without it, the constructor
    // would stop at the NUL.
    QTest::newRow("quoted-printable with a zero byte")
        << "international.eml" << 1 << QByteArray("caf\xE9\0end", 8) << QByteArray();
}

// The index check comes first so that Items is never read past Count.
void TestQelMsg::attachmentData() {
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, sha256);
    TQelMsg msg;
    msg.SetRawMail(Fixture(file));
    QVERIFY(index < msg.AttachedFiles.Count());
    // With an empty sha256 the data is compared as is; otherwise the hex digest of the data is
    // compared.
    const QByteArray& got = msg.AttachedFiles.Items(index).Data();
    if (sha256.isEmpty())
        QCOMPARE(got, data);
    else
        QCOMPARE(QCryptographicHash::hash(got, QCryptographicHash::Sha256).toHex(), sha256);
}

// Header fields are kept as raw bytes from the header, with the quotes and commas inside display
// names unchanged. Headers holds the fixture's 7 lines in file order, with Return-Path first.
void TestQelMsg::headerFields() {
    TQelMsg msg;
    msg.SetRawMail(Fixture(QStringLiteral("plain.eml")));
    QCOMPARE(msg.From, QByteArray("Alice Example <alice@example.org>"));
    QCOMPARE(msg.Subject, QByteArray("Lunch; at noon"));
    QCOMPARE(msg.SendTo, QByteArray("\"Bob\" <bob@example.net>, \"carol@example.net\" <carol@example.net>"));
    QCOMPARE(msg.CC, QByteArray("\"Dave, D.\" <dave@example.net>"));
    QCOMPARE(msg.Date, QByteArray("Wed, 5 Mar 2003 09:07:03 +0100"));
    QCOMPARE(msg.MessageId, QByteArray("<1234@example.org>"));
    QCOMPARE(msg.ReturnPath, QByteArray("<alice@example.org>"));
    QCOMPARE(msg.ContentTransferEncoding, QByteArray("7BIT"));
    QCOMPARE(msg.Headers.size(), 7);
    QCOMPARE(msg.Headers.first().toByteArray(), QByteArray("Return-Path: <alice@example.org>"));

    // This fixture has no From header, so From takes the text after "From " on the mailbox
    // separator line.
    TQelMsg mbox;
    mbox.SetRawMail(Fixture(QStringLiteral("mbox-from.eml")));
    QCOMPARE(mbox.From, QByteArray("alice@example.org Wed Mar  5 09:07:03 2003"));
}

// A sender's name in encoded words keeps each word's charset, as the subject does.
void TestQelMsg::senderNameInItsOwnCharset_data() {
    // Each row gives a raw From value and the text FromText must show; an empty value selects the
    // fixture branch instead.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QString>("shown");
    QTest::newRow("KOI8-R") << QByteArray("=?KOI8-R?B?8NLJ18XU?= <a@b.example>")
                            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 <a@b.example>");
    // The blank between two adjacent encoded words is dropped, so the two decoded names join with
    // no blank between them.
    QTest::newRow("two charsets") << QByteArray("=?ISO-8859-2?Q?=A3ukasz?= =?KOI8-R?B?8NLJ18XU?= <l@x.example>")
                                  << QStringLiteral("\u0141ukasz\u041f\u0440\u0438\u0432\u0435\u0442 <l@x.example>");
    // Each encoded word carries half of the UTF-8 bytes of é; they must be joined as bytes before
    // decoding, or the character breaks.
    QTest::newRow("character split across words") << QByteArray("=?UTF-8?Q?Ren=C3?= =?UTF-8?Q?=A9?= <rene@example.org>")
                                                  << QStringLiteral("René <rene@example.org>");
    QTest::newRow("plain") << QByteArray("Ann <ann@example.net>") << QStringLiteral("Ann <ann@example.net>");
    QTest::newRow("mailbox line only") << QByteArray() << QStringLiteral("alice@example.org Wed Mar  5 09:07:03 2003");
}

// Wraps the raw From value in a minimal CRLF message, so that only the From field changes from row
// to row.
void TestQelMsg::senderNameInItsOwnCharset() {
    QFETCH(QByteArray, from);
    QFETCH(QString, shown);
    TQelMsg msg;
    if (from.isEmpty())
        msg.SetRawMail(Fixture(QStringLiteral("mbox-from.eml")));
    else
        msg.SetRawMail("From: " + from + "\r\nTo: b@example.org\r\nSubject: x\r\n\r\nbody\r\n");
    QCOMPARE(msg.FromText(), shown);
}

// From stays undecoded (byte \xB3), and TextCharSet is kept in its given lower case. DisplayText
// decodes the body with that charset, attachment names are decoded to Unicode, and the first
// attachment's data stays UTF-8 bytes.
void TestQelMsg::internationalMessage() {
    TQelMsg msg;
    msg.SetRawMail(Fixture(QStringLiteral("international.eml")));
    QCOMPARE(msg.SubjectText(), QStringLiteral("Hello World and 日本"));
    QCOMPARE(msg.From, QByteArray("Pawe\xB3 <pawel@example.pl>"));
    QCOMPARE(msg.TextCharSet, QByteArray("koi8-r"));
    QCOMPARE(DisplayText(msg.Text.join('\n'), msg.TextCharSet), QStringLiteral("Привет, мир"));
    QCOMPARE(Describe(msg), (QStringList{"été.txt|text/plain| ", "résumé.txt|text/plain| "}));
    QCOMPARE(msg.AttachedFiles.Items(0).Data(), QByteArray("\xC3\xA9t\xC3\xA9"));
}

// Splits the fixture at LF and chops each CR, so that the list overload of SetRawMail gets lines
// without line ends. Both overloads must agree on text, attachments and the first attachment's
// data.
void TestQelMsg::linesAndWholeTextParseAlike() {
    const QByteArray raw = Fixture(QStringLiteral("mixed-pdf.eml"));
    QByteArrayList lines = raw.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    TQelMsg fromText;
    fromText.SetRawMail(raw);
    TQelMsg fromLines;
    fromLines.SetRawMail(lines);
    QCOMPARE(fromLines.Text.toList(), fromText.Text.toList());
    QCOMPARE(Describe(fromLines), Describe(fromText));
    QCOMPARE(fromLines.AttachedFiles.Items(0).Data(), fromText.AttachedFiles.Items(0).Data());
}

// The folded value is joined with one blank into "Hello World", while Headers keeps the
// continuation as its own line " World".
void TestQelMsg::foldedSubjectJoinedWithBlank() {
    TQelMsg msg;
    msg.SetRawMail(QByteArray("Subject: Hello\r\n World\r\nFrom: a@b\r\n\r\nx\r\n"));
    QCOMPARE(msg.Subject, QByteArray("Hello World"));
    QCOMPARE(msg.Headers.toList(), (QByteArrayList{"Subject: Hello", " World", "From: a@b"}));
}

// By default SetRawMail drops the raw bytes once parsed. ClearRawMailAfterParse must be set to
// false before the call to keep them, and the body parses the same either way.
void TestQelMsg::rawMailKeptOnlyWhenAsked() {
    const QByteArray raw = "Subject: s\r\n\r\nbody\r\n";
    TQelMsg cleared;
    cleared.SetRawMail(raw);
    QVERIFY(cleared.RawMail().isEmpty());
    TQelMsg kept;
    kept.ClearRawMailAfterParse = false;
    kept.SetRawMail(raw);
    QCOMPARE(kept.RawMail(), raw);
    QCOMPARE(kept.Text.toList(), QByteArrayList{"body"});
}

// The rows cover each way body lines arise: slices of the raw bytes, decoded quoted-printable or
// base64, text beside a large part, and lines around a uuencoded block. keepRaw decides whether
// the raw bytes survive the parse.
void TestQelMsg::textLinesOutliveAndIgnoreTheirNeighbours_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArrayList>("text");
    QTest::addColumn<bool>("keepRaw");
    // The last line has no line end and is still a line, and the empty line in the middle is kept.
    QTest::newRow("plain, raw cleared") << QByteArray("Subject: s\r\n\r\nfirst\r\n\r\nthird line\r\nlast")
                                        << QByteArrayList{"first", "", "third line", "last"} << false;
    QTest::newRow("plain, raw kept") << QByteArray("Subject: s\n\nfirst\nsecond\n") << QByteArrayList{"first", "second"}
                                     << true;
    // The soft break "=" at the end of a line joins "A=3Db=" and "c" into the one line "A=bc".
    QTest::newRow("quoted-printable")
        << QByteArray("Content-Transfer-Encoding: quoted-printable\r\n\r\nA=3Db=\r\nc\r\nnext\r\n")
        << QByteArrayList{"A=bc", "next"} << false;
    QTest::newRow("base64") << QByteArray("Content-Transfer-Encoding: base64\r\n\r\nb25lDQp0d28NCnRocmVl\r\n")
                            << QByteArrayList{"one", "two", "three"} << true;
    // A short text beside a large attachment: the text must not depend on the message's bytes.
    QTest::newRow("text beside a large part")
        << QByteArray("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nhello\r\nthere\r\n--b\r\n"
                      "Content-Type: application/octet-stream; name=x.bin\r\n\r\n" +
                      QByteArray(200000, 'y') + "\r\n--b--\r\n")
        << QByteArrayList{"hello", "there"} << false;
    // Only the data line of the block leaves Text; the begin line goes too, while "end" stays.
    QTest::newRow("text around a uuencoded block")
        << QByteArray("Subject: uu\n\nbefore\nbegin 644 a.bin\n#86)C\nend\nafter\n")
        << QByteArrayList{"before", "end", "after"} << true;
}

// The lines of a parsed body share the message's memory: copies of them must outlive the message and stay
// values of their own.
void TestQelMsg::textLinesOutliveAndIgnoreTheirNeighbours() {
    // The copies are declared outside the block so that they outlive the message built inside it.
    QFETCH(QByteArray, raw);
    QFETCH(QByteArrayList, text);
    QFETCH(bool, keepRaw);
    TTextLines copy;
    TTextLines grown;
    {
        TQelMsg msg;
        msg.ClearRawMailAfterParse = !keepRaw;
        msg.SetRawMail(raw);
        QCOMPARE(msg.Text.toList(), text);
        // Appending to grown must leave msg.Text unchanged, and the RawMail check confirms that
        // keepRaw was honoured.
        copy = msg.Text;
        grown = msg.Text;
        grown.append("added");
        QCOMPARE(msg.Text.toList(), text);
        QCOMPARE(msg.RawMail(), keepRaw ? raw : QByteArray());
        // Appending to msg.Text and then reparsing another mail must not reach into copy, which
        // still shows the first body.
        msg.Text.append("own");
        msg.SetRawMail("Subject: next\r\n\r\nanother body\r\n");
        QCOMPARE(copy.toList(), text);
    }
    // The message and its bytes are gone: the copies still read theirs.
    QCOMPARE(copy.toList(), text);
    QCOMPARE(grown.toList(), text + QByteArrayList{"added"});
}

// The block holds a second data line after the first. The parse still goes on past the block into
// the second part, whose text is appended, and the block yields one attachment with "abc".
void TestQelMsg::badUULineDoesNotStopTheParse() {
    TQelMsg msg;
    msg.SetRawMail(QByteArray("Subject: uu\n"
                              "Content-Type: multipart/mixed; boundary=b\n\n"
                              "--b\n\n"
                              "before\nbegin 644 a.bin\n#86)C\n#8a)C\nend\nafter\n"
                              "--b\n"
                              "Content-Type: text/plain\n\nsecond part\n"
                              "--b--\n"));
    QCOMPARE(msg.Text.join('|'), QByteArray("before|end|after|second part"));
    QCOMPARE(msg.AttachedFiles.Count(), 1);
    QCOMPARE(msg.AttachedFiles.Items(0).Data(), QByteArray("abc"));
}

// Nested parts deeper than the cap end up as text instead of being followed.
void TestQelMsg::depthIsCapped() {
    // Builds MaxDepth + 5 nested multipart levels, each opened by one delimiter and never closed,
    // with a text part below them all.
    QByteArray raw = "Subject: deep\n";
    const int levels = TQelMsg::MaxDepth + 5;
    for (int i = 0; i < levels; ++i)
        raw += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\n\n--b" + QByteArray::number(i) +
               "\n";
    raw += "Content-Type: text/plain\n\ninnermost\n";
    TQelMsg msg;
    msg.SetRawMail(raw);
    // The innermost text still reaches Text. The delimiter of level MaxDepth + 1 shows as text
    // because that level is no longer followed, while level MaxDepth - 2 is still parsed, so its
    // delimiter is absent.
    QVERIFY(msg.Text.contains("innermost"));
    QVERIFY(msg.Text.contains("--b" + QByteArray::number(TQelMsg::MaxDepth + 1)));
    QVERIFY(!msg.Text.contains("--b" + QByteArray::number(TQelMsg::MaxDepth - 2)));
}

// Each row gives raw input and a byte string that must appear in some body line; an empty string
// means the parse only has to return.
void TestQelMsg::hostileInput_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("textMustContain");
    // The multipart has no boundary parameter, so its body is kept as text.
    QTest::newRow("missing boundary") << QByteArray("Content-Type: multipart/mixed\n\n--x\nbody\n--x--\n")
                                      << QByteArray("body");
    QTest::newRow("boundary never closed")
        << QByteArray("Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nopen end\n")
        << QByteArray("open end");
    QTest::newRow("no delimiter line at all")
        << QByteArray("Content-Type: multipart/mixed; boundary=x\n\nlost\n") << QByteArray();
    // 10,000 nested multiparts, each with a quoted boundary and none closed, rely on the depth cap
    // to end the parse.
    QByteArray nested;
    for (int i = 0; i < 10000; ++i)
        nested += "Content-Type: multipart/mixed; boundary=\"n" + QByteArray::number(i) + "\"\n\n--n" +
                  QByteArray::number(i) + "\n";
    nested += "\ncore\n";
    QTest::newRow("10,000 nested multiparts") << nested << QByteArray("core");
    // 10,000 message/rfc822 headers, each enclosing the next, with the text part at the bottom.
    QByteArray forwarded;
    for (int i = 0; i < 10000; ++i)
        forwarded += "Content-Type: message/rfc822\n\n";
    forwarded += "Content-Type: text/plain\n\ninside\n";
    QTest::newRow("10,000 nested messages") << forwarded << QByteArray("inside");
    // A 10 MB subject followed by 1 MB of commas in To, which the parse must get through to the
    // body.
    QTest::newRow("10 MB header line") << "Subject: " + QByteArray(10 * 1024 * 1024, 'x') +
                                              "\nTo: " + QByteArray(1024 * 1024, ',') + "\n\nafter\n"
                                       << QByteArray("after");
    // The three characters repeat 1,048,576 times, giving about 3 MB of comments, quotes and angle
    // brackets that are never closed.
    QTest::newRow("10 MB of parentheses and quotes in an address")
        << "To: " + QByteArray("(\"<").repeated(1024 * 1024) + "\n\nok\n"
        << QByteArray("ok");
    // sizeof minus 1 drops only the array's terminating NUL, so the NULs inside the header, the
    // body and the delimiter all stay in the input.
    static const char withNul[] = "Subject: a\0b\nContent-Type: text/plain\n\nx\0y\n--\0\n";
    QTest::newRow("NUL bytes") << QByteArray(withNul, sizeof withNul - 1) << QByteArray("x\0y", 3);
    // A text part declared base64 holds no valid base64 at all.
    QTest::newRow("base64 text part full of garbage")
        << QByteArray("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n!!!@@@===\n=\n") << QByteArray();
    QTest::newRow("unterminated encoded words")
        << QByteArray("Subject: =?=?=?=?b?=?q?\n\nbody\n") << QByteArray("body");
    // The input ends on a begin line with no data and no line end.
    QTest::newRow("begin line at the very end") << QByteArray("\n\nbegin 644 x") << QByteArray();
}

// Searches line by line because Text is a list of lines. On failure, QVERIFY2 prints at most 200
// bytes of the joined text, so the huge rows don't flood the log.
void TestQelMsg::hostileInput() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, textMustContain);
    TQelMsg msg;
    msg.SetRawMail(raw);
    if (!textMustContain.isEmpty()) {
        bool found = false;
        for (const QByteArrayView line : msg.Text)
            found = found || line.contains(textMustContain);
        QVERIFY2(found, msg.Text.join('|').left(200).constData());
    }
}

// The data has a NUL at index 5 and a length of 10, so the file must hold every byte rather than
// stop at the NUL.
void TestQelMsg::saveToFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TAttachedFile item;
    item.SetData(QByteArray("bytes\0kept", 10));
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    item.SaveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), item.Data());
}

// SaveToFile reports a file it cannot create by throwing std::runtime_error; the path lies under a
// folder that does not exist at the root.
void TestQelMsg::saveToFileReportsFailure() {
    TAttachedFile item;
    item.SetData("x");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, item.SaveToFile(QStringLiteral("/nonexistent-folder/x/y.bin")));
}

// Add keeps the full path in FilePath, takes its last component as FileName, derives ContentType
// from the extension and stores the second argument as ContentId. It returns a reference to the
// new item.
void TestQelMsg::attachedFilesAdd() {
    TAttachedFiles files;
    TAttachedFile& a = files.Add(QStringLiteral("/home/u/docs/report.pdf"), "Mervo-1");
    QCOMPARE(a.FileName, QStringLiteral("report.pdf"));
    QCOMPARE(a.FilePath, QStringLiteral("/home/u/docs/report.pdf"));
    QCOMPARE(a.ContentType, QStringLiteral("application/pdf"));
    QCOMPARE(a.ContentId, QByteArray("Mervo-1"));
    // A backslash path is split too, so Windows separators yield the bare file name on any
    // platform.
    QCOMPARE(files.Add(QStringLiteral("C:\\mail\\pic.gif"), " ").FileName, QStringLiteral("pic.gif"));
    QCOMPARE(files.Count(), 2);
    files.Clear();
    QCOMPARE(files.Count(), 0);
}

// The messages have owner as their parent, yet Delete and Clear destroy them, as the nulled
// QPointers show; items after a deleted one move down one index.
void TestQelMsg::messageList() {
    QObject owner;
    TQelMsgList list;
    QPointer<TQelMsg> first = new TQelMsg(&owner);
    QPointer<TQelMsg> second = new TQelMsg(&owner);
    QPointer<TQelMsg> third = new TQelMsg(&owner);
    list.Add(first);
    list.Add(second);
    list.Add(third);
    QCOMPARE(list.Count(), 3);
    QCOMPARE(list.Items(1), second.data());
    list.Delete(1);
    QVERIFY(second.isNull());
    QCOMPARE(list.Items(1), third.data());
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QVERIFY(first.isNull() && third.isNull());
}

// Only a QCoreApplication is needed, since nothing here uses widgets.
QTEST_GUILESS_MAIN(TestQelMsg)
#include "tst_qelmsg.moc"
