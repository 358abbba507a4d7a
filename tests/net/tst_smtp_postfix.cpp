// SPDX-License-Identifier: GPL-3.0-or-later
// TQelSMTP against a real Postfix on loopback, each message fetched back from Dovecot with TQelPOP.
#include "MailPeers.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Sends through a real server and reads the result back. initTestCase loads the peers and writes
// the two attachment files whose bytes the tests later compare against.
class TestSmtpPostfix : public QObject {
    Q_OBJECT

    MailPeers peers;
    QTemporaryDir files;
    QString blobPath;
    QString notesPath;
    QByteArray blob;
    QByteArray notes;

    // Points the client at the loopback server, with the test CA so the certificate can be
    // checked, and allows 20 s per reply.
    void Setup(TQelSMTP& smtp, const QString& user) {
        smtp.Host = QStringLiteral("127.0.0.1");
        smtp.Port = peers.SmtpPort;
        smtp.CaFile = peers.CaFile;
        smtp.UserId = user;
        smtp.UserPasswd = peers.Password;
        smtp.TimeOut = 20000;
    }

    // A random 64-bit number in base 36 placed in the subject. It lets a test pick its own message
    // out of a mailbox that may hold others.
    static QByteArray Tag() { return QByteArray::number(QRandomGenerator::global()->generate64(), 36); }

    // The subject literal is split after \x9f because 'e' is a hex digit; without the split, the
    // escape would swallow it. The text mixes 8-bit, dot-led and empty lines, and both attachments
    // are always added.
    void Fill(TQelMsg& msg, const QByteArray& tag, const QByteArray& to) {
        msg.From = "sender@example.net";
        msg.UserName = "S\xc3\xa9nder Name";
        msg.SendTo = to;
        msg.CharSet = "UTF-8";
        msg.Subject = "Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x80\x93 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 \xe2\x80\x93 na\xc3\xafve " +
                      tag + " and a tail long enough for several encoded words";
        msg.Text = {"H\xc3\xa4llo w\xc3\xb6rld, 8-bit body line.", ".", "..leading dots", "", "Last line."};
        msg.AttachedFiles.Add(blobPath, "blob");
        msg.AttachedFiles.Add(notesPath, "notes");
    }

    // The message whose subject holds tag, fetched whole from user's mailbox and deleted there.
    QByteArray FetchByTag(const QString& user, const QByteArray& tag, TQelMsg& fetched) {
        // Delivery finishes some time after the send, so this polls up to 150 times with 100 ms
        // between tries. Each try opens a new POP session, since a POP3 session does not see mail
        // that arrives after login. A failed connect or login returns empty at once.
        for (int attempt = 0; attempt < 150; ++attempt) {
            TQelPOP pop;
            peers.SetupPop(pop, user);
            pop.Connect();
            if (pop.Failed || !pop.Login()) {
                return {};
            }
            pop.CountMessages();
            TQelMsgList list;
            pop.RetrieveAllHeaders(list);
            for (int i = 0; i < list.Count(); ++i) {
                if (list.Items(i)->Subject.contains(tag)) {
                    // The raw bytes are kept after parsing so RawMail can return the whole
                    // message.
                    fetched.ClearRawMailAfterParse = false;
                    // POP3 numbers messages from 1, hence i + 1. The delete takes effect at QUIT,
                    // which empties the mailbox of this message for later tests.
                    if (!pop.Retrieve(i + 1, fetched)) {
                        return {};
                    }
                    pop.Delete(i + 1);
                    pop.Quit();
                    return fetched.RawMail();
                }
            }
            pop.Quit();
            QThread::msleep(100);
        }
        return {};
    }

    // What Python's email package (policy default) reads from a message file: the To names and addresses,
    // the plain text and each attachment's file name and text, as JSON. Null when it could not run.
    static QJsonObject ReadWithPython(const QString& path) {
        // policy.default gives the modern header parser. defects counts what that parser found
        // wrong in the To header. CR LF in the text is turned into LF so it can be compared with a
        // string joined by '\n'.
        static const char* const script = R"(
import email, json, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
print(json.dumps({
    'to': [[a.display_name, a.addr_spec] for a in m['To'].addresses],
    'text': m.get_body(('plain',)).get_content().replace('\r\n', '\n'),
    'files': [[p.get_filename(), p.get_content()] for p in m.iter_attachments()],
    'defects': len(m['To'].defects),
}))
)";
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            return {};
        }
        QProcess process;
        process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
        // A missing python3, a run over 30 s or a non-zero exit all give an empty object; in the
        // last two cases stderr is logged. Output that is not a JSON object also gives an empty
        // object.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning("%s", process.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }

private slots:
    void initTestCase() {
        QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)");
        QVERIFY(files.isValid());
        // 300,000 random bytes come to 5,264 base64 lines of 57 input bytes each, so the large
        // attachment spans many lines.
        for (int i = 0; i < 300000; ++i) {
            blob += char(QRandomGenerator::global()->bounded(256));
        }
        // The notes contain CR LF and a line that starts with a dot, so a raw copy of them would
        // itself need dot-stuffing.
        notes = "Notes with an 8-bit \xc3\xa9 and\r\n.a dot-led line\r\n";
        blobPath = files.filePath(QStringLiteral("blob.bin"));
        notesPath = files.filePath(QStringLiteral("notes.txt"));
        QFile b(blobPath);
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write(blob) == blob.size());
        b.close();
        QFile n(notesPath);
        QVERIFY(n.open(QIODevice::WriteOnly) && n.write(notes) == notes.size());
        n.close();
    }

    // What the composer made arrives in the mailbox byte for byte, after the headers the server adds.
    void composedMessageArrivesByteForByte_data() {
        // The enum is stored as int in the column and cast back to TTextEncoding in the test.
        QTest::addColumn<int>("encoding");
        QTest::newRow("8bit") << int(te8Bit);
        QTest::newRow("base64") << int(teBase64);
    }
    void composedMessageArrivesByteForByte() {
        QFETCH(int, encoding);
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        smtp.Connect();
        QVERIFY(!smtp.Failed);
        QVERIFY(smtp.Encrypted());
        QVERIFY(smtp.Authenticated);
        const QByteArray tag = Tag();
        TQelMsg msg;
        Fill(msg, tag, "bob@example.org");
        msg.TextEncoding = TTextEncoding(encoding);
        // The date is set before composing so that the composed lines are final. MailTransaction
        // then sends exactly these parts, bypassing Send.
        msg.Date = RfcDate(QDateTime::currentDateTime());
        mail::ComposedMessage message;
        QVERIFY(smtp.ComposeParts(msg, message));
        QCOMPARE(smtp.MailTransaction("sender@example.net", {"bob@example.org"}, message), int(TQelSMTP::TrDone));
        const QByteArrayList lines = message.Flattened();
        smtp.Quit();
        QVERIFY(!smtp.Failed);

        QByteArray composed;
        for (const QByteArray& line : lines) {
            composed += line + "\r\n";
        }
        TQelMsg fetched;
        const QByteArray raw = FetchByTag(QStringLiteral("bob"), tag, fetched);
        QVERIFY2(!raw.isEmpty(), "the message never arrived");
        // The mailbox copy must end with the composed bytes joined by CR LF, and Return-Path must
        // come first. The server may only have prepended headers; everything after them must be
        // unchanged.
        QVERIFY(raw.endsWith(composed));
        QVERIFY(raw.startsWith("Return-Path: <sender@example.net>"));
        QCOMPARE(fetched.SubjectText(), QString::fromUtf8(msg.Subject));
        QCOMPARE(fetched.AttachedFiles.Count(), 2);
        QCOMPARE(fetched.AttachedFiles.Items(0).FileName, QStringLiteral("blob.bin"));
        QCOMPARE(fetched.AttachedFiles.Items(0).Data(), blob);
        QCOMPARE(fetched.AttachedFiles.Items(1).FileName, QStringLiteral("notes.txt"));
        QCOMPARE(fetched.AttachedFiles.Items(1).Data(), notes);
        QVERIFY(fetched.Text.join('\n').contains(msg.Text.join('\n')));
    }

    // Send itself: one transaction per list, the Bcc copy delivered with no trace of it in the headers.
    void sendToAndCcAndBcc() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        QStringList sent;
        QList<int> errors;
        int before = 0;
        int after = 0;
        QList<int> progress;
        // Records every text written to the socket, which lets the test count commands and look
        // for the password.
        smtp.OnSendTextToSocket = [&](QObject*, const QString& s) {
            sent << s;
        };
        smtp.OnError = [&](QObject*, int code, const QString&) {
            errors << code;
        };
        smtp.OnBeforeSend = [&](QObject*) {
            ++before;
        };
        smtp.OnAfterSend = [&](QObject*) {
            ++after;
        };
        smtp.OnSendProgress = [&](QObject*, int p) {
            progress << p;
        };
        smtp.Connect();
        QVERIFY(!smtp.Failed);
        const QByteArray tag = Tag();
        TQelMsg msg;
        Fill(msg, tag, "Bob <bob@example.org>,");
        msg.CC = "erin@example.org";
        msg.BCC = "frank@example.org";
        QVERIFY(smtp.Send(msg));
        smtp.Quit();
        QVERIFY(errors.isEmpty());
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
        QCOMPARE(progress.last(), 100);
        // One MAIL FROM and one RSET for each of the To, Cc and Bcc lists.
        QCOMPARE(sent.filter(QStringLiteral("MAIL FROM")).size(), 3);
        QCOMPARE(sent.filter(QStringLiteral("RSET")).size(), 3);
        QVERIFY(sent.filter(QStringLiteral("RCPT TO:<>")).isEmpty());
        QVERIFY(sent.contains(QStringLiteral("AUTH PLAIN ********\r\n")));
        // The SASL PLAIN string (NUL, user, NUL, password) in base64. Neither it nor the plain
        // password may appear in any logged text; only the masked AUTH line may.
        const QString plainAuth =
            QString::fromLatin1(QByteArray('\0' + QByteArray("bob") + '\0' + peers.Password.toUtf8()).toBase64());
        for (const QString& s : sent) {
            QVERIFY(!s.contains(peers.Password));
            QVERIFY(!s.contains(plainAuth));
        }
        for (const QString& user : {QStringLiteral("bob"), QStringLiteral("erin"), QStringLiteral("frank")}) {
            TQelMsg fetched;
            const QByteArray raw = FetchByTag(user, tag, fetched);
            QVERIFY2(!raw.isEmpty(), qPrintable(user));
            // Only frank's own copy is exempt from the check; bob's and erin's must not mention
            // the Bcc address at all.
            QVERIFY(!raw.contains("frank@example.org") || user == QStringLiteral("frank"));
            QCOMPARE(fetched.AttachedFiles.Count(), 2);
            QCOMPARE(fetched.AttachedFiles.Items(0).Data(), blob);
        }
    }

    // The wire bytes of one send, fetched back and read by a standard reader: a 1,200-character 8-bit line,
    // a To name with a comma and umlauts and a file name beyond ASCII come out exactly as written.
    void standardReaderGetsWhatWasWritten() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        smtp.Connect();
        QVERIFY(!smtp.Failed);
        const QByteArray tag = Tag();
        // A long file name beyond ASCII forces the client to encode the attachment's name
        // parameter.
        const QString name = QStringLiteral("R\u00e9sum\u00e9 \u2013 \u65e5\u672c\u8a9e und eine lange Liste von "
                                            "Jahresabschl\u00fcssen.txt");
        const QString path = files.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("attached text\n");
        file.close();
        QString longLine;
        while (longLine.size() < 1200) {
            longLine += QStringLiteral("\u00c4rger \u00fcber \u00f6de Zeilen \u2013 ");
        }
        // 1,200 characters, most of them two or three bytes in UTF-8, well past the 998-byte line
        // limit. The client must therefore encode or wrap the line for it to arrive intact.
        longLine.truncate(1200);
        const QStringList text{QStringLiteral("First line"), longLine, QStringLiteral(".dot line"),
                               QStringLiteral("Last line")};
        TQelMsg msg;
        msg.From = "sender@example.net";
        msg.CharSet = "UTF-8";
        // The display name contains a comma, so it has to stay quoted and must not be split into
        // two addresses.
        msg.SendTo = QStringLiteral("\"B\u00f3b \u00dcn\u00efcode, Jr.\" <bob@example.org>").toUtf8();
        msg.Subject = "Wire " + tag;
        for (const QString& line : text) {
            msg.Text << line.toUtf8();
        }
        msg.AttachedFiles.Add(path, {});
        QVERIFY(smtp.Send(msg));
        smtp.Quit();

        TQelMsg fetched;
        const QByteArray raw = FetchByTag(QStringLiteral("bob"), tag, fetched);
        QVERIFY2(!raw.isEmpty(), "the message never arrived");
        // Splitting on LF leaves the CR on each piece, so the 998 bound counts the CR as well.
        for (const QByteArray& line : raw.split('\n')) {
            QVERIFY(line.size() <= 998);
        }
        const QString saved = files.filePath(QStringLiteral("wire.eml"));
        QFile out(saved);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(raw) == raw.size());
        out.close();
        const QJsonObject read = ReadWithPython(saved);
        QVERIFY2(!read.isEmpty(), "python3 could not read the message");
        // A standard reader must see exactly one address with its full display name, and find no
        // defects in the To header.
        QCOMPARE(read.value(QStringLiteral("to")).toArray(),
                 (QJsonArray{QJsonArray{QStringLiteral("B\u00f3b \u00dcn\u00efcode, Jr."),
                                        QStringLiteral("bob@example.org")}}));
        QCOMPARE(read.value(QStringLiteral("defects")).toInt(), 0);
        // The line end before a delimiter belongs to the delimiter: the text ends with its last character.
        QCOMPARE(read.value(QStringLiteral("text")).toString(), text.join(u'\n'));
        QCOMPARE(read.value(QStringLiteral("files")).toArray(),
                 (QJsonArray{QJsonArray{name, QStringLiteral("attached text\n")}}));
        // Our own reader agrees.
        QCOMPARE(fetched.AttachedFiles.Count(), 1);
        QCOMPARE(fetched.AttachedFiles.Items(0).FileName, name);
    }

    // On the implicit-TLS port the session is encrypted from the first byte, so STARTTLS is not
    // offered.
    void implicitTlsPort() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        smtp.Port = peers.SmtpsPort;
        smtp.TlsMode = TTlsMode::Implicit;
        smtp.Connect();
        QVERIFY(!smtp.Failed);
        QVERIFY(smtp.Encrypted());
        QVERIFY(!smtp.Capabilities.contains(QStringLiteral("STARTTLS")));
        QVERIFY(smtp.Authenticated);
        const QByteArray tag = Tag();
        TQelMsg msg;
        Fill(msg, tag, "bob@example.org");
        QVERIFY(smtp.Send(msg));
        smtp.Quit();
        TQelMsg fetched;
        QVERIFY(!FetchByTag(QStringLiteral("bob"), tag, fetched).isEmpty());
    }

    // The unknown recipient is refused with 550. OnAfterSend never fires and the connection is
    // dropped.
    void unknownRecipientIsRefused() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        QList<int> errors;
        int after = 0;
        smtp.OnError = [&](QObject*, int code, const QString&) {
            errors << code;
        };
        smtp.OnAfterSend = [&](QObject*) {
            ++after;
        };
        smtp.Connect();
        TQelMsg msg;
        Fill(msg, Tag(), "nobody@example.org");
        QVERIFY(!smtp.Send(msg));
        QCOMPARE(after, 0);
        QCOMPARE(errors, QList<int>{550});
        QVERIFY(!smtp.Connected);
    }

    // Authentication is refused with 535 during Connect, before any message is attempted.
    void wrongPasswordIsRefused() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        smtp.UserPasswd = QStringLiteral("wrong");
        QList<int> errors;
        smtp.OnError = [&](QObject*, int code, const QString&) {
            errors << code;
        };
        smtp.Connect();
        QVERIFY(smtp.Failed);
        QVERIFY(!smtp.Connected);
        QCOMPARE(errors, QList<int>{535});
    }

    // Without the test CA the upgrade fails, and nothing more is said in clear text.
    void untrustedCertificateEndsTheSession() {
        TQelSMTP smtp;
        Setup(smtp, QStringLiteral("bob"));
        // With no CA file the test server's certificate cannot be verified. The last text sent is
        // STARTTLS, and no AUTH may follow it.
        smtp.CaFile.clear();
        QList<int> errors;
        QStringList sent;
        smtp.OnError = [&](QObject*, int code, const QString&) {
            errors << code;
        };
        smtp.OnSendTextToSocket = [&](QObject*, const QString& s) {
            sent << s;
        };
        smtp.Connect();
        QVERIFY(smtp.Failed);
        QVERIFY(!smtp.Connected);
        QCOMPARE(errors, QList<int>{net::SocketTlsFailed});
        QVERIFY(sent.filter(QStringLiteral("AUTH")).isEmpty());
        QCOMPARE(sent.last(), QStringLiteral("STARTTLS\r\n"));
    }
};

// Runs the tests with a non-GUI application object, which the socket and process code need.
QTEST_GUILESS_MAIN(TestSmtpPostfix)
#include "tst_smtp_postfix.moc"
