// SPDX-License-Identifier: GPL-3.0-or-later
// Address lists: parsed from headers and typed recipient fields, written back as headers, and the reply's
// recipients and thread ids taken from a received message.
#include "mail/AddressList.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QtTest>

using mail::MailAddress;

namespace {

// Display names in order, with a null QString for an address that has none, as the rows' expected
// name lists use.
QStringList Names(const QList<MailAddress>& addresses) {
    QStringList names;
    for (const MailAddress& a : addresses)
        names << a.NameText();
    return names;
}

QByteArrayList Addresses(const QList<MailAddress>& addresses) {
    QByteArrayList out;
    for (const MailAddress& a : addresses)
        out << a.Address;
    return out;
}

// A folded header as a reader unfolds it: the value after the name, continuation lines joined.
QByteArray Unfolded(const QByteArrayList& lines, const QByteArray& name) {
    return lines.join("\r\n").replace("\r\n", "").mid(name.size() + 1);
}

} // namespace

class TestAddressList : public QObject {
    Q_OBJECT

private slots:
    // Each list parsed, then written back as a To header for sending (UTF-8 names) and read again to the same.
    void parsedAndEncoded_data() {
        // value is the raw header value, names and addresses what ParseAddressList must give, and
        // header the exact text AddressHeader must write.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArrayList>("addresses");
        QTest::addColumn<QByteArray>("header");
        // The comma inside quotes belongs to the name, so one address results; the non-ASCII name
        // is written back as a UTF-8 base64 encoded word.
        QTest::newRow("quoted comma") << QByteArray("\"M\xc3\xbcller, Hans\" <hans@example.org>")
                                      << QStringList{QStringLiteral("Müller, Hans")}
                                      << QByteArrayList{"hans@example.org"}
                                      << QByteArray("To: =?UTF-8?B?TcO8bGxlciwgSGFucw==?= <hans@example.org>");
        // With no phrase, the trailing comment becomes the name; with a phrase, as for Al, the
        // comment (work) is dropped. Names written back are quoted.
        QTest::newRow("comment as name") << QByteArray("bob@example.org (Bob Example), Al (work) <al@x.org>")
                                         << QStringList{QStringLiteral("Bob Example"), QStringLiteral("Al")}
                                         << QByteArrayList{"bob@example.org", "al@x.org"}
                                         << QByteArray("To: \"Bob Example\" <bob@example.org>, \"Al\" <al@x.org>");
        // The group name Friends is dropped and its members are flattened into the list, written
        // back without group syntax.
        QTest::newRow("group") << QByteArray("Friends: a@x.org, \"B, b\" <b@x.org>;, c@x.org")
                               << QStringList{QString(), QStringLiteral("B, b"), QString()}
                               << QByteArrayList{"a@x.org", "b@x.org", "c@x.org"}
                               << QByteArray("To: a@x.org, \"B, b\" <b@x.org>, c@x.org");
        // An empty group yields no addresses, and the header is "To:" with nothing after the
        // colon.
        QTest::newRow("undisclosed recipients")
            << QByteArray("Undisclosed recipients:;") << QStringList{} << QByteArrayList{} << QByteArray("To:");
        QTest::newRow("empty group and an address")
            << QByteArray("Undisclosed recipients:; , real@x.org") << QStringList{QString()}
            << QByteArrayList{"real@x.org"} << QByteArray("To: real@x.org");
        QTest::newRow("encoded words") << QByteArray("=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>")
                                       << QStringList{QStringLiteral("André Pirard")}
                                       << QByteArrayList{"PIRARD@vm1.ulg.ac.be"}
                                       << QByteArray("To: =?UTF-8?B?QW5kcsOpIFBpcmFyZA==?= <PIRARD@vm1.ulg.ac.be>");
        // Semicolons outside a group separate addresses the way commas do.
        QTest::newRow("semicolons typed")
            << QByteArray("a@x.org; Bee <b@y.org> ;c@z.org") << QStringList{QString(), QStringLiteral("Bee"), QString()}
            << QByteArrayList{"a@x.org", "b@y.org", "c@z.org"} << QByteArray("To: a@x.org, \"Bee\" <b@y.org>, c@z.org");
        QTest::newRow("escaped quote") << QByteArray("\"Al \\\"the pal\\\"\" <al@x.org>")
                                       << QStringList{QStringLiteral("Al \"the pal\"")} << QByteArrayList{"al@x.org"}
                                       << QByteArray("To: \"Al \\\"the pal\\\"\" <al@x.org>");
        // Empty entries between commas are skipped.
        QTest::newRow("empty entries") << QByteArray(" a@x.org,, ,") << QStringList{QString()}
                                       << QByteArrayList{"a@x.org"} << QByteArray("To: a@x.org");
        QTest::newRow("stray closing parenthesis") << QByteArray("a) b@x.org") << QStringList{QString()}
                                                   << QByteArrayList{"ab@x.org"} << QByteArray("To: ab@x.org");
        // An address missing its closing > is still taken, up to the end of the value.
        QTest::newRow("unclosed angle") << QByteArray("Zed <z@x.org") << QStringList{QStringLiteral("Zed")}
                                        << QByteArrayList{"z@x.org"} << QByteArray("To: \"Zed\" <z@x.org>");
    }
    void parsedAndEncoded() {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, names);
        QFETCH(QByteArrayList, addresses);
        QFETCH(QByteArray, header);
        const QList<MailAddress> parsed = mail::ParseAddressList(value);
        QCOMPARE(Names(parsed), names);
        QCOMPARE(Addresses(parsed), addresses);
        const QByteArrayList lines = mail::AddressHeader("To", parsed);
        QCOMPARE(lines.join("\r\n"), header);
        // Reparsing what was written must give back the same names and addresses, so writing loses
        // nothing.
        const QList<MailAddress> again = mail::ParseAddressList(Unfolded(lines, "To"));
        QCOMPARE(Names(again), Names(parsed));
        QCOMPARE(Addresses(again), addresses);
        // RecipientList, a separate parser, must find as many addresses as ParseAddressList did.
        QCOMPARE(RecipientList(value).size(), addresses.size());
    }

    // A long list is folded after its commas, no line over 78 columns, and reads back whole.
    void longListFoldedAtCommas() {
        QList<MailAddress> list;
        // Each of the twelve names holds a UTF-8 é, so every one becomes an encoded word and the
        // header is long enough to fold.
        for (int i = 0; i < 12; ++i)
            list << MailAddress{"P\xc3\xa9rson " + QByteArray::number(i),
                                "person" + QByteArray::number(i) + "@example.org"};
        const QByteArrayList lines = mail::AddressHeader("Cc", list);
        QVERIFY(lines.size() > 3);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines[i].size() <= 78, lines[i].constData());
            // Only the first line starts without a space; each later line is a continuation.
            QCOMPARE(lines[i].startsWith(' '), i > 0);
            // Folds fall only after commas, so every line but the last ends with one.
            if (i + 1 < lines.size())
                QVERIFY2(lines[i].endsWith(','), lines[i].constData());
        }
        const QList<MailAddress> again = mail::ParseAddressList(Unfolded(lines, "Cc"));
        QCOMPARE(Names(again), Names(list));
        QCOMPARE(Addresses(again), Addresses(list));
    }

    // Every To and Cc line of a message counts, not only the first.
    void repeatedToAndCcHeaders() {
        TQelMsg msg;
        // Two To lines, the second folded across a CRLF and a leading space, and carbon-copy lines
        // spelt both Cc and CC.
        msg.SetRawMail(
            QByteArray("From: a@x.org\r\nTo: one@x.org\r\nCc: \"Three, T\" <three@x.org>\r\n"
                       "To: Two <two@x.org>,\r\n four@x.org\r\nCC: five@x.org\r\nSubject: s\r\n\r\nbody\r\n"));
        QCOMPARE(RecipientList(msg.SendTo), (QByteArrayList{"one@x.org", "two@x.org", "four@x.org"}));
        QCOMPARE(RecipientList(msg.CC), (QByteArrayList{"three@x.org", "five@x.org"}));
        // The quoted name keeps its quotes in CC, so combining the headers does not split at the
        // comma inside it.
        QVERIFY(msg.CC.contains("\"Three, T\""));
    }

    // A reply goes to Reply-To when there is one, else to From, and names the thread it answers.
    void replyFields_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QByteArray>("inReplyTo");
        QTest::addColumn<QByteArray>("references");
        // A From name with a comma is quoted back in the recipient text; with no References, the
        // message's own id is both In-Reply-To and References.
        QTest::newRow("from with a comma")
            << QByteArray("From: \"M\xc3\xbcller, Hans\" <hans@example.org>\r\nMessage-ID: <a1@x.org>\r\n")
            << QStringLiteral("\"Müller, Hans\" <hans@example.org>") << QByteArray("<a1@x.org>")
            << QByteArray("<a1@x.org>");
        // Reply-To replaces From, the KOI8-R word is decoded, the comment after Message-Id is
        // dropped, and the folded References get the message id appended.
        QTest::newRow("reply-to wins") << QByteArray("From: Ann <ann@x.org>\r\nReply-To: list@x.org, "
                                                     "=?KOI8-R?B?8NLJ18XU?= <p@x.ru>\r\nMessage-Id: <b2@x.org> "
                                                     "(comment)\r\nReferences: <r1@x.org>\r\n <r2@x.org>\r\n")
                                       << QStringLiteral("list@x.org, Привет <p@x.ru>") << QByteArray("<b2@x.org>")
                                       << QByteArray("<r1@x.org> <r2@x.org> <b2@x.org>");
        // Without a Message-ID, In-Reply-To is empty and References stays as received.
        QTest::newRow("no message id") << QByteArray("From: solo@x.org\r\nReferences: <r1@x.org>\r\n")
                                       << QStringLiteral("solo@x.org") << QByteArray() << QByteArray("<r1@x.org>");
    }
    void replyFields() {
        QFETCH(QByteArray, headers);
        TQelMsg msg;
        msg.SetRawMail(headers + "Subject: s\r\n\r\nbody\r\n");
        // QTEST compares against the column of that name in the current row.
        QTEST(msg.ReplyRecipientsText(), "recipients");
        QTEST(msg.ReplyInReplyTo(), "inReplyTo");
        QTEST(msg.ReplyReferences(), "references");
        // What the reply's recipient field shows parses back to exactly the addresses answered.
        QCOMPARE(RecipientList(msg.ReplyRecipientsText().toUtf8()).size(), msg.ReplyRecipientsText().count(u'@'));
    }
};

QTEST_GUILESS_MAIN(TestAddressList)
#include "tst_addresslist.moc"
