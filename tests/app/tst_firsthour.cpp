// SPDX-License-Identifier: GPL-3.0-or-later
// What a new user meets first: a start without accounts, a check that could not count every account, and
// the dial-up item with no entry chosen. The main window is wired as the program wires it.
#include "MainFormFakes.h"
#include "TestSupport.h"
#include "app/Openers.h"
#include "platform/TrayIcon.h"
#include "setup/AccountsWindow.h"
#include "widgets/MagicHints.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using namespace mainwindow;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Builds one "AccountN=" line of '|'-separated fields for the [Accounts] section; the password
// field is CryptMe's output for "pw", and only the name differs between lines.
QByteArray accountLine(int n, const QString& name) {
    return "Account" + QByteArray::number(n) + "=" +
           (name + QStringLiteral("|pop.example|user|") + CryptMe(QStringLiteral("E"), QStringLiteral("pw")) +
            QStringLiteral("|110|1|30|smtp|me@example|Me"))
               .toUtf8() +
           "\n";
}

// Icons are compared by their 16x16 images, since two QIcon objects cannot be compared for what
// they draw.
QImage picture(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

// Holds the doubles and the main window for one test; leaving its scope deletes the window, which
// lets a second Rig start on the same folder.
struct Rig {
    Doubles doubles;
    // What the window offered the user, answered "Yes" when yes is set.
    std::shared_ptr<QStringList> offers = std::make_shared<QStringList>();
    bool yes = true;
    std::unique_ptr<TMainForm> form;

    // Offer stands in for the question box: it records the text and, when yes is set, answers at
    // once, so a test can check the result right after the click. The hour-long interval keeps the
    // tick from firing by itself; tests call Timer1Timer directly.
    void start(const QString& dir) {
        MainServices services = doubles.services();
        services.Offer = [this](const QString& text, std::function<void()> onYes) {
            offers->append(text);
            if (yes)
                onYes();
        };
        form = std::make_unique<TMainForm>(dir + u'/', std::move(services));
        app::GiveOpeners(*form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Timer1->setInterval(3600 * 1000);
    }
};

// Closing deletes the accounts window, and the test waits for Form3 to go null; run after every
// test so a window opened by one test cannot leak into the next.
void closeAccountsWindow() {
    if (setup::Form3)
        setup::Form3->close();
    QTRY_VERIFY(setup::Form3 == nullptr);
}

} // namespace

class TestFirstHour : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeAccountsWindow(); }

    // The first start without accounts says so and opens the accounts window; the next start does not.
    void firstStartOffersTheAccountsWindowOnce() {
        // The folder outlives both Rigs, so the second start reads the file the first one wrote.
        QTemporaryDir dir;
        {
            Rig rig;
            rig.start(dir.path());
            QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("No account yet"));
            QCOMPARE(rig.form->MyTrayIcon->Icon().toolTip(), QStringLiteral("Mervo: No account yet"));
            QTRY_VERIFY(setup::Form3 != nullptr);
            QTRY_VERIFY(setup::Form3->isVisible());
            QCOMPARE(setup::Form3->windowTitle(), QStringLiteral("Accounts Setup"));
            // The tick stands still while it is open, as when the menu opens it.
            QVERIFY(!rig.form->Timer1->isActive());
            closeAccountsWindow();
            // This flag, written when the offer is made, is what keeps the next start from
            // offering again.
            QVERIFY(readFile(dir.filePath(QStringLiteral("Mervo.ini"))).contains("AccountsSetupOffered=1"));
        }
        Rig again;
        again.start(dir.path());
        // Gives a deferred opening time to happen before the test asserts that none did.
        QTest::qWait(200);
        QVERIFY(setup::Form3 == nullptr);
        QCOMPARE(again.form->TextMsgCount->text(), QStringLiteral("No account yet"));
    }

    // A file that already holds accounts is no first start: nothing opens, and the count is a count.
    void startWithAccountsOpensNothing() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Accounts]\n" + accountLine(1, QStringLiteral("home")));
        Rig rig;
        rig.start(dir.path());
        QTest::qWait(200);
        QVERIFY(setup::Form3 == nullptr);
        QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("0 Msgs"));
    }

    // Deleting the last account in the accounts window leaves the label saying so, not an old count.
    void lastAccountGoneSaysSo() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")),
                  "[Main]\nAccountsSetupOffered=1\n[Accounts]\n" + accountLine(1, QStringLiteral("home")));
        Rig rig;
        rig.start(dir.path());
        // The file loses its only account while the window runs; CheckAccount makes the directly
        // called tick read the accounts again.
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nAccountsSetupOffered=1\n[Accounts]\n");
        rig.form->CheckAccount = true;
        rig.form->Timer1Timer();
        QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("No account yet"));
    }

    // Two accounts, the second always refused: with the first counted at 3 the label shows "3?
    // Msgs"; with neither counted it shows "Not checked".
    void failedCheckIsShownWhereTheCountIs_data() {
        QTest::addColumn<bool>("oneCounted");
        QTest::addColumn<QString>("count");
        QTest::newRow("one of two counted") << true << "3? Msgs";
        QTest::newRow("none counted") << false << "Not checked";
    }
    void failedCheckIsShownWhereTheCountIs() {
        QFETCH(bool, oneCounted);
        QFETCH(QString, count);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nOnlyMsgCount=1\n[Accounts]\n" +
                                                                 accountLine(1, QStringLiteral("home")) +
                                                                 accountLine(2, QStringLiteral("work")));
        Rig rig;
        rig.start(dir.path());
        const QImage resting = picture(rig.form->MyTrayIcon->CurrentIcon());
        QCOMPARE(resting, picture(platform::TrayIcon::DrawMailIcons().first()));

        // Connected, with the countdown at its end, this tick starts a check; HeldRunner keeps it
        // pending until finish() is called.
        rig.form->IsConnected = true;
        rig.form->Countdown = rig.form->IntervalTicks;
        rig.form->Timer1Timer();
        QVERIFY(rig.doubles.runner->running());
        MailboxReport good;
        good.LoggedIn = oneCounted;
        good.Count = 3;
        if (!oneCounted)
            good.Error = QStringLiteral("Connection refused");
        MailboxReport refused;
        refused.Error = QStringLiteral("-ERR [AUTH] Authentication failed.");
        // Reports come back in account order: home, then work.
        rig.doubles.runner->finish({good, refused});

        QCOMPARE(rig.form->TextMsgCount->text(), count);
        const QString failure = QStringLiteral("work: -ERR [AUTH] Authentication failed.");
        // TextDNS shows the first failure prefixed with its account name; when both fail it shows
        // the first one and "(+1 more)".
        QCOMPARE(rig.form->TextDNS->text(),
                 oneCounted ? failure : QStringLiteral("home: Connection refused (+1 more)"));
        QVERIFY(rig.form->MyTrayIcon->Icon().toolTip().startsWith(QStringLiteral("Mervo: ") + count + u'\n'));
        QCOMPARE(picture(rig.form->MyTrayIcon->CurrentIcon()), picture(platform::TrayIcon::DrawFailedIcon()));
        QVERIFY(picture(platform::TrayIcon::DrawFailedIcon()) != resting);

        // Pointing at the count shows why, without a click.
        widgets::TMagicHints* hints = rig.form->MagicHints1;
        QVERIFY(!hints->isVisible());
        // Moving onto another label first makes the next move an entry into TextMsgCount.
        QTest::mouseMove(rig.form->IPTime, rig.form->IPTime->rect().center());
        QTest::mouseMove(rig.form->TextMsgCount, rig.form->TextMsgCount->rect().center());
        QTRY_VERIFY(hints->isVisible());
        QVERIFY2(hints->Text().contains(failure), qPrintable(hints->Text()));

        // A later check that counts everything puts the address, the plain count and the usual icon back.
        rig.form->Countdown = rig.form->IntervalTicks;
        rig.form->Timer1Timer();
        MailboxReport fine;
        fine.LoggedIn = true;
        fine.Count = 2;
        rig.doubles.runner->finish({fine, fine});
        QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("4 Msgs"));
        QCOMPARE(rig.form->TextDNS->text(), rig.form->LocalAddress);
        QCOMPARE(picture(rig.form->MyTrayIcon->CurrentIcon()), resting);
    }

    // Pointing at a label with nothing to say shows no empty box.
    void pointingWithoutAHintShowsNothing() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Accounts]\n" + accountLine(1, QStringLiteral("home")));
        Rig rig;
        rig.start(dir.path());
        QTest::mouseMove(rig.form->TextMsgCount, rig.form->TextMsgCount->rect().center());
        QTest::qWait(100);
        QVERIFY(!rig.form->MagicHints1->isVisible());
    }

    void dialUpWithoutAnEntryOffersMainSetup_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void dialUpWithoutAnEntryOffersMainSetup() {
        QFETCH(bool, yes);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Accounts]\n" + accountLine(1, QStringLiteral("home")));
        Rig rig;
        rig.yes = yes;
        int setups = 0;
        // The dialer has an entry, but the file names none, so the menu item must offer main setup
        // instead of dialling.
        rig.doubles.dialer->Entries = {QStringLiteral("Provider")};
        rig.start(dir.path());
        // The second callable counts how often main setup is opened, so the test can check the
        // effect of the answer without opening the real window.
        rig.form->Openers.MainSetUp = {[] { return false; },
                                       [&setups] {
                                           ++setups;
                                       }};
        clickMenuItem(rig.form->PopupMenu1, rig.form->ConnecttoInternetwithRAS2);
        QTRY_COMPARE(rig.offers->size(), 1);
        QVERIFY2(rig.offers->first().contains(QStringLiteral("No dial-up connection is chosen")),
                 qPrintable(rig.offers->first()));
        QVERIFY(rig.offers->first().contains(QStringLiteral("Main setup")));
        QCOMPARE(setups, yes ? 1 : 0);
        // Nothing was dialled.
        QTest::qWait(1200);
        QVERIFY(rig.doubles.dialer->Dialled.isEmpty());
        QVERIFY(!rig.form->InAsyncNow);
    }
};

QTEST_MAIN(TestFirstHour)
#include "tst_firsthour.moc"
