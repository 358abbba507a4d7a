// SPDX-License-Identifier: GPL-3.0-or-later
// Attachments of a parsed message decoded when first asked for: the same bytes, memory shared or let go.
#include "mail/QelMsg.h"

#include <QtTest>

namespace {

// A message of one text part and one attachment whose part has the given encoding and encoded body.
QByteArray MessageWith(const QByteArray& encoding, const QByteArray& body, const QByteArray& text = "Hello.\r\n") {
    return "From: a@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
           text +
           "--b\r\nContent-Type: application/octet-stream; name=\"f.bin\"\r\n"
           "Content-Transfer-Encoding: " +
           encoding + "\r\n\r\n" + body + "--b--\r\n";
}

QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        lines += encoded.mid(at, 76) + "\r\n";
    }
    return lines;
}

QByteArray Binary(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = char((i * 131 + i / 7) & 0xFF);
    }
    return data;
}

} // namespace

class TestAttachmentDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodedWhenAskedFor_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("waits");
        const QByteArray binary = Binary(5000);
        QTest::newRow("base64") << QByteArray("base64") << Base64Lines(binary) << binary << true;
        QTest::newRow("base64 unpadded, broken line")
            << QByteArray("BASE64") << QByteArray("YWJj\r\nZA\r\n") << QByteArray("abcd") << true;
        QTest::newRow("quoted-printable, soft break, last line end dropped")
            << QByteArray("quoted-printable") << QByteArray("caf=C3=A9 au =\r\nlait\r\nend\r\n")
            << QByteArray("caf\xC3\xA9 au lait\r\nend") << true;
        QTest::newRow("7bit, last line end dropped")
            << QByteArray("7bit") << QByteArray("one\r\ntwo\r\n") << QByteArray("one\r\ntwo") << true;
        QTest::newRow("empty base64") << QByteArray("base64") << QByteArray() << QByteArray() << true;
        QTest::newRow("uuencode, decoded at once")
            << QByteArray("x-uuencode") << QByteArray("begin 644 f.bin\r\n#86)C\r\n`\r\nend\r\n") << QByteArray("abc")
            << false;
    }
    void decodedWhenAskedFor() {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        QFETCH(bool, waits);
        TQelMsg msg;
        msg.SetRawMail(MessageWith(encoding, body));
        QCOMPARE(msg.AttachedFiles.Count(), 1);
        const TAttachedFile& item = msg.AttachedFiles.Items(0);
        QCOMPARE(item.FileName, QStringLiteral("f.bin"));
        QCOMPARE(item.EncodedSize() > 0, waits && !body.isEmpty());
        QCOMPARE(item.Data(), data);
        QCOMPARE(item.EncodedSize(), qsizetype(0));
        // Asked again, the same bytes without a second decoding.
        const char* first = item.Data().constData();
        QCOMPARE(item.Data(), data);
        QCOMPARE(item.Data().constData(), first);
    }

    // A large attachment keeps the received text it lies in (no copy); a small one in a large message gets its
    // own copy, so that the message's text can go. Either way the bytes are right, even after the caller's text
    // has changed.
    void sharesTheMessageOnlyWhenItIsMostOfIt_data() {
        QTest::addColumn<qsizetype>("attachment");
        QTest::addColumn<qsizetype>("text");
        QTest::addColumn<bool>("clearRawMail");
        QTest::addColumn<bool>("shared");
        QTest::newRow("large attachment") << qsizetype(300000) << qsizetype(100) << true << true;
        QTest::newRow("small attachment, long text") << qsizetype(3000) << qsizetype(300000) << true << false;
        QTest::newRow("small attachment, message kept") << qsizetype(3000) << qsizetype(300000) << false << true;
    }
    void sharesTheMessageOnlyWhenItIsMostOfIt() {
        QFETCH(qsizetype, attachment);
        QFETCH(qsizetype, text);
        QFETCH(bool, clearRawMail);
        QFETCH(bool, shared);
        const QByteArray data = Binary(attachment);
        QByteArray raw = MessageWith("base64", Base64Lines(data), QByteArray(text, 'x') + "\r\n");
        TQelMsg msg;
        msg.ClearRawMailAfterParse = clearRawMail;
        msg.SetRawMail(raw);
        QCOMPARE(msg.RawMail().isEmpty(), clearRawMail);
        const TAttachedFile& item = msg.AttachedFiles.Items(0);
        QCOMPARE(item.SharesEncoded(raw), shared);
        // The caller's text changes (it is then copied away from what the message holds).
        raw.fill('A');
        QCOMPARE(item.Data(), data);
        QVERIFY(!item.SharesEncoded(raw));
    }

    // When nothing else holds the text an attachment waits in (the caller let go of it, as a POP3 fetch does),
    // it is decoded over itself: the content then takes no more memory than its own bytes. The text is the
    // message's (the part starts well inside it) or the part's own copy (it starts at the beginning).
    void decodesInPlaceWhenNothingElseHoldsTheText_data() {
        QTest::addColumn<qsizetype>("attachment");
        QTest::addColumn<qsizetype>("text");
        QTest::newRow("in the message's text") << qsizetype(300001) << qsizetype(100);
        QTest::newRow("in its own copy") << qsizetype(100002) << qsizetype(300000);
    }
    void decodesInPlaceWhenNothingElseHoldsTheText() {
        QFETCH(qsizetype, attachment);
        QFETCH(qsizetype, text);
        const QByteArray data = Binary(attachment);
        TQelMsg msg;
        {
            const QByteArray raw = MessageWith("base64", Base64Lines(data), QByteArray(text, 'x') + "\r\n");
            msg.SetRawMail(raw);
        }
        const TAttachedFile& item = msg.AttachedFiles.Items(0);
        QVERIFY(item.EncodedSize() > 0);
        QCOMPARE(item.Data(), data);
        QVERIFY2(item.Data().capacity() < data.size() + 64, qPrintable(QString::number(item.Data().capacity())));
    }

    // Data set by hand (a part decoded elsewhere, a test) replaces text waiting to be decoded.
    void setDataReplacesWaitingText() {
        TQelMsg msg;
        msg.SetRawMail(MessageWith("base64", Base64Lines("abc")));
        TAttachedFile& item = msg.AttachedFiles.Items(0);
        QVERIFY(item.EncodedSize() > 0);
        item.SetData("replaced");
        QCOMPARE(item.EncodedSize(), qsizetype(0));
        QCOMPARE(item.Data(), QByteArray("replaced"));
    }

    // Saving decodes too: the file holds the decoded bytes.
    void saveToFileDecodes() {
        const QByteArray data = Binary(20000);
        TQelMsg msg;
        msg.SetRawMail(MessageWith("base64", Base64Lines(data)));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        msg.AttachedFiles.Items(0).SaveToFile(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), data);
    }
};

QTEST_GUILESS_MAIN(TestAttachmentDecoding)
#include "tst_attachmentdecoding.moc"
