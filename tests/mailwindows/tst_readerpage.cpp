// SPDX-License-Identifier: GPL-3.0-or-later
// A fetched message turned into the Reader page: which parts become the page, inline pictures or icons.
#include "TestSupport.h"
#include "mail/QelMsg.h"
#include "mailwindows/HtmlView.h"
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
    // The page part always comes first under boundary "r", so it is the first text/html part the
    // reader meets; the From, Subject and MIME-Version headers are fixed for every test message.
    QByteArray text = "From: a@example.net\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                      "--r\r\nContent-Type: text/html\r\n\r\n" +
                      html + "\r\n";
    // Each entry is pasted verbatim after a boundary line, so callers pass headers, the blank line
    // and the body as one byte array; an empty list gives a message holding only the page.
    for (const QByteArray& part : parts)
        text += "--r\r\n" + part + "\r\n";
    return text + "--r--\r\n";
}

// A null nameParameter leaves the name parameter off the Content-Type, and a null contentId leaves
// out the Content-ID header, which is how rows build unnamed pictures.
QByteArray picture(const QByteArray& nameParameter, const QByteArray& contentId) {
    QByteArray part = "Content-Type: image/png" +
                      (nameParameter.isNull() ? QByteArray() : "; name=\"" + nameParameter + '"') +
                      "\r\nContent-Transfer-Encoding: base64\r\n";
    if (!contentId.isNull())
        part += "Content-ID: " + contentId + "\r\n";
    // The body is a fixed base64 line; the tests look only at file names and page text, never at
    // the picture's bytes.
    return part + "\r\nUElDVFVSRQ==\r\n";
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows that the
// slot of the same name fetches with QFETCH.
class TestReaderPage : public QObject {
    Q_OBJECT

private slots:
    void bareContentId_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("bare");
        QTest::newRow("angle brackets") << QByteArray("<logo@x>") << QByteArray("logo@x");
        // Per these rows, BareContentId drops a leading colon, surrounding whitespace and angle
        // brackets, and leaves an already bare id unchanged.
        QTest::newRow("colon kept by the parser") << QByteArray(": <logo@x>") << QByteArray("logo@x");
        QTest::newRow("no brackets") << QByteArray("logo@x") << QByteArray("logo@x");
        QTest::newRow("colon, no brackets") << QByteArray(":logo@x") << QByteArray("logo@x");
        // A value of only whitespace must give an empty result rather than a blank id.
        QTest::newRow("blank") << QByteArray(" ") << QByteArray();
    }
    void bareContentId() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, bare);
        QCOMPARE(BareContentId(value), bare);
    }

    void pages_data() {
        QTest::addColumn<QByteArray>("message");
        // textFormat is the third argument to PrepareReaderPage, html the expected prepared.Html,
        // icons wildcard patterns matched in order against the icons' file names, written the
        // name-sorted files expected in the reader folder, and pageHolds a substring index.htm
        // must contain.
        QTest::addColumn<bool>("textFormat");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QByteArray>("pageHolds");

        const QByteArray page = "<p>hi</p><img src=\"cid:logo@x\">";
        QTest::newRow("inline picture") << related(page, {picture("logo.png", "<logo@x>")}) << false << true
                                        << QStringList() << QStringList{"index.htm", "logo.png"}
                                        << QByteArray("<img src=\"logo.png\">");
        // With the text format chosen no file is written at all, and the HTML part itself turns up
        // as an icon whose name matches *.html, ahead of the picture.
        QTest::newRow("text format chosen") << related(page, {picture("logo.png", "<logo@x>")}) << true << false
                                            << QStringList{"*.html", "logo.png"} << QStringList() << QByteArray();
        // A picture the page never references by cid stays an icon and is not copied into the
        // reader folder.
        QTest::newRow("picture the page does not name")
            << related("<p>hi</p>", {picture("logo.png", "<logo@x>")}) << false << true << QStringList{"logo.png"}
            << QStringList{"index.htm"} << QByteArray("<p>hi</p>");
        // A picture with no name but a Content-ID is still the page's: it gets a name of its own.
        QTest::newRow("picture without a name")
            << related(page, {picture(QByteArray(), "<logo@x>")}) << false << true << QStringList()
            << QStringList{"index.htm", "inline-logo_x.png"} << QByteArray("<img src=\"inline-logo_x.png\">");
        QTest::newRow("two pictures without names")
            << related("<img src=\"cid:a@x\"><img src=\"cid:b@x\">",
                       {picture(QByteArray(), "<a@x>"), picture(QByteArray(), "<b@x>")})
            << false << true << QStringList() << QStringList{"index.htm", "inline-a_x.png", "inline-b_x.png"}
            << QByteArray("<img src=\"inline-a_x.png\"><img src=\"inline-b_x.png\">");
        // Every '.', '/' and '@' of the id becomes '_': "../../x@y" has six leading characters
        // that give six underscores, then "x", then "_" for the '@', so the file is
        // "inline-______x_y.png".
        QTest::newRow("unnamed picture's id made safe")
            << related("<img src=\"cid:../../x@y\">", {picture(QByteArray(), "<../../x@y>")}) << false << true
            << QStringList() << QStringList{"index.htm", "inline-______x_y.png"}
            << QByteArray("<img src=\"inline-______x_y.png\">");
        // The slashes are dropped but the dots kept, so "../../evil.png" becomes "....evil.png"
        // and the file lands inside the reader folder.
        QTest::newRow("picture named to climb out")
            << related("<img src=\"cid:evil@x\">", {picture("../../evil.png", "<evil@x>")}) << false << true
            << QStringList() << QStringList{"....evil.png", "index.htm"} << QByteArray("<img src=\"....evil.png\">");
        // The page's own base href is replaced by one pointing at the reader folder and the tag is
        // written as BASE, so a relative src like "a.png" resolves there.
        QTest::newRow("base tag") << related("<base href=\"http://example.net/\"><img src=\"a.png\">", {}) << false
                                  << true << QStringList() << QStringList{"index.htm"}
                                  << QByteArray("<BASE href=\"file://%READER%\"><img src=\"a.png\">");
        // Even a BASE tag cut off at the end of the page gets a complete quoted href.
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
        // The returned folder is used as a plain prefix, so "index.htm" is appended to it with no
        // separator.
        const QString reader = EnsureReaderFolder(dir.path() + u'/');
        TQelMsg msg;
        msg.SetRawMail(message);

        const PreparedPage prepared = PrepareReaderPage(msg, reader, textFormat);
        QCOMPARE(prepared.Html, html);
        QVERIFY(prepared.Failures.isEmpty());
        QStringList names;
        // Icons holds indexes into msg.AttachedFiles, which is read after the prepare call to turn
        // them into names.
        for (const int index : prepared.Icons)
            names << msg.AttachedFiles.Items(index).FileName;
        // Sizes are compared first so that names.at(i) below never goes out of range.
        QCOMPARE(names.size(), icons.size());
        for (qsizetype i = 0; i < icons.size(); ++i)
            QVERIFY2(QDir::match(icons.at(i), names.at(i)), qPrintable(names.at(i)));
        // QDir::Hidden makes dot-files count as well, and sorting by name is why "....evil.png" is
        // listed before "index.htm".
        QCOMPARE(QDir(reader).entryList(QDir::Files | QDir::Hidden, QDir::Name), written);
        // Nothing may be written beside the reader folder in its parent directory.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (html) {
            const QByteArray text = readFile(reader + QStringLiteral("index.htm"));
            QByteArray expected = pageHolds;
            // The reader path is only known at run time, so it is put into the expected text here.
            expected.replace("%READER%", reader.toUtf8());
            QVERIFY2(text.contains(expected), text.constData());
        }
    }

    // Whatever charset the page came in, it is written as UTF-8 and shown with every character right.
    void pageCharsets_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("windows-1252") << "html-windows-1252.eml"
                                      << "Caf\u00e9 \u2013 \u201cquoted\u201d \u20ac5";
        QTest::newRow("ISO-8859-2, quoted-printable")
            << "html-iso-8859-2.eml"
            << "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144";
        QTest::newRow("KOI8-R, base64") << "html-koi8-r.eml"
                                        << "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440";
        QTest::newRow("Shift_JIS") << "html-shift_jis.eml"
                                   << "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c";
        QTest::newRow("ISO-2022-JP") << "html-iso-2022-jp.eml"
                                     << "\u65e5\u672c\u8a9e\u306e\u30e1\u30fc\u30eb";
        QTest::newRow("charset named by the page alone")
            << "html-meta-charset.eml"
            << "\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435";
    }
    void pageCharsets() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        // The fixture messages are read from the data folder named by the MERVO_MAIL_DATA build
        // macro.
        QFile fixture(QStringLiteral(MERVO_MAIL_DATA "/") + file);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        TQelMsg msg;
        msg.SetRawMail(fixture.readAll());
        QTemporaryDir dir;
        const QString reader = EnsureReaderFolder(dir.path() + u'/');
        const PreparedPage prepared = PrepareReaderPage(msg, reader, false);
        QVERIFY(prepared.Html);
        const QByteArray written = readFile(reader + QStringLiteral("index.htm"));
        QVERIFY2(QString::fromUtf8(written).contains(text), written.constData());
        // Reading the page back through THtmlView checks what is displayed, not just the bytes on
        // disk.
        THtmlView view;
        view.SetReaderFolder(reader);
        QVERIFY(view.ShowPage(reader + QStringLiteral("index.htm")));
        const QString shown = view.toPlainText();
        QVERIFY2(shown.contains(text), qPrintable(shown));
        // A replacement character in the shown text would mean some byte failed to decode.
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    }

    // Only the first HTML part is the page; a second one is an attachment like any other.
    void secondPageIsAnIcon() {
        QTemporaryDir dir;
        const QString reader = EnsureReaderFolder(dir.path() + u'/');
        TQelMsg msg;
        // The second HTML part carries its own name parameter, which is what the icon's file name
        // is checked against.
        msg.SetRawMail(related("<p>one</p>", {"Content-Type: text/html; name=\"two.html\"\r\n\r\n<p>two</p>"}));
        const PreparedPage prepared = PrepareReaderPage(msg, reader, false);
        QVERIFY(prepared.Html);
        // Exactly one icon is expected: the second page, while the first becomes index.htm.
        QCOMPARE(prepared.Icons.size(), 1);
        QCOMPARE(msg.AttachedFiles.Items(prepared.Icons.first()).FileName, QStringLiteral("two.html"));
        QVERIFY(readFile(reader + QStringLiteral("index.htm")).contains("<p>one</p>"));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because a Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReaderPage)
#include "tst_readerpage.moc"
