// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of "mervo-cli dump": the JSON it prints for message files and its refusal of files that are not.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built mervo-cli as a child process and checks its exit code, standard output and
// standard error.
class TestDumpCommand : public QObject {
    Q_OBJECT

private slots:
    void dumpsMessage_data();
    void dumpsMessage();
    void attachmentNamesWithoutFormatCharacters();
    void refusesBadFile_data();
    void refusesBadFile();
    void usageErrors_data();
    void usageErrors();

private:
    // Holds the files refusesBadFile writes; it is removed along with the test object.
    QTemporaryDir FDir;
};

// ExitCode stays -1 when the run times out or does not exit normally, so such a run fails every
// exit-code check.
struct Result {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// MERVO_CLI is a path supplied at build time; a run still going after 60 seconds returns the
// default Result.
static Result RunCli(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MERVO_CLI), arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

void TestDumpCommand::dumpsMessage_data() {
    // field names a top-level JSON key and expected its string value; a non-empty
    // firstAttachmentSha also checks the first attachment.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("firstAttachmentSha");
    QTest::newRow("subject decoded") << "international.eml"
                                     << "Subject" << QStringLiteral("Hello World and 日本") << QString();
    QTest::newRow("sender decoded") << "international.eml"
                                    << "From" << QStringLiteral("Paweł <pawel@example.pl>") << QString();
    QTest::newRow("recipients decoded") << "international.eml"
                                        << "SendTo" << QStringLiteral("\"Привет\" <ivan@example.ru>") << QString();
    QTest::newRow("text in its charset") << "international.eml"
                                         << "Text" << QStringLiteral("Привет, мир") << QString();
    // Only this row checks an attachment, by SHA-256, file name and size; ContentType keeps its
    // upper case.
    QTest::newRow("pdf attachment") << "mixed-pdf.eml"
                                    << "ContentType" << QStringLiteral("MULTIPART/MIXED")
                                    << "7e990f6b679431fa5143092ee23094e8c8b835b17def12259f19d47f15172b4c";
    QTest::newRow("message id") << "plain.eml"
                                << "MessageId" << QStringLiteral("<1234@example.org>") << QString();
    QTest::newRow("date") << "plain.eml"
                          << "Date" << QStringLiteral("Wed, 5 Mar 2003 09:07:03 +0100") << QString();
    QTest::newRow("carbon copy") << "plain.eml"
                                 << "CC" << QStringLiteral("\"Dave, D.\" <dave@example.net>") << QString();
    // Per the row names, these encoded words split a multi-byte character between them, and the
    // text must still decode whole.
    QTest::newRow("subject split inside a character") << "split-encoded-words.eml"
                                                      << "Subject" << QStringLiteral("日本語の件名です") << QString();
    QTest::newRow("sender split inside a character")
        << "split-encoded-words.eml"
        << "From" << QStringLiteral("René <rene@example.org>") << QString();
}

void TestDumpCommand::dumpsMessage() {
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(QString, firstAttachmentSha);
    // MERVO_MAIL_DATA is a build-time folder of sample messages; literal concatenation puts the
    // slash between it and the file name.
    const Result r = RunCli({QStringLiteral("dump"), QStringLiteral(MERVO_MAIL_DATA "/") + file});
    QCOMPARE(r.ExitCode, 0);
    QJsonParseError error;
    // A parse failure leaves an empty object, so the error code is checked before any field.
    const QJsonObject o = QJsonDocument::fromJson(r.Out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value(field).toString(), expected);
    if (!firstAttachmentSha.isEmpty()) {
        const QJsonObject a = o.value(QStringLiteral("AttachedFiles")).toArray().first().toObject();
        QCOMPARE(a.value(QStringLiteral("SHA256")).toString(), firstAttachmentSha);
        QCOMPARE(a.value(QStringLiteral("FileName")).toString(), QStringLiteral("report.pdf"));
        // Size is the decoded byte count.
        QCOMPARE(a.value(QStringLiteral("Size")).toInt(), 249);
    }
}

// The names a user reads are the names the files have: no override turns "txt.exe" into "exe.txt".
void TestDumpCommand::attachmentNamesWithoutFormatCharacters() {
    const Result r = RunCli({QStringLiteral("dump"), QStringLiteral(MERVO_MAIL_DATA "/bidi-names.eml")});
    QCOMPARE(r.ExitCode, 0);
    QStringList names;
    for (const QJsonValue a : QJsonDocument::fromJson(r.Out).object().value(QStringLiteral("AttachedFiles")).toArray())
        names << a.toObject().value(QStringLiteral("FileName")).toString();
    // The expected names hold no format characters, so dump must print each name in the order its
    // letters are stored.
    QCOMPARE(names, (QStringList{"invoicetxt.exe", "photognp.js", "notes.txt"}));
}

void TestDumpCommand::refusesBadFile_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("folder");
    // No content and no folder, so nothing is created and the path does not exist.
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("folder") << QByteArray() << true;
    // A non-null empty array, so an empty file is written, unlike the missing-file row.
    QTest::newRow("empty file") << QByteArray("") << false;
    // The length is given because the literal holds zero bytes, which would otherwise end it
    // early.
    QTest::newRow("binary data") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
    QTest::newRow("text that is no message") << QByteArray("just a note\nwith two lines\n") << false;
}

void TestDumpCommand::refusesBadFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    // The data tag names the path, so each row gets its own entry under FDir.
    const QString path = FDir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // file closes when it leaves scope at the end of this block, so the bytes are on disk
        // before the CLI reads them.
        file.write(content);
    }
    const Result r = RunCli({QStringLiteral("dump"), path});
    // Exit code 1 marks a refused file; usage errors use 2.
    QCOMPARE(r.ExitCode, 1);
    QVERIFY(r.Out.isEmpty());
    // The single error line names the program and the path, then a reason.
    QVERIFY2(r.Err.startsWith("mervo-cli: " + path.toUtf8() + ": "), r.Err.constData());
    QCOMPARE(r.Err.count('\n'), 1);
    QVERIFY(r.Err.endsWith('\n'));
}

void TestDumpCommand::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("usage: mervo-cli COMMAND");
    QTest::newRow("unknown command") << QStringList{"frobnicate"}
                                     << QByteArray("mervo-cli: unknown command \"frobnicate\"");
    QTest::newRow("dump without a file") << QStringList{"dump"} << QByteArray("usage: mervo-cli dump FILE");
    QTest::newRow("dump with two files") << QStringList{"dump", "a", "b"} << QByteArray("usage: mervo-cli dump FILE");
}

void TestDumpCommand::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const Result r = RunCli(arguments);
    // Usage errors exit with 2 and print nothing on standard output.
    QCOMPARE(r.ExitCode, 2);
    QVERIFY(r.Out.isEmpty());
    // A prefix match, so text after the expected message is allowed.
    QVERIFY2(r.Err.startsWith(message), r.Err.constData());
}

QTEST_GUILESS_MAIN(TestDumpCommand)
#include "tst_dumpcommand.moc"
