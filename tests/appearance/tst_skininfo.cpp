// SPDX-License-Identifier: GPL-3.0-or-later
// The skin information window: the author keys of the skin in force and which of them open on a click.
#include "TestSupport.h"
#include "appearance/SkinInfoWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::pngBytes;
using testsupport::writeFile;

namespace {

// An AppDir whose "Skins/Blue" is the skin in force, with the given coord.ini.
struct InfoFixture {
    // Temporary AppDir, removed together with the fixture, so the fixture must outlive any form it
    // shows.
    QTemporaryDir dir;
    core::MainState state;
    // Every URL a link asked to open, in click order; the OpenUrl hooks set in show() fill it
    // instead of opening anything.
    QList<QUrl> opened;

    // Makes Skins/Blue under the AppDir with a mask image and the given bytes as Coord.ini, and
    // makes Blue the skin in force; the tests pass the section both as [Main] and as [main] and
    // with CRLF line ends.
    explicit InfoFixture(const QByteArray& coord) {
        state.AppDir = dir.path() + u'/';
        state.SkinText.Text = QStringLiteral("Blue");
        const QString skin = dir.path() + QStringLiteral("/Skins/Blue");
        QDir().mkpath(skin);
        // The mask is 20 by 20 pixels, written as PNG bytes under a .bmp name.
        writeFile(skin + QStringLiteral("/Mask_MainForm.bmp"), pngBytes(QSize(20, 20), Qt::blue));
        writeFile(skin + QStringLiteral("/Coord.ini"), coord);
    }

    // The form is built here rather than in the constructor, so a test may still change state
    // (skinNotInForceShowsDefaults does) before the window reads it.
    std::unique_ptr<TForm14> show() {
        auto form = std::make_unique<TForm14>(state);
        for (widgets::TShellLink* link : {form->WebLink, form->MailLink}) {
            // Each link reports success to the window but only records the URL; the lambda
            // captures this, so the fixture must outlive the form.
            link->OpenUrl = [this](const QUrl& url) {
                opened.append(url);
                return true;
            };
        }
        form->show();
        // Clicks and pointer moves need a mapped window; qFatal stops the whole run, not just this
        // case.
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("skin information not exposed");
        return form;
    }
};

void clickLink(widgets::TShellLink* link) {
    // Left button, no modifiers, at the centre of the link's own rectangle.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
}

} // namespace

class TestSkinInfo : public QObject {
    Q_OBJECT

private slots:
    // With none of SkinArtist, ArtistEmail or ArtistWeb in Coord.ini, the value labels keep their
    // default texts and the window comes up at 328 by 149.
    void defaultsWithoutAuthorKeys() {
        InfoFixture fixture("[Main]\r\nSkinHue=0\r\n");
        auto form = fixture.show();
        QCOMPARE(form->windowTitle(), QStringLiteral("Installed skin infos"));
        QCOMPARE(form->size(), QSize(328, 149));
        // The skin name comes from the state's SkinText, not from Coord.ini.
        QCOMPARE(form->Label2->text(), QStringLiteral("Blue"));
        QCOMPARE(form->Label4->text(), QStringLiteral("Not specified"));
        QCOMPARE(form->MailLink->text(), QStringLiteral("Not specified"));
        QCOMPARE(form->WebLink->text(), QStringLiteral("Nor specified"));
        // The defaults are no addresses: nothing opens.
        clickLink(form->WebLink);
        clickLink(form->MailLink);
        QVERIFY(fixture.opened.isEmpty());
    }

    void authorShownAndClearedOnClose() {
        InfoFixture fixture("[main]\r\nSkinArtist=Ann Artist\r\nArtistEmail=ann@example.org\r\n"
                            "ArtistWeb=https://example.org/ann\r\n");
        auto form = fixture.show();
        QCOMPARE(form->Label1->text(), QStringLiteral("Skin.............:"));
        QCOMPARE(form->Label3->text(), QStringLiteral("Author.........:"));
        QCOMPARE(form->Label5->text(), QStringLiteral("Web Page...:"));
        QCOMPARE(form->Label6->text(), QStringLiteral("Author eMail.:"));
        QCOMPARE(form->Label4->text(), QStringLiteral("Ann Artist"));
        QCOMPARE(form->MailLink->text(), QStringLiteral("ann@example.org"));
        QCOMPARE(form->WebLink->text(), QStringLiteral("https://example.org/ann"));
        QVERIFY(form->Label2->font().bold());
        QCOMPARE(form->Label2->font().pixelSize(), 16);

        // Escape hides the window, and hiding resets every value label to a single space and
        // empties both links' targets, so the next showing starts without the last author.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // The static_cast compiles only because TShellLink derives from QLabel, so all four value
        // labels share one loop.
        for (QLabel* value :
             {form->Label2, form->Label4, static_cast<QLabel*>(form->WebLink), static_cast<QLabel*>(form->MailLink)})
            QCOMPARE(value->text(), QStringLiteral(" "));
        QVERIFY(form->WebLink->Target().isEmpty());
        QVERIFY(form->MailLink->Target().isEmpty());
    }

    // A skin that is not the one in force has no author to show.
    void skinNotInForceShowsDefaults() {
        InfoFixture fixture("[Main]\r\nSkinArtist=Ann Artist\r\n");
        // Changed before show(), so the window looks up a skin directory that was never made.
        fixture.state.SkinText.Text = QStringLiteral("Missing");
        auto form = fixture.show();
        QCOMPARE(form->Label2->text(), QStringLiteral("Missing"));
        QCOMPARE(form->Label4->text(), QStringLiteral("Not specified"));
    }

    void links_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QUrl>("opens");
        QTest::newRow("http") << "ArtistWeb"
                              << "http://example.org/skins" << QUrl("http://example.org/skins");
        QTest::newRow("https") << "ArtistWeb"
                               << "https://example.org" << QUrl("https://example.org");
        QTest::newRow("bare www.") << "ArtistWeb"
                                   << "www.example.org/ann" << QUrl("http://www.example.org/ann");
        QTest::newRow("web file:") << "ArtistWeb"
                                   << "file:///etc/passwd" << QUrl();
        QTest::newRow("web local path") << "ArtistWeb"
                                        << "/etc/passwd" << QUrl();
        QTest::newRow("web javascript:") << "ArtistWeb"
                                         << "javascript:alert(1)" << QUrl();
        QTest::newRow("web program") << "ArtistWeb"
                                     << "xterm -e sh" << QUrl();
        QTest::newRow("web mailto") << "ArtistWeb"
                                    << "mailto:ann@example.org" << QUrl("mailto:ann@example.org");
        QTest::newRow("mail address") << "ArtistEmail"
                                      << "ann@example.org" << QUrl("mailto:ann@example.org");
        QTest::newRow("mail two addresses") << "ArtistEmail"
                                            << "ann@example.org,bob@example.org" << QUrl();
        QTest::newRow("mail with fields") << "ArtistEmail"
                                          << "ann@example.org?attach=/etc/passwd" << QUrl();
        QTest::newRow("mail javascript:") << "ArtistEmail"
                                          << "javascript:alert(1)" << QUrl();
        QTest::newRow("mail file:") << "ArtistEmail"
                                    << "file:///etc/passwd" << QUrl();
        QTest::newRow("mail local path") << "ArtistEmail"
                                         << "/etc/passwd" << QUrl();
    }
    void links() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QUrl, opens);
        // The row's key and value go under [Main] with CRLF line ends, encoded as UTF-8.
        InfoFixture fixture(QStringLiteral("[Main]\r\n%1=%2\r\n").arg(key, value).toUtf8());
        auto form = fixture.show();
        widgets::TShellLink* link = key == u"ArtistWeb" ? form->WebLink : form->MailLink;
        // The value is shown as written even when the link will not open it.
        QCOMPARE(link->text(), value);
        // Only a link that opens looks like one.
        QCOMPARE(link->font().underline(), !opens.isEmpty());
        QCOMPARE(link->font().bold(), !opens.isEmpty());

        clickLink(link);
        // An accepted link sends exactly one URL per click; a refused one sends none.
        QCOMPARE(fixture.opened, opens.isEmpty() ? QList<QUrl>{} : QList<QUrl>{opens});
    }

    // Hovering a link turns its WindowText yellow, and leaving it restores the colour it had
    // before.
    void linkTurnsYellowUnderPointer() {
        InfoFixture fixture("[Main]\r\nArtistWeb=https://example.org\r\n");
        auto form = fixture.show();
        const QColor normal = form->WebLink->palette().color(QPalette::WindowText);
        QVERIFY(normal != QColor(Qt::yellow));
        QTest::mouseMove(form->WebLink, form->WebLink->rect().center());
        // QTRY_ waits because the colour changes on enter and leave events delivered after the
        // move.
        QTRY_COMPARE(form->WebLink->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        // A point two pixels in from the window's bottom-left corner, away from the link, so the
        // link gets its leave event.
        QTest::mouseMove(form.get(), QPoint(2, form->height() - 2));
        QTRY_COMPARE(form->WebLink->palette().color(QPalette::WindowText), normal);
    }
};

QTEST_MAIN(TestSkinInfo)
#include "tst_skininfo.moc"
