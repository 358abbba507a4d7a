// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails, viewer and send windows as a new user first meets them, by clicks and keys against the test
// Dovecot and Postfix: the subject column in view, the count kept after a read, the HTML form of a text
// message not offered as a file, a reply's subject, recipient and first focus, the question before typed text
// is thrown away, and what the server said to the message sent.
#include "FakeServer.h"
#include "MailPeers.h"
#include "core/Accounts.h"
#include "core/MainState.h"
#include "mailwindows/MailViewerWindow.h"
#include "mailwindows/ReadMailsWindow.h"
#include "mailwindows/SendMessageWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

using namespace mailwindows;
using S = FakeServer;

namespace {

// Builds a raw message addressed to carol. The Message-ID is the hex of the subject, so two
// messages with the same subject share an id. Any extra `headers` go just before the blank line
// that ends the head, so each must end in CRLF itself.
QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body,
                   const QByteArray& headers = {}) {
    return "From: " + from + "\r\nTo: carol@example.org\r\nSubject: " + subject +
           "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + subject.toHex() + "@example.net>\r\n" +
           headers + "\r\n" + body + "\r\n";
}

// With no name, the result is a multipart/alternative holding a plain and an HTML form of the same
// words. With a name, that alternative is wrapped in multipart/mixed beside a text/html part
// carrying the name, which the viewer should list as one attached file.
QByteArray alternative(const QByteArray& mixedAttachment = {}) {
    const QByteArray alt = "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain words.\r\n"
                           "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Plain words.</p>\r\n--alt--\r\n";
    if (mixedAttachment.isEmpty())
        return message("Ann <ann@example.net>", "Both forms", alt,
                       "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n");
    // The alternative's own closing boundary stays inside the first mixed part, so the HTML page
    // is a sibling of the alternative rather than a third form of the body.
    return message("Ann <ann@example.net>", "Both forms and a page",
                   "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n" + alt +
                       "--mix\r\nContent-Type: text/html; name=\"" + mixedAttachment +
                       "\"\r\n\r\n<p>attached page</p>\r\n--mix--\r\n",
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mix\"\r\n");
}

// Clicks the centre of column 1 of the row, the column whose tooltip holds the sender. With
// `twice`, a single click comes before the double click, so the row is selected before it is
// opened.
void clickRow(QTableWidget* grid, int row, bool twice = false) {
    const QModelIndex index = grid->model()->index(row, 1);
    const QPoint at = grid->visualRect(index).center();
    // The click point comes from `visualRect`, which is in viewport coordinates, so the click goes
    // to the viewport and not to the table itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Test fixture that opens the listing window against the test mail peers. Each window it opens
// reports errors into `errors` and confirmation questions into `questions`. Every confirmation is
// answered with the current value of `discard`. The `init` and `cleanup` slots reset all three
// around each test.
class TestReadSendFirstHour : public QObject {
    Q_OBJECT
    MailPeers peers;
    // Raised before each delivery, so the first message of the run gets 1. It is never reset
    // between tests, which keeps numbers distinct across the whole run.
    int sequence = 0;
    // Held by pointer so that `init` can replace the directory with a fresh one for each test.
    std::unique_ptr<QTemporaryDir> dir;
    core::MainState state;
    QStringList errors;
    QStringList questions;
    // The answer every send window's `Confirm` returns: false keeps the typed text and refuses the
    // close, true lets the window go.
    bool discard = false;

    // Rewrites `Mervo.ini` from scratch, since opening WriteOnly truncates it. The account record
    // is pipe-separated, with the password passed through `CryptMe` with key "E". An empty `smtp`
    // means the local peer's SMTP port. `main` goes verbatim under [Main], so each line must end
    // in a newline.
    void writeIni(const QString& smtp = {}, const QByteArray& main = {}) {
        const QString record = QStringLiteral("Carol|127.0.0.1|carol|") +
                               core::CryptMe(QStringLiteral("E"), peers.Password) + u'|' + peers.Pop3Port +
                               QStringLiteral("|1|20|") +
                               (smtp.isEmpty() ? QStringLiteral("127.0.0.1:") + peers.SmtpPort : smtp) +
                               QStringLiteral("|carol@example.org|Carol Person");
        QFile ini(dir->filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[IPPop]\nCAFile=" + peers.CaFile.toUtf8() + "\n[Main]\n" + main +
                  "[Accounts]\nAccount1=" + record.toUtf8() + "\n");
    }

    void deliver(const QByteArray& text) { QVERIFY(peers.Deliver(QStringLiteral("carol"), text, ++sequence)); }

    // Creates the listing window on the heap and installs the error and confirm hooks on it. The
    // same hooks go on each viewer and send window as the listing makes them. It then waits for
    // `Button2`, clicks it, and returns the window once listing has finished. On any timeout it
    // returns nullptr, so the caller's `QVERIFY(form)` fails.
    TForm4* openListed() {
        auto* form = new TForm4(state, [] {});
        form->ShowDelayMs = 0;
        form->ShowError = [this](QWidget*, const QString& text) {
            errors << text;
        };
        form->OnViewerMade = [this](TForm5& viewer) {
            viewer.ShowError = [this](QWidget*, const QString& text) {
                errors << text;
            };
        };
        form->OnSendWindowMade = [this](TForm8& send) {
            send.ShowError = [this](QWidget*, const QString& text) {
                errors << text;
            };
            send.Confirm = [this](QWidget*, const QString& question) {
                questions << question;
                return discard;
            };
        };
        form->show();
        // An enabled `Button2` is taken as the sign that the window is ready, and it is waited for
        // up to 5 seconds.
        if (!QTest::qWaitForWindowExposed(form) ||
            !QTest::qWaitFor([form] { return form->Button2->isEnabled(); }, 5000))
            return nullptr;
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        // The listing may take up to 30 seconds. Both conditions must hold, so a window that is
        // idle but still has `Button2` disabled is not treated as done.
        if (!QTest::qWaitFor([form] { return !form->Busy() && form->Button2->isEnabled(); }, 30000))
            return nullptr;
        return form;
    }

    // Double-clicks the row and waits until the viewer is visible and the listing is no longer
    // busy. It returns nullptr after 30 seconds.
    TForm5* read(TForm4* form, int row) {
        clickRow(form->StringGrid1, row, true);
        if (!QTest::qWaitFor([form] { return form->Form5()->isVisible() && !form->Busy(); }, 30000))
            return nullptr;
        return form->Form5();
    }

private slots:
    void initTestCase() { QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)"); }

    // Runs before every test, so each test starts with an empty mailbox for carol, a new
    // directory, a fresh state and the default ini file.
    void init() {
        peers.Empty(QStringLiteral("carol"));
        dir = std::make_unique<QTemporaryDir>();
        state = core::MainState();
        state.AppDir = dir->path() + u'/';
        state.IsConnected = true;
        errors.clear();
        questions.clear();
        discard = false;
        writeIni();
    }

    // Setting `discard` lets any open send window close without being kept by its question.
    // `Form4` becoming null is taken as the listing window being gone. Any error reported during
    // the test fails it here, unless the test cleared the list itself.
    void cleanup() {
        discard = true;
        if (Form4)
            Form4->close();
        QTRY_VERIFY(Form4 == nullptr);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral(" | "))));
    }

    void cleanupTestCase() { peers.Empty(QStringLiteral("carol")); }

    // Long senders and dates do not push the subject out of the window at its first size.
    void subjectColumnStaysInView() {
        deliver(message("Someone With A Remarkably Long Display Name Indeed <someone.with.a.long.address@"
                        "subdomain.example.net>",
                        "Quarterly figures", "x"));
        TForm4* form = openListed();
        QVERIFY(form);
        // The window's first size; the column checks below are only meaningful at this size.
        QCOMPARE(form->size(), QSize(520, 306));
        const QHeaderView* header = form->StringGrid1->horizontalHeader();
        const int room = form->StringGrid1->viewport()->width();
        // The right edge of section 4 must fit inside the viewport. The section must also take at
        // least a quarter of the viewport's width.
        const int right = header->sectionViewportPosition(4) + header->sectionSize(4);
        QVERIFY2(right <= room, qPrintable(QStringLiteral("%1 > %2").arg(right).arg(room)));
        QVERIFY2(header->sectionSize(4) >= room / 4, qPrintable(QString::number(header->sectionSize(4))));
        // The cut sender is whole one pointing away.
        QVERIFY(form->StringGrid1->item(0, 1)->toolTip().contains(QStringLiteral("Remarkably Long")));
    }

    // Reading a message leaves the listing's count and status as they were.
    void readingKeepsTheCount() {
        deliver(message("Ann <ann@example.net>", "One", "first"));
        deliver(message("Ann <ann@example.net>", "Two", "second"));
        TForm4* form = openListed();
        QVERIFY(form);
        QCOMPARE(form->VrNum1->intValue(), 2);
        const QString status = form->Label1->text();
        QCOMPARE(status, QStringLiteral("2 messages listed"));
        TForm5* viewer = read(form, 1);
        QVERIFY(viewer);
        // Polled rather than compared once, so a change made after the viewer appears would still
        // be caught.
        QTRY_COMPARE(form->VrNum1->intValue(), 2);
        QCOMPARE(form->Label2->text(), QStringLiteral("Messages"));
        QCOMPARE(form->Label1->text(), status);
        QCOMPARE(form->StringGrid1->rowCount(), 2);
        viewer->close();
    }

    void textFormatShowsNoHtmlAlternative_data() {
        QTest::addColumn<QByteArray>("attached");
        QTest::addColumn<int>("icons");
        // No attachment name gives zero icons, since the HTML form of the body must not be offered
        // as a file.
        QTest::newRow("alternative only") << QByteArray() << 0;
        // A page attached beside the body is a file the sender attached: it stays one.
        QTest::newRow("and an attached page") << QByteArray("notes.html") << 1;
    }
    void textFormatShowsNoHtmlAlternative() {
        QFETCH(QByteArray, attached);
        QFETCH(int, icons);
        // Turns on `TextFormat` in [Main] by rewriting the ini that `init` wrote, before the
        // listing window reads it.
        writeIni({}, "TextFormat=1\n");
        deliver(alternative(attached));
        TForm4* form = openListed();
        QVERIFY(form);
        TForm5* viewer = read(form, 0);
        QVERIFY(viewer);
        // Counts the icons offered for attached files. When there is one, its text must be the
        // part's name.
        QCOMPARE(viewer->GXOutlookbar1->count(), icons);
        if (icons > 0)
            QCOMPARE(viewer->GXOutlookbar1->item(0)->text(), QString::fromLatin1(attached));
        QVERIFY(viewer->Memo1->toPlainText().contains(QStringLiteral("Plain words.")));
        viewer->close();
    }

    // A reply: "Re: " once, the sender as a person reads it, the typing goes to the body; closing with typed
    // text asks first.
    void replyAsAUserExpects_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::newRow("quoted name") << QByteArray("\"Frank Demo\" <frank@example.org>");
        QTest::newRow("encoded name") << QByteArray("=?UTF-8?Q?Frank_Demo?= <frank@example.org>");
        QTest::newRow("comment name") << QByteArray("frank@example.org (Frank Demo)");
    }
    void replyAsAUserExpects() {
        QFETCH(QByteArray, from);
        // The subject already starts with "Re: ", so the reply must not add a second one.
        deliver(message(from, "Re: Plans", "Shall we?"));
        TForm4* form = openListed();
        QVERIFY(form);
        clickRow(form->StringGrid1, 0);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        TForm8* send = form->Form8();
        QVERIFY(send);
        QVERIFY(QTest::qWaitForWindowActive(send));
        QCOMPARE(send->Edit5->text(), QStringLiteral("Re: Plans"));
        QCOMPARE(send->Edit4->text(), QStringLiteral("Frank Demo <frank@example.org>"));
        QTRY_COMPARE(QApplication::focusWidget(), send->Memo1);

        // The quote comes in above where the answer is typed.
        QTest::mouseClick(send->Button5, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(send->Memo1->toPlainText().contains(QStringLiteral("Shall we?")), 30000);
        QTRY_COMPARE(QApplication::focusWidget(), send->Memo1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Yes."));
        const QString body = send->Memo1->toPlainText();
        QVERIFY2(body.indexOf(QStringLiteral("Yes.")) > body.indexOf(QStringLiteral("Shall we?")), qPrintable(body));

        // Typed text is not lost by a close without asking; kept, the window stays.
        QVERIFY(!send->close());
        QCOMPARE(questions.size(), 1);
        QVERIFY(send->isVisible());
        // Nor by closing the window that owns it.
        QVERIFY(!form->close());
        QVERIFY(Form4 == form);
        discard = true;
        QVERIFY(send->close());
        QTRY_VERIFY(form->Form8() == nullptr);
    }

    // A reply closed untouched, or a subject that never said "Re:", asks nothing and adds "Re: " once.
    void untouchedReplyClosesQuietly() {
        // A subject already starting with a mixed-case "RE:"/"re:" chain is kept as it is, while
        // "Plans" gets "Re: " added. Nothing was typed, so no question is expected.
        deliver(message("Ann <ann@example.net>", "RE: re: Old thread", "x"));
        deliver(message("Ann <ann@example.net>", "Plans", "y"));
        TForm4* form = openListed();
        QVERIFY(form);
        // Each pair is a row and the subject its reply must show. Each reply window is closed and
        // gone before the next row is tried.
        for (const auto& [row, subject] :
             {std::pair{0, QStringLiteral("RE: re: Old thread")}, std::pair{1, QStringLiteral("Re: Plans")}}) {
            clickRow(form->StringGrid1, row);
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            TForm8* send = form->Form8();
            QVERIFY(send);
            QTRY_VERIFY(send->isVisible());
            QCOMPARE(send->Edit5->text(), subject);
            QVERIFY(send->close());
            QTRY_VERIFY(form->Form8() == nullptr);
        }
        QVERIFY(questions.isEmpty());
    }

    // Sent: the reply to the message itself, with the queue id Postfix gave it.
    void sentSaysWhatTheServerSaidToTheMessage() {
        TForm4* form = openListed();
        QVERIFY(form);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        TForm8* send = form->Form8();
        QVERIFY(send);
        QTRY_VERIFY(send->isVisible());
        QTest::keyClicks(send->Edit4, QStringLiteral("erin@example.org"));
        QTest::keyClicks(send->Edit5, QStringLiteral("Outcome"));
        QTest::keyClicks(send->Memo1, QStringLiteral("Body"));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        // Sending goes through the real Postfix, so the wait is up to 60 seconds. The status must
        // quote the reply to the message and not the server's closing reply.
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 60000);
        const QString status = send->VrMatrix1->text();
        QVERIFY2(status.startsWith(QStringLiteral("Reply from SMTP: 250 2.0.0 Ok: queued as ")), qPrintable(status));
        QVERIFY(!status.contains(QStringLiteral("Bye")));
        QVERIFY(send->close());
        QVERIFY(questions.isEmpty());
        // Removes what this test delivered to erin, so it does not pile up in the shared test mail
        // server.
        peers.Empty(QStringLiteral("erin"));
    }

    // A refusal is shown whole, however long the server's diagnostic.
    void refusalIsShownWhole() {
        const QByteArray diagnostic = "5.7.1 <erin@example.org>: Recipient address rejected: the mailbox is over "
                                      "its quota and accepts no mail until its owner makes room";
        // Scripted exchange of alternating sends and expectations. RCPT TO is refused with the
        // long diagnostic, and no DATA step is scripted: the next thing expected from the client
        // is QUIT.
        FakeServer server({S::Send("220 strict ESMTP\r\n"), S::Expect("EHLO"), S::Send("250 strict\r\n"),
                           S::Expect("MAIL FROM"), S::Send("250 ok\r\n"), S::Expect("RCPT TO"),
                           S::Send("550 " + diagnostic + "\r\n"), S::Expect("QUIT"), S::Send("221 bye\r\n")});
        // Points the account's SMTP at the scripted server instead of the test Postfix.
        writeIni(QStringLiteral("127.0.0.1:") + server.PortText());
        TForm4* form = openListed();
        QVERIFY(form);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        TForm8* send = form->Form8();
        QVERIFY(send);
        QTRY_VERIFY(send->isVisible());
        QTest::keyClicks(send->Edit4, QStringLiteral("erin@example.org"));
        QTest::keyClicks(send->Memo1, QStringLiteral("Body"));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 30000);
        QVERIFY2(send->VrMatrix1->text().contains(QString::fromLatin1(diagnostic)),
                 qPrintable(send->VrMatrix1->text()));
        // Cleared so that `cleanup`'s check on `errors` passes whatever the refused send reported.
        // `discard` is set so the close is not kept back by a question.
        errors.clear();
        discard = true;
        send->close();
    }
};

QTEST_MAIN(TestReadSendFirstHour)
#include "tst_readsend_firsthour.moc"
