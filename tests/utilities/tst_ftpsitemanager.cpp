// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP site manager typed into and clicked as a user would: the bookmark file it leaves when it closes, its
// refusals, and the FTP client window's drop-down afterwards.
#include "../setup/WindowKeys.h"
#include "TestSupport.h"
#include "utilities/FtpClientWindow.h"
#include "utilities/FtpSiteManagerWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace utilities;
using testsupport::readFile;
using testsupport::writeFile;

// What the owner, the group and others may do with a file (read, write, run).
constexpr QFile::Permissions AnyoneBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                          QFile::ExeOther;

// Each private slot is one scenario against a real TForm20 (and, in the last one, a TForm19), with
// both windows reading and writing under the temporary directory through state.AppDir; init and
// cleanup reset the shared fields around every slot.
class TestFtpSiteManager : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Handed to every window the tests create; init points its AppDir at the temporary directory,
    // so the site file and the options file land there.
    core::MainState state;
    // Collects each text the form would have shown through ShowMessage, so a refusal is checked by
    // its exact wording.
    QStringList messages;
    // Counts RefreshDat calls: the tests expect one after changes were saved on close and none
    // when nothing was added, changed or deleted.
    int refreshed = 0;

    // The bookmark file the manager is expected to keep inside AppDir.
    QString file() const { return dir.path() + QStringLiteral("/ZanFTP.bkm"); }
    // Hooks are replaced before show so nothing shown on opening escapes them. A QPointer is
    // returned because closing deletes the form, and tests wait for it to turn null before reading
    // the file; a failed exposure only warns, since QVERIFY returns from the function and cannot
    // be used in one that returns a value.
    QPointer<TForm20> open() {
        auto* form = new TForm20(state);
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->RefreshDat = [this] {
            ++refreshed;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the site manager was not exposed");
        return form;
    }
    // The tests type into the same edit more than once and expect only the last text, so typeInto
    // is relied on to replace what a field held.
    static void type(QLineEdit* field, const QString& text) { windowkeys::typeInto(field, text); }
    // QStringList::value gives an empty string past the end, so fill(form, {"home"}) types the
    // name and empties the four other edits rather than leaving older text in them.
    static void fill(TForm20* form, const QStringList& fields) {
        QLineEdit* edits[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5};
        for (int i = 0; i < 5; ++i)
            type(edits[i], fields.value(i));
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks the centre of the row's rectangle in the viewport so selection goes through the
    // list's own mouse handling; the row must exist.
    static void select(TForm20* form, int row) {
        QListWidgetItem* item = form->ListBox1->item(row);
        QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {},
                          form->ListBox1->visualItemRect(item).center());
    }
    // Order is name, host, user, password, port, the same order as the five fields of a line in
    // the site file.
    static QStringList shownFields(TForm20* form) {
        return {form->Edit1->text(), form->Edit2->text(), form->Edit3->text(), form->Edit4->text(),
                form->Edit5->text()};
    }
    static QStringList names(const QListWidget* list) {
        QStringList found;
        for (int i = 0; i < list->count(); ++i)
            found << list->item(i)->text();
        return found;
    }

private slots:
    // The directory outlives the slots, so the bookmark file left by one test is removed here; the
    // options file is not, and the test that uses it removes it itself.
    void init() {
        state.AppDir = dir.path() + u'/';
        QFile::remove(file());
        messages.clear();
        refreshed = 0;
    }
    // Form20 and Form19 are the windows' global pointers; deleting them disposes of a window left
    // open when a failed check returned early, and deleting a null pointer does nothing.
    void cleanup() {
        delete Form20;
        delete Form19;
    }

    void addingWritesTheFileOnClose() {
        QPointer<TForm20> form = open();
        QVERIFY(form->ListBox1->count() == 0);
        fill(form, {"home"});
        click(form->Button1);
        fill(form, {"Work", "ftp.example.org", "ann", "s3cret", "2121"});
        click(form->Button1);
        // A name differing only in case is another site.
        fill(form, {"HOME", "h", "u", "p", "letters"});
        click(form->Button1);
        QVERIFY(messages.isEmpty());
        QCOMPARE(names(form->ListBox1), QStringList({"home", "Work", "HOME"}));
        // Adding only changes the list; the file is written when the form closes.
        QVERIFY(!QFile::exists(file()));
        form->close();
        QTRY_VERIFY(form.isNull());
        // Empty host, user and password are written as a single space, an empty port becomes 21,
        // and every line ends in CR LF.
        QCOMPARE(readFile(file()),
                 QByteArray("home| | | |21\r\nWork|ftp.example.org|ann|s3cret|2121\r\nHOME|h|u|p|21\r\n"));
        // Masking with AnyoneBits keeps the check to read, write and run bits: only the owner may
        // read and write the file.
        QCOMPARE(QFileInfo(file()).permissions() & AnyoneBits, QFile::ReadOwner | QFile::WriteOwner);
        // Three additions give one refresh, made once on close.
        QCOMPARE(refreshed, 1);
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("same name") << QStringList{"Work", "other"}
                                   << "Another site have the same name\nPlease choose another name";
        // The name is trimmed before the duplicate check, so "  Work " collides with "Work".
        QTest::newRow("same name after trimming")
            << QStringList{"  Work ", "other"} << "Another site have the same name\nPlease choose another name";
        // This message is compared exactly, with QChar(15) between its two lines where the others
        // use \n.
        QTest::newRow("blank name") << QStringList{"   ", "host"}
                                    << QStringLiteral("You must include a site name") + QChar(15) +
                                           QStringLiteral("Please retry...");
        QTest::newRow("bar in a field") << QStringList{"New", "host|x"}
                                        << "A site field cannot hold \"|\" or a line break.\nPlease retry...";
    }
    void refusals() {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        // One existing site, so a refusal can be seen leaving both the list and the file
        // unchanged.
        writeFile(file(), "Work|ftp.example.org|ann|pw|21\r\n");
        QPointer<TForm20> form = open();
        fill(form, fields);
        click(form->Button1);
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(names(form->ListBox1), QStringList{"Work"});
        // The edits keep what was typed.
        QCOMPARE(form->Edit1->text(), fields[0]);
        form->close();
        QTRY_VERIFY(form.isNull());
        // Byte for byte the preloaded text: a refused add writes nothing on close and calls no
        // refresh.
        QCOMPARE(readFile(file()), QByteArray("Work|ftp.example.org|ann|pw|21\r\n"));
        QCOMPARE(refreshed, 0);
    }

    void showingAndModifyingASite() {
        // LF endings, and a line with no bar at all, which becomes a site with only a name.
        writeFile(file(), "a|h1|u1|p1|21\nb|h2|u2|p2|22\nno bar here\n");
        QPointer<TForm20> form = open();
        QCOMPARE(names(form->ListBox1), QStringList({"a", "b", "no bar here"}));
        // The first site's fields are shown on opening without any click.
        QCOMPARE(shownFields(form), QStringList({"a", "h1", "u1", "p1", "21"}));
        select(form, 2);
        QCOMPARE(shownFields(form), QStringList({"no bar here", "", "", "", ""}));
        select(form, 1);
        QCOMPARE(shownFields(form), QStringList({"b", "h2", "u2", "p2", "22"}));
        // Keeping the name is no duplicate; taking another site's name is.
        type(form->Edit2, QStringLiteral("new-host"));
        // Button2 changes the selected site; the name it already has does not count as a
        // duplicate.
        click(form->Button2);
        QVERIFY(messages.isEmpty());
        type(form->Edit1, QStringLiteral("a"));
        // Renaming "b" to "a" is refused with one message and leaves the list alone.
        click(form->Button2);
        QCOMPARE(messages.size(), 1);
        type(form->Edit1, QStringLiteral("renamed"));
        click(form->Button2);
        QCOMPARE(names(form->ListBox1), QStringList({"a", "renamed", "no bar here"}));
        form->close();
        QTRY_VERIFY(form.isNull());
        // Saving rewrites every line with CR LF, including untouched ones; the barless line is
        // written back as it was, without bars.
        QCOMPARE(readFile(file()), QByteArray("a|h1|u1|p1|21\r\nrenamed|new-host|u2|p2|22\r\nno bar here\r\n"));
    }

    void passwordIsMaskedUntilShown() {
        writeFile(file(), "a|h1|u1|secret|21\n");
        QPointer<TForm20> form = open();
        QCOMPARE(form->Edit4->text(), QStringLiteral("secret"));
        // Masked text is one password character, from the current style, per stored character, six
        // here.
        QCOMPARE(
            form->Edit4->displayText(),
            QString(6, QChar(form->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form->Edit4))));
        click(form->chkShowPassword);
        QCOMPARE(form->Edit4->displayText(), QStringLiteral("secret"));
        click(form->chkShowPassword);
        // Hidden again, the display is only required to differ from the plain text.
        QVERIFY(form->Edit4->displayText() != u"secret");
        // Masked or not, what is typed is what is saved.
        type(form->Edit4, QStringLiteral("other"));
        click(form->Button2);
        form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(readFile(file()), QByteArray("a|h1|u1|other|21\r\n"));
    }

    void deletingTheLastSiteRemovesTheFile() {
        writeFile(file(), "a|h|u|p|21\r\nb|h|u|p|21\r\n");
        QPointer<TForm20> form = open();
        select(form, 0);
        // Button3 deletes the selected site; the next remaining site is then selected and shown.
        click(form->Button3);
        QCOMPARE(names(form->ListBox1), QStringList{"b"});
        QCOMPARE(shownFields(form), QStringList({"b", "h", "u", "p", "21"}));
        click(form->Button3);
        QCOMPARE(form->ListBox1->count(), 0);
        QVERIFY(form->Edit1->text().isEmpty());
        form->close();
        QTRY_VERIFY(form.isNull());
        // With no sites left the file is removed rather than written empty, and reopening starts
        // with an empty list.
        QVERIFY(!QFile::exists(file()));
        form = open();
        QCOMPARE(form->ListBox1->count(), 0);
    }

    void modifyAndDeleteWithoutSelectionDoNothing() {
        QPointer<TForm20> form = open();
        fill(form, {"x", "h"});
        // With an empty list nothing is selected, so both buttons leave the list, the edits and
        // the disk untouched.
        click(form->Button2);
        click(form->Button3);
        QCOMPARE(form->ListBox1->count(), 0);
        QCOMPARE(form->Edit1->text(), QStringLiteral("x"));
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(!QFile::exists(file()));
        QCOMPARE(refreshed, 0);
    }

    void closingWithoutChangeLeavesTheFile() {
        writeFile(file(), "kept|h|u|p|21\n");
        QPointer<TForm20> form = open();
        select(form, 0);
        form->close();
        QTRY_VERIFY(form.isNull());
        // Selecting alone changes nothing, so the file keeps its LF ending and is not rewritten.
        QCOMPARE(readFile(file()), QByteArray("kept|h|u|p|21\n"));
    }

    // A file older versions wrote in an 8-bit charset: the sites not touched keep their bytes, a changed one is
    // written in 8-bit as well, and a character 8-bit text cannot hold is refused.
    void eightBitFileKeepsItsText() {
        const QByteArray first = "Caf\xe9|ftp.example.org|j\xfcrgen|m\xf6we\xa7|21\r\n";
        const QByteArray third = "old|h3|u3|\xb5pass|2121\n";
        writeFile(file(), first + "second|h2|u2|p2|21\r\n" + third);
        QPointer<TForm20> form = open();
        QCOMPARE(names(form->ListBox1), QStringList({QStringLiteral("Caf\u00e9"), "second", "old"}));
        QCOMPARE(shownFields(form),
                 QStringList({QStringLiteral("Caf\u00e9"), "ftp.example.org", QStringLiteral("j\u00fcrgen"),
                              QStringLiteral("m\u00f6we\u00a7"), "21"}));
        select(form, 1);
        // "€" has no 8-bit form, so the change is refused with the message below.
        type(form->Edit4, QStringLiteral("pa\u20acs"));
        click(form->Button2);
        QCOMPARE(messages, QStringList{QStringLiteral("The site file holds 8-bit text: \"pa\u20acs\" has a character "
                                                      "it cannot hold.\nPlease retry...")});
        type(form->Edit4, QStringLiteral("p\u00e4ss"));
        click(form->Button2);
        QCOMPARE(messages.size(), 1);
        form->close();
        QTRY_VERIFY(form.isNull());
        // The first line keeps its exact bytes; the third keeps its bytes but, like every line, is
        // rewritten with CR LF, hence chopped(1) dropping its LF.
        QCOMPARE(readFile(file()), first + "second|h2|u2|p\xe4ss|21\r\n" + third.chopped(1) + "\r\n");
    }

    // Passive mode and the slowest transfer are kept per site beside the site file, which keeps its five fields.
    void siteOptionsBesideTheFile() {
        const QString options = dir.path() + QStringLiteral("/ZanFTP.opt");
        QFile::remove(options);
        QPointer<TForm20> form = open();
        // With no options saved a new site starts without passive mode and with 300 bytes a second
        // over 60 seconds.
        QVERIFY(!form->CheckBox1->isChecked());
        QCOMPARE(form->Edit6->text(), QStringLiteral("300"));
        QCOMPARE(form->Edit7->text(), QStringLiteral("60"));
        fill(form, {"nat"});
        windowkeys::toggle(form->CheckBox1);
        // A non-number in Edit6 refuses the whole addition, so the list stays empty.
        type(form->Edit6, QStringLiteral("abc"));
        click(form->Button1);
        QCOMPARE(messages, QStringList{"The slowest transfer is a number of bytes a second (1 or more) over a number "
                                       "of seconds (1 to 3600).\nPlease retry..."});
        QCOMPARE(form->ListBox1->count(), 0);
        type(form->Edit6, QStringLiteral("100"));
        type(form->Edit7, QStringLiteral("5"));
        click(form->Button1);
        // fill only touches Edit1 to Edit5, so the check box stays ticked and Edit6 and Edit7 keep
        // 100 and 5; the toggle below unticks passive mode for "plain".
        fill(form, {"plain"});
        windowkeys::toggle(form->CheckBox1);
        click(form->Button1);
        form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(readFile(file()), QByteArray("nat| | | |21\r\nplain| | | |21\r\n"));
        // One line per site: name, passive as 1 or 0, bytes a second, seconds.
        QCOMPARE(readFile(options), QByteArray("nat|1|100|5\r\nplain|0|100|5\r\n"));
        form = open();
        select(form, 0);
        QVERIFY(form->CheckBox1->isChecked());
        QCOMPARE(form->Edit6->text(), QStringLiteral("100"));
        select(form, 1);
        QVERIFY(!form->CheckBox1->isChecked());
        // Row 1 is deleted, the remaining site becomes selected, and the second click deletes it;
        // with no sites both files go.
        click(form->Button3);
        click(form->Button3);
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(!QFile::exists(file()));
        QVERIFY(!QFile::exists(options));
    }

    void clientDropDownFollowsTheManager() {
        writeFile(file(), "first|h1|u1|p1|2121\n");
        // The client reads the same AppDir, so its drop-down starts with the one preloaded site.
        QPointer<TForm19> client = new TForm19(state);
        client->show();
        QVERIFY(QTest::qWaitForWindowExposed(client));
        QCOMPARE(client->ComboBox1->count(), 1);
        // Listing a site does not fill the connection fields.
        QCOMPARE(client->edtHost->text(), QString());
        // ToolButton4 opens the manager, which Form20 then points to.
        QTest::mouseClick(client->ToolButton4, Qt::LeftButton);
        QTRY_VERIFY(Form20 && Form20->isVisible());
        QPointer<TForm20> manager = Form20;
        // A second click does not open another one.
        QTest::mouseClick(client->ToolButton4, Qt::LeftButton);
        QCOMPARE(Form20, manager.data());
        fill(manager, {"second", "h2", "u2", "p2", "21"});
        click(manager->Button1);
        manager->close();
        QTRY_VERIFY(manager.isNull());
        // Closing the manager reloads the drop-down with the new site, keeps "first" current and
        // leaves the connection fields as they were.
        QCOMPARE(client->ComboBox1->count(), 2);
        QCOMPARE(client->ComboBox1->currentText(), QStringLiteral("first"));
        QCOMPARE(client->edtHost->text(), QString());
        QCOMPARE(client->edtUser->text(), QStringLiteral("anonymous"));
        // Choosing a site fills the connection fields, the name goes nowhere.
        client->ComboBox1->setFocus();
        // Moving to another entry fills host, user, password and port from that site.
        QTest::keyClick(client->ComboBox1, Qt::Key_Down);
        QCOMPARE(client->ComboBox1->currentText(), QStringLiteral("second"));
        QCOMPARE(QStringList({client->edtHost->text(), client->edtUser->text(), client->edtPassword->text(),
                              client->edtPort->text()}),
                 QStringList({"h2", "u2", "p2", "21"}));
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn between init and cleanup;
// the moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFtpSiteManager)
#include "tst_ftpsitemanager.moc"
