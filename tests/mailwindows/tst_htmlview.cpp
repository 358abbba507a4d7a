// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML mail view and the Reader folder: what a hostile page or attachment name can and can't reach.
#include "TestSupport.h"
#include "mailwindows/HtmlView.h"
#include "mailwindows/ReaderFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextImageFormat>
#include <filesystem>

using namespace mailwindows;
using testsupport::pngBytes;
using testsupport::writeFile;

namespace {
// The size of the first picture the view laid out, as the document resolved it.
QSize firstImageSize(THtmlView& view) {
    // Walks every fragment of every block and returns the size of the first one in image format,
    // or an invalid QSize when there is none.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QVariant resource =
                    view.document()->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
                QImage image;
                // The document may hold a resource as raw bytes or as a QImage, so both forms are
                // turned into an image.
                if (resource.typeId() == QMetaType::QByteArray)
                    image.loadFromData(resource.toByteArray());
                else
                    image = resource.value<QImage>();
                return image.size();
            }
        }
    }
    return {};
}
} // namespace

// dir is a temporary folder removed when the test object goes. reader is the Reader folder made
// inside it in initTestCase and shared by every slot.
class TestHtmlView : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString reader;

private slots:
    void initTestCase() {
        // The returned path ends in a separator, since the slots append file names to it directly.
        // The folder must be 0700, and secret.png is written outside it as the target that the
        // escape rows must not reach.
        reader = EnsureReaderFolder(dir.path() + u'/');
        QVERIFY(!reader.isEmpty());
        QCOMPARE(std::filesystem::status(reader.toStdString()).permissions(), std::filesystem::perms(0700));
        writeFile(dir.filePath(QStringLiteral("secret.png")), pngBytes(QSize(7, 7), Qt::red));
    }

    void resources_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("loaded");
        // Each row gives an image reference and whether loadResource must return data; only
        // pic.png inside Reader may load.
        QTest::newRow("picture in Reader") << "pic.png" << true;
        QTest::newRow("file URL in Reader")
            << QUrl::fromLocalFile(reader + QStringLiteral("pic.png")).toString() << true;
        QTest::newRow("climbs out") << "../secret.png" << false;
        QTest::newRow("absolute path") << dir.filePath(QStringLiteral("secret.png")) << false;
        QTest::newRow("system file") << "/etc/passwd" << false;
        QTest::newRow("file URL outside") << "file:///etc/passwd" << false;
        QTest::newRow("network") << "http://127.0.0.1:9/track.png" << false;
        // link.png is a symbolic link inside Reader that points to secret.png outside it.
        QTest::newRow("link inside Reader pointing out") << "link.png" << false;
        QTest::newRow("missing") << "nothing.png" << false;
    }
    void resources() {
        QFETCH(QString, reference);
        QFETCH(bool, loaded);
        // The picture and the link are recreated for every row. The old link is removed first,
        // because QFile::link fails when the name already exists.
        writeFile(reader + QStringLiteral("pic.png"), pngBytes(QSize(3, 3), Qt::red));
        QFile::remove(reader + QStringLiteral("link.png"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret.png")), reader + QStringLiteral("link.png")));
        THtmlView view;
        view.SetReaderFolder(reader);
        const QVariant got = view.loadResource(QTextDocument::ImageResource, QUrl(reference));
        // A reference counts as loaded only when the result is valid and holds non-empty bytes.
        QCOMPARE(got.isValid() && !got.toByteArray().isEmpty(), loaded);
    }

    // The page and the picture are rewritten under the same names with new content. The second
    // ShowPage must reload both, so the size changes from 3x3 to 5x4 and the old text is gone.
    void secondPageShowsItsOwnPicture() {
        THtmlView view;
        view.SetReaderFolder(reader);
        writeFile(reader + QStringLiteral("index.htm"), "<html><body><p>one</p><img src=\"pic.png\"></body></html>");
        writeFile(reader + QStringLiteral("pic.png"), pngBytes(QSize(3, 3), Qt::red));
        QVERIFY(view.ShowPage(reader + QStringLiteral("index.htm")));
        QCOMPARE(firstImageSize(view), QSize(3, 3));
        QVERIFY(view.toPlainText().contains(u"one"));

        writeFile(reader + QStringLiteral("index.htm"), "<html><body><p>two</p><img src=\"pic.png\"></body></html>");
        writeFile(reader + QStringLiteral("pic.png"), pngBytes(QSize(5, 4), Qt::red));
        QVERIFY(view.ShowPage(reader + QStringLiteral("index.htm")));
        QVERIFY(view.toPlainText().contains(u"two"));
        QVERIFY(!view.toPlainText().contains(u"one"));
        QCOMPARE(firstImageSize(view), QSize(5, 4));
    }

    // ShowPage returns false for a page outside Reader, and its content never reaches the
    // document.
    void pageOutsideReaderRefused() {
        THtmlView view;
        view.SetReaderFolder(reader);
        writeFile(dir.filePath(QStringLiteral("page.htm")), "<p>outside</p>");
        QVERIFY(!view.ShowPage(dir.filePath(QStringLiteral("page.htm"))));
        QVERIFY(!view.toPlainText().contains(u"outside"));
    }

    // Only the http, https and mailto links reach the opener.
    void links_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://example.org/" << true;
        QTest::newRow("https") << "https://example.org/a?b=c" << true;
        QTest::newRow("mailto") << "mailto:joe@example.org" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "index.htm" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
    }
    // The view is shown and exposed so that the layout exists and cursorRect gives a real point.
    // The click lands two characters into the link text, and source must stay empty, so the view
    // never navigates itself.
    void links() {
        QFETCH(QString, href);
        QFETCH(bool, opened);
        THtmlView view;
        view.SetReaderFolder(reader);
        QList<QUrl> asked;
        view.SetLinkOpener([&asked](const QUrl& url) { asked << url; });
        writeFile(reader + QStringLiteral("index.htm"), "<a href=\"" + href.toUtf8() + "\">CLICKHERE</a>");
        QVERIFY(view.ShowPage(reader + QStringLiteral("index.htm")));
        view.resize(300, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextCursor found = view.document()->find(QStringLiteral("CLICKHERE"));
        QVERIFY(!found.isNull());
        QTextCursor at(view.document());
        at.setPosition(found.selectionStart() + 2);
        const QPoint point = view.cursorRect(at).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(asked.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(asked.first(), QUrl(href));
        QCOMPARE(view.source(), QUrl());
    }

    // Each row gives a received name and the name the file must be stored under.
    void attachmentNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("dot") << "."
                             << "attachment";
        QTest::newRow("dot dot") << ".."
                                 << "attachment";
        // Directory parts are dropped and only the last component is kept; an empty result, ".",
        // ".." and a trailing slash become "attachment".
        QTest::newRow("climbing") << "../../.bashrc"
                                  << ".bashrc";
        QTest::newRow("absolute") << "/etc/cron.d/job"
                                  << "job";
        QTest::newRow("backslashes") << "..\\..\\win.ini"
                                     << "win.ini";
        QTest::newRow("trailing slash") << "folder/"
                                        << "attachment";
        QTest::newRow("control characters") << "a\r\nb\x01.txt"
                                            << "ab.txt";
        QTest::newRow("non-ASCII kept") << "r\u00e9sum\u00e9.txt"
                                        << "r\u00e9sum\u00e9.txt";
        // Saved under the name it shows, not one that reads as a text file.
        QTest::newRow("right-to-left override") << "invoice\u202etxt.exe"
                                                << "invoicetxt.exe";
        // Isolates, direction marks, zero-width characters, the soft hyphen, the byte order mark
        // and tag characters are all removed.
        QTest::newRow("isolates, marks and zero-width characters")
            << "\u2066a\u2069\u200fb\u200b\u00ad.\ufeffpdf\U000e0041"
            << "ab.pdf";
    }
    // The file is written at reader plus the expected name, its canonical parent folder is Reader
    // itself, and its permissions are 0600.
    void attachmentNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(SafeAttachmentName(name), safe);
        const QString path = WriteReaderFile(reader, name, "data");
        QCOMPARE(path, reader + safe);
        QCOMPARE(QFileInfo(path).canonicalPath() + u'/', QFileInfo(reader).canonicalFilePath() + u'/');
        QCOMPARE(std::filesystem::status(path.toStdString()).permissions(), std::filesystem::perms(0600));
    }

    // A link planted in Reader points at a file outside it. Writing under that name replaces the
    // link with a regular file, while the target keeps "keep".
    void writingOverALinkReplacesTheLink() {
        const QString target = dir.filePath(QStringLiteral("victim.txt"));
        writeFile(target, "keep");
        QFile::remove(reader + QStringLiteral("planted.txt"));
        QVERIFY(QFile::link(target, reader + QStringLiteral("planted.txt")));
        QVERIFY(!WriteReaderFile(reader, QStringLiteral("planted.txt"), "new").isEmpty());
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("keep"));
        QVERIFY(!QFileInfo(reader + QStringLiteral("planted.txt")).isSymLink());
    }
};

// QTEST_MAIN makes a full application, because THtmlView is a widget that is shown and clicked.
QTEST_MAIN(TestHtmlView)
#include "tst_htmlview.moc"
