// SPDX-License-Identifier: GPL-3.0-or-later
// Escape leaves every window, Enter takes the obvious action, and the first focus never rests on "Cancel".
#include "appearance/CalendarWindow.h"
#include "appearance/SkinChooserWindow.h"
#include "core/MainState.h"
#include "mailwindows/MailViewerWindow.h"
#include "mailwindows/SendMessageWindow.h"
#include "platform/FakeDialer.h"
#include "setup/AccountsWindow.h"
#include "setup/MainSetupWindow.h"
#include "utilities/ClockSyncWindow.h"
#include "utilities/FtpClientWindow.h"
#include "utilities/TraceRouteWindow.h"
#include "utilities/WhoisWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>

namespace {

// Every window under test, made from the same state and timer.
struct Windows {
    // The temporary folder serves as the program folder and is removed with Windows, so a settings
    // file written in one test never reaches the next.
    QTemporaryDir dir;
    core::MainState state;
    QTimer timer1;
    platform::FakeDialer dialer;
    // Main setup and the skin chooser get hooks that append their texts here, so no modal message
    // box stops the test.
    QStringList messages; // what a window would have shown in a message box

    // AppDir needs the trailing slash because the windows add file names straight onto it; the
    // Plain folder and the chosen skin name match, so the skin chooser has an entry to select.
    Windows() {
        state.AppDir = dir.path() + u'/';
        QDir().mkpath(dir.path() + QStringLiteral("/Skins/Plain"));
        state.SkinText.Text = QStringLiteral("Plain");
    }
    // Main setup asks the dialer for its entries on a worker; the dialer must outlive that question, as the
    // program's own does.
    ~Windows() { QThreadPool::globalInstance()->waitForDone(); }
    // Mervo.ini does not exist in a fresh folder, so finding it shows that main setup saved its
    // settings.
    QString ini() const { return dir.filePath(QStringLiteral("Mervo.ini")); }

    // Builds the named window; an unknown name makes map::at throw std::out_of_range. Each window
    // deletes itself on close, so a QPointer to it turns null after closing, and it is shown and
    // activated so that key clicks reach it.
    QWidget* make(const QString& name) {
        const std::map<QString, std::function<QWidget*()>> makers{
            {QStringLiteral("accounts"),
             [this] {
                 return new setup::TForm3(state, &timer1);
             }},
            {QStringLiteral("main setup"),
             [this] {
                 auto* form = new setup::TForm2(state, &timer1, nullptr, &dialer);
                 form->ShowMessage = [this](QWidget*, const QString& text) {
                     messages << text;
                 };
                 return form;
             }},
            {QStringLiteral("calendar"),
             [] {
                 return new appearance::TForm9;
             }},
            {QStringLiteral("skin chooser"),
             [this] {
                 auto* form = new appearance::TForm22(state, &timer1, [] {});
                 form->ShowMessage = form->ShowWarning = [this](QWidget*, const QString& text) {
                     messages << text;
                 };
                 return form;
             }},
            {QStringLiteral("viewer"),
             [] {
                 return new mailwindows::TForm5;
             }},
            {QStringLiteral("send"),
             [this] {
                 return new mailwindows::TForm8(state);
             }},
            {QStringLiteral("clock"),
             [this] {
                 return new utilities::TForm6(state);
             }},
            {QStringLiteral("whois"),
             [this] {
                 return new utilities::TForm24(state);
             }},
            {QStringLiteral("trace route"),
             [this] {
                 return new utilities::TForm23(state);
             }},
            {QStringLiteral("ftp"),
             [this] {
                 return new utilities::TForm19(state);
             }},
        };
        QWidget* window = makers.at(name)();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->activateWindow();
        return window;
    }
};

// Where a key goes: the control with the focus, as the user's key would.
QWidget* keyTarget(QWidget* window) {
    QWidget* focus = window->focusWidget();
    // Falls back to the window itself when no child has the focus yet.
    return focus ? focus : window;
}

// True both when the window was deleted and when it was only hidden, so a window that hides on
// Escape also passes.
bool gone(const QPointer<QWidget>& window) {
    return !window || !window->isVisible();
}

} // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT

private slots:
    void escapeLeavesEveryWindow_data() {
        QTest::addColumn<QString>("window");
        // The names must match the keys in Windows::make, or make throws.
        for (const char* name : {"accounts", "main setup", "calendar", "skin chooser", "viewer", "send", "clock",
                                 "whois", "trace route", "ftp"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void escapeLeavesEveryWindow() {
        QFETCH(QString, window);
        Windows windows;
        QPointer<QWidget> shown = windows.make(window);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QTest::keyClick(keyTarget(shown), Qt::Key_Escape);
        QTRY_VERIFY(gone(shown));
        // Deletes a window that Escape only hid; if it was already deleted, data() is null and the
        // delete does nothing.
        delete shown.data();
    }

    // A line edit passes Escape up as well: the window still closes from inside a field.
    void escapeFromAFieldCancelsMainSetup() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("main setup"));
        auto* edit = shown->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(gone(shown));
        // The settings file can only exist if this window saved it, so its absence shows that
        // Escape cancelled.
        QVERIFY2(!QFile::exists(windows.ini()), "Escape must not write the settings");
    }

    void enterAcceptsMainSetupButNotOnCancel() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("main setup"));
        // Button2 is this window's Cancel button.
        auto* cancel = shown->findChild<QPushButton*>(QStringLiteral("Button2"));
        QVERIFY(cancel);
        QVERIFY2(shown->focusWidget() != cancel, "the first focus is on Cancel");
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_VERIFY(gone(shown));
        QVERIFY2(!QFile::exists(windows.ini()), "Enter on Cancel accepted");

        // The first window is gone and no file was written, so an ini file found after this step
        // can only come from Enter in the field.
        shown = windows.make(QStringLiteral("main setup"));
        auto* edit = shown->findChild<QLineEdit*>();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(gone(shown));
        QVERIFY2(QFile::exists(windows.ini()), "Enter did not accept");
    }

    void accountsEnterAcceptsAndEscapeCancelsTheEdit() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("accounts"));
        auto* form = qobject_cast<setup::TForm3*>(shown);
        // Button2 starts a new account edit; Escape must end that edit, leave the name field
        // read-only, add no entry and keep the window open.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QTest::keyClicks(form->IPServerName, QStringLiteral("Home"));
        QTest::keyClick(form->IPServerName, Qt::Key_Escape);
        QVERIFY2(form->isVisible(), "Escape during an edit closed the window");
        QVERIFY(form->IPServerName->isReadOnly());
        QCOMPARE(form->ListBox1->count(), 0);

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QTest::keyClicks(form->IPServerName, QStringLiteral("Home"));
        QTest::keyClicks(form->IPServerPOP, QStringLiteral("pop.example.org"));
        QTest::keyClicks(form->IPUserName, QStringLiteral("me"));
        // Return in the last field accepts the edit, which adds exactly one entry.
        QTest::keyClick(form->IPUserName, Qt::Key_Return);
        QCOMPARE(form->ListBox1->count(), 1);

        // The delete question comes with "No" as its default: Enter keeps the account.
        QString defaultText;
        // The delete question is modal, so the mouse click on Button1 blocks in its event loop;
        // this zero-delay timer runs inside that loop, records the default button's text and
        // presses Return. If no modal box is found, defaultText stays empty and the comparison
        // fails.
        QTimer::singleShot(0, this, [&defaultText] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // Removing '&' drops the shortcut marker, so "&No" compares equal to "No".
        QCOMPARE(defaultText.remove(u'&'), QStringLiteral("No"));
        QCOMPARE(form->ListBox1->count(), 1);
        // With the edit finished, Escape from the list now closes the window.
        QTest::keyClick(form->ListBox1, Qt::Key_Escape);
        QTRY_VERIFY(gone(shown));
    }

    void skinChooserEnterTakesTheSkin() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("skin chooser"));
        auto* list = shown->findChild<QListWidget*>(QStringLiteral("ListBox1"));
        QVERIFY(list);
        list->setFocus();
        // The skin in force is chosen: taking it changes nothing and leaves.
        QVERIFY(list->currentItem());
        // The current item is "Plain", the skin set in Windows and created on disk.
        QCOMPARE(list->currentItem()->text(), windows.state.SkinText.Text);
        windows.messages.clear(); // the bare test skin's own complaint on opening
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(gone(shown));
        // Taking the skin already in force must leave without any further message.
        QCOMPARE(windows.messages, QStringList{});
    }

    // A size out of range stops the trace at its first check: the message proves Enter asked for a trace.
    void traceRouteHostBoxEnterStartsTheTrace() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("trace route"));
        auto* form = qobject_cast<utilities::TForm23*>(shown);
        QStringList messages;
        form->ShowMessage = [&messages](QWidget*, const QString& text) {
            messages << text;
        };
        // "x" fails the size check, so the trace stops before it reaches the host.
        form->edtSize->setText(QStringLiteral("x"));
        form->HostEdit->setFocus();
        QTest::keyClick(form->HostEdit, Qt::Key_Return);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QStringLiteral("is not a size")));
        // After the message the window stays open for a corrected entry.
        QVERIFY(form->isVisible());
        form->close();
    }

    void ftpLocalFolderRowEnterEntersIt() {
        Windows windows;
        QPointer<QWidget> shown = windows.make(QStringLiteral("ftp"));
        auto* form = qobject_cast<utilities::TForm19*>(shown);
        // A real subfolder is created so that ChangeLocalDir lists a row named "inner"; the loop
        // stops at the first row that matches.
        QVERIFY(QDir(windows.dir.path()).mkpath(QStringLiteral("inner")));
        form->ChangeLocalDir(windows.dir.path());
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < form->lvLocal->topLevelItemCount() && !row; ++i)
            if (form->lvLocal->topLevelItem(i)->text(0) == QStringLiteral("inner"))
                row = form->lvLocal->topLevelItem(i);
        QVERIFY(row);
        form->lvLocal->setFocus();
        form->lvLocal->setCurrentItem(row);
        QTest::keyClick(form->lvLocal, Qt::Key_Return);
        // QTRY_VERIFY polls, so the check also passes when the folder change happens in a later
        // event.
        QTRY_VERIFY(form->LocalDir().endsWith(QStringLiteral("/inner")));
        form->close();
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
