// SPDX-License-Identifier: GPL-3.0-or-later
// The composer of TQelSMTP: header order, encoded subjects, body encodings, attachments, refused header values.
#include "mail/AddressList.h"
#include "mail/MimeCodecs.h"
#include "mail/QelMsg.h"
#include "mail/QelSMTP.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names are taken only from the header, which stops at the first empty line. Continuation lines
// starting with a space are skipped, and the name is the text before the colon.
QByteArrayList HeaderNames(const QByteArrayList& lines) {
    QByteArrayList names;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            break;
        }
        if (!line.startsWith(' ')) {
            names << line.left(line.indexOf(':'));
        }
    }
    return names;
}

// Matches "name: " with exact case within the header only. Returns an empty array when no header
// line matches.
QByteArray HeaderLine(const QByteArrayList& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            break;
        }
        if (line.startsWith(name + ": ")) {
            return line;
        }
    }
    return {};
}

// The path of a new file in dir with the given bytes; empty when it can't be written.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

QByteArrayList Body(const QByteArrayList& lines) {
    // With no empty line, indexOf gives -1 and the result is the whole list.
    return lines.mid(lines.indexOf(QByteArray()) + 1);
}

// A header's value with its continuation lines joined, as a reader unfolds it.
QByteArray Unfolded(const QByteArrayList& lines, const QByteArray& name) {
    const qsizetype at = lines.indexOf(HeaderLine(lines, name));
    if (at < 0) {
        return {};
    }
    // mid(name.size() + 1) keeps the space after the colon: "To: x" gives " x". Each continuation
    // line is appended with its own leading space, so the folding whitespace stays in.
    QByteArray value = lines[at].mid(name.size() + 1);
    for (qsizetype i = at + 1; i < lines.size() && lines[i].startsWith(' '); ++i) {
        value += lines[i];
    }
    return value;
}

// Every header line is ASCII and within 78 columns.
bool HeaderLinesFit(const QByteArrayList& lines) {
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            // Only header lines are checked; the body after the first empty line is not.
            return true;
        }
        // With signed char, bytes from 128 up are negative, so they fail along with NUL and DEL
        // (127).
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return c > 0 && c < 127; });
        if (line.size() > 78 || !ascii) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestSmtpCompose : public QObject {
    Q_OBJECT

private slots:
    void headersInFixedOrder() {
        TQelSMTP smtp;
        smtp.Host = QStringLiteral("mail.example.org");
        TQelMsg msg;
        msg.From = "alice";
        msg.UserName = "Alice \"Al\" Smith";
        msg.SendTo = "bob@example.org";
        msg.CC = "carol@example.org";
        msg.BCC = "hidden@example.org";
        msg.ReplyTo = "replies@example.org";
        msg.InReplyTo = "<id@example.net>";
        msg.Subject = "Plain subject";
        msg.Priority = prHigh;
        msg.Date = "Fri, 12 Dec 2025 12:00:00 +0100";
        msg.ExtraHeaders = {"X-Extra: yes"};
        msg.Text = {"Hello."};
        const QByteArrayList lines = smtp.Compose(msg);
        // BCC gets no header, and the next checks show its address appears nowhere in the output.
        QCOMPARE(HeaderNames(lines), (QByteArrayList{"Message-Id", "In-Reply-To", "Date", "X-Priority", "From",
                                                     "Reply-To", "X-Mailer", "To", "CC", "MIME-Version", "Subject",
                                                     "Content-Type", "Content-Transfer-Encoding", "X-Extra"}));
        // prHigh is written as priority 2.
        QCOMPARE(HeaderLine(lines, "X-Priority"), QByteArray("X-Priority: 2"));
        // The quotes inside the display name are escaped with backslashes within the quoted
        // string.
        QCOMPARE(HeaderLine(lines, "From"), QByteArray("From: \"Alice \\\"Al\\\" Smith\" <alice@mail.example.org>"));
        QCOMPARE(HeaderLine(lines, "Subject"), QByteArray("Subject: Plain subject"));
        // With no CharSet or TextEncoding set, the defaults are ISO-8859-1 and 8Bit.
        QCOMPARE(HeaderLine(lines, "Content-Type"), QByteArray("Content-Type: Text/Plain; charset=ISO-8859-1"));
        QCOMPARE(HeaderLine(lines, "Content-Transfer-Encoding"), QByteArray("Content-Transfer-Encoding: 8Bit"));
        QVERIFY(!lines.join('\n').contains("hidden@example.org"));
        QCOMPARE(Body(lines), QByteArrayList{"Hello."});
    }

    void optionalHeadersLeftOut() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "alice@example.org";
        msg.SendTo = "bob@example.org";
        // Headers whose values are empty are left out. A From that already has a domain is used as
        // is, with no display name.
        const QByteArrayList names = HeaderNames(smtp.Compose(msg));
        QVERIFY(!names.contains("CC"));
        QVERIFY(!names.contains("Reply-To"));
        QVERIFY(!names.contains("In-Reply-To"));
        QCOMPARE(HeaderLine(smtp.Compose(msg), "From"), QByteArray("From: alice@example.org"));
    }

    // Each encoded word stays within 75 characters, on its own folded line, and decodes to the whole subject.
    void longSubjectBecomesSeveralEncodedWords_data() {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<int>("encoding");
        QTest::newRow("utf-8 base64") << QByteArray("Grüße – テスト – naïve Ünïcödé subject that is long enough to "
                                                    "need three encoded words ☃☃☃")
                                      << QByteArray("UTF-8") << int(teBase64);
        // Even with te8Bit as the text encoding, the subject still goes as B encoded words, as the
        // prefix check below requires.
        QTest::newRow("latin-1 8bit") << QByteArray("Gr\xfc\xdf"
                                                    "e aus K\xf6ln, a subject long enough for two words at least")
                                      << QByteArray("ISO-8859-1") << int(te8Bit);
        // A short ASCII subject is still one encoded word when the encoding is base64.
        QTest::newRow("ascii base64") << QByteArray("short") << QByteArray("UTF-8") << int(teBase64);
    }
    void longSubjectBecomesSeveralEncodedWords() {
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, charset);
        QFETCH(int, encoding);
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.Subject = subject;
        msg.CharSet = charset;
        msg.TextEncoding = TTextEncoding(encoding);
        const QByteArrayList lines = smtp.Compose(msg);
        const qsizetype at = lines.indexOf(HeaderLine(lines, "Subject"));
        QVERIFY(at > 0);
        // 9 is the length of "Subject: ".
        QByteArray value = lines[at].mid(9);
        QVERIFY(value.startsWith("=?" + charset + "?B?"));
        QVERIFY(value.size() <= 75);
        qsizetype next = at + 1;
        for (; lines[next].startsWith(' '); ++next) {
            // A leading space plus a word of at most 75 characters makes 76.
            QVERIFY(lines[next].size() <= 76);
            QVERIFY(lines[next].startsWith(" =?" + charset + "?B?"));
            value += lines[next];
        }
        // Subjects over 40 bytes must fold into at least two words.
        if (subject.size() > 40) {
            QVERIFY(next > at + 1);
        }
        QCOMPARE(DecodeEncodedWords(value), subject);
        if (charset == "UTF-8") {
            // No word ends inside a character: each decodes to valid UTF-8 on its own.
            for (qsizetype i = at; i < next; ++i) {
                // The first word follows "Subject: "; each later one follows a single folding
                // space.
                QVERIFY(QUtf8StringView(DecodeEncodedWords(lines[i].mid(i == at ? 9 : 1))).isValidUtf8());
            }
        }
    }

    void bodyLinesSplitAtEveryLineBreak() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        // Bare CR, bare LF and CRLF each end a line, giving four lines. "." and "..x" come out
        // unchanged, so Compose itself does no dot-stuffing.
        msg.Text = {"one\rtwo\nthree\r\nfour", ".", "..x"};
        QCOMPARE(Body(smtp.Compose(msg)), (QByteArrayList{"one", "two", "three", "four", ".", "..x"}));
    }

    void base64Body() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.TextEncoding = teBase64;
        QByteArrayList text;
        for (int i = 0; i < 30; ++i) {
            // Each line carries é as the two UTF-8 bytes C3 A9.
            text << "Line " + QByteArray::number(i) + " with \xc3\xa9 and more words to fill it up";
        }
        msg.Text = text;
        const QByteArrayList lines = smtp.Compose(msg);
        QCOMPARE(HeaderLine(lines, "Content-Transfer-Encoding"), QByteArray("Content-Transfer-Encoding: base64"));
        const QByteArrayList body = Body(lines);
        for (const QByteArray& line : body) {
            QVERIFY(line.size() <= 76);
        }
        // Decoding gives the lines joined by CRLF plus a final CRLF.
        QCOMPARE(DecodeBase64(body.join()), text.join("\r\n") + "\r\n");
    }

    // Text goes as it is only where SMTP carries it unchanged; else it goes quoted-printable.
    void bodyEncodingFollowsLinesAndServer_data() {
        QTest::addColumn<QByteArrayList>("text");
        QTest::addColumn<bool>("eightBitMime");
        QTest::addColumn<QByteArray>("encoding");
        // 600 two-byte characters make a single 1200-byte run.
        const QByteArray umlauts = QByteArray("\xc3\xbc").repeated(600);
        // Short ASCII lines go as 8Bit even without 8BITMIME.
        QTest::newRow("ascii, short lines") << QByteArrayList{"Hello.", ".dot", ""} << false << QByteArray("8Bit");
        QTest::newRow("8-bit, 8BITMIME") << QByteArrayList{"H\xc3\xa4llo"} << true << QByteArray("8Bit");
        // "=x " makes the quoted-printable case hold a literal '=' and a trailing space, both of
        // which need escaping.
        QTest::newRow("8-bit, no 8BITMIME")
            << QByteArrayList{"H\xc3\xa4llo", "=x "} << false << QByteArray("quoted-printable");
        // 998 octets is the longest line that still goes unencoded.
        QTest::newRow("998 octets") << QByteArrayList{QByteArray(998, 'x')} << true << QByteArray("8Bit");
        // 998 octets whose leading dot is doubled on the wire would make 999, one over the limit,
        // so this line goes quoted-printable.
        QTest::newRow("998 with a stuffed dot")
            << QByteArrayList{'.' + QByteArray(997, 'x')} << true << QByteArray("quoted-printable");
        // 1200 ASCII octets exceed 998, so quoted-printable is used even though 8BITMIME is
        // offered.
        QTest::newRow("long ascii line") << QByteArrayList{QByteArray(1200, 'a')} << true
                                         << QByteArray("quoted-printable");
        QTest::newRow("long 8-bit line") << QByteArrayList{"a", umlauts + " end \t"} << true
                                         << QByteArray("quoted-printable");
    }
    void bodyEncodingFollowsLinesAndServer() {
        QFETCH(QByteArrayList, text);
        QFETCH(bool, eightBitMime);
        QFETCH(QByteArray, encoding);
        TQelSMTP smtp;
        if (eightBitMime) {
            // Compose reads the server's capabilities to choose between 8Bit and quoted-printable.
            smtp.Capabilities << QStringLiteral("8BITMIME");
        }
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.CharSet = "UTF-8";
        msg.Text = text;
        const QByteArrayList lines = smtp.Compose(msg);
        QCOMPARE(HeaderLine(lines, "Content-Transfer-Encoding"), "Content-Transfer-Encoding: " + encoding);
        QCOMPARE(HeaderLine(lines, "Content-Type"), QByteArray("Content-Type: Text/Plain; charset=UTF-8"));
        const QByteArrayList body = Body(lines);
        if (encoding == "8Bit") {
            QCOMPARE(body, text);
            return;
        }
        for (const QByteArray& line : body) {
            QVERIFY(line.size() <= 76);
            // Encoded lines are printable ASCII (32 to 126) and at most 76 long.
            QVERIFY(std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c < 127; }));
        }
        QCOMPARE(DecodeQuotedPrintable(body.join("\r\n")), text.join("\r\n"));
    }

    // Display names leave as encoded words or quoted strings, the addresses untouched, long lists folded.
    void recipientNamesEncoded() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        // The list mixes ';' and ',' as separators, and the first name holds a comma, which must
        // survive quoting or encoding.
        msg.SendTo = "\"M\xc3\xbcller, Hans\" <hans@example.org>; Bob <bob@example.org>";
        QByteArrayList cc;
        // Nine entries with ö are too long for one 78-column line, so CC must fold.
        for (int i = 0; i < 9; ++i) {
            cc << "J\xc3\xb6rg " + QByteArray::number(i) + " <j" + QByteArray::number(i) + "@example.org>";
        }
        msg.CC = cc.join(", ");
        const QByteArrayList lines = smtp.Compose(msg);
        QVERIFY(HeaderLinesFit(lines));
        const QList<mail::MailAddress> to = mail::ParseAddressList(Unfolded(lines, "To"));
        QCOMPARE(to.size(), 2);
        QCOMPARE(to[0].NameText(), QStringLiteral("Müller, Hans"));
        QCOMPARE(to[0].Address, QByteArray("hans@example.org"));
        QCOMPARE(to[1].NameText(), QStringLiteral("Bob"));
        QVERIFY(lines[lines.indexOf(HeaderLine(lines, "CC")) + 1].startsWith(' '));
        const QList<mail::MailAddress> copies = mail::ParseAddressList(Unfolded(lines, "CC"));
        QCOMPARE(copies.size(), 9);
        QCOMPARE(copies[8].NameText(), QStringLiteral("Jörg 8"));
        QCOMPARE(copies[8].Address, QByteArray("j8@example.org"));
    }

    // A name beyond ASCII: RFC 2231 on the disposition, encoded words in the type's quoted name.
    void nonAsciiAttachmentName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("disposition");
        // A short name is a single filename* value. A long one is split into numbered filename*0*,
        // filename*1* parts.
        QTest::newRow("short") << QStringLiteral("Résumé.txt") << QByteArray(" filename*=UTF-8''R%C3%A9sum%C3%A9.txt");
        QTest::newRow("long") << QStringLiteral("Übersicht der Jahresabschlüsse 2025 – endgültige Fassung für den "
                                                "Vorstand (Entwurf).txt")
                              << QByteArray(" filename*0*=UTF-8''%C3%9Cbersicht%20der%20Jahresabschl%C3%BCsse%202025");
    }
    void nonAsciiAttachmentName() {
        QFETCH(QString, name);
        QFETCH(QByteArray, disposition);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, name, "attached text");
        QVERIFY(!path.isEmpty());
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.Text = {"See the file."};
        msg.AttachedFiles.Add(path, {});
        const QByteArrayList lines = smtp.Compose(msg);
        const QByteArrayList body = Body(lines);
        // Parameters follow on the next line, after "inline;".
        const qsizetype at = body.indexOf("Content-Disposition: inline;");
        QVERIFY(at > 0);
        QVERIFY(body[at + 1].startsWith(disposition));
        const qsizetype type = body.indexOf("Content-Type: text/plain;");
        QVERIFY(type > 0 && type < at);
        QVERIFY(body[type + 1].startsWith(" name=\"=?UTF-8?B?"));
        // The quoted type name closes with an encoded word two lines above the disposition.
        QVERIFY(body[at - 2].endsWith("?=\""));
        for (qsizetype i = type; !body[i].isEmpty(); ++i) {
            QVERIFY2(body[i].size() <= 78, body[i].constData());
            // 0xC3 is the UTF-8 lead byte of é, Ü and ü, so its absence means no raw UTF-8 reached
            // the part's header.
            QVERIFY(!body[i].contains("\xc3"));
        }
        // Read back, the name is whole again.
        TQelMsg read;
        // Parsing the composed text back must rebuild both the name and the content.
        read.SetRawMail(lines.join("\r\n") + "\r\n");
        QCOMPARE(read.AttachedFiles.Count(), 1);
        QCOMPARE(read.AttachedFiles.Items(0).FileName, name);
        QCOMPARE(read.AttachedFiles.Items(0).Data(), QByteArray("attached text"));
    }

    // A reply names the message it answers and its thread; ids carry the machine's name, or else the
    // sender's domain.
    void threadHeadersAndMessageId_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QByteArray>("idDomain");
        QTest::newRow("qualified machine") << QStringLiteral("host.example.com") << QByteArray("@host.example.com>");
        QTest::newRow("unqualified machine") << QString() << QByteArray("@example.net>");
    }
    void threadHeadersAndMessageId() {
        QFETCH(QString, machine);
        QFETCH(QByteArray, idDomain);
        TQelSMTP smtp;
        // The lookup's answer feeds the Message-Id. The empty row shows that an empty name falls
        // back to the domain of From.
        smtp.HostNameLookup = [machine] {
            return machine;
        };
        TQelMsg msg;
        msg.From = "alice@example.net";
        msg.SendTo = "b@example.org";
        msg.InReplyTo = "<a1@x.org>";
        QByteArrayList ids;
        // Each id is 35 characters, so six of them plus five spaces make 215, which must fold.
        for (int i = 0; i < 6; ++i) {
            ids << "<thread-message-" + QByteArray::number(i) + "@mail.example.org>";
        }
        msg.References = ids.join(' ');
        const QByteArrayList lines = smtp.Compose(msg);
        QCOMPARE(HeaderNames(lines).mid(0, 3), (QByteArrayList{"Message-Id", "In-Reply-To", "References"}));
        QVERIFY(HeaderLinesFit(lines));
        // simplified() collapses the fold whitespace back to single spaces.
        QCOMPARE(Unfolded(lines, "References").simplified(), msg.References);
        QVERIFY2(HeaderLine(lines, "Message-Id").endsWith(idDomain), HeaderLine(lines, "Message-Id").constData());
    }

    void attachmentsInMultipartMixed() {
        QTemporaryDir dir;
        QByteArray data;
        // Large enough to be read in several pieces.
        for (int i = 0; i < 200000; ++i) {
            // Since 7 is odd, i * 7 % 256 runs through every byte value, so base64 sees all 256.
            data += char(i * 7 % 256);
        }
        const QString path = WriteFile(dir, QStringLiteral("data.bin"), data);
        // A zero-byte attachment must still get a part and start/end events.
        const QString empty = WriteFile(dir, QStringLiteral("empty.txt"), {});
        QVERIFY(!path.isEmpty() && !empty.isEmpty());

        TQelSMTP smtp;
        QStringList started;
        QList<int> progress;
        int ended = 0;
        smtp.OnEncodeStart = [&](QObject*, const QString& name, qint64 size) {
            started << name + u' ' + QString::number(size);
        };
        smtp.OnEncodeProgress = [&](QObject*, int p) {
            progress << p;
        };
        smtp.OnEncodeEnd = [&](QObject*) {
            ++ended;
        };
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.Text = {"See the files."};
        msg.AttachedFiles.Add(path, "file1");
        msg.AttachedFiles.Add(empty, "file2");
        const QByteArrayList lines = smtp.Compose(msg);
        const QByteArray type = HeaderLine(lines, "Content-Type");
        QVERIFY(type.startsWith("Content-Type: multipart/mixed; boundary=\""));
        // The boundary is the text between the first quote and the final closing quote.
        const QByteArray boundary = type.mid(type.indexOf('"') + 1).chopped(1);
        const QByteArray d = "--" + boundary;
        // The boundary itself starts with "--", so its delimiter starts with four dashes.
        QVERIFY(d.startsWith("----"));
        const QByteArrayList body = Body(lines);
        QCOMPARE(body.mid(0, 5), (QByteArrayList{d, "Content-Type: Text/Plain; charset=ISO-8859-1",
                                                 "Content-Transfer-Encoding: 8Bit", "", "See the files."}));
        QCOMPARE(body.mid(5, 5), (QByteArrayList{d, "Content-Type: application/octet-stream; name=\"data.bin\"",
                                                 "Content-Transfer-Encoding: base64",
                                                 "Content-Disposition: inline; FileName=\"data.bin\"", ""}));
        // The whole base64 text of one attachment is a single list element, its lines joined by
        // CRLF inside it.
        QCOMPARE(DecodeBase64(body[10]), data);
        const QByteArrayList encodedLines = body[10].split('\n');
        for (qsizetype i = 0; i + 1 < encodedLines.size(); ++i) {
            QCOMPARE(encodedLines[i].size(), 77); // 76 characters and the CR
        }
        // No line break after the last base64 line, so the next delimiter follows straight on.
        QVERIFY(!body[10].endsWith('\n'));
        QCOMPARE(body[11], d);
        // The closing delimiter is followed by a final empty line.
        QCOMPARE(body.mid(body.size() - 3), (QByteArrayList{"", d + "--", ""}));
        // Each start names the file and its size, 0 for the empty one.
        QCOMPARE(started, (QStringList{QStringLiteral("data.bin 200000"), QStringLiteral("empty.txt 0")}));
        QCOMPARE(ended, 2);
        // Progress rises up to the first 100, and 100 appears once per attachment.
        QVERIFY(std::is_sorted(progress.begin(), progress.begin() + progress.indexOf(100) + 1));
        QCOMPARE(progress.count(100), 2);
    }

    void missingAttachmentIsAnError() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.AttachedFiles.Add(QStringLiteral("/nonexistent/file.pdf"), {});
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, smtp.Compose(msg));
    }

    // Header and command injection: no value may carry a line break or NUL into the message.
    void lineBreaksInValuesAreRefused_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("subject CR LF") << QByteArray("Subject") << QByteArray("hi\r\nBcc: victim@example.org");
        QTest::newRow("subject LF") << QByteArray("Subject") << QByteArray("hi\nX: y");
        QTest::newRow("from CR") << QByteArray("From") << QByteArray("a@example.org\rRCPT TO:<x@y>");
        // The explicit length 15 keeps the embedded NUL: 13 address bytes, then NUL and 'x'.
        QTest::newRow("to NUL") << QByteArray("SendTo") << QByteArray("b@example.org\0x", 15);
        QTest::newRow("cc LF") << QByteArray("CC") << QByteArray("c@example.org\nDATA");
        QTest::newRow("bcc LF") << QByteArray("BCC") << QByteArray("c@example.org\nDATA");
        QTest::newRow("user name") << QByteArray("UserName") << QByteArray("Al\r\nice");
        QTest::newRow("extra header") << QByteArray("ExtraHeaders") << QByteArray("X-A: 1\r\nX-B: 2");
        QTest::newRow("file name") << QByteArray("FileName") << QByteArray("a\r\nb.txt");
    }
    void lineBreaksInValuesAreRefused() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        // A real file, so that only the refusal of the value can stop the composition.
        QTemporaryDir dir;
        const QString path = WriteFile(dir, QStringLiteral("real.txt"), "attached text");
        QVERIFY(!path.isEmpty());
        TQelSMTP smtp;
        // Staying at 0 shows that values are checked before any attachment is encoded.
        int encoded = 0;
        smtp.OnEncodeStart = [&](QObject*, const QString&, qint64) {
            ++encoded;
        };
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        // Add returns a reference, so the FileName row can alter the item after it is added.
        TAttachedFile& item = msg.AttachedFiles.Add(path, {});
        if (field == "Subject") {
            msg.Subject = value;
        } else if (field == "From") {
            msg.From = value;
        } else if (field == "SendTo") {
            msg.SendTo = value;
        } else if (field == "CC") {
            msg.CC = value;
        } else if (field == "BCC") {
            msg.BCC = value;
        } else if (field == "UserName") {
            msg.UserName = value;
        } else if (field == "ExtraHeaders") {
            msg.ExtraHeaders = {value};
        } else {
            item.FileName = QString::fromLatin1(value);
        }
        try {
            smtp.Compose(msg);
            QFAIL("the value was composed");
        } catch (const net::EInvalidOperation& e) {
            // The message names the field exactly as the row's field column spells it.
            QCOMPARE(
                QString::fromUtf8(e.what()),
                QStringLiteral("\"%1\" field holds a line break or NUL character.").arg(QString::fromLatin1(field)));
        }
        QCOMPARE(encoded, 0);
    }

    // The same message with clean values is composed, so the refusals above come from the values alone.
    void cleanValuesAreComposed() {
        QTemporaryDir dir;
        const QString path = WriteFile(dir, QStringLiteral("real.txt"), "attached text");
        QVERIFY(!path.isEmpty());
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
        msg.AttachedFiles.Add(path, {});
        // The attachment's base64 must be in the output, so the same message minus the bad value
        // is composed.
        QVERIFY(smtp.Compose(msg).join().contains(QByteArray("attached text").toBase64()));
    }

    void splitServer_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        // A server without a port gets the default passed in, here "25".
        QTest::newRow("host") << "smtp.example.org"
                              << "smtp.example.org"
                              << "25";
        QTest::newRow("host:port") << "smtp.example.org:587"
                                   << "smtp.example.org"
                                   << "587";
        QTest::newRow("blanks") << " 10.0.0.1:465 "
                                << "10.0.0.1"
                                << "465";
        // Brackets around an IPv6 host are removed and the port after them is kept.
        QTest::newRow("ipv6") << "[::1]:2525"
                              << "::1"
                              << "2525";
        // An unbracketed IPv6 address is not split at its colons and gets the default port.
        QTest::newRow("bare ipv6") << "::1"
                                   << "::1"
                                   << "25";
    }
    void splitServer() {
        QFETCH(QString, server);
        QString host;
        QString port;
        // Host and port are written to the two output arguments.
        SplitServer(server, QStringLiteral("25"), host, port);
        QTEST(host, "host");
        QTEST(port, "port");
    }
};

QTEST_GUILESS_MAIN(TestSmtpCompose)
#include "tst_smtp_compose.moc"
