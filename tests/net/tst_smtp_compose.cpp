// The composer of TQelSMTP: header order, encoded subjects, body encodings, attachments, refused header values.
#include "mail/MimeCodecs.h"
#include "mail/QelMsg.h"
#include "mail/QelSMTP.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

QByteArrayList Body(const QByteArrayList& lines) {
    return lines.mid(lines.indexOf(QByteArray()) + 1);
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
        QCOMPARE(HeaderNames(lines), (QByteArrayList{"Message-Id", "In-Reply-To", "Date", "X-Priority", "From",
                                                     "Reply-To", "X-Mailer", "To", "CC", "MIME-Version", "Subject",
                                                     "Content-Type", "Content-Transfer-Encoding", "X-Extra"}));
        QCOMPARE(HeaderLine(lines, "X-Priority"), QByteArray("X-Priority: 2"));
        QCOMPARE(HeaderLine(lines, "From"), QByteArray("From: \"Alice \\\"Al\\\" Smith\" <alice@mail.example.org>"));
        QCOMPARE(HeaderLine(lines, "Subject"), QByteArray("Subject: Plain subject"));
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
        QTest::newRow("latin-1 8bit") << QByteArray("Gr\xfc\xdf"
                                                    "e aus K\xf6ln, a subject long enough for two words at least")
                                      << QByteArray("ISO-8859-1") << int(te8Bit);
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
        QByteArray value = lines[at].mid(9);
        QVERIFY(value.startsWith("=?" + charset + "?B?"));
        QVERIFY(value.size() <= 75);
        qsizetype next = at + 1;
        for (; lines[next].startsWith(' '); ++next) {
            QVERIFY(lines[next].size() <= 76);
            QVERIFY(lines[next].startsWith(" =?" + charset + "?B?"));
            value += lines[next];
        }
        if (subject.size() > 40) {
            QVERIFY(next > at + 1);
        }
        QCOMPARE(DecodeEncodedWords(value), subject);
        if (charset == "UTF-8") {
            // No word ends inside a character: each decodes to valid UTF-8 on its own.
            for (qsizetype i = at; i < next; ++i) {
                QVERIFY(QUtf8StringView(DecodeEncodedWords(lines[i].mid(i == at ? 9 : 1))).isValidUtf8());
            }
        }
    }

    void bodyLinesSplitAtEveryLineBreak() {
        TQelSMTP smtp;
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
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
            text << "Line " + QByteArray::number(i) + " with \xc3\xa9 and more words to fill it up";
        }
        msg.Text = text;
        const QByteArrayList lines = smtp.Compose(msg);
        QCOMPARE(HeaderLine(lines, "Content-Transfer-Encoding"), QByteArray("Content-Transfer-Encoding: base64"));
        const QByteArrayList body = Body(lines);
        for (const QByteArray& line : body) {
            QVERIFY(line.size() <= 76);
        }
        QCOMPARE(DecodeBase64(body.join()), text.join("\r\n") + "\r\n");
    }

    void attachmentsInMultipartMixed() {
        QTemporaryDir dir;
        QByteArray data;
        // Large enough to be read in several pieces.
        for (int i = 0; i < 200000; ++i) {
            data += char(i * 7 % 256);
        }
        const QString path = WriteFile(dir, QStringLiteral("data.bin"), data);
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
        const QByteArray boundary = type.mid(type.indexOf('"') + 1).chopped(1);
        const QByteArray d = "--" + boundary;
        QVERIFY(d.startsWith("----"));
        const QByteArrayList body = Body(lines);
        QCOMPARE(body.mid(0, 5), (QByteArrayList{d, "Content-Type: Text/Plain; charset=ISO-8859-1",
                                                 "Content-Transfer-Encoding: 8Bit", "", "See the files."}));
        QCOMPARE(body.mid(5, 5), (QByteArrayList{d, "Content-Type: application/octet-stream; name=\"data.bin\"",
                                                 "Content-Transfer-Encoding: base64",
                                                 "Content-Disposition: inline; FileName=\"data.bin\"", ""}));
        QCOMPARE(DecodeBase64(body[10]), data);
        const QByteArrayList encodedLines = body[10].split('\n');
        for (qsizetype i = 0; i + 1 < encodedLines.size(); ++i) {
            QCOMPARE(encodedLines[i].size(), 77); // 76 characters and the CR
        }
        QVERIFY(!body[10].endsWith('\n'));
        QCOMPARE(body[11], d);
        QCOMPARE(body.mid(body.size() - 3), (QByteArrayList{"", d + "--", ""}));
        QCOMPARE(started, (QStringList{QStringLiteral("data.bin 200000"), QStringLiteral("empty.txt 0")}));
        QCOMPARE(ended, 2);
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
        int encoded = 0;
        smtp.OnEncodeStart = [&](QObject*, const QString&, qint64) {
            ++encoded;
        };
        TQelMsg msg;
        msg.From = "a@example.org";
        msg.SendTo = "b@example.org";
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
        QVERIFY(smtp.Compose(msg).join().contains(QByteArray("attached text").toBase64()));
    }

    void splitServer_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("host") << "smtp.example.org"
                              << "smtp.example.org"
                              << "25";
        QTest::newRow("host:port") << "smtp.example.org:587"
                                   << "smtp.example.org"
                                   << "587";
        QTest::newRow("blanks") << " 10.0.0.1:465 "
                                << "10.0.0.1"
                                << "465";
        QTest::newRow("ipv6") << "[::1]:2525"
                              << "::1"
                              << "2525";
        QTest::newRow("bare ipv6") << "::1"
                                   << "::1"
                                   << "25";
    }
    void splitServer() {
        QFETCH(QString, server);
        QString host;
        QString port;
        SplitServer(server, QStringLiteral("25"), host, port);
        QTEST(host, "host");
        QTEST(port, "port");
    }
};

QTEST_GUILESS_MAIN(TestSmtpCompose)
#include "tst_smtp_compose.moc"
