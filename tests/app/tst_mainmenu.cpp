// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at work, headless: the tray menu clicked item by item, the labels clicked and right-clicked,
// a check held on the "worker" while the menu is looked at, blinking, stay on top and hiding.
#include "MainFormFakes.h"
#include "TestSupport.h"
#include "app/Openers.h"
#include "platform/TrayIcon.h"
#include "widgets/MagicHints.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using namespace mainwindow;
using testsupport::writeFile;

namespace {
// Builds one "AccountN=" line of pipe-separated fields. The account name comes first and the
// password is passed through CryptMe with the key "E". Every other field is fixed, so
// accountLine(1, "home") describes an account named "home" on the test host.
QByteArray accountLine(int n, const QString& name) {
    return "Account" + QByteArray::number(n) + "=" +
           (name + QStringLiteral("|pop.example|user|") + CryptMe(QStringLiteral("E"), QStringLiteral("pw")) +
            QStringLiteral("|110|1|30|smtp|me@example|Me"))
               .toUtf8() +
           "\n";
}

// The menu items that open a window given by the program's entry, and the opener each one asks.
struct WindowItem {
    // The objectName of the QAction in the tray menu, looked up with findChild.
    const char* item;
    // A pointer to a member of WindowOpeners, so one loop over the table can set or clear any
    // item's opener through Openers.*opener.
    WindowOpener WindowOpeners::*opener;
};
// A row's place in this table is its index, and that index is the "window" column of the
// data-driven test below.
constexpr WindowItem kWindowItems[] = {
    {"ChangeSkin1", &WindowOpeners::ChangeSkin},
    {"ChangeColor1", &WindowOpeners::ChangeColor},
    {"ZanFTP1", &WindowOpeners::ZanFTP},
    {"ZanCQMessages1", &WindowOpeners::ZanCQMessages},
    {"Chat1", &WindowOpeners::Chat},
    {"TraceRoute1", &WindowOpeners::TraceRoute},
    {"SynchroniseClock2", &WindowOpeners::SynchroniseClock},
    {"Whoisquery1", &WindowOpeners::Whoisquery},
    {"YearCalendar1", &WindowOpeners::YearCalendar},
    {"About1", &WindowOpeners::About},
};

// A shown main window over doubles; the real one-second timer is slowed so that the test owns the ticks.
struct Rig {
    QTemporaryDir dir;
    Doubles doubles;
    std::unique_ptr<TMainForm> form;

    // Whatever ini text is given, an [Accounts] section with the single account "home" is appended
    // after it. With the default empty text the file begins with a blank line followed by that
    // section.
    explicit Rig(const QByteArray& ini = {}) {
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")),
                  ini + "\n[Accounts]\n" + accountLine(1, QStringLiteral("home")));
        form = std::make_unique<TMainForm>(dir.path() + u'/', doubles.services());
        // Wired as the program wires it.
        app::GiveOpeners(*form);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("main window not exposed");
        // The interval is slowed only after show(). The timer stays active, so isActive checks
        // still hold, but within a test it never fires on its own. Ticks come only from tick().
        form->Timer1->setInterval(3600 * 1000);
    }
    // Calls the timer's slot directly and synchronously n times, so a test knows exactly how many
    // ticks have passed.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            form->Timer1Timer();
    }
    // Makes a check start on this tick and leaves it running.
    void startCheck() {
        // With Countdown at IntervalTicks and the connection marked as up, the very next tick
        // starts a check. The runner double must then report a check in progress.
        form->Countdown = form->IntervalTicks;
        form->IsConnected = true;
        tick();
        QVERIFY(doubles.runner->running());
    }
    // Hands the runner one report that is logged in, with the given count and a single header of
    // date, sender and subject, and ends the check with it.
    void finishCheck(int count) {
        MailboxReport report;
        report.LoggedIn = true;
        report.Count = count;
        report.Headers = {
            {QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0100"), QStringLiteral("Ann"), QStringLiteral("Hello")}};
        doubles.runner->finish({report});
    }
};
} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT
private slots:
    // Every entry is "objectName:text", with "-" standing for a separator. Texts are compared
    // exactly, including the trailing space of the read-mails item.
    void menuItemsInOrder() {
        Rig rig;
        const QStringList expected{"ShowMervo1:Show Mervo",
                                   "HideMervo1:Hide Mervo",
                                   "StayonTop1:Stay on Top",
                                   "StopblinkTrayIcon1:Blink Tray Icon",
                                   "N7:-",
                                   "ChangeSkin1:Change Skin",
                                   "ChangeColor1:Change Skin Hue Color",
                                   "N2:-",
                                   "CheckmailNow1:Check mail now !",
                                   "Readmails1:Read - Send mails ",
                                   "RunMailsprogram1:Run Mails program",
                                   "N4:-",
                                   "InternetUtils1:Internet Utilities",
                                   "N1:-",
                                   "MainSetUp1:Main setup",
                                   "Accountssetup1:Mail accounts setup",
                                   "N3:-",
                                   "YearCalendar1:Calendar",
                                   "N5:-",
                                   "Help1:Help",
                                   "About1:About",
                                   "N6:-",
                                   "Exit1:Exit"};
        const QStringList utilities{"ConnecttoInternetwithRAS2:Connect to Internet with Dial-up connection",
                                    "N8:-",
                                    "ZanFTP1:ZanFTP",
                                    "ZanCQMessages1:ZanICQ Messages",
                                    "Chat1:Chat",
                                    "TraceRoute1:Trace Route",
                                    "SynchroniseClock2:Synchronise Clock",
                                    "Whoisquery1:Whois query"};
        // Lists a menu's actions in the order the menu holds them, so this comparison checks their
        // order as well as their names and texts.
        auto describe = [](QMenu* menu) {
            QStringList out;
            for (QAction* a : menu->actions())
                out.append(a->objectName() + u':' + (a->isSeparator() ? QStringLiteral("-") : a->text()));
            return out;
        };
        QCOMPARE(describe(rig.form->PopupMenu1), expected);
        QCOMPARE(describe(rig.form->InternetUtils1->menu()), utilities);
        // The tray icon's context menu is the same popup as the window's menu. Its tooltip is
        // "Mervo: " followed by whatever the message-count label shows.
        QCOMPARE(rig.form->MyTrayIcon->Icon().contextMenu(), rig.form->PopupMenu1);
        QCOMPARE(rig.form->MyTrayIcon->Icon().toolTip(), QStringLiteral("Mervo: ") + rig.form->TextMsgCount->text());
    }

    // An opener is a pair: a function telling whether the window is open, and one that opens it.
    // The menu calls the second only while the first returns false. The first click sets open to
    // true, so the second click must leave the count at 1.
    void itemsOfLaterWindowsOpenTheirWindowOnce() {
        Rig rig;
        int opened = 0;
        bool open = false;
        rig.form->Openers.ZanFTP = {[&] { return open; },
                                    [&] {
                                        ++opened;
                                        open = true;
                                    }};
        clickMenuItem(rig.form->PopupMenu1, rig.form->ZanFTP1);
        QCOMPARE(opened, 1);
        clickMenuItem(rig.form->PopupMenu1, rig.form->ZanFTP1);
        QCOMPARE(opened, 1); // already open: nothing
    }

    // Every other window's opener counts its calls, so an item wired to the wrong window shows, and an
    // item whose own opener is empty must neither call one nor fail.
    void itemsWithoutAWindowDoNothing_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(std::size(kWindowItems)); ++i)
            QTest::newRow(kWindowItems[i].item) << QString::fromLatin1(kWindowItems[i].item) << i;
    }
    // Each row empties the opener of its own item and gives every other item a recorder. Clicking
    // the item must then call no recorder, keep the main window shown and bring up no new visible
    // top-level window. Giving the item back a recorder named "own" must record exactly that name.
    // This proves the item reaches its own opener and no other.
    void itemsWithoutAWindowDoNothing() {
        QFETCH(QString, item);
        QFETCH(int, window);
        Rig rig;
        QStringList called;
        const auto recordedAs = [&called](const QString& name) {
            return WindowOpener{{}, [&called, name] {
                                    called << name;
                                }};
        };
        for (int i = 0; i < int(std::size(kWindowItems)); ++i)
            rig.form->Openers.*kWindowItems[i].opener =
                i == window ? WindowOpener{} : recordedAs(QLatin1String(kWindowItems[i].item));
        const QList<QWidget*> windowsBefore = QApplication::topLevelWidgets();
        auto* action = rig.form->findChild<QAction*>(item);
        QVERIFY(action);
        clickMenuItem(rig.form->PopupMenu1, action);
        QCOMPARE(called, QStringList());
        QVERIFY(rig.form->isVisible());
        // Every top-level window visible after the click must have existed before it, or must be
        // hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(windowsBefore.contains(w) || !w->isVisible(), qPrintable(w->objectName()));
        // The same item with its window given opens it.
        rig.form->Openers.*kWindowItems[window].opener = recordedAs(QStringLiteral("own"));
        clickMenuItem(rig.form->PopupMenu1, action);
        QCOMPARE(called, QStringList{QStringLiteral("own")});
    }

    // An account whose report carries only an error counts no messages. It turns the count label
    // to "Not checked" and adds a "Not checked:" line to the tooltip with "<account>: <error>".
    // The same failure text shows in the window hint and in the address label.
    void failedAccountsShowInTheTrayAndTheHint() {
        Rig rig;
        rig.startCheck();
        MailboxReport refused;
        refused.Error = QStringLiteral("-ERR [AUTH] Authentication failed.");
        rig.doubles.runner->finish({refused});
        // A failed account counts nothing, and it does not look like an empty mailbox.
        QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("Not checked"));
        const QString failure = QStringLiteral("home: -ERR [AUTH] Authentication failed.");
        QCOMPARE(rig.form->MyTrayIcon->Icon().toolTip(),
                 QStringLiteral("Mervo: Not checked\nNot checked:\n") + failure);
        QVERIFY2(rig.form->WindowHint().contains(failure), qPrintable(rig.form->WindowHint()));
        QCOMPARE(rig.form->TextDNS->text(), failure);

        // The next check that gets through clears it.
        rig.startCheck();
        // A later check that logs in and counts 3 leaves the tooltip at "Mervo: 3 Msgs" and
        // removes every "Not checked" from the hint.
        rig.finishCheck(3);
        QCOMPARE(rig.form->MyTrayIcon->Icon().toolTip(), QStringLiteral("Mervo: 3 Msgs"));
        QVERIFY(!rig.form->WindowHint().contains(QStringLiteral("Not checked")));
    }

    void skinProblemsAreReported_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("reported");
        QTest::newRow("a skin that is gone") << QByteArray("[Main]\nSkin=Gone\n") << true;
        // No skin chosen yet: the default skin, silently.
        QTest::newRow("none chosen") << QByteArray() << false;
    }
    // A skin named in the file but missing from the folder gives one reported problem that quotes
    // its name. No skin named gives none. The timer runs in either case.
    void skinProblemsAreReported() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, reported);
        Rig rig(ini);
        QCOMPARE(rig.doubles.problems->size(), reported ? 1 : 0);
        if (reported)
            QVERIFY2(rig.doubles.problems->first().contains(QStringLiteral("\"Gone\"")),
                     qPrintable(rig.doubles.problems->first()));
        QVERIFY(rig.form->Timer1->isActive());
    }

    // A button's click sound has a player of its own: it must not cut the new-mail chime.
    void buttonClicksPlayApartFromTheChime() {
        // The sound file only has to exist, so four bytes are written. The click must go to the
        // click-sound double and leave the chime's double untouched.
        Rig rig;
        const QString click = rig.form->AppDir + QStringLiteral("click.wav");
        writeFile(click, "RIFF");
        rig.form->MinimizeButton->SoundFile = click;
        QTest::mouseClick(rig.form->MinimizeButton, Qt::LeftButton, {}, rig.form->MinimizeButton->rect().center());
        QCOMPARE(rig.doubles.clickSound->played, QStringList{click});
        QVERIFY(rig.doubles.sound->played.isEmpty());
    }

    // Check Now does not start at once. With Countdown at 0 before the click, ticks one and two
    // start nothing and the third starts the first check, for the single account "home".
    void checkMailNowRunsOnTheThirdTick() {
        Rig rig;
        rig.form->IsConnected = true;
        rig.doubles.probe->address = QStringLiteral("10.0.0.1");
        rig.form->Countdown = 0;
        clickMenuItem(rig.form->PopupMenu1, rig.form->CheckmailNow1);
        rig.tick(2);
        QCOMPARE(rig.doubles.runner->starts, 0);
        rig.tick();
        QCOMPARE(rig.doubles.runner->starts, 1);
        QCOMPARE(rig.doubles.runner->requests.first().AccountName, QStringLiteral("home"));
    }

    // While a check runs, the timer is stopped and the date label reads "Check accounts...". The
    // four items that touch mail or settings are greyed, and the window and utility items stay
    // usable. Finishing with 2 messages enables the items again, restarts the timer and records 2
    // as LastTotal.
    void itemsDuringACheck() {
        Rig rig;
        QVERIFY(rig.form->CheckItemsEnabled());
        rig.startCheck();
        QVERIFY(!rig.form->Timer1->isActive());
        QCOMPARE(rig.form->IPDate->text(), QStringLiteral("Check accounts..."));
        for (QAction* item :
             {rig.form->CheckmailNow1, rig.form->Readmails1, rig.form->MainSetUp1, rig.form->Accountssetup1})
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        for (QAction* item : {rig.form->ShowMervo1, rig.form->HideMervo1, rig.form->StayonTop1, rig.form->ZanFTP1})
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
        // A greyed item does nothing when clicked.
        rig.form->Countdown = 50;
        // Countdown is set to 50 before this click; a greyed Check Now must leave it at 50.
        clickMenuItem(rig.form->PopupMenu1, rig.form->CheckmailNow1);
        QCOMPARE(rig.form->Countdown, 50);
        // "Stay on Top" works meanwhile.
        clickMenuItem(rig.form->PopupMenu1, rig.form->StayonTop1);
        QVERIFY(rig.form->KTop());

        rig.finishCheck(2);
        QVERIFY(rig.form->CheckItemsEnabled());
        QVERIFY(rig.form->Timer1->isActive());
        QCOMPARE(rig.form->TextMsgCount->text(), QStringLiteral("2 Msgs"));
        QCOMPARE(rig.form->LastTotal, 2);
    }

    // The read-mails opener is faked as a flag. With that window open, the check items are greyed
    // and the countdown is frozen. Five ticks past the interval and connected, three more ticks
    // start no check and do not move Countdown.
    void readMailsWindowHoldsTheItemsAndTheCountdown() {
        Rig rig;
        bool open = false;
        rig.form->Openers.Readmails = {[&] { return open; },
                                       [&] {
                                           open = true;
                                       }};
        clickMenuItem(rig.form->PopupMenu1, rig.form->Readmails1);
        QVERIFY(open);
        QVERIFY(!rig.form->CheckItemsEnabled());
        rig.form->IsConnected = true;
        rig.form->Countdown = rig.form->IntervalTicks + 5;
        rig.tick(3);
        QCOMPARE(rig.doubles.runner->starts, 0);
        QCOMPARE(rig.form->Countdown, rig.form->IntervalTicks + 5);
    }

    void setupWindowsStopTheTick_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("main setup") << "MainSetUp1";
        QTest::newRow("accounts setup") << "Accountssetup1";
    }
    // Only the Open halves are replaced here. Opening either setup window must call Open once and
    // stop Timer1, even though the fake shows nothing.
    void setupWindowsStopTheTick() {
        QFETCH(QString, item);
        Rig rig;
        int opened = 0;
        rig.form->Openers.MainSetUp.Open = [&] {
            ++opened;
        };
        rig.form->Openers.Accountssetup.Open = [&] {
            ++opened;
        };
        QVERIFY(rig.form->Timer1->isActive());
        clickMenuItem(rig.form->PopupMenu1, rig.form->findChild<QAction*>(item));
        QCOMPARE(opened, 1);
        QVERIFY(!rig.form->Timer1->isActive());
    }

    void setupWindowsOpenOnceWithTheTickStopped_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("accounts") << "Accountssetup1"
                                  << "Accounts Setup";
        QTest::newRow("main setup") << "MainSetUp1"
                                    << "Mervo Main Setup";
    }
    // These are the real windows wired by GiveOpeners. The first click shows exactly one window
    // with the title and stops the timer. A second click adds none. Closing the window, once its
    // QPointer reads null, starts the timer again.
    void setupWindowsOpenOnceWithTheTickStopped() {
        QFETCH(QString, item);
        QFETCH(QString, title);
        Rig rig;
        // The main setup lists these folders and complains when they are missing.
        QDir(rig.form->AppDir).mkpath(QStringLiteral("Sounds"));
        QDir(rig.form->AppDir).mkpath(QStringLiteral("MsAgent/Chars"));
        auto windows = [&] {
            QList<QWidget*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == title)
                    found.append(w);
            return found;
        };
        QAction* action = rig.form->findChild<QAction*>(item);
        clickMenuItem(rig.form->PopupMenu1, action);
        QTRY_COMPARE(windows().size(), 1);
        QVERIFY(!rig.form->Timer1->isActive());
        clickMenuItem(rig.form->PopupMenu1, action);
        QCOMPARE(windows().size(), 1);
        QPointer<QWidget> window = windows().first();
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(rig.form->Timer1->isActive());
    }

    void dialFromTheMenu() {
        // The dial entry ISP with one retry, and the dialer double offers ISP. Dialling from the
        // menu marks the dial as running, shows "ISP:Try 1" in the date label and leaves the line
        // up after a check. When the one attempt fails, the running mark clears, Countdown drops
        // to 0 and the address label returns to the local address.
        Rig rig("[IPPop]\nPOPRasEntry=ISP\nPOPRasRetry=1\n");
        rig.doubles.dialer->Entries = QStringList{QStringLiteral("ISP")};
        clickMenuItem(rig.form->PopupMenu1, rig.form->ConnecttoInternetwithRAS2);
        QTRY_COMPARE(rig.doubles.dialer->Dialled, QStringList{QStringLiteral("ISP")});
        QVERIFY(rig.form->InAsyncNow);
        QCOMPARE(rig.form->IPDate->text(), QStringLiteral("ISP:Try 1"));
        QVERIFY(!rig.form->ZanSelfConnect); // the user's line is not hung up after a check
        // While the dial runs the item does nothing: no second attempt is even timed.
        clickMenuItem(rig.form->PopupMenu1, rig.form->ConnecttoInternetwithRAS2);
        QVERIFY(!rig.form->DialUp1()->Timer2->isActive());
        QCOMPARE(rig.doubles.dialer->Dialled.size(), 1);
        rig.doubles.dialer->Busy = false;
        rig.doubles.dialer->Fail(QStringLiteral("No carrier"));
        QVERIFY(!rig.form->InAsyncNow); // one attempt only
        QCOMPARE(rig.form->Countdown, 0);
        QCOMPARE(rig.form->TextDNS->text(), rig.form->LocalAddress);
    }

    void notificationBlinksForBlinkTimePlusOneTicks() {
        // With BlinkTime=2 the icon blinks through two more ticks and stops on the third, which is
        // BlinkTime + 1 ticks. Meanwhile the item is checked and reads "Stop blink Tray Icon", and
        // the agent double has spoken the total of 3. On stopping, the item's text returns and the
        // icon goes back to index 0.
        Rig rig("[Main]\nBlinkIcon=1\nBlinkTime=2\nPopupMervo=1\nUseMSAgent=1\nAgentCharacter=Pip\n");
        rig.startCheck();
        rig.finishCheck(3);
        QVERIFY(rig.form->Blinking);
        QVERIFY(rig.form->StopblinkTrayIcon1->isChecked());
        QCOMPARE(rig.form->StopblinkTrayIcon1->text(), QStringLiteral("Stop blink Tray Icon"));
        QVERIFY(rig.form->MyTrayIcon->CycleIcons());
        QCOMPARE(rig.doubles.agent->spoken,
                 QStringList{QStringLiteral("Hi! You have a total of 3 messages in your mailboxes")});
        rig.tick(2);
        QVERIFY(rig.form->Blinking);
        rig.tick();
        QVERIFY(!rig.form->Blinking);
        QVERIFY(!rig.form->StopblinkTrayIcon1->isChecked());
        QCOMPARE(rig.form->StopblinkTrayIcon1->text(), QStringLiteral("Blink Tray Icon"));
        QVERIFY(!rig.form->MyTrayIcon->CycleIcons());
        QCOMPARE(rig.form->MyTrayIcon->CurrentIndex(), 0);
    }

    // The item toggles blinking by hand. Starting again resets BlinkTicks to 0, so with
    // BlinkTime=30 the icon still blinks after 30 ticks and stops on the 31st, the same BlinkTime
    // + 1 rule as for a notification.
    void blinkItemToggles() {
        Rig rig("[Main]\nBlinkTime=30\n");
        clickMenuItem(rig.form->PopupMenu1, rig.form->StopblinkTrayIcon1);
        QVERIFY(rig.form->Blinking);
        QVERIFY(rig.form->StopblinkTrayIcon1->isChecked());
        rig.tick(5);
        clickMenuItem(rig.form->PopupMenu1, rig.form->StopblinkTrayIcon1);
        QVERIFY(!rig.form->Blinking);
        QVERIFY(!rig.form->StopblinkTrayIcon1->isChecked());
        clickMenuItem(rig.form->PopupMenu1, rig.form->StopblinkTrayIcon1);
        QCOMPARE(rig.form->BlinkTicks, 0);
        rig.tick(30);
        QVERIFY(rig.form->Blinking);
        rig.tick();
        QVERIFY(!rig.form->Blinking);
    }

    void labelRightClickOpensTheMenuAtTheCursor_data() {
        QTest::addColumn<QString>("label");
        for (const char* name : {"IPTime", "TextDNS", "TextMsgCount", "IPDate"})
            QTest::newRow(name) << name;
    }
    // Each of the four labels answers a right click at (5, 3) with the popup placed at that point
    // mapped to global coordinates. A left click leaves the popup closed.
    void labelRightClickOpensTheMenuAtTheCursor() {
        QFETCH(QString, label);
        Rig rig;
        auto* target = rig.form->findChild<widgets::TOrganicShapeLabel*>(label);
        QVERIFY(target);
        const QPoint at(5, 3);
        QTest::mouseClick(target, Qt::RightButton, {}, at);
        QTRY_VERIFY(rig.form->PopupMenu1->isVisible());
        QCOMPARE(rig.form->PopupMenu1->pos(), target->mapToGlobal(at));
        rig.form->PopupMenu1->hide();
        // The left button opens no menu.
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QVERIFY(!rig.form->PopupMenu1->isVisible());
    }

    void labelClickShowsTheHeaderList_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("shown");
        QTest::newRow("headers wanted") << QByteArray("[Main]\nOnlyMsgCount=0\nHintsType=3\n") << true;
        QTest::newRow("counts only") << QByteArray("[Main]\nOnlyMsgCount=1\n") << false;
    }
    // After a check with one header, a left click on the count label shows the header list only
    // when OnlyMsgCount=0. The date keeps its day, time and year but loses its "+0100" zone. The
    // hint closes on the label's Leave event.
    void labelClickShowsTheHeaderList() {
        QFETCH(QByteArray, options);
        QFETCH(bool, shown);
        Rig rig(options);
        rig.startCheck();
        rig.finishCheck(1);
        QTest::mouseClick(rig.form->TextMsgCount, Qt::LeftButton);
        widgets::TMagicHints* hints = rig.form->MagicHints1;
        QCOMPARE(hints->isVisible(), shown);
        if (shown) {
            QCOMPARE(hints->Text(), QStringLiteral("On Sat, 12 Dec 2026 10:00:00  from Ann  Hello"));
            QCOMPARE(hints->HintType, widgets::THintType::haBalloon);
            QCOMPARE(hints->Transparency, 30);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(rig.form->TextMsgCount, &leave);
            QVERIFY(!hints->isVisible());
        }
    }

    void stayOnTopTogglesWithoutShowingAgain() {
        Rig rig;
        // Set as a sentinel; a toggle that showed the window again would reset Countdown and fail
        // the last check.
        rig.form->Countdown = 123; // showing the window again would reset it
        clickMenuItem(rig.form->PopupMenu1, rig.form->StayonTop1);
        QVERIFY(rig.form->KTop());
        QVERIFY(rig.form->StayonTop1->isChecked());
        QVERIFY(rig.form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(rig.form->isVisible());
        clickMenuItem(rig.form->PopupMenu1, rig.form->StayonTop1);
        QVERIFY(!rig.form->KTop());
        QVERIFY(!rig.form->StayonTop1->isChecked());
        QVERIFY(!rig.form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(rig.form->isVisible());
        QCOMPARE(rig.form->Countdown, 123);
    }

    void hideAndShowWithoutATrayKeepTheTaskbarEntry_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shows");
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        // StatusNotifierItem trays report a click as Trigger and never as DoubleClick.
        QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
    }
    // Runs only where no tray host is present. There, Hide minimizes the window and leaves it
    // visible so it keeps its taskbar entry. A double click or a plain click on the icon restores
    // it, and a context-menu activation leaves it minimized.
    void hideAndShowWithoutATrayKeepTheTaskbarEntry() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shows);
        if (platform::TrayIcon::IsAvailable())
            QSKIP("a tray host is present: hiding really hides");
        Rig rig;
        clickMenuItem(rig.form->PopupMenu1, rig.form->HideMervo1);
        QVERIFY(rig.form->isVisible());
        QVERIFY(rig.form->isMinimized());
        rig.form->Countdown = 77;
        emit rig.form->MyTrayIcon->Icon().activated(reason);
        QCOMPARE(rig.form->isMinimized(), !shows);
        if (!shows)
            return;
        QVERIFY(rig.form->isVisible());
        clickMenuItem(rig.form->PopupMenu1, rig.form->ShowMervo1);
        QVERIFY(rig.form->isVisible());
    }

    void helpAndMailProgram_data() {
        QTest::addColumn<bool>("helpPage");
        QTest::addColumn<QString>("customMail");
        QTest::addColumn<QString>("wantUrl");
        QTest::addColumn<QStringList>("wantStarted");
        QTest::newRow("a command with arguments") << true << "/usr/bin/true --compose"
                                                  << "" << QStringList{"/usr/bin/true", "--compose"};
        QTest::newRow("blank: the desktop's mail program") << false << " "
                                                           << "mailto:" << QStringList{};
        QTest::newRow("the setup's default") << true << "Mail client"
                                             << "mailto:" << QStringList{};
    }
    // OpenUrl and StartProgram are replaced by recorders. A custom mail command with arguments is
    // split into program and argument list and started. A blank value or the setup's default text
    // instead opens a mailto URL. Help opens the installed index page, and without one it reports
    // one problem.
    void helpAndMailProgram() {
        QFETCH(bool, helpPage);
        QFETCH(QString, customMail);
        QFETCH(QString, wantUrl);
        QFETCH(QStringList, wantStarted);
        Rig rig("[Main]\nCustomMail=" + customMail.toUtf8() + "\n");
        const QString help = rig.form->AppDir + QStringLiteral("Help/index.html");
        if (helpPage) {
            QVERIFY(QDir(rig.form->AppDir).mkpath(QStringLiteral("Help")));
            writeFile(help, "<html></html>");
        }
        QList<QUrl> opened;
        QStringList started;
        rig.form->OpenUrl = [&](const QUrl& url) {
            opened.append(url);
            return true;
        };
        rig.form->StartProgram = [&](const QString& program, const QStringList& arguments) {
            started.append(program);
            started.append(arguments);
            return true;
        };
        rig.doubles.problems->clear(); // the test's folder has no skins: that was reported at the start
        clickMenuItem(rig.form->PopupMenu1, rig.form->Help1);
        if (helpPage) {
            QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(help)});
            QVERIFY(rig.doubles.problems->isEmpty());
        } else {
            // No page to open (and none installed for the test): said, not silently ignored.
            QVERIFY(opened.isEmpty());
            QCOMPARE(rig.doubles.problems->size(), 1);
        }
        opened.clear();
        clickMenuItem(rig.form->PopupMenu1, rig.form->RunMailsprogram1);
        QCOMPARE(opened, wantUrl.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(wantUrl)});
        QCOMPARE(started, wantStarted);
    }

    // A mail program that fails to start is reported once, and the message names the command.
    void aMailProgramThatFailsIsReported() {
        Rig rig("[Main]\nCustomMail=/nonexistent/mailer\n");
        rig.form->StartProgram = [](const QString&, const QStringList&) {
            return false;
        };
        rig.doubles.problems->clear();
        clickMenuItem(rig.form->PopupMenu1, rig.form->RunMailsprogram1);
        QCOMPARE(rig.doubles.problems->size(), 1);
        QVERIFY(rig.doubles.problems->first().contains(QStringLiteral("/nonexistent/mailer")));
    }

    void trackerSnapsLowValuesToOpaque_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        QTest::newRow("4 snaps to 0") << 4 << 0;
        QTest::newRow("6 stays") << 6 << 6;
        QTest::newRow("80") << 80 << 80;
    }
    // The new position takes effect on mouse release. A position of 4 snaps to 0 while 6 and 80
    // stay, and the value reaches both TransparencyValue and the applied percent.
    void trackerSnapsLowValuesToOpaque() {
        QFETCH(int, position);
        QFETCH(int, value);
        Rig rig;
        rig.form->Tracker->SetPosition(position);
        QTest::mouseRelease(rig.form->Tracker, Qt::LeftButton);
        QCOMPARE(rig.form->Tracker->Position(), value);
        QCOMPARE(rig.form->TransparencyValue, value);
        QCOMPARE(rig.form->TransparencyPercent(), value);
    }

    // Exit hides the window, stops the timer and saves the transparency, here 12, to Mervo.ini.
    void exitClosesAndSaves() {
        Rig rig;
        rig.form->TransparencyValue = 12;
        clickMenuItem(rig.form->PopupMenu1, rig.form->Exit1);
        QVERIFY(!rig.form->isVisible());
        QVERIFY(!rig.form->Timer1->isActive());
        QFile ini(rig.form->AppDir + QStringLiteral("Mervo.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("TransParency=12"));
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
