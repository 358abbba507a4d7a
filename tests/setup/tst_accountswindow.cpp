// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window driven with real clicks and keys: adding, modifying, deleting, refusals, the file after each.
#include "core/IniFile.h"
#include "setup/AccountsWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "WindowKeys.h"

using namespace core;
using namespace setup;
using namespace windowkeys;

namespace {

// Clicking a hidden or disabled button would do nothing without any error. Checking first makes
// such a click fail the test instead.
void click(QPushButton* button) {
    QVERIFY(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The exact text must match exactly one line, and the click lands on that line's centre in the
// viewport, as a real mouse click would.
void clickLine(QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

// The record has ten bar-separated fields, with the password enciphered by CryptMe "E". Tests read
// the password back with CryptMe "D" rather than comparing ciphertext.
QString record(const QString& name, const QString& password = QStringLiteral("secret")) {
    return name + QStringLiteral("|pop.example.org|joe|") + CryptMe(QStringLiteral("E"), password) +
           QStringLiteral("|110|1|60|smtp.example.org|joe@example.org|Joe Bloggs");
}

} // namespace

// A single temporary folder serves the whole class; init wipes the settings file inside it before
// each test.
class TestAccountsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The window works on this state; tests read CheckAccount from it after closing to see whether
    // a save happened.
    MainState state;
    // The window receives this timer; tests check that it is stopped while the window is open and
    // running again after close.
    QTimer timer1;
    // These collect what the window would show or ask, so no modal dialog ever blocks a test.
    QStringList messages;
    QStringList questions;
    // This is the reply the Confirm hook gives, and it decides whether a delete goes ahead.
    bool answer = true;

    QString iniPath() const { return dir.filePath(QStringLiteral("Mervo.ini")); }
    TIniFile ini() const { return TIniFile(iniPath()); }
    QStringList stored() const { return FillAccount(ini()); }
    // An unreadable file yields empty bytes, so comparing bytes before and after an action shows
    // whether anything was written.
    QByteArray fileBytes() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Keys are numbered from 1, giving Account1, Account2 and so on, in list order.
    void store(const QStringList& records) {
        TIniFile file = ini();
        for (int i = 0; i < records.size(); ++i)
            file.WriteString(QStringLiteral("Accounts"), QStringLiteral("Account%1").arg(i + 1), records.at(i));
    }
    // The hooks are set before show so that even messages raised while the window opens are
    // captured. The window has no parent and is freed through Form3 in cleanup.
    TForm3* open() {
        auto* w = new TForm3(state, &timer1);
        w->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        w->Confirm = [this](QWidget*, const QString& question) {
            questions << question;
            return answer;
        };
        w->show();
        return w;
    }

private slots:
    // Qt Test runs this before every test function. A folder left in the file's place by the
    // unwritable-file test is removed first, then any file at that path, so each test starts with
    // no settings file.
    void init() {
        QDir(iniPath()).removeRecursively(); // a folder left in the file's place
        QFile::remove(iniPath());
        state = MainState();
        // The settings file is read from AppDir, so pointing it at the temporary folder keeps
        // every test away from real settings. The trailing slash is part of the path.
        state.AppDir = dir.path() + u'/';
        messages.clear();
        questions.clear();
        answer = true;
        // The timer runs at the start of every test, so a stopped timer can only be the window's
        // doing.
        timer1.setInterval(1000);
        timer1.start();
    }
    // After a test that closed the window and let it be deleted, Form3 is null, and deleting null
    // does nothing.
    void cleanup() { delete Form3; }

    // While browsing, the name is read-only and the check box is disabled. The password shows
    // deciphered but masked.
    void opensOnFirstRecordWithTheTickStopped() {
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        TForm3* w = open();
        QCOMPARE(Form3, w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Accounts Setup"));
        QVERIFY(!timer1.isActive());
        QCOMPARE(w->ListBox1->count(), 2);
        QCOMPARE(w->ListBox1->currentRow(), 0);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Home"));
        QCOMPARE(w->IPUserPass->text(), QStringLiteral("secret"));
        QCOMPARE(w->IPUserPass->echoMode(), QLineEdit::Password);
        QVERIFY(w->IPServerName->isReadOnly());
        QVERIFY(!w->CheckThisOne->isEnabled());
        QVERIFY(w->CheckThisOne->isChecked());
    }

    void captionFollowsTheColourScheme_data() {
        QTest::addColumn<bool>("desktopColours");
        QTest::newRow("gradient") << false;
        QTest::newRow("desktop colours") << true;
    }
    // Win98Grad true switches the caption to the desktop's highlight colour. False gives a
    // gradient from SkinText's clTeal (#008080) to SkinHue's clAqua (#00ffff).
    void captionFollowsTheColourScheme() {
        QFETCH(bool, desktopColours);
        state.Win98Grad = desktopColours;
        state.SkinText.FontColor = *StringToColor(QStringLiteral("clTeal"));
        state.SkinHue.FontColor = *StringToColor(QStringLiteral("clAqua"));
        TForm3* w = open();
        QCOMPARE(w->MyGradCap->text(), QStringLiteral("Accounts Setup"));
        const QString style = w->MyGradCap->styleSheet();
        QCOMPARE(style.contains(QStringLiteral("stop:0 #008080, stop:1 #00ffff")), !desktopColours);
        QCOMPARE(style.contains(QStringLiteral("palette(highlight)")), desktopColours);
    }

    // "Add" hides itself and turns Modify into Cancel and Delete into Accept. It prefills port 110
    // and time-out 60, but here both are erased before accepting.
    void addingWithOnlyANameFillsTheBlanks() {
        const QString home = record(QStringLiteral("Home"));
        store({home});
        TForm3* w = open();
        click(w->Button2);
        QCOMPARE(w->Mode(), TForm3::TMode::Adding);
        QVERIFY(w->Button2->isHidden());
        QCOMPARE(w->Modify1->text(), QStringLiteral("Cancel"));
        QCOMPARE(w->Button1->text(), QStringLiteral("Accept"));
        QCOMPARE(w->IPServerPort->text(), QStringLiteral("110"));
        QCOMPARE(w->IPServerTimeOut->text(), QStringLiteral("60"));
        QVERIFY(w->CheckThisOne->isChecked() && w->CheckThisOne->isEnabled());
        typeInto(w->IPServerName, QStringLiteral("Office"));
        typeInto(w->IPServerPort, QString());
        typeInto(w->IPServerTimeOut, QString());
        click(w->Button1);

        QVERIFY(messages.isEmpty());
        const QStringList records = stored();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0), home);
        const QStringList fields = records.at(1).split(u'|');
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields.at(0), QStringLiteral("Office"));
        // Blank fields are filled with fixed texts, the password becomes "password", and an erased
        // time-out becomes 30, not the 60 that was shown.
        QCOMPARE(fields.mid(1, 2), (QStringList{"undefined", "no login name defined"}));
        QCOMPARE(CryptMe(QStringLiteral("D"), fields.at(3)), QStringLiteral("password"));
        QCOMPARE(fields.mid(4),
                 (QStringList{"110", "1", "30", "undefined", "no email address defined", "No user name defined"}));
        // After accepting, the window returns to browsing on the first record rather than the new
        // one.
        QCOMPARE(w->Mode(), TForm3::TMode::Browsing);
        QCOMPARE(w->ListBox1->count(), 2);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Home"));
        QVERIFY(w->IPServerName->isReadOnly());
        QVERIFY(w->Changed());
        w->close();
        // Closing after a save sets CheckAccount and restarts the timer.
        QVERIFY(state.CheckAccount);
        QVERIFY(timer1.isActive());
        // Close queued the window's deletion; running the deferred deletes now shows that the
        // window clears Form3 when it goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Form3, nullptr);
    }

    // Name problems (blank or already used) abandon the add. Bar characters and non-numbers keep
    // the user in Adding with the text intact. Messages are compared verbatim, spacing included.
    void refusedAdds_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysAdding");
        QTest::newRow("blank name") << "IPServerName"
                                    << "   "
                                    << "You must specify at least a server name" << false;
        QTest::newRow("existing name") << "IPServerName"
                                       << "Home"
                                       << " Another entry have the same connection name" << false;
        QTest::newRow("bar in a server") << "IPServerPOP"
                                         << "pop|x"
                                         << "An account field can't hold the character \"|\"." << true;
        QTest::newRow("bar in the name") << "IPServerName"
                                         << "Ho|me"
                                         << "An account field can't hold the character \"|\"." << true;
        QTest::newRow("port no number") << "IPServerPort"
                                        << "abc"
                                        << "'abc' is not a valid integer value" << true;
        QTest::newRow("time-out no number") << "IPServerTimeOut"
                                            << "9x"
                                            << "'9x' is not a valid integer value" << true;
    }
    void refusedAdds() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, staysAdding);
        store({record(QStringLiteral("Home"))});
        const QByteArray before = fileBytes();
        TForm3* w = open();
        click(w->Button2);
        // A valid name is typed first so each row is refused only for its own field; the name rows
        // then overwrite it.
        typeInto(w->IPServerName, QStringLiteral("Fresh"));
        typeInto(w->findChild<QLineEdit*>(edit), text);
        click(w->Button1);
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(fileBytes(), before);
        if (staysAdding) {
            QCOMPARE(w->Mode(), TForm3::TMode::Adding);
            QCOMPARE(w->findChild<QLineEdit*>(edit)->text(), text);
        } else {
            // The fields are back as they were before "Add".
            QCOMPARE(w->Mode(), TForm3::TMode::Browsing);
            QCOMPARE(w->IPServerName->text(), QStringLiteral("Home"));
            QCOMPARE(w->Modify1->text(), QStringLiteral("Modify"));
            QVERIFY(w->Button2->isVisible());
        }
        w->close();
        // Nothing was saved, so close leaves CheckAccount false.
        QVERIFY(!state.CheckAccount);
    }

    // A bar is allowed in the password only: it is stored enciphered, and the record still splits
    // back into fields with the bar restored.
    void passwordMayHoldABar() {
        TForm3* w = open();
        click(w->Button2);
        typeInto(w->IPServerName, QStringLiteral("Solo"));
        typeInto(w->IPUserPass, QStringLiteral("a|b"));
        click(w->Button1);
        QVERIFY(messages.isEmpty());
        const AccountRecord a = TakePara(stored().value(0));
        QCOMPARE(a.AccountName, QStringLiteral("Solo"));
        QCOMPARE(CryptMe(QStringLiteral("D"), a.CipheredPassword), QStringLiteral("a|b"));
        QCOMPARE(a.FullName, QStringLiteral("No user name defined"));
    }

    // In Modifying mode, Modify1 acts as Cancel, restoring both the edited text and the check box
    // and making the fields read-only again.
    void cancelRestoresAndWritesNothing() {
        store({record(QStringLiteral("Home"))});
        const QByteArray before = fileBytes();
        TForm3* w = open();
        click(w->Modify1);
        QCOMPARE(w->Mode(), TForm3::TMode::Modifying);
        typeInto(w->IPServerPOP, QStringLiteral("elsewhere"));
        toggle(w->CheckThisOne);
        QVERIFY(!w->CheckThisOne->isChecked());
        click(w->Modify1);
        QCOMPARE(w->Mode(), TForm3::TMode::Browsing);
        QCOMPARE(w->IPServerPOP->text(), QStringLiteral("pop.example.org"));
        QVERIFY(w->CheckThisOne->isChecked());
        QVERIFY(w->IPServerPOP->isReadOnly());
        w->close();
        QCOMPARE(fileBytes(), before);
        QVERIFY(!state.CheckAccount);
        QVERIFY(timer1.isActive());
    }

    // Clicking "Work" selects index 1, and the accept rewrites only that record. The untouched
    // password still deciphers to "secret", and the renamed line stays selected.
    void modifyReplacesTheSelectedRecord() {
        const QStringList before{record(QStringLiteral("Home")), record(QStringLiteral("Work")),
                                 record(QStringLiteral("Club"))};
        store(before);
        TForm3* w = open();
        clickLine(w->ListBox1, QStringLiteral("Work"));
        QCOMPARE(w->Selected(), 1);
        click(w->Modify1);
        typeInto(w->IPServerName, QStringLiteral("Job"));
        typeInto(w->IPServerPort, QStringLiteral("995"));
        click(w->Button1);
        QVERIFY(messages.isEmpty());
        const QStringList records = stored();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0), before.at(0));
        const AccountRecord job = TakePara(records.at(1));
        QCOMPARE(job.AccountName, QStringLiteral("Job"));
        QCOMPARE(job.PortText, QStringLiteral("995"));
        QCOMPARE(CryptMe(QStringLiteral("D"), job.CipheredPassword), QStringLiteral("secret"));
        QCOMPARE(records.at(2), before.at(2));
        QCOMPARE(w->Selected(), 1);
        QCOMPARE(w->ListBox1->currentItem()->text(), QStringLiteral("Job"));
        w->close();
        QVERIFY(state.CheckAccount);
    }

    // Each accept enciphers the password afresh, so even an unchanged record is written with a
    // different string.
    void modifyUnchangedReEnciphersThePassword() {
        const QString original = record(QStringLiteral("Home"));
        store({original});
        TForm3* w = open();
        // A fresh random seed matches the old one once in 256 tries; a few rounds make that negligible.
        QString now = original;
        // The loop stops as soon as the stored record differs from the original.
        for (int round = 0; round < 4 && now == original; ++round) {
            click(w->Modify1);
            click(w->Button1);
            now = stored().value(0);
        }
        QVERIFY(now != original);
        QCOMPARE(CryptMe(QStringLiteral("D"), TakePara(now).CipheredPassword), QStringLiteral("secret"));
        QCOMPARE(TakePara(now).PopServer, TakePara(original).PopServer);
    }

    // Unlike the field errors during an add, a refused modify returns to browsing with the record
    // as it was.
    void modifyRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << ""
                               << "You must specify a server name";
        QTest::newRow("another's name") << "Work"
                                        << " You cannot modify it because another entry have to same name";
    }
    void modifyRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        const QByteArray before = fileBytes();
        TForm3* w = open();
        click(w->Modify1);
        typeInto(w->IPServerName, name);
        click(w->Button1);
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(fileBytes(), before);
        QCOMPARE(w->Mode(), TForm3::TMode::Browsing);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Home"));
    }

    // A record keeping its own name is not treated as clashing with itself.
    void keepingItsOwnNameIsAccepted() {
        store({record(QStringLiteral("Home"))});
        TForm3* w = open();
        click(w->Modify1);
        typeInto(w->IPTrueName, QStringLiteral("Jane"));
        click(w->Button1);
        QVERIFY(messages.isEmpty());
        QCOMPARE(TakePara(stored().value(0)).FullName, QStringLiteral("Jane"));
    }

    // Only the line that equals "Home" is removed, not "HomeOffice". The remaining records are
    // renumbered, so the Account3 key disappears, and the first record is shown afterwards.
    void deleteRemovesOnlyTheExactName() {
        store({record(QStringLiteral("HomeOffice")), record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        TForm3* w = open();
        clickLine(w->ListBox1, QStringLiteral("Home"));
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Home"));
        click(w->Button1);
        QCOMPARE(questions, QStringList{"Delete the account \"Home\"?"});
        const QStringList records = stored();
        QCOMPARE(records.size(), 2);
        QCOMPARE(TakePara(records.at(0)).AccountName, QStringLiteral("HomeOffice"));
        QCOMPARE(TakePara(records.at(1)).AccountName, QStringLiteral("Work"));
        QVERIFY(!ini().ValueExists(QStringLiteral("Accounts"), QStringLiteral("Account3")));
        QCOMPARE(w->ListBox1->count(), 2);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("HomeOffice"));
        w->close();
        QVERIFY(state.CheckAccount);
    }

    // Arrow keys and End move the selection and the fields together. In browsing mode Button1 is
    // Delete and acts on the record shown.
    void keysMoveTheRecordShownAndDeleteTakesIt() {
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work")), record(QStringLiteral("Club"))});
        TForm3* w = open();
        w->ListBox1->setFocus();
        QTest::keyClick(w->ListBox1, Qt::Key_Down);
        QCOMPARE(w->ListBox1->currentRow(), 1);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Work"));
        QCOMPARE(w->Selected(), 1);
        QTest::keyClick(w->ListBox1, Qt::Key_End);
        QCOMPARE(w->IPServerName->text(), QStringLiteral("Club"));
        click(w->Button1);
        QCOMPARE(questions, QStringList{"Delete the account \"Club\"?"});
        const QStringList records = stored();
        QCOMPARE(records.size(), 2);
        QCOMPARE(TakePara(records.at(0)).AccountName, QStringLiteral("Home"));
        QCOMPARE(TakePara(records.at(1)).AccountName, QStringLiteral("Work"));
    }

    // The list is disabled during an edit so the selection cannot change under it. Only the first
    // record gets the new POP server.
    void listStandsStillWhileEditing() {
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        TForm3* w = open();
        click(w->Modify1);
        QVERIFY(!w->ListBox1->isEnabled());
        typeInto(w->IPServerPOP, QStringLiteral("mail.home"));
        click(w->Button1);
        QVERIFY(w->ListBox1->isEnabled());
        QCOMPARE(TakePara(stored().value(0)).PopServer, QStringLiteral("mail.home"));
        QCOMPARE(TakePara(stored().value(1)).PopServer, QStringLiteral("pop.example.org"));
    }

    // A "no" answer asks exactly once, writes nothing and leaves CheckAccount false.
    void deleteAnsweredNoKeepsTheAccount() {
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        const QByteArray before = fileBytes();
        answer = false;
        TForm3* w = open();
        click(w->Button1);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(fileBytes(), before);
        QCOMPARE(w->ListBox1->count(), 2);
        w->close();
        QVERIFY(!state.CheckAccount);
    }

    void focusLeavesTheButtonAfterAccept_data() {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("modify") << false;
    }
    // After a save, focus moves to the list. A following Space press therefore asks no delete
    // question, and the list keeps 3 records after an add or 2 after a modify.
    void focusLeavesTheButtonAfterAccept() {
        QFETCH(bool, adding);
        store({record(QStringLiteral("Home")), record(QStringLiteral("Work"))});
        TForm3* w = open();
        click(adding ? w->Button2 : w->Modify1);
        typeInto(w->IPServerName, QStringLiteral("Club"));
        click(w->Button1);
        QVERIFY(messages.isEmpty());
        QCOMPARE(w->Button1->text(), QStringLiteral("Delete"));
        // "Delete" now stands where "Accept" was: the key that accepted must not press it.
        QVERIFY(w->focusWidget() != w->Button1);
        QCOMPARE(w->focusWidget(), w->ListBox1);
        QTest::keyClick(w->focusWidget(), Qt::Key_Space);
        QVERIFY(questions.isEmpty());
        QCOMPARE(stored().size(), adding ? 3 : 2);
    }

    void unwritableFileIsReportedAndNothingChanges_data() {
        QTest::addColumn<int>("action"); // 0 add, 1 modify, 2 delete
        QTest::newRow("add") << 0;
        QTest::newRow("modify") << 1;
        QTest::newRow("delete") << 2;
    }
    // The window is opened first and the file swapped for a folder afterwards, so loading succeeds
    // but every save fails. The one message, the record list still holding only "Home", Changed()
    // false and CheckAccount false all show the failed save was not applied.
    void unwritableFileIsReportedAndNothingChanges() {
        QFETCH(int, action);
        store({record(QStringLiteral("Home"))});
        TForm3* w = open();
        // A folder where the file should be: the save can't replace it (also as root).
        QVERIFY(QFile::remove(iniPath()));
        QVERIFY(QDir().mkpath(iniPath()));
        if (action == 2) {
            // Delete relies on answer still being true, so the confirmation passes and the write
            // is really attempted.
            click(w->Button1);
        } else {
            click(action == 0 ? w->Button2 : w->Modify1);
            typeInto(w->IPServerName, QStringLiteral("Club"));
            click(w->Button1);
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().endsWith(QStringLiteral("could not be written.")), qPrintable(messages.first()));
        QCOMPARE(w->Records().size(), 1);
        QCOMPARE(AccountList::NameOf(w->Records().first()), QStringLiteral("Home"));
        QVERIFY(!w->Changed());
        w->close();
        QVERIFY(!state.CheckAccount);
    }

    // With no records, Modify does not leave browsing and Delete writes nothing; the settings file
    // is never even created. Close still restarts the timer.
    void emptyListOffersOnlyAdd() {
        TForm3* w = open();
        QCOMPARE(w->ListBox1->count(), 0);
        click(w->Modify1);
        QCOMPARE(w->Mode(), TForm3::TMode::Browsing);
        click(w->Button1);
        QVERIFY(!QFile::exists(iniPath()));
        w->close();
        QVERIFY(!state.CheckAccount);
        QVERIFY(timer1.isActive());
    }
};

// QTEST_MAIN creates a QApplication here, which the real widgets need.
QTEST_MAIN(TestAccountsWindow)
#include "tst_accountswindow.moc"
