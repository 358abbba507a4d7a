// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails, viewer and send windows driven by clicks against the test Dovecot and Postfix.
#include "FakeServer.h"
#include "MailPeers.h"
#include "TestSupport.h"
#include "core/Accounts.h"
#include "core/MainState.h"
#include "mail/AddressList.h"
#include "mail/DisplayText.h"
#include "mail/QelPOP3.h"
#include "mailwindows/MailViewerWindow.h"
#include "mailwindows/ReadMailsWindow.h"
#include "mailwindows/SendMessageWindow.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <filesystem>

using namespace mailwindows;
using S = FakeServer;
using testsupport::pngBytes;

namespace {

// Base64 in lines of at most 76 characters, each ending in CRLF. For example, 70 bytes become 96
// characters, written as one line of 76 and one of 20.
QByteArray wrapped(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// The Message-ID is the hex of the subject, so messages with different subjects get different IDs.
// The Date is fixed because listsEveryCheckedAccount compares the grid's date column with it.
QByteArray plainMessage(const QByteArray& to, const QByteArray& subject, const QByteArray& body,
                        const QByteArray& from = "Ann Example <ann@example.net>") {
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + subject.toHex() + "@example.net>\r\n\r\n" +
           body + "\r\n";
}

// The name goes into the part's header as given, without escaping, so hostileAttachmentNames can
// pass names holding slashes, backslashes or dots.
QByteArray withAttachment(const QByteArray& to, const QByteArray& name, const QByteArray& data) {
    return "From: Ann <ann@example.net>\r\nTo: " + to +
           "\r\nSubject: Named\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nSee the "
           "file.\r\n"
           "--b1\r\nContent-Type: application/octet-stream; name=\"" +
           name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrapped(data) + "--b1--\r\n";
}

// A page with an inline picture referred to by its Content-ID, two pictures it must not reach, and a
// document attached beside it.
QByteArray htmlMessage(const QByteArray& to, const QByteArray& picture, const QByteArray& pdf) {
    // readsHtmlPage expects only the cid: picture to reach the document. The base href, the http
    // picture and the absolute path must stay unloaded.
    return "From: Ann <ann@example.net>\r\nTo: " + to +
           "\r\nSubject: Page\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\nContent-Type: multipart/related; boundary=\"inner\"; type=\"text/html\"\r\n\r\n"
           "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><head><base href=\"http://127.0.0.1:9/\"></head><body><p>Hello page</p>"
           "<img src=\"cid:logo@x\"><img src=\"http://127.0.0.1:9/track.png\"><img src=\"/etc/passwd\">"
           "</body></html>\r\n"
           "--inner\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-ID: <logo@x>\r\n\r\n" +
           wrapped(picture) +
           "--inner--\r\n"
           "--outer\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n" +
           wrapped(pdf) + "--outer--\r\n";
}

// A document resource may hold raw image bytes or a QImage. An empty size means nothing could be
// loaded, whichever kind it was.
QSize imageSize(const QVariant& resource) {
    QImage image;
    if (resource.typeId() == QMetaType::QByteArray)
        image.loadFromData(resource.toByteArray());
    else
        image = resource.value<QImage>();
    return image.size();
}

std::filesystem::perms permsOf(const QString& path) {
    // Masking keeps only the permission bits, so the result compares equal to values such as
    // perms(0700) and perms(0600).
    return std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask;
}

void clickCell(QTableWidget* grid, int row, bool twice = false) {
    // Clicks column 1 of the row. scrollTo comes first so that the cell's centre lies inside the
    // viewport. With twice set, a double click follows the single click.
    const QModelIndex index = grid->model()->index(row, 1);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

void typeText(QWidget* widget, const QString& text) {
    // keyClicks can't take non-ASCII text; single key events with the character can.
    for (const QChar ch : text) {
        // A newline goes as the Return key, so a multi-line text reaches the widget with its line
        // breaks.
        if (ch == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Runs the attachment menu on the icon captioned name.
void chooseFromIcon(TForm5* viewer, const QString& name, QAction* action) {
    // Looks up the icon by its exact caption. A click and a double click on it bring up
    // PopupMenu1, and the action is then clicked at the centre of its own geometry.
    const QList<QListWidgetItem*> found = viewer->GXOutlookbar1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QPoint at = viewer->GXOutlookbar1->visualItemRect(found.first()).center();
    QTest::mouseClick(viewer->GXOutlookbar1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewer->GXOutlookbar1->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(viewer->PopupMenu1->isVisible());
    QTest::mouseClick(viewer->PopupMenu1, Qt::LeftButton, {}, viewer->PopupMenu1->actionGeometry(action).center());
}

} // namespace

class TestMailWindowsPeers : public QObject {
    Q_OBJECT
    MailPeers peers;
    // Increased before each delivery, so each message delivered in a test gets a new number.
    int sequence = 0;
    // Recreated in init, so each test writes its own Mervo.ini and Reader folder into a fresh
    // directory.
    std::unique_ptr<QTemporaryDir> dir;
    core::MainState state;
    // Counts calls of the callback handed to TForm4; closingGivesTheMenuBack expects exactly one
    // after a close.
    int restored = 0;
    QStringList errors;
    // The questions the read-mails window asked, and the answer the test gives.
    QStringList questions;
    bool confirmDelete = true;
    // What the viewer handed to the desktop to open.
    QList<QUrl> opened;

    // What a window would show in a message box goes to errors, for cleanup to find.
    template <typename Window>
    void collectErrors(Window& window) {
        // No message box can block the test. Each text is kept, and cleanup fails on any that a
        // test did not take out.
        window.ShowError = [this](QWidget*, const QString& text) {
            errors << text;
        };
    }

    TForm8* sendWindow(TForm4* form) {
        // Form8 may be null when no send window exists. The hooks are set on each call, so call
        // this after the click that makes the window.
        TForm8* send = form->Form8();
        if (send) {
            collectErrors(*send);
            // These tests close windows with text in them on purpose.
            send->Confirm = [](QWidget*, const QString&) {
                return true;
            };
        }
        return send;
    }

    void watchOpens(TForm4* form) {
        // This replaces the OnViewerMade that open set, so it adds collectErrors again. OpenUrl
        // records the URL instead of handing it to the desktop.
        form->OnViewerMade = [this](TForm5& viewer) {
            collectErrors(viewer);
            viewer.OpenUrl = [this](const QUrl& url) {
                opened << url;
                return true;
            };
        };
    }

    QString record(const QString& name, const QString& user, const QString& check = QStringLiteral("1"),
                   const QString& smtp = {}, const QString& port = {}) const {
        return name + QStringLiteral("|127.0.0.1|") + user + u'|' + core::CryptMe(QStringLiteral("E"), peers.Password) +
               u'|' + (port.isEmpty() ? peers.Pop3Port : port) + u'|' + check + QStringLiteral("|20|") +
               (smtp.isEmpty() ? QStringLiteral("127.0.0.1:") + peers.SmtpPort : smtp) + u'|' + user +
               QStringLiteral("@example.org|") + name + QStringLiteral(" Person");
    }

    // plainLogin: the account's server is a scripted one without TLS.
    void writeIni(const QStringList& records, const QByteArray& main = {}, bool plainLogin = false) {
        // The windows read this file from AppDir. A non-empty main must end in a newline, because
        // [Accounts] follows it directly. The account keys are numbered from 1 in the given order.
        QFile ini(dir->filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The windows read the trusted certificates from the settings, as the check does.
        ini.write("[IPPop]\nCAFile=" + peers.CaFile.toUtf8() + (plainLogin ? "\nAllowPlainLogin=1" : "") +
                  "\n[Main]\n" + main + "[Accounts]\n");
        for (int i = 0; i < records.size(); ++i)
            ini.write("Account" + QByteArray::number(i + 1) + '=' + records.at(i).toUtf8() + '\n');
    }

    void deliver(const QString& user, const QByteArray& message) { QVERIFY(peers.Deliver(user, message, ++sequence)); }

    // A read-mails window as the menu opens it, its commands offered.
    TForm4* open() {
        // The window is shown at once (ShowDelayMs 0), and every delete question is recorded and
        // answered with confirmDelete. If the window is never exposed it is still returned, and
        // the caller's checks fail. Otherwise open waits up to 5 s for Label1 to leave
        // "Disconnected..." and only warns if it doesn't.
        auto* form = new TForm4(state, [this] { ++restored; });
        form->ShowDelayMs = 0;
        form->Confirm = [this](QWidget*, const QString& question) {
            questions << question;
            return confirmDelete;
        };
        collectErrors(*form);
        form->OnViewerMade = [this](TForm5& viewer) {
            collectErrors(viewer);
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return form;
        if (!QTest::qWaitFor([form] { return form->Label1->text() != QStringLiteral("Disconnected..."); }, 5000))
            qWarning("the read-mails window offered nothing");
        return form;
    }

    static bool listed(TForm4* form) {
        // Clicks "Check Mails" and waits up to 30 s until the window is not busy and the button is
        // enabled again.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        return QTest::qWaitFor([form] { return !form->Busy() && form->Button2->isEnabled(); }, 30000);
    }

    static QStringList rows(TForm4* form) {
        // Each row becomes columns 0, 4 and 5 joined by '/', for example "Carol/C1/1"; a missing
        // item counts as empty. A grid whose cells hold one space each reads " / / ".
        QStringList out;
        for (int row = 0; row < form->StringGrid1->rowCount(); ++row) {
            QStringList cells;
            for (int column : {0, 4, 5})
                cells << (form->StringGrid1->item(row, column) ? form->StringGrid1->item(row, column)->text()
                                                               : QString());
            out << cells.join(u'/');
        }
        return out;
    }

    // Another mail client deletes message n of the user's mailbox and ends its session.
    void otherClientDeletes(const QString& user, int n) {
        // A failed check here marks the test failed but returns from this helper only.
        TQelPOP pop;
        core::MailAccount account;
        account.PopHost = QStringLiteral("127.0.0.1");
        account.PopPort = peers.Pop3Port;
        account.UserId = user;
        account.CipheredPassword = core::CryptMe(QStringLiteral("E"), peers.Password);
        account.CaFile = peers.CaFile;
        core::SetupPop(pop, account);
        pop.Connect();
        QVERIFY(!pop.Failed && pop.Login());
        pop.Delete(n);
        pop.Quit();
        QVERIFY(!pop.Failed);
    }

    TForm5* read(TForm4* form, int row) {
        // A double click on the row starts the read; null if the viewer isn't visible within 30 s.
        clickCell(form->StringGrid1, row, true);
        if (!QTest::qWaitFor([form] { return form->Form5()->isVisible(); }, 30000))
            return nullptr;
        return form->Form5();
    }

    // The send window of a reply to the grid's first row, shown.
    TForm8* replyToFirstRow(TForm4* form) {
        // The first row is selected before Button3 is clicked, so the reply is to that message.
        clickCell(form->StringGrid1, 0);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        TForm8* send = sendWindow(form);
        return send && QTest::qWaitFor([send] { return send->isVisible(); }, 5000) ? send : nullptr;
    }

    // A new message to Erin sent through a scripted server: the send window, its "Send Message" just clicked.
    TForm8* startSendThrough(const FakeServer& server) {
        // The account's SMTP points at the scripted server. Button5 opens a new message, and the
        // send is started with a recipient and a body but no subject.
        writeIni({record(QStringLiteral("Erin"), QStringLiteral("erin"), QStringLiteral("1"),
                         QStringLiteral("127.0.0.1:") + server.PortText())});
        TForm4* form = open();
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        TForm8* send = sendWindow(form);
        if (!send || !QTest::qWaitFor([send] { return send->isVisible(); }, 5000))
            return nullptr;
        QTest::keyClicks(send->Edit4, QStringLiteral("erin@example.org"));
        QTest::keyClicks(send->Memo1, QStringLiteral("Body"));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        return send;
    }

    // Message `number` of user's mailbox, whole, once the mailbox holds `count` messages; null when it never does.
    std::unique_ptr<TQelMsg> fetchWhenDelivered(const QString& user, int count, int number) {
        // Polls for up to 20 s, with a fresh session and a fresh TQelMsg on each try, so no partly
        // parsed message is kept. A message is fetched only when the count matches exactly.
        // Keeping the raw mail lets sendsAndFetchesBack search it for the transfer encoding.
        TQelPOP pop;
        peers.SetupPop(pop, user);
        std::unique_ptr<TQelMsg> received;
        const bool got = QTest::qWaitFor(
            [&] {
                received = std::make_unique<TQelMsg>();
                received->ClearRawMailAfterParse = false;
                pop.Connect();
                if (pop.Failed || !pop.Login())
                    return false;
                pop.CountMessages();
                const bool fetched = pop.MessageCount == count && pop.Retrieve(number, *received);
                pop.Quit();
                return fetched;
            },
            20000);
        return got ? std::move(received) : nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)"); }

    void init() {
        // Before each test the three mailboxes are emptied, the state is reset with AppDir ending
        // in '/' and marked connected, and all recorded answers are cleared.
        for (const char* user : {"carol", "dave", "erin"})
            peers.Empty(QString::fromLatin1(user));
        dir = std::make_unique<QTemporaryDir>();
        state = core::MainState();
        questions.clear();
        confirmDelete = true;
        state.AppDir = dir->path() + u'/';
        state.IsConnected = true;
        state.LastTotal = 0;
        restored = 0;
        errors.clear();
        opened.clear();
    }

    // A test that expects error messages takes them out of the list; any left over are faults.
    void cleanup() {
        // Closing the read-mails window sets the global Form4 back to null; QTRY waits for that
        // before leftover messages are checked.
        if (Form4)
            Form4->close();
        QTRY_VERIFY(Form4 == nullptr);
        QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("messages shown: ") + errors.join(QStringLiteral(" | "))));
    }

    void cleanupTestCase() {
        for (const char* user : {"carol", "dave", "erin"})
            peers.Empty(QString::fromLatin1(user));
    }

    void offlineOffersNothing() {
        state.IsConnected = false;
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QCOMPARE(form->Label1->text(), QStringLiteral("Not connected to Internet..."));
        // With no connection, all five command buttons are disabled.
        for (QPushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5})
            QVERIFY(!button->isEnabled());
    }

    // Opened before the main window's first probe found the connection, the window follows it when it comes,
    // and a real click on "Check Mails" then lists; a drop later takes the commands away again.
    void followsTheConnectionAsItComes() {
        state.IsConnected = false;
        deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C1", "c"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QCOMPARE(form->Label1->text(), QStringLiteral("Not connected to Internet..."));
        // The flag changes while the window is open; the window picks it up within 5 s without
        // being reopened.
        state.IsConnected = true;
        QTRY_COMPARE_WITH_TIMEOUT(form->Label1->text(), QStringLiteral("Press [Check Mails] to begin..."), 5000);
        QVERIFY(form->Button2->isEnabled());
        QVERIFY(form->Button5->isEnabled());
        // Button1 stays disabled until a listing has rows.
        QVERIFY(!form->Button1->isEnabled());
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form->StringGrid1->item(0, 4)->text(), QStringLiteral("C1"), 20000);
        QTRY_VERIFY(form->Button1->isEnabled());
        // A drop after the listing takes every command away again.
        state.IsConnected = false;
        QTRY_COMPARE_WITH_TIMEOUT(form->Label1->text(), QStringLiteral("Not connected to Internet..."), 5000);
        for (QPushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5})
            QVERIFY(!button->isEnabled());
    }

    void listsEveryCheckedAccount() {
        for (int n = 1; n <= 2; ++n)
            deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C" + QByteArray::number(n), "c"));
        for (int n = 1; n <= 3; ++n)
            deliver(QStringLiteral("dave"), plainMessage("dave@example.org", "D" + QByteArray::number(n), "d"));
        deliver(QStringLiteral("erin"), plainMessage("erin@example.org", "E1", "e"));
        // An account not marked for checking is passed over; a refused login gets a row saying why.
        QString refused = record(QStringLiteral("Wrong"), QStringLiteral("erin"));
        // TakePara parses the record, which finds its ciphered password field; that field is
        // replaced by the cipher of a wrong password.
        refused.replace(core::TakePara(refused).CipheredPassword,
                        core::CryptMe(QStringLiteral("E"), QStringLiteral("x")));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol")),
                  record(QStringLiteral("Erin"), QStringLiteral("erin"), QStringLiteral("0")), refused,
                  record(QStringLiteral("Dave"), QStringLiteral("dave"))});
        TForm4* form = open();
        QCOMPARE(form->Label1->text(), QStringLiteral("Press [Check Mails] to begin..."));
        QVERIFY(form->Button2->isEnabled() && form->Button5->isEnabled());
        QVERIFY(!form->Button1->isEnabled() && !form->Button3->isEnabled() && !form->Button4->isEnabled());
        QVERIFY(listed(form));
        const QStringList all = rows(form);
        // Six rows: two of Carol's, one failure row for Wrong and three of Dave's. Erin's account,
        // with its check flag "0", is skipped. The rows follow the order of the settings.
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.mid(0, 2), QStringList({"Carol/C1/1", "Carol/C2/2"}));
        // The failure row has a blank number column.
        QVERIFY2(all.at(2).startsWith(QStringLiteral("Wrong/")) && all.at(2).endsWith(u'/'), qPrintable(all.at(2)));
        const QString reason = form->StringGrid1->item(2, 4)->text();
        QVERIFY2(reason.contains(QStringLiteral("Authentication failed"), Qt::CaseInsensitive) ||
                     reason.contains(QStringLiteral("login"), Qt::CaseInsensitive),
                 qPrintable(reason));
        QCOMPARE(form->StringGrid1->item(2, 1)->text(), QStringLiteral("(not listed)"));
        QCOMPARE(all.mid(3), QStringList({"Dave/D1/1", "Dave/D2/2", "Dave/D3/3"}));
        for (int row : {0, 1, 3, 4, 5}) {
            QCOMPARE(form->StringGrid1->item(row, 1)->text(), QStringLiteral("Ann Example <ann@example.net>"));
            QCOMPARE(form->StringGrid1->item(row, 2)->text(), QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0100"));
            QVERIFY(form->StringGrid1->item(row, 3)->text().toInt() > 100);
        }
        // The total counts messages only: 2 + 3 = 5, without the failure row.
        QCOMPARE(state.LastTotal, 5);
        QCOMPARE(form->VrNum1->intValue(), 5);
        QCOMPARE(form->Label1->text(), QStringLiteral("5 messages listed; not listed: Wrong: ") + reason);
        // The failing account's row is no message: a double click on it starts no session.
        clickCell(form->StringGrid1, 2, true);
        QVERIFY(!form->Busy());
        QVERIFY(!form->Form5()->isVisible());
        QVERIFY(form->Button1->isEnabled() && form->Button3->isEnabled() && form->Button4->isEnabled());
    }

    // A mailbox past the settings' cap: the listing stops there, the count is the server's and the status
    // says how many were left out.
    void listingStopsAtTheCap() {
        for (int n = 1; n <= 3; ++n)
            deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C" + QByteArray::number(n), "c"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        QFile ini(dir->filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::ReadWrite));
        // Inserts MaxListCount=2 under [IPPop]. The new text is longer than the old, so writing it
        // from offset 0 overwrites the whole file.
        const QByteArray text = ini.readAll().replace("[IPPop]\n", "[IPPop]\nMaxListCount=2\n");
        QVERIFY(ini.seek(0) && ini.write(text) == text.size());
        ini.close();
        TForm4* form = open();
        QVERIFY(listed(form));
        QCOMPARE(rows(form), QStringList({"Carol/C1/1", "Carol/C2/2"}));
        // The counter shows the server's 3, though only 2 rows are listed; 3 - 2 = 1 is the number
        // reported as left out.
        QCOMPARE(form->VrNum1->intValue(), 3);
        QCOMPARE(form->Label1->text(),
                 QStringLiteral("2 messages listed; Carol: 1 more messages were not listed (a listing stops at 2)."));
    }

    void readsPlainMessage() {
        deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "Hello", "First line\r\nSecond line"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        TForm5* viewer = read(form, 0);
        QVERIFY(viewer);
        QVERIFY(form->FetchOK());
        QCOMPARE(viewer->Label5->text(), QStringLiteral("carol@example.org"));
        QCOMPARE(viewer->Label6->text(), QStringLiteral("Ann Example <ann@example.net>"));
        QCOMPARE(viewer->Label8->text(), QStringLiteral("Hello"));
        QVERIFY(viewer->Memo1->toPlainText().startsWith(QStringLiteral("First line\nSecond line")));
        QVERIFY(!viewer->PageMode());
        QVERIFY(viewer->Memo1->isVisible());
        QVERIFY(!viewer->Panel1->isVisible());
        QCOMPARE(viewer->GXOutlookbar1->count(), 0);
        // The read is over; the window still shows the listing, and says so.
        QCOMPARE(form->Label1->text(), QStringLiteral("1 message listed"));
        // Asked for 120 by 90, the viewer keeps at least 250 by 250.
        viewer->resize(120, 90);
        QVERIFY(viewer->width() >= 250 && viewer->height() >= 250);
        viewer->close();
        // Closing the viewer blanks its subject label to a single space.
        QCOMPARE(viewer->Label8->text(), QStringLiteral(" "));
        QVERIFY(form->Button1->isEnabled());
    }

    void readsHtmlPage_data() {
        QTest::addColumn<bool>("textFormat");
        QTest::newRow("page") << false;
        QTest::newRow("text format chosen") << true;
    }
    void readsHtmlPage() {
        QFETCH(bool, textFormat);
        const QByteArray picture = pngBytes(QSize(6, 4), Qt::blue);
        // The document is binary filler between a header and an end marker, so the written copy
        // must match it byte for byte.
        const QByteArray pdf = "%PDF-1.4\n" + QByteArray(300, '\x01') + "\n%%EOF\n";
        deliver(QStringLiteral("carol"), htmlMessage("carol@example.org", picture, pdf));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))},
                 textFormat ? "TextFormat=1\n" : "TextFormat=0\n");
        TForm4* form = open();
        QVERIFY(listed(form));
        watchOpens(form);
        TForm5* viewer = read(form, 0);
        QVERIFY(viewer);
        const QString reader = dir->filePath(QStringLiteral("Reader/"));
        QStringList icons;
        for (int i = 0; i < viewer->GXOutlookbar1->count(); ++i)
            icons << viewer->GXOutlookbar1->item(i)->text();

        if (textFormat) {
            // As text, no page is written; the picture and the document both appear among the
            // three icons.
            QVERIFY(!viewer->PageMode());
            QCOMPARE(icons.size(), 3);
            QVERIFY(icons.contains(QStringLiteral("logo.png")));
            QVERIFY(icons.contains(QStringLiteral("report.pdf")));
            QVERIFY(!QFile::exists(reader + QStringLiteral("index.htm")));
            return;
        }
        QVERIFY(viewer->PageMode());
        QVERIFY(viewer->ctHtml1->isVisible());
        // As a page, the picture is drawn inline, so only the document remains as an icon. The
        // Reader folder is owner-only (0700).
        QCOMPARE(icons, QStringList{QStringLiteral("report.pdf")});
        QCOMPARE(permsOf(reader), std::filesystem::perms(0700));
        QFile page(reader + QStringLiteral("index.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("src=\"logo.png\""));
        // The cid: reference is rewritten to the picture's file name. BASE points at the Reader
        // folder, so relative sources resolve only there.
        QVERIFY(!html.contains("cid:"));
        QVERIFY(html.contains("<BASE href=\"file://" + reader.toUtf8() + "\">"));
        QCOMPARE(permsOf(reader + QStringLiteral("logo.png")), std::filesystem::perms(0600));
        QVERIFY(viewer->ctHtml1->toPlainText().contains(QStringLiteral("Hello page")));
        QTextDocument* document = viewer->ctHtml1->document();
        QCOMPARE(imageSize(document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png")))),
                 picture.isEmpty() ? QSize() : QSize(6, 4));
        // Neither the http picture, nor the absolute path, nor a file URL to it may be loaded into
        // the document.
        for (const char* refused : {"http://127.0.0.1:9/track.png", "/etc/passwd", "file:///etc/passwd"})
            QVERIFY2(
                imageSize(document->resource(QTextDocument::ImageResource, QUrl(QLatin1String(refused)))).isEmpty(),
                refused);

        chooseFromIcon(viewer, QStringLiteral("report.pdf"), viewer->Openfile1);
        // "Open file" writes the attachment into Reader, owner read/write only, and hands its file
        // URL to OpenUrl.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), QUrl::fromLocalFile(reader + QStringLiteral("report.pdf")));
        QFile written(reader + QStringLiteral("report.pdf"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), pdf);
        QCOMPARE(permsOf(written.fileName()), std::filesystem::perms(0600));

        const QString target = dir->filePath(QStringLiteral("saved.pdf"));
        // The save hook returns the target only for the expected proposal. Any other proposal
        // yields an empty name, nothing is saved and the wait below fails.
        viewer->AskSaveName = [&target](QWidget*, const QString& proposed) {
            // Offered in the user's home (the test's own), under the attachment's name.
            return proposed == QDir::home().filePath(QStringLiteral("report.pdf")) ? target : QString();
        };
        chooseFromIcon(viewer, QStringLiteral("report.pdf"), viewer->Savefileas1);
        QTRY_VERIFY(QFile::exists(target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), pdf);

        // Closing leaves page mode and clears the icons.
        viewer->close();
        QVERIFY(!viewer->PageMode());
        QCOMPARE(viewer->GXOutlookbar1->count(), 0);
    }

    // The second page read shows its own picture of the same name, never the first one's.
    void secondPageShowsItsOwnPicture() {
        // Both pages hold a logo.png under one Content-ID; only their sizes differ, so the size
        // shows which message's picture was loaded.
        deliver(QStringLiteral("carol"), htmlMessage("carol@example.org", pngBytes(QSize(6, 4), Qt::blue), "a"));
        deliver(QStringLiteral("carol"), htmlMessage("carol@example.org", pngBytes(QSize(9, 5), Qt::blue), "b"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        const QUrl logo(QStringLiteral("logo.png"));
        for (const auto& [row, size] : {std::pair{0, QSize(6, 4)}, std::pair{1, QSize(9, 5)}}) {
            TForm5* viewer = read(form, row);
            QVERIFY(viewer);
            QVERIFY(viewer->PageMode());
            QCOMPARE(imageSize(viewer->ctHtml1->document()->resource(QTextDocument::ImageResource, logo)), size);
            viewer->close();
            // The viewer must be hidden before the next read reuses it.
            QTRY_VERIFY(!viewer->isVisible());
        }
    }

    void hostileAttachmentNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("climbing") << QByteArray("../../evil.txt");
        QTest::newRow("absolute") << QByteArray("/tmp/mervo-absolute.txt");
        QTest::newRow("backslashes") << QByteArray("..\\..\\win.txt");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("dot") << QByteArray(".");
    }
    void hostileAttachmentNames() {
        QFETCH(QByteArray, name);
        deliver(QStringLiteral("carol"), withAttachment("carol@example.org", name, "payload"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        watchOpens(form);
        TForm5* viewer = read(form, 0);
        QVERIFY(viewer);
        QCOMPARE(viewer->GXOutlookbar1->count(), 1);
        chooseFromIcon(viewer, viewer->GXOutlookbar1->item(0)->text(), viewer->Openfile1);
        QTRY_COMPARE(opened.size(), 1);
        // Whatever the name, the file must be written directly inside Reader, as a regular file
        // with owner-only read/write.
        const QString path = opened.first().toLocalFile();
        const QString reader = QFileInfo(dir->filePath(QStringLiteral("Reader"))).canonicalFilePath();
        QCOMPARE(QFileInfo(path).canonicalPath(), reader);
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(permsOf(path), std::filesystem::perms(0600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("payload"));
        // The absolute name must not make the viewer write to that path.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/mervo-absolute.txt")));
        viewer->close();
    }

    // The icons can't tell two attachments of one name apart: the menu acts on the first.
    void sameNameTwiceOpensTheFirst() {
        const QByteArray message =
            "From: Ann <ann@example.net>\r\nTo: carol@example.org\r\nSubject: Twice\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nTwo files.\r\n"
            "--b\r\nContent-Type: text/plain; name=\"same.txt\"\r\n\r\nfirst\r\n"
            "--b\r\nContent-Type: text/plain; name=\"same.txt\"\r\n\r\nsecond\r\n--b--\r\n";
        deliver(QStringLiteral("carol"), message);
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        watchOpens(form);
        TForm5* viewer = read(form, 0);
        QVERIFY(viewer);
        QCOMPARE(viewer->GXOutlookbar1->count(), 2);
        // The second icon is clicked, yet the menu must open the first attachment's content.
        QTest::mouseClick(viewer->GXOutlookbar1->viewport(), Qt::LeftButton, {},
                          viewer->GXOutlookbar1->visualItemRect(viewer->GXOutlookbar1->item(1)).center());
        QTest::mouseDClick(viewer->GXOutlookbar1->viewport(), Qt::LeftButton, {},
                           viewer->GXOutlookbar1->visualItemRect(viewer->GXOutlookbar1->item(1)).center());
        QTRY_VERIFY(viewer->PopupMenu1->isVisible());
        QTest::mouseClick(viewer->PopupMenu1, Qt::LeftButton, {},
                          viewer->PopupMenu1->actionGeometry(viewer->Openfile1).center());
        QTRY_COMPARE(opened.size(), 1);
        QFile file(opened.first().toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("first"));
        viewer->close();
    }

    void deletesAndListsAgain() {
        for (int n = 1; n <= 2; ++n)
            deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C" + QByteArray::number(n), "c"));
        for (int n = 1; n <= 3; ++n)
            deliver(QStringLiteral("dave"), plainMessage("dave@example.org", "D" + QByteArray::number(n), "d"));
        writeIni({record(QStringLiteral("Dave"), QStringLiteral("dave")),
                  record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        // Dave's rows come first because his account comes first in the settings.
        QCOMPARE(rows(form), QStringList({"Dave/D1/1", "Dave/D2/2", "Dave/D3/3", "Carol/C1/1", "Carol/C2/2"}));
        clickCell(form->StringGrid1, 1);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        // The delete runs in the background: right after the click the window is busy and "Check
        // Mails" is disabled.
        QVERIFY(form->Busy());
        QVERIFY(!form->Button2->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy() && form->StringGrid1->rowCount() == 4, 30000);
        QTRY_VERIFY(!form->Busy() && form->Button2->isEnabled());
        // Only Dave's account is listed again, so his rows move after Carol's, and D3 is
        // renumbered from 3 to 2 after D2's removal.
        QCOMPARE(rows(form), QStringList({"Carol/C1/1", "Carol/C2/2", "Dave/D1/1", "Dave/D3/2"}));
        QCOMPARE(state.LastTotal, 4);
        QCOMPARE(form->VrNum1->intValue(), 4);
    }

    void deletesTheOnlyMessage() {
        deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "Only", "o"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        QCOMPARE(rows(form), QStringList{"Carol/Only/1"});
        clickCell(form->StringGrid1, 0);
        // A delete on the server is asked for first; "No" leaves the message where it is.
        confirmDelete = false;
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("\"Only\"")) &&
                     questions.first().contains(QStringLiteral("Carol")),
                 qPrintable(questions.first()));
        QVERIFY(!form->Busy());
        QCOMPARE(rows(form), QStringList{"Carol/Only/1"});
        confirmDelete = true;
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QCOMPARE(questions.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy() && form->Button2->isEnabled(), 30000);
        // The emptied grid keeps one blank row. Only the new-message command stays enabled.
        QCOMPARE(rows(form), QStringList{" / / "});
        QVERIFY(!form->Button1->isEnabled() && !form->Button3->isEnabled() && !form->Button4->isEnabled());
        QVERIFY(form->Button5->isEnabled());
        QCOMPARE(state.LastTotal, 0);
        // No file is left in the mailbox's cur or new folder, so the delete reached the server.
        QCOMPARE(
            QDir(peers.Maildir(QStringLiteral("carol")) + QStringLiteral("/cur")).entryList(QDir::Files).size() +
                QDir(peers.Maildir(QStringLiteral("carol")) + QStringLiteral("/new")).entryList(QDir::Files).size(),
            0);
    }

    // The listed message was deleted by another client: reading or deleting it is refused and the rows of its
    // account are listed again.
    void messageGoneIsRefused_data() {
        QTest::addColumn<bool>("readIt");
        QTest::newRow("read") << true;
        QTest::newRow("delete") << false;
    }
    void messageGoneIsRefused() {
        QFETCH(bool, readIt);
        for (int n = 1; n <= 3; ++n)
            deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C" + QByteArray::number(n), "c"));
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        QCOMPARE(rows(form), QStringList({"Carol/C1/1", "Carol/C2/2", "Carol/C3/3"}));
        // Deleting number 2 after the listing leaves row 1's key stale, and C3 becomes number 2.
        otherClientDeletes(QStringLiteral("carol"), 2);
        // A read is a double click. A delete is a single click to select the row, then Button4.
        clickCell(form->StringGrid1, 1, readIt);
        if (!readIt)
            QTest::mouseClick(form->Button4, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() && !form->Busy() && form->Button2->isEnabled(), 30000);
        // std::exchange empties errors, so cleanup finds no leftovers.
        QCOMPARE(std::exchange(errors, {}),
                 QStringList{"The message is no longer on the server; the list is refreshed"});
        QVERIFY(!form->Form5()->isVisible());
        // Carol's rows are listed again with the server's new numbers.
        QCOMPARE(rows(form), QStringList({"Carol/C1/1", "Carol/C3/2"}));
    }

    // Rows moved up when another account was listed again still find their messages after a renumbering.
    void movedRowsKeepTheirMessages() {
        deliver(QStringLiteral("dave"), plainMessage("dave@example.org", "D1", "d"));
        for (int n = 1; n <= 3; ++n)
            deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "C" + QByteArray::number(n), "c"));
        writeIni({record(QStringLiteral("Dave"), QStringLiteral("dave")),
                  record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        // Deleting Dave's only message drops his rows, so Carol's move up from rows 1 to 3 to rows
        // 0 to 2.
        clickCell(form->StringGrid1, 0);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy() && form->Button2->isEnabled(), 30000);
        QCOMPARE(rows(form), QStringList({"Carol/C1/1", "Carol/C2/2", "Carol/C3/3"}));
        // Now row 2 holds C3 as listed at number 3, while the server has renumbered it to 2.
        otherClientDeletes(QStringLiteral("carol"), 1);
        TForm5* viewer = read(form, 2);
        QVERIFY(viewer);
        QCOMPARE(viewer->Label8->text(), QStringLiteral("C3"));
        viewer->close();
    }

    void repliesAndIncludesTheText() {
        // The encoded subject holds CR LF and the encoded sender name holds an LF, so the reply's
        // header fields get line breaks to remove.
        deliver(QStringLiteral("carol"), plainMessage("carol@example.org", "=?UTF-8?Q?Line=0D=0Abreak?=",
                                                      "Quoted body line", "=?UTF-8?Q?Ann=0AEx?= <ann@example.net>"));
        // Dave's account is not checked, so Carol's message is row 0 and her account is chosen in
        // the send window.
        writeIni({record(QStringLiteral("Dave"), QStringLiteral("dave"), QStringLiteral("0")),
                  record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        TForm8* send = replyToFirstRow(form);
        QVERIFY(send);
        QCOMPARE(send->windowTitle(), QStringLiteral("Reply to a message"));
        QCOMPARE(send->ComboBox1->currentText(), QStringLiteral("Carol"));
        QCOMPARE(send->Edit1->text(), QStringLiteral("Carol Person"));
        QCOMPARE(send->Edit2->text(), QStringLiteral("carol@example.org"));
        QCOMPARE(send->Edit3->text(), QStringLiteral("<Carol Person> carol@example.org"));
        // The CR and LF in the subject each become a space, hence the two spaces in "Line  break".
        QCOMPARE(send->Edit5->text(), QStringLiteral("Re: Line  break"));
        QVERIFY(!send->Edit4->text().contains(u'\n') && !send->Edit4->text().contains(u'\r'));
        QVERIFY(send->Edit4->text().contains(QStringLiteral("ann@example.net")));
        QVERIFY(send->Button5->isVisible() && send->Button5->isEnabled());

        // Button5 fetches the message body to include. It tells the user to finish with Send and
        // is disabled meanwhile.
        QTest::mouseClick(send->Button5, Qt::LeftButton);
        QCOMPARE(send->VrMatrix1->text(), QStringLiteral("Click <Send message> to finish."));
        QVERIFY(!send->Button5->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(send->Memo1->toPlainText().contains(QStringLiteral("Quoted body line")), 30000);
        const QStringList lines = send->Memo1->toPlainText().split(u'\n');
        // The quote begins after a line holding one space and the marker line.
        QCOMPARE(lines.at(0), QStringLiteral(" "));
        QCOMPARE(lines.at(1), QStringLiteral("===== Received message content ===="));
        QCOMPARE(lines.at(2), QStringLiteral("Quoted body line"));
        QVERIFY(send->Button3->isEnabled());
        // A second click must not add the quote again.
        QTest::mouseClick(send->Button5, Qt::LeftButton);
        QCOMPARE(send->Memo1->toPlainText().count(QStringLiteral("===== Received message content ====")), 1);
        send->close();
        QTRY_VERIFY(form->Form8() == nullptr);
    }

    // A reply goes to Reply-To, read from the raw header (a quoted name with a comma is one person), and names
    // the message it answers and its thread.
    void replyAddressesAndThreads() {
        // The Reply-To name holds a comma inside quotes and UTF-8 bytes, so a naive split at
        // commas would make two recipients of it.
        deliver(QStringLiteral("carol"),
                "From: Ann Example <ann@example.net>\r\nReply-To: \"M\xc3\xbcller, Hans\" <carol@example.org>\r\n"
                "To: carol@example.org\r\nSubject: Thread question\r\nMessage-ID: <q1@example.net>\r\n"
                "References: <r0@example.net>\r\n\r\nWho answers?\r\n");
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        TForm4* form = open();
        QVERIFY(listed(form));
        TForm8* send = replyToFirstRow(form);
        QVERIFY(send);
        QCOMPARE(send->Edit4->text(), QStringLiteral("\"Müller, Hans\" <carol@example.org>"));
        typeText(send->Memo1, QStringLiteral("I do."));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 60000);
        QVERIFY2(send->VrMatrix1->text().startsWith(QStringLiteral("Reply from SMTP: ")),
                 qPrintable(send->VrMatrix1->text()));
        send->close();

        // Carol's mailbox now holds the question and the answer.
        const std::unique_ptr<TQelMsg> fetched = fetchWhenDelivered(QStringLiteral("carol"), 2, 2);
        QVERIFY(fetched);
        const TQelMsg& answer = *fetched;
        QCOMPARE(answer.InReplyTo, QByteArray("<q1@example.net>"));
        // The question's References followed by its Message-ID.
        QCOMPARE(answer.References, QByteArray("<r0@example.net> <q1@example.net>"));
        QCOMPARE(DisplayAddressListText(mail::AllHeaderValues(answer.Headers, "TO:")),
                 QStringLiteral("\"Müller, Hans\" <carol@example.org>"));
    }

    // A send without a login (the server asks for none) says so beside the server's reply.
    void sendWithoutLoginIsSaid() {
        // The EHLO answer offers no AUTH, so no login is tried. After the data the client sends
        // RSET, then QUIT.
        FakeServer server({S::Send("220 open ESMTP\r\n"), S::Expect("EHLO"), S::Send("250-open\r\n250 8BITMIME\r\n"),
                           S::Expect("MAIL FROM"), S::Send("250 ok\r\n"), S::Expect("RCPT TO:<erin@example.org>"),
                           S::Send("250 ok\r\n"), S::Expect("DATA"), S::Send("354 go\r\n"), S::ExpectData(),
                           S::Send("250 queued\r\n"), S::Expect("RSET"), S::Send("250 ok\r\n"), S::Expect("QUIT"),
                           S::Send("221 bye\r\n")});
        TForm8* send = startSendThrough(server);
        QVERIFY(send);
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 30000);
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(send->VrMatrix1->text(),
                 QStringLiteral("Reply from SMTP: 250 queued\nThe server did not ask for a password; the message goes "
                                "without a login."));
        send->close();
    }

    void sendsAndFetchesBack_data() {
        QTest::addColumn<bool>("base64");
        QTest::newRow("8Bit") << false;
        QTest::newRow("Base64") << true;
    }
    void sendsAndFetchesBack() {
        QFETCH(bool, base64);
        QByteArray blob;
        // 70000 random bytes fill the attachment, so its round trip must keep every byte value.
        for (int i = 0; i < 70000; ++i)
            blob.append(char(QRandomGenerator::global()->bounded(256)));
        // A line beginning with a dot and a last line without an end must both come back
        // unchanged.
        const QByteArray notes = "first note\r\n.leading dot\r\nlast line without end";
        QFile b(dir->filePath(QStringLiteral("blob.bin")));
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write(blob) == blob.size());
        b.close();
        QFile n(dir->filePath(QStringLiteral("notes.txt")));
        QVERIFY(n.open(QIODevice::WriteOnly) && n.write(notes) == notes.size());
        n.close();
        writeIni({record(QStringLiteral("Erin"), QStringLiteral("erin"))});
        TForm4* form = open();
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        TForm8* send = sendWindow(form);
        QVERIFY(send);
        QTRY_VERIFY(send->isVisible());
        QCOMPARE(send->windowTitle(), QStringLiteral("Send a new message"));
        QVERIFY(!send->Button5->isVisible());
        QVERIFY(send->ComboBox3->isVisible());
        QCOMPARE(send->VrMatrix1->text(), QStringLiteral("Click <Send message> to continue..."));
        QStringList picks{b.fileName(), n.fileName()};
        // Each click on Button1 takes the next pick; once the list is empty an empty name is
        // returned.
        send->AskAttachment = [&picks](QWidget*) {
            return picks.isEmpty() ? QString() : picks.takeFirst();
        };
        QTest::mouseClick(send->Button1, Qt::LeftButton);
        QTest::mouseClick(send->Button1, Qt::LeftButton);
        QCOMPARE(send->ComboBox2->count(), 2);
        if (base64) {
            send->ComboBox3->setFocus();
            // One step down from the default reaches Base64.
            QTest::keyClick(send->ComboBox3, Qt::Key_Down);
            QCOMPARE(send->ComboBox3->currentText(), QStringLiteral("Base64"));
        }
        // A random base-36 tag in the subject marks this run's message.
        const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        QTest::keyClicks(send->Edit4, QStringLiteral("Erin <erin@example.org>"));
        typeText(send->Edit5, QStringLiteral("Gr\u00fc\u00dfe ") + QString::fromLatin1(tag));
        typeText(send->Memo1, QStringLiteral("Hello Erin,\n.a dotted line\ncaf\u00e9 au lait"));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        // Right after the click the send is busy, Send is disabled and Button4 (Cancel) is
        // enabled.
        QVERIFY(send->Busy());
        QVERIFY(!send->Button3->isEnabled());
        QVERIFY(send->Button4->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 60000);
        QVERIFY2(send->VrMatrix1->text().startsWith(QStringLiteral("Reply from SMTP: ")),
                 qPrintable(send->VrMatrix1->text()));
        QVERIFY(!send->Button4->isEnabled());
        QVERIFY(send->Button3->isEnabled());
        // Sent: what was written is cleared, so that it can't go out twice by a second click.
        QVERIFY(send->Edit4->text().isEmpty());
        QVERIFY(send->Edit5->text().isEmpty());
        QVERIFY(send->Memo1->toPlainText().isEmpty());

        // Fetched back from Erin's mailbox, the message carries every byte that was written.
        const std::unique_ptr<TQelMsg> received = fetchWhenDelivered(QStringLiteral("erin"), 1, 1);
        QVERIFY(received);
        const TQelMsg& fetched = *received;
        QCOMPARE(fetched.SubjectText(), QStringLiteral("Gr\u00fc\u00dfe ") + QString::fromLatin1(tag));
        // The sender is built from the account's display name "Erin Person" and its address.
        QCOMPARE(DecodeHeaderText(fetched.From), QStringLiteral("\"Erin Person\" <erin@example.org>"));
        QCOMPARE(DisplayText(fetched.Text.join('\n'), fetched.TextCharSet).trimmed(),
                 QStringLiteral("Hello Erin,\n.a dotted line\ncaf\u00e9 au lait"));
        QCOMPARE(fetched.AttachedFiles.Count(), 2);
        QCOMPARE(fetched.AttachedFiles.Items(0).FileName, QStringLiteral("blob.bin"));
        QCOMPARE(fetched.AttachedFiles.Items(0).Data(), blob);
        QCOMPARE(fetched.AttachedFiles.Items(1).FileName, QStringLiteral("notes.txt"));
        QCOMPARE(fetched.AttachedFiles.Items(1).Data(), notes);
        // The body went as chosen: as 8-bit text, or base64 like the attachments.
        QCOMPARE(fetched.RawMail().toLower().contains("content-transfer-encoding: 8bit"), !base64);
        send->close();
    }

    void sendFailuresAreShown_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("account");
        QTest::newRow("refused recipient") << "nobody@example.org" << QString() << true;
        QTest::newRow("unreachable server") << "erin@example.org"
                                            << "closed" << true;
        QTest::newRow("no account") << "erin@example.org" << QString() << false;
    }
    void sendFailuresAreShown() {
        QFETCH(QString, to);
        QFETCH(QString, server);
        QFETCH(bool, account);
        QString smtp;
        if (server == u"closed") {
            // The QTcpServer is destroyed at the end of this block, so its port is no longer
            // listened on when the send tries it.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            smtp = QStringLiteral("127.0.0.1:") + QString::number(closed.serverPort());
        }
        // With no account, the sender's address must be typed into Edit2.
        writeIni(account
                     ? QStringList{record(QStringLiteral("Erin"), QStringLiteral("erin"), QStringLiteral("1"), smtp)}
                     : QStringList{});
        TForm4* form = open();
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        TForm8* send = sendWindow(form);
        QVERIFY(send);
        QTRY_VERIFY(send->isVisible());
        QStringList shown;
        // The send window's errors go to shown instead of the test's list, so cleanup doesn't see
        // them.
        send->ShowError = [&shown](QWidget*, const QString& text) {
            shown << text;
        };
        if (!account)
            QTest::keyClicks(send->Edit2, QStringLiteral("me@example.org"));
        QTest::keyClicks(send->Edit4, to);
        QTest::keyClicks(send->Edit5, QStringLiteral("Refused"));
        QTest::keyClicks(send->Memo1, QStringLiteral("Body"));
        QTest::mouseClick(send->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 60000);
        const QString status = send->VrMatrix1->text();
        // The status must read as an error ("Error ... as occured" is the text the code checks
        // for) and never claim the message was sent.
        QVERIFY2(status.startsWith(QStringLiteral("Error ")) && status.endsWith(QStringLiteral(" as occured")),
                 qPrintable(status));
        QVERIFY(!status.contains(QStringLiteral("sended")));
        QVERIFY(send->Button3->isEnabled());
        QVERIFY(!send->Button4->isEnabled());
        send->close();
    }

    // Cancel ends a send that waits for the server at once; the window stays usable.
    void cancelStopsASend() {
        // After MAIL FROM the server holds its answer for 3 s, then closes.
        FakeServer server({S::Send("220 slow ESMTP\r\n"), S::Expect("EHLO"), S::Send("250 slow\r\n"),
                           S::Expect("MAIL FROM"), S::Pause(3000), S::Close()});
        TForm8* send = startSendThrough(server);
        QVERIFY(send);
        QCOMPARE(send->VrMatrix1->text(), QStringLiteral("Sending...please wait..."));
        QTRY_VERIFY(send->Button4->isEnabled());
        // The server has taken MAIL FROM and holds back its answer: the send waits for it.
        QTRY_VERIFY(server.WaitForPause(0));
        QVERIFY(send->Busy());
        QTest::mouseClick(send->Button4, Qt::LeftButton);
        // 1500 ms is less than the server's 3000 ms pause, so it is the cancel, not the close,
        // that ends the send.
        QTRY_VERIFY_WITH_TIMEOUT(!send->Busy(), 1500);
        QVERIFY2(!send->VrMatrix1->text().contains(QStringLiteral("sended")) &&
                     !send->VrMatrix1->text().startsWith(QStringLiteral("Reply from SMTP")),
                 qPrintable(send->VrMatrix1->text()));
        QVERIFY(send->Button3->isEnabled());
        QVERIFY(!send->Button4->isEnabled());
        send->close();
    }

    // A connection cut while the headers come in: the error is shown and the window can start again.
    void cutConnectionRestoresTheCommands() {
        // The TOP answer breaks off inside the header and the connection closes.
        FakeServer server({S::Send("+OK ready\r\n"), S::Expect("CAPA"), S::Send("-ERR\r\n"), S::Expect("USER carol"),
                           S::Send("+OK\r\n"), S::Expect("PASS"), S::Send("+OK\r\n"), S::Expect("STAT"),
                           S::Send("+OK 1 100\r\n"), S::Expect("LAST"), S::Send("+OK 0\r\n"), S::Expect("LIST 1"),
                           S::Send("+OK 1 100\r\n"), S::Expect("TOP 1 0"), S::Send("+OK\r\nSubject: cut"), S::Close()});
        // The scripted server answers CAPA with -ERR and offers no TLS, so the plain-login setting
        // is needed to get as far as TOP.
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"), QStringLiteral("1"), {}, server.PortText())},
                 {}, true);
        TForm4* form = open();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy(), 30000);
        // Exactly one error is shown; it is taken out so that cleanup passes.
        QCOMPARE(errors.size(), 1);
        const QString error = errors.takeFirst();
        QVERIFY2(error.contains(QStringLiteral("Socket")), qPrintable(error));
        QCOMPARE(form->Label1->text(), QStringLiteral("Disconnected..."));
        QVERIFY(form->Button2->isEnabled());
        QVERIFY(form->Button5->isEnabled());
        QVERIFY(server.Failure().isEmpty());
    }

    // A server without TLS gets no password unless the settings allow it: the account's row says why.
    void plainServerIsRefusedWithoutTheSetting() {
        // Without the setting, the client must stop after CAPA and send no USER or PASS.
        FakeServer server({S::Send("+OK ready\r\n"), S::Expect("CAPA"), S::Send("-ERR\r\n")});
        writeIni(
            {record(QStringLiteral("Carol"), QStringLiteral("carol"), QStringLiteral("1"), {}, server.PortText())});
        TForm4* form = open();
        QVERIFY(listed(form));
        QCOMPARE(form->StringGrid1->item(0, 4)->text(),
                 QStringLiteral("The server offers no encryption; the password was not sent"));
        QCOMPARE(server.Received(), QByteArrayList{"CAPA\r\n"});
        QCOMPARE(server.Failure(), QString());
    }

    void closingGivesTheMenuBack() {
        writeIni({record(QStringLiteral("Carol"), QStringLiteral("carol"))});
        // The QPointer becomes null once the window is deleted, and the global Form4 must be null
        // by then too.
        QPointer<TForm4> form = open();
        QCOMPARE(Form4, form.data());
        QCOMPARE(restored, 0);
        form->close();
        QCOMPARE(restored, 1);
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form4 == nullptr);
    }
};

QTEST_MAIN(TestMailWindowsPeers)
#include "tst_mailwindows_peers.moc"
