// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ messages window and its two dialogs, clicked and typed into as a user would, against the scripted
// OSCAR server on loopback.
#include "../setup/WindowKeys.h"
#include "OscarPeer.h"
#include "TestSupport.h"
#include "core/Accounts.h"
#include "core/Settings.h"
#include "utilities/IcqContactDialog.h"
#include "utilities/IcqContacts.h"
#include "utilities/IcqSearchDialog.h"
#include "utilities/IcqWindow.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <functional>

using namespace utilities;

// Each test runs against a fresh temporary directory, set up by init, that holds the settings and
// the contact file. messages stands in for message boxes: every text the window or a dialog would
// have shown through its ShowMessage hook lands there, so a test can compare it.
class TestIcqWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // AppDir is the only field of the state the tests set. It ends in a slash because bookPath and
    // Settings append straight to it.
    core::MainState state;
    // init clears this list, so each test sees only its own messages, in the order they were
    // shown.
    QStringList messages;

    // Tests write this file before open() to seed the contact list, and read it after the window
    // has closed to see what was saved.
    QString bookPath() const { return state.AppDir + QStringLiteral("ZanCQ.bkm"); }
    core::Settings settings() const { return core::Settings(state.AppDir); }
    // Stores UIN 1001, the password encrypted with core::CryptMe and core::IcqSeed, the server and
    // the port. Tests give OscarPeer the same 1001 in Passwords, so only the password argument
    // decides whether the log-in is accepted.
    void storeAccount(const QString& server, quint16 port, const QString& password = QStringLiteral("secret")) {
        core::Settings ini = settings();
        ini.SetText(core::keys::CQUIN, QStringLiteral("1001"));
        ini.SetText(core::keys::CQPassword, core::CryptMe(QStringLiteral("E"), password, core::IcqSeed));
        ini.SetText(core::keys::CQServer, server);
        ini.SetText(core::keys::CQServerPort, QString::number(port));
    }
    // Returns a QPointer so a test can wait for the closed window to delete itself, with
    // QTRY_VERIFY(form.isNull()). It waits until the window is exposed so later mouse clicks reach
    // it; if that times out it only warns.
    QPointer<TForm15> open() {
        auto* form = new TForm15(state);
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the ICQ window was not exposed");
        return form;
    }
    static void type(QWidget* field, const QString& text) { windowkeys::typeInto(field, text); }
    // Presses at (6, 6) in the widget's own coordinates, a point inside even a small button.
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6)); }
    // Runs the steps on the next modal dialog once it is up, while the click that opens it waits for it.
    static void onModal(std::function<void(QWidget*)> steps) {
        // A zero-time single shot runs only when events are next processed. That happens inside
        // the modal dialog's loop, started by the click that follows onModal. So onModal must be
        // called before that click, and QTRY_VERIFY waits until the dialog is actually the active
        // modal widget.
        QTimer::singleShot(0, [steps] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            steps(QApplication::activeModalWidget());
        });
    }
    // Joins the first three columns of each row with bars. The status column of a contact that is
    // off line shows as a single space, e.g. "12345|Anna| ". It expects every one of those cells
    // to have an item.
    static QStringList gridRows(TForm15* form) {
        QStringList rows;
        for (int row = 0; row < form->StringGrid1->rowCount(); ++row)
            rows << form->StringGrid1->item(row, 0)->text() + u'|' + form->StringGrid1->item(row, 1)->text() + u'|' +
                        form->StringGrid1->item(row, 2)->text();
        return rows;
    }
    static void selectRow(TForm15* form, int row) {
        // Clicks the centre of the row's first cell on the viewport, so the grid's own click
        // handling runs, as it would for a user.
        const QRect cell = form->StringGrid1->visualRect(form->StringGrid1->model()->index(row, 0));
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Memo3 holds the message history; its last block is the newest entry.
    static QString lastHistory(TForm15* form) { return form->Memo3->document()->lastBlock().text(); }
    static bool logHas(TForm15* form, const QString& line) {
        // Matches whole log lines only, so a line that merely contains the text does not count.
        return form->Memo2->toPlainText().split(u'\n').contains(line);
    }
    // Logs in to the peer with the stored account and waits until the server has the client's "ready".
    static bool switchOn(TForm15* form, const OscarPeer& peer) {
        click(form->VrSwitch1);
        // Polls for up to 10 seconds. Both sides must agree: the peer has received "ready" and the
        // connection reports LoggedIn.
        return QTest::qWaitFor([&] { return peer.Ready() && form->ICQConnection1->LoggedIn(); }, 10000);
    }

private slots:
    void init() {
        // A new directory per test keeps one test's contact file and settings from reaching the
        // next.
        dir = std::make_unique<QTemporaryDir>();
        state.AppDir = dir->path() + u'/';
        messages.clear();
    }
    // Deletes whatever window the global Form15 still points at, for tests that end without
    // closing it.
    void cleanup() { delete Form15; }

    void contactLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        // The number is the text before the first bar and the name the text after the last, so
        // "1|a|b" gives "1" and "b". A line with no bar gives a single blank as number. Outer
        // blanks and the CR are trimmed, while the blank inside "Bo b" stays.
        QTest::newRow("number and name") << "12345|Anna"
                                         << "12345"
                                         << "Anna";
        QTest::newRow("name after the last bar") << "1|a|b"
                                                 << "1"
                                                 << "b";
        QTest::newRow("no bar") << "just a name"
                                << " "
                                << "just a name";
        QTest::newRow("blanks and breaks around") << "  12|Bo b \r"
                                                  << "12"
                                                  << "Bo b";
    }
    void contactLines() {
        QFETCH(QString, line);
        QFETCH(QString, number);
        QFETCH(QString, name);
        // Only the parser is tested here; no window is opened.
        const IcqContact contact = ParseContactLine(line);
        QCOMPARE(contact.Number, number);
        QCOMPARE(contact.Name, name);
    }

    void contactFileShowsInOrder() {
        // The first line ends in CR LF and the second in LF only; both must load, in file order.
        testsupport::writeFile(bookPath(), "12345|Anna\r\n67890|Bob\n");
        QPointer<TForm15> form = open();
        QCOMPARE(gridRows(form), (QStringList{"12345|Anna| ", "67890|Bob| "}));
        QCOMPARE(form->ICQConnection1->Contact_List, (QStringList{"12345", "67890"}));
        // Loading selects the first row, and the two memos start with their placeholder texts.
        QCOMPARE(form->SelectedContactRow(), 0);
        QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("Log window"));
        QCOMPARE(form->Memo3->toPlainText(), QStringLiteral("Messages sent, received..."));
        // A single click takes the row's number as the other user; so does a double click.
        selectRow(form, 1);
        QCOMPARE(form->Edit1->text(), QStringLiteral("67890"));
        selectRow(form, 0);
        QCOMPARE(form->Edit1->text(), QStringLiteral("12345"));
        // Column 1 is the name column: a double click there still takes the row's number, not the
        // name.
        const QRect cell = form->StringGrid1->visualRect(form->StringGrid1->model()->index(1, 1));
        // As a mouse gives it: a press and release, then the second press as the double click.
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(form->Edit1->text(), QStringLiteral("67890"));
        // Closing writes the list back as it was, with CR LF.
        form->close();
        QTRY_VERIFY(form.isNull());
        // The LF-only line comes back with CR LF, so the saved bytes differ from the seeded file
        // only in that break.
        QCOMPARE(testsupport::readFile(bookPath()), QByteArray("12345|Anna\r\n67890|Bob\r\n"));
    }

    void addingToAnEmptyListFillsTheBlankRow() {
        QPointer<TForm15> form = open();
        // An empty list still shows one blank row. Adding must fill it rather than append a second
        // row.
        QCOMPARE(gridRows(form), QStringList{" | | "});
        onModal([](QWidget* dialog) {
            auto* editor = qobject_cast<TForm17*>(dialog);
            QVERIFY(editor);
            QCOMPARE(editor->windowTitle(), QStringLiteral("Add a contact"));
            QCOMPARE(editor->Button1->text(), QStringLiteral("Add"));
            type(editor->Edit1, QStringLiteral("4242"));
            type(editor->Edit2, QStringLiteral("Zed"));
            click(editor->Button1);
        });
        // This click blocks in the dialog's modal loop until the steps queued by onModal close it.
        click(form->Button1);
        QCOMPARE(gridRows(form), QStringList{"4242|Zed| "});
        QCOMPARE(form->ICQConnection1->Contact_List, QStringList{"4242"});
        form->close();
        QTRY_VERIFY(form.isNull());
        // 4242 was the only contact, and it is saved as one CR LF line.
        QCOMPARE(testsupport::readFile(bookPath()), QByteArray("4242|Zed\r\n"));
    }

    void contactEditorRefusals_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString numeric = QStringLiteral("The UIN\rmust be only numeric");
        // Each of "+-", letters, 0 and 4294967296 (2^32, one past the largest 32-bit unsigned
        // value) is refused with the same numeric text.
        QTest::newRow("plus and minus") << "+-"
                                        << "x" << numeric;
        QTest::newRow("letters") << "12a"
                                 << "x" << numeric;
        QTest::newRow("zero") << "0"
                              << "x" << numeric;
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "x" << numeric;
        // The number is trimmed before the check, so " 12345 " clashes with the listed 12345.
        QTest::newRow("already listed") << " 12345 "
                                        << "x"
                                        << "There is a UIN\rin the list that have the same number";
        // A bar in a name would change where the file line splits into number and name.
        QTest::newRow("a bar in the name") << "777"
                                           << "a|b"
                                           << "The name\rmust not hold \"|\" or line breaks";
    }
    void contactEditorRefusals() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, message);
        testsupport::writeFile(bookPath(), "12345|Anna\r\n");
        QPointer<TForm15> form = open();
        // Capturing by reference holds because the click on Button1 below does not return until
        // this dialog is gone.
        onModal([&](QWidget* dialog) {
            auto* editor = qobject_cast<TForm17*>(dialog);
            QVERIFY(editor);
            // The editor has its own ShowMessage hook, separate from the window's, so it is
            // redirected here too.
            editor->ShowMessage = [this](QWidget*, const QString& text) {
                messages << text;
            };
            type(editor->Edit1, number);
            type(editor->Edit2, name);
            click(editor->Button1);
            // A refused entry leaves the editor open; Button2 then dismisses it without a change.
            QVERIFY(editor->isVisible());
            click(editor->Button2);
        });
        click(form->Button1);
        // Exactly one message, so the refusal was shown once and nothing else was.
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(gridRows(form), QStringList{"12345|Anna| "});
        QCOMPARE(form->ICQConnection1->Contact_List, QStringList{"12345"});
    }

    void modifyingKeepsNumberAndPlace_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("list");
        // Keeping the number changes only the name. A new number replaces the old one at the same
        // index of Contact_List, not at the end.
        QTest::newRow("the name only") << "67890" << QStringList{"12345", "67890", "55555"};
        QTest::newRow("a new number in the same place") << "24680" << QStringList{"12345", "24680", "55555"};
    }
    void modifyingKeepsNumberAndPlace() {
        QFETCH(QString, number);
        QFETCH(QStringList, list);
        testsupport::writeFile(bookPath(), "12345|Anna\r\n67890|Bob\r\n55555|Cy\r\n");
        QPointer<TForm15> form = open();
        selectRow(form, 1);
        onModal([&](QWidget* dialog) {
            auto* editor = qobject_cast<TForm17*>(dialog);
            QVERIFY(editor);
            // The editor opens as "Modify" and is pre-filled from the row selected above, row 1.
            QCOMPARE(editor->windowTitle(), QStringLiteral("Modify a contact"));
            QCOMPARE(editor->Edit1->text(), QStringLiteral("67890"));
            QCOMPARE(editor->Edit2->text(), QStringLiteral("Bob"));
            type(editor->Edit1, number);
            type(editor->Edit2, QStringLiteral("Robert"));
            click(editor->Button1);
        });
        click(form->Button2);
        QCOMPARE(form->ICQConnection1->Contact_List, list);
        QCOMPARE(gridRows(form), (QStringList{"12345|Anna| ", number + QStringLiteral("|Robert| "), "55555|Cy| "}));
    }

    void deletingTheOnlyContactDeletesTheFile() {
        testsupport::writeFile(bookPath(), "12345|Anna\r\n");
        QPointer<TForm15> form = open();
        selectRow(form, 0);
        click(form->Button3);
        // Deleting the last contact brings back the single blank row seen on an empty list.
        QCOMPARE(gridRows(form), QStringList{" | | "});
        QVERIFY(form->ICQConnection1->Contact_List.isEmpty());
        // Delete on the blank row does nothing.
        click(form->Button3);
        QCOMPARE(gridRows(form), QStringList{" | | "});
        form->close();
        QTRY_VERIFY(form.isNull());
        // With no contacts left, closing removes the file instead of saving an empty one.
        QVERIFY(!QFile::exists(bookPath()));
    }

    void deletingOneOfSeveral() {
        testsupport::writeFile(bookPath(), "1|a\r\n2|b\r\n3|c\r\n");
        QPointer<TForm15> form = open();
        selectRow(form, 1);
        click(form->Button3);
        QCOMPARE(gridRows(form), (QStringList{"1|a| ", "3|c| "}));
        QCOMPARE(form->ICQConnection1->Contact_List, (QStringList{"1", "3"}));
        // After row 1 of three is deleted, the selection goes to row 0.
        QCOMPARE(form->SelectedContactRow(), 0);
    }

    // A line with no contact number is not a contact (it would take the blank row's place and stop the log-in),
    // and it stays in the file; so do the bytes of 8-bit lines nobody changed, and new lines are 8-bit too.
    void linesWithoutAContactAndEightBitTextStay() {
        testsupport::writeFile(bookPath(), "Alice\r\n12345|Bj\xf6rn\r\n67890|Cy \r\n55555|Dee\r\n");
        QPointer<TForm15> form = open();
        QCOMPARE(gridRows(form), (QStringList{QStringLiteral("12345|Bj\u00f6rn| "), "67890|Cy| ", "55555|Dee| "}));
        QCOMPARE(form->ICQConnection1->Contact_List, (QStringList{"12345", "67890", "55555"}));
        // The log names the line by its place in the file, counted from 1.
        QVERIFY(logHas(form, QStringLiteral("Line 1 of ZanCQ.bkm holds no contact number; it is kept as it is")));
        selectRow(form, 2);
        // Deletes row 2, 55555|Dee, before the add below.
        click(form->Button3);
        onModal([this](QWidget* dialog) {
            auto* editor = qobject_cast<TForm17*>(dialog);
            QVERIFY(editor);
            editor->ShowMessage = [this](QWidget*, const QString& text) {
                messages << text;
            };
            type(editor->Edit1, QStringLiteral("4242"));
            type(editor->Edit2, QStringLiteral("Z\u20ac"));
            click(editor->Button1);
            // The euro sign has no 8-bit form, so the name is refused. The editor stays open for
            // the second try with 'ë', which is accepted.
            QCOMPARE(messages, QStringList{"The name\rhas a character the 8-bit contact file cannot hold"});
            type(editor->Edit2, QStringLiteral("Zo\u00eb"));
            click(editor->Button1);
        });
        click(form->Button1);
        QCOMPARE(form->ICQConnection1->Contact_List, (QStringList{"12345", "67890", "4242"}));
        form->close();
        QTRY_VERIFY(form.isNull());
        // The saved file keeps the "Alice" line and the untouched "Cy " line with its blank. The
        // deleted line is gone, and the new name is written as the single byte 0xEB.
        QCOMPARE(testsupport::readFile(bookPath()),
                 QByteArray("Alice\r\n12345|Bj\xf6rn\r\n67890|Cy \r\n4242|Zo\xeb\r\n"));
    }

    void choosingAStatusWhileOffLineSnapsBack() {
        QPointer<TForm15> form = open();
        form->ImageComboBox1->setFocus();
        // While off line, a status picked with the keyboard is undone, and the combo returns to
        // index 0.
        QTest::keyClick(form->ImageComboBox1, Qt::Key_Down);
        QCOMPARE(form->ImageComboBox1->currentIndex(), 0);
        // The combo holds eight statuses.
        QCOMPARE(form->ImageComboBox1->count(), 8);
    }

    void switchingOnNeedsNumberAndPassword_data() {
        QTest::addColumn<QString>("uin");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        // With no UIN stored, the message quotes a single blank as the value.
        QTest::newRow("no number") << QString() << true << "127.0.0.1"
                                   << "' ' is not a valid integer value";
        QTest::newRow("no password") << "1001" << false << "127.0.0.1"
                                     << "No ICQ password is set: give it in the main setup window, page ZanICQ.";
        // Nothing stored: no log-in server is assumed.
        QTest::newRow("no server") << "1001" << true << QString()
                                   << "No ICQ server is set: give it in the main setup window, page ZanICQ.";
        // A server of blanks only counts as no server at all.
        QTest::newRow("blank server") << "1001" << true << "  "
                                      << "No ICQ server is set: give it in the main setup window, page ZanICQ.";
    }
    void switchingOnNeedsNumberAndPassword() {
        QFETCH(QString, uin);
        QFETCH(bool, password);
        QFETCH(QString, server);
        QFETCH(QString, message);
        core::Settings ini = settings();
        // An empty uin leaves the UIN unstored. A null server leaves the server unstored, while
        // the blank-only one is stored. No port is stored in any of these cases.
        if (!uin.isEmpty())
            ini.SetText(core::keys::CQUIN, uin);
        if (!server.isNull())
            ini.SetText(core::keys::CQServer, server);
        if (password)
            ini.SetText(core::keys::CQPassword,
                        core::CryptMe(QStringLiteral("E"), QStringLiteral("pw"), core::IcqSeed));
        QPointer<TForm15> form = open();
        click(form->VrSwitch1);
        // Each case is refused before any connection: one message, the switch stays off and the
        // connection stays inactive.
        QCOMPARE(messages, QStringList{message});
        QVERIFY(!form->VrSwitch1->isChecked());
        QVERIFY(!form->ICQConnection1->Active());
    }

    // The log says that the log-in failed and then why.
    void logInFailures_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("logged");
        // In the wrong-password case the peer refuses 1001 with error 5. In the silent case the
        // mute listener accepts the connection and never answers, so only the client's own
        // time-out ends the attempt.
        QTest::newRow("wrong password") << "127.0.0.1"
                                        << "wrong" << false
                                        << QStringList{"Login failed...", "Wrong ICQ number or password (error 5)."};
        QTest::newRow("server that says nothing")
            << "127.0.0.1"
            << "secret" << true << QStringList{"Login failed...", "The server did not answer in time."};
        // ".invalid" names never resolve, so the log-in stops before any connection is made and
        // logs only that one line.
        QTest::newRow("name that does not resolve")
            << "icq..invalid"
            << "secret" << false << QStringList{"Server <icq..invalid> not found..."};
    }
    void logInFailures() {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(bool, silent);
        QFETCH(QStringList, logged);
        OscarPeer peer;
        peer.Passwords.insert(1001, "secret");
        QVERIFY(peer.Start());
        // Takes the connection and never says a word.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        // silent picks the mute listener's port; the other rows use the peer's log-in port.
        storeAccount(server, silent ? mute.serverPort() : peer.LoginPort(), password);
        QPointer<TForm15> form = open();
        // Set before the click, so the silent case times out in half a second, well inside the
        // 10-second wait.
        form->ICQConnection1->StepTimeoutMs = 500;
        click(form->VrSwitch1);
        // The expected lines are joined with line breaks, so they must appear one right after the
        // other in the log.
        QTRY_VERIFY_WITH_TIMEOUT(form->Memo2->toPlainText().contains(logged.join(u'\n')), 10000);
        QVERIFY(!form->VrSwitch1->isChecked());
        QVERIFY(!form->ICQConnection1->Active());
        QCOMPARE(form->ImageComboBox1->currentIndex(), 0);
        // On each failure the switch, the connection and the status all return to off line, and
        // the peer never sees "ready".
        QVERIFY(!peer.Ready());
    }

    void contactsComeOnLineAndMessagesArrive() {
        OscarPeer peer;
        peer.Passwords.insert(1001, "secret");
        // With this set, the peer reports the listed contacts as on line once the client is ready.
        peer.ContactsComeOnLine = true;
        QVERIFY(peer.Start());
        storeAccount(QStringLiteral("127.0.0.1"), peer.LoginPort());
        testsupport::writeFile(bookPath(), "12345|Anna\r\n67890|Bob\r\n");
        QPointer<TForm15> form = open();
        QVERIFY(switchOn(form, peer));
        // LastStatus 0: the log-in is made as "on line".
        QCOMPARE(peer.StatusesSet(), QList<quint32>{0});
        QCOMPARE(peer.Buddies(), (QList<QByteArray>{"12345", "67890"}));
        QTRY_VERIFY(logHas(form, QStringLiteral("Login successful with status <ON LINE>")));
        // Index 1 of the status combo is the "on line" status the log-in used.
        QCOMPARE(form->ImageComboBox1->currentIndex(), 1);
        QTRY_COMPARE(gridRows(form), (QStringList{"12345|Anna|Occupied", "67890|Bob|On line"}));
        QVERIFY(logHas(form, QStringLiteral("User 12345 is Occupied")));

        // Status 17 shows as "Occupied"; the status test further down sends the same 17 for index
        // 5.
        peer.SendArrival(67890, 17);
        QTRY_COMPARE(gridRows(form).last(), QStringLiteral("67890|Bob|Occupied"));
        QVERIFY(logHas(form, QStringLiteral("User 67890 status is now Occupied")));
        peer.SendDeparture(67890);
        // A departure blanks the status column again.
        QTRY_COMPARE(gridRows(form).last(), QStringLiteral("67890|Bob| "));
        QVERIFY(logHas(form, QStringLiteral("User 67890 is OFFLINE.")));

        // Received text is shown as text, in bold.
        peer.SendText(12345, "<b>hi</b> & <img src=x>");
        QTRY_COMPARE(lastHistory(form), QStringLiteral("From: 12345 : <b>hi</b> & <img src=x>"));
        // charFormat reads the character just before the cursor, so moving one step from the block
        // start checks the first character.
        QTextCursor cursor(form->Memo3->document()->lastBlock());
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
        peer.SendUrl(12345, "a page", "http://example.org/");
        QTRY_COMPARE(lastHistory(form), QStringLiteral("URL: 12345 : a page http://example.org/"));

        // Closing logs out and keeps the status chosen.
        form->close();
        QTRY_VERIFY(form.isNull());
        // The log-out shows either as the peer seeing the client drop or as a last frame from the
        // client on channel 4.
        QTRY_VERIFY(peer.ClientGone() || peer.FromClient().last().channel == 4);
        // The combo index at close, 1, is saved as LastStatus.
        QCOMPARE(settings().Integer(core::keys::LastStatus, core::Reader::IcqWindow), 1);
    }

    void sendingSearchingAndStatus() {
        OscarPeer peer;
        peer.Passwords.insert(1001, "secret");
        OscarPeer::Person anna;
        anna.nick = "anna";
        anna.first = "Anna";
        anna.last = "Berg";
        anna.email = "anna@example.org";
        // Person 12345 is in the peer's directory, and the info request and the nick search below
        // both find it.
        peer.Directory.insert(12345, anna);
        QVERIFY(peer.Start());
        storeAccount(QStringLiteral("127.0.0.1"), peer.LoginPort());
        QPointer<TForm15> form = open();
        QVERIFY(switchOn(form, peer));

        // 2000 characters: 1999 'x' and a '!' at the end, which shows the last character also
        // arrives.
        const QString text = QString(1999, u'x') + u'!';
        type(form->Edit1, QStringLiteral("12345"));
        form->Memo1->setFocus();
        // Set directly rather than typed, to avoid two thousand key events.
        form->Memo1->setPlainText(text);
        click(form->VrShadowButton4);
        QCOMPARE(lastHistory(form), QStringLiteral("To:12345 :") + text);
        QTRY_VERIFY(logHas(form, QStringLiteral("Message Sent 1")));
        QCOMPARE(peer.Messages().size(), 1);
        // The peer receives the text as Latin-1 bytes, whole, as one message; the memo is emptied
        // after sending.
        QCOMPARE(peer.Messages()[0].text, text.toLatin1());
        QVERIFY(form->Memo1->toPlainText().isEmpty());

        QTest::keyClicks(form->Memo1, QStringLiteral("our page"));
        type(form->Edit2, QStringLiteral("http://mervo.example/"));
        click(form->VrShadowButton5);
        QTRY_COMPARE(peer.Messages().size(), 2);
        // The description and the URL arrive in one message, separated by the byte 0xFE.
        QCOMPARE(peer.Messages()[1].text, QByteArray("our page\xfehttp://mervo.example/"));

        // Asks for the details of the number in Edit1, 12345; the answer is written to the
        // history.
        click(form->VrShadowButton1);
        QTRY_COMPARE(lastHistory(form), QStringLiteral("Info: 12345 anna Anna Berg anna@example.org Authorize=0"));

        onModal([](QWidget* dialog) {
            auto* search = qobject_cast<TForm16*>(dialog);
            QVERIFY(search);
            // The details group stays disabled until "by details" is chosen, and then the other
            // group is disabled.
            QVERIFY(!search->GroupBox2->isEnabled());
            click(search->ByDetails);
            QVERIFY(search->GroupBox2->isEnabled());
            QVERIFY(!search->GroupBox1->isEnabled());
            type(search->Edit_Nick, QStringLiteral("anna"));
            // The other detail fields are emptied, so the search goes by nick alone.
            for (QLineEdit* edit : {search->Edit_First, search->Edit_Last, search->Edit_Mail})
                type(edit, QString());
            click(search->Button1);
        });
        click(form->VrShadowButton3);
        QTRY_COMPARE(lastHistory(form), QStringLiteral("End of search: "));
        const QStringList history = form->Memo3->toPlainText().split(u'\n');
        // The end-of-search line comes last, so the found entry is the line just before it.
        QCOMPARE(history[history.size() - 2],
                 QStringLiteral("Found: 12345 anna Anna Berg anna@example.org Authorize=0"));

        // A status chosen on line goes to the server; index 5 is "occupied".
        form->ImageComboBox1->setFocus();
        // The combo is at index 1 after the log-in, so four Down presses reach 5, which is sent as
        // status 17.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(form->ImageComboBox1, Qt::Key_Down);
        QCOMPARE(form->ImageComboBox1->currentIndex(), 5);
        QTRY_COMPARE(peer.StatusesSet().last(), quint32(17));
        QVERIFY(logHas(form, QStringLiteral("Your ICQ status is now <OCCUPIED>")));
        form->close();
        QTRY_VERIFY(form.isNull());
        // Index 5 is saved as LastStatus on close.
        QCOMPARE(settings().Integer(core::keys::LastStatus, core::Reader::IcqWindow), 5);
    }

    void aBrokenServerEndsTheSession() {
        OscarPeer peer;
        peer.Passwords.insert(1001, "secret");
        QVERIFY(peer.Start());
        storeAccount(QStringLiteral("127.0.0.1"), peer.LoginPort());
        QPointer<TForm15> form = open();
        QVERIFY(switchOn(form, peer));
        // A frame followed by 100 filler bytes ends the session. The log shows the drop, and the
        // switch and status return to off line.
        peer.SendRaw(QByteArray::fromHex("2a027777ffff") + QByteArray(100, 'x'));
        QTRY_VERIFY(logHas(form, QStringLiteral("You are now OffLine...")));
        QVERIFY(form->Memo2->toPlainText().contains(QStringLiteral("Connection lost: ")));
        QVERIFY(!form->VrSwitch1->isChecked());
        QCOMPARE(form->ImageComboBox1->currentIndex(), 0);
    }
};

QTEST_MAIN(TestIcqWindow)
#include "tst_icqwindow.moc"
