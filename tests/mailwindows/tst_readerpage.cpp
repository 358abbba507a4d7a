// A fetched message turned into the Reader page: which parts become the page, inline pictures or icons.
#include "TestSupport.h"
#include "mail/QelMsg.h"
#include "mailwindows/ReaderFiles.h"
#include "mailwindows/ReaderPage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mailwindows;
using testsupport::readFile;

namespace {

// A multipart/related message: the page, then each extra part as given (headers and body).
QByteArray related(const QByteArray& html, const QByteArrayList& parts) {
    QByteArray text = "From: a@example.net\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                      "--r\r\nContent-Type: text/html\r\n\r\n" +
                      html + "\r\n";
    for (const QByteArray& part : parts)
        text += "--r\r\n" + part + "\r\n";
    return text + "--r--\r\n";
}

QByteArray picture(const QByteArray& nameParameter, const QByteArray& contentId) {
    QByteArray part = "Content-Type: image/png" +
                      (nameParameter.isNull() ? QByteArray() : "; name=\"" + nameParameter + '"') +
                      "\r\nContent-Transfer-Encoding: base64\r\n";
    if (!contentId.isNull())
        part += "Content-ID: " + contentId + "\r\n";
    return part + "\r\nUElDVFVSRQ==\r\n";
}

} // namespace

class TestReaderPage : public QObject {
    Q_OBJECT

private slots:
    void bareContentId_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("bare");
        QTest::newRow("angle brackets") << QByteArray("<logo@x>") << QByteArray("logo@x");
        QTest::newRow("colon kept by the parser") << QByteArray(": <logo@x>") << QByteArray("logo@x");
        QTest::newRow("no brackets") << QByteArray("logo@x") << QByteArray("logo@x");
        QTest::newRow("colon, no brackets") << QByteArray(":logo@x") << QByteArray("logo@x");
        QTest::newRow("blank") << QByteArray(" ") << QByteArray();
    }
    void bareContentId() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, bare);
        QCOMPARE(BareContentId(value), bare);
    }

    void pages_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("textFormat");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QByteArray>("pageHolds");

        const QByteArray page = "<p>hi</p><img src=\"cid:logo@x\">";
        QTest::newRow("inline picture") << related(page, {picture("logo.png", "<logo@x>")}) << false << true
                                        << QStringList() << QStringList{"index.htm", "logo.png"}
                                        << QByteArray("<img src=\"logo.png\">");
        QTest::newRow("text format chosen") << related(page, {picture("logo.png", "<logo@x>")}) << true << false
                                            << QStringList{"*.html", "logo.png"} << QStringList() << QByteArray();
        QTest::newRow("picture the page does not name")
            << related("<p>hi</p>", {picture("logo.png", "<logo@x>")}) << false << true << QStringList{"logo.png"}
            << QStringList{"index.htm"} << QByteArray("<p>hi</p>");
        QTest::newRow("picture without a name")
            << related(page, {picture(QByteArray(), "<logo@x>")}) << false << true << QStringList{"*"}
            << QStringList{"index.htm"} << QByteArray("cid:logo@x");
        QTest::newRow("picture named to climb out")
            << related("<img src=\"cid:evil@x\">", {picture("../../evil.png", "<evil@x>")}) << false << true
            << QStringList() << QStringList{"....evil.png", "index.htm"} << QByteArray("<img src=\"....evil.png\">");
        QTest::newRow("base tag") << related("<base href=\"http://example.net/\"><img src=\"a.png\">", {}) << false
                                  << true << QStringList() << QStringList{"index.htm"}
                                  << QByteArray("<BASE href=\"file://%READER%\"><img src=\"a.png\">");
        QTest::newRow("base tag without end")
            << related("<p>x</p><BASE href=", {}) << false << true << QStringList() << QStringList{"index.htm"}
            << QByteArray("<p>x</p><BASE href=\"file://%READER%\">");
    }
    void pages() {
        QFETCH(QByteArray, message);
        QFETCH(bool, textFormat);
        QFETCH(bool, html);
        QFETCH(QStringList, icons);
        QFETCH(QStringList, written);
        QFETCH(QByteArray, pageHolds);
        QTemporaryDir dir;
        const QString reader = EnsureReaderFolder(dir.path() + u'/');
        TQelMsg msg;
        msg.SetRawMail(message);

        const PreparedPage prepared = PrepareReaderPage(msg, reader, textFormat);
        QCOMPARE(prepared.Html, html);
        QVERIFY(prepared.Failures.isEmpty());
        QStringList names;
        for (const int index : prepared.Icons)
            names << msg.AttachedFiles.Items(index).FileName;
        QCOMPARE(names.size(), icons.size());
        for (qsizetype i = 0; i < icons.size(); ++i)
            QVERIFY2(QDir::match(icons.at(i), names.at(i)), qPrintable(names.at(i)));
        QCOMPARE(QDir(reader).entryList(QDir::Files | QDir::Hidden, QDir::Name), written);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (html) {
            const QByteArray text = readFile(reader + QStringLiteral("index.htm"));
            QByteArray expected = pageHolds;
            expected.replace("%READER%", reader.toUtf8());
            QVERIFY2(text.contains(expected), text.constData());
        }
    }

    // Only the first HTML part is the page; a second one is an attachment like any other.
    void secondPageIsAnIcon() {
        QTemporaryDir dir;
        const QString reader = EnsureReaderFolder(dir.path() + u'/');
        TQelMsg msg;
        msg.SetRawMail(related("<p>one</p>", {"Content-Type: text/html; name=\"two.html\"\r\n\r\n<p>two</p>"}));
        const PreparedPage prepared = PrepareReaderPage(msg, reader, false);
        QVERIFY(prepared.Html);
        QCOMPARE(prepared.Icons.size(), 1);
        QCOMPARE(msg.AttachedFiles.Items(prepared.Icons.first()).FileName, QStringLiteral("two.html"));
        QVERIFY(readFile(reader + QStringLiteral("index.htm")).contains("<p>one</p>"));
    }
};

QTEST_MAIN(TestReaderPage)
#include "tst_readerpage.moc"
