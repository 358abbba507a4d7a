// SPDX-License-Identifier: GPL-3.0-or-later
// The main setup window driven with real clicks and keys: its defaults, "Accept" and its order, refusals, lists, links.
#include "core/IniFile.h"
#include "platform/FakeDialer.h"
#include "setup/MainSetupWindow.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "WindowKeys.h"

using namespace core;
using namespace setup;
using namespace windowkeys;

namespace {

// Creates an empty file, making its parent folders first; opening with WriteOnly also cuts an
// existing file to zero bytes. QVERIFY needs a void function, and a failed open fails the running
// test from inside this helper.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Key names of each section in the order the file holds them.
QStringList keysInOrder(const QString& path, const QString& section) {
    // Reads the file as plain text rather than through the ini reader, so the order of the lines
    // on disk is what gets compared. A missing or unreadable file gives an empty list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    // Every header line sets this anew, so the next section's header ends the collection. For
    // example, "[Main]\nA=1\n[IPPop]\nB=2" with section Main gives {"A"}.
    bool inside = false;
    // The key is the text before the first '=', and lines without one, such as blank lines, are
    // skipped. Header lines are trimmed before the comparison, so a trailing "\r" does not hide a
    // section.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            inside = line.trimmed() == u'[' + section + u']';
        else if (inside && line.contains(u'='))
            found << line.section(u'=', 0, 0);
    }
    return found;
}

} // namespace

// Drives the real setup window with clicks and key presses. init gives each test a fresh folder,
// environment, state and timer, and the window reports through callbacks into the fields below
// instead of opening boxes.
class TestMainSetupWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    MainState state;
    // Handed to the window as the main window's timer. The tests see it stopped while the window
    // is open, and running again after Accept or Cancel.
    QTimer timer1;
    // Used by open unless a test passes its own dialer. init gives it two phonebook entries.
    platform::FakeDialer dialer;
    // Rebuilt in init and reset in cleanup only after the window is deleted, because the window
    // holds this pointer.
    std::unique_ptr<TZanSmartStart> autoStart;
    // Texts the window would have shown in message boxes, in the order they came.
    QStringList messages;
    // Counts calls of the window's ShowAgentInfo, which replaces the modal note about speech
    // engines.
    int agentInfos = 0;

    // The settings file sits in the same temporary folder that init gives to state.AppDir.
    QString iniPath() const { return dir->filePath(QStringLiteral("Mervo.ini")); }
    // Returns a new reader on each call, so each read sees whatever the window has just written.
    TIniFile ini() const { return TIniFile(iniPath()); }
    // "<absent>" as the default tells a missing key from one written empty. For example, CQServer
    // must read back as "", not "<absent>".
    QString value(const char* section, const char* key) const {
        return ini().ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"));
    }
    void write(const char* section, const char* key, const QString& text) {
        TIniFile file = ini();
        QVERIFY(file.WriteString(QLatin1String(section), QLatin1String(key), text));
    }
    // One file in each folder lets the window find both the sounds and the characters. Without
    // them, opening gives two warnings, as defaultsWithoutSettingsFile shows.
    void withAgentAndSounds() {
        touch(dir->filePath(QStringLiteral("Sounds/Ding.wav")));
        touch(dir->filePath(QStringLiteral("MsAgent/Chars/Merlin.acs")));
    }
    // withDialer null means the member fake. Both callbacks are replaced before show, so nothing
    // modal can block the test.
    TForm2* open(platform::Dialer* withDialer = nullptr) {
        auto* w = new TForm2(state, &timer1, autoStart.get(), withDialer ? withDialer : &dialer);
        w->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        w->ShowAgentInfo = [this](QWidget*) {
            ++agentInfos;
        };
        // The spy is made before show so that an early signal from the worker is not missed.
        QSignalSpy listed(w, &TForm2::EntriesListed);
        w->show();
        // The dial-up entries come from a worker; the tests look at the window once they are in.
        if (!QTest::qWaitFor([&] { return !listed.isEmpty(); }, 5000))
            QTest::qFail("the dial-up entries never came", __FILE__, __LINE__);
        // If the entries never came, the failure is recorded and the window is still returned.
        return w;
    }
    // Runs the posted DeferredDelete events, so a window that scheduled its own deletion on
    // closing is destroyed now. After Accept, Form2 reads null straight afterwards.
    void closeAndRelease() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    // HOME and the XDG folders point into the temporary folder, so desktop links, autostart
    // entries and application entries land there and not in the real account.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("HOME", dir->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir->path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir->path() + QStringLiteral("/xdg")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir->path() + QStringLiteral("/data")).toUtf8());
        // A fresh state clears CheckPara, and AppDir tells the window where the settings, sounds
        // and characters are.
        state = MainState();
        state.AppDir = dir->path() + u'/';
        // Two names, so a window with no stored entry offers two choices and selects neither.
        dialer.Entries = {QStringLiteral("Office LAN"), QStringLiteral("Mobile Dial-up")};
        TZanSmartStart::ArmFirstWrite(false);
        autoStart = std::make_unique<TZanSmartStart>(QStringLiteral("Mervo"));
        autoStart->SetAppName(QStringLiteral("Mervo"));
        messages.clear();
        agentInfos = 0;
        // Started so that each test can see the window stop it on opening.
        timer1.setInterval(1000);
        timer1.start();
    }
    // Deletes whichever window is current, if any, before the autostart object it points to.
    void cleanup() {
        delete Form2;
        autoStart.reset();
    }

    void defaultsWithoutSettingsFile() {
        TForm2* w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Mervo Main Setup"));
        // Opening the window stopped the main timer.
        QVERIFY(!timer1.isActive());
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        QCOMPARE(w->Folder->currentText(), QStringLiteral("Desktop"));
        QCOMPARE(w->Edit2->text(), QStringLiteral("1"));
        QCOMPARE(w->Edit3->text(), QStringLiteral("30"));
        QCOMPARE(w->Edit1->text(), QStringLiteral("1"));
        QCOMPARE(w->Edit4->text(), QStringLiteral("0"));
        QCOMPARE(w->Edit6->text(), QStringLiteral("5190"));
        QCOMPARE(w->Edit5->text(), QString());
        QCOMPARE(w->Edit8->text(), QStringLiteral("Mail client"));
        // No password is set: no dots stand for one.
        QCOMPARE(w->Edit7->text(), QString());
        QCOMPARE(w->Edit7->echoMode(), QLineEdit::Password);
        QCOMPARE(w->TrackBar1->value(), 30);
        QCOMPARE(w->Label24->text(), QStringLiteral("Transparency = 30 %"));
        QVERIFY(w->RadioButton7->isChecked());
        QCOMPARE(w->Label16->text(), QStringLiteral("Cyan"));
        QCOMPARE(ColorToString(w->Shape1Colour()), QStringLiteral("clTeal"));
        QCOMPARE(w->Label16->palette().color(QPalette::WindowText), ToQColor(w->Shape1Colour()));
        QVERIFY(w->CheckBox4->isChecked());
        QVERIFY(w->CheckBox2->isChecked());
        // The clock shows no seconds without a settings file, and the box agrees.
        QVERIFY(w->CheckBox9->isChecked());
        for (QCheckBox* off : {w->CheckBox5, w->CheckBox10, w->CheckBox6, w->CheckBox3, w->CheckBox8, w->CheckBox1,
                               w->CheckBox7, w->CheckBox12})
            QVERIFY2(!off->isChecked(), qPrintable(off->objectName()));
        QVERIFY(!w->ComboBox3->isEnabled());
        QCOMPARE(w->ComboBox1->count(), 2);
        QCOMPARE(w->ComboBox1->currentIndex(), -1); // none stored, none chosen
        // No sound or character folder: one warning for each.
        QCOMPARE(messages, QStringList(2, QStringLiteral("Error occurred by trying to change directory")));

        // Accept writes the file, sets CheckPara and restarts the timer. closeAndRelease then
        // shows the window has released itself.
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("IPPop", "POPTimer"), QStringLiteral("1"));
        QCOMPARE(value("Main", "BlinkTime"), QStringLiteral("30"));
        QVERIFY(state.CheckPara);
        QVERIFY(timer1.isActive());
        closeAndRelease();
        QCOMPARE(Form2, nullptr);
    }

    // Keys must appear in each section in exactly this order, even when nothing was changed.
    void acceptWritesEveryKeyInItsOrder() {
        TForm2* w = open();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(keysInOrder(iniPath(), QStringLiteral("Main")),
                 (QStringList{"HintsType",    "HintColor",      "HintTrans",     "Scheme",     "SchemeColor1",
                              "SchemeColor2", "StartMinimized", "SecDisplay",    "CustomMail", "DesktopScheme",
                              "UseMSAgent",   "TextFormat",     "OnlyMsgCount",  "PopupMervo", "PlayWave",
                              "WaveToPlay",   "AgentCharacter", "AgentOnlyText", "BlinkIcon",  "BlinkTime"}));
        QCOMPARE(keysInOrder(iniPath(), QStringLiteral("IPPop")),
                 (QStringList{"POPTimer", "POPRasRetry", "POPRas", "POPRasDis", "POPRasEntry", "AllowPlainLogin"}));
        QCOMPARE(value("IPPop", "AllowPlainLogin"), QStringLiteral("0"));
        QCOMPARE(keysInOrder(iniPath(), QStringLiteral("ZanCQ")),
                 (QStringList{"CQUIN", "CQPassword", "CQServer", "CQServerPort"}));
        // An empty ICQ password is stored as the placeholder "icqpassw", encrypted with IcqSeed.
        QCOMPARE(value("ZanCQ", "CQPassword"), CryptMe(QStringLiteral("E"), QStringLiteral("icqpassw"), IcqSeed));
        // Accepting the page untouched keeps the ICQ window on the OSCAR port and names no server.
        QCOMPARE(value("ZanCQ", "CQServerPort"), QStringLiteral("5190"));
        QCOMPARE(value("ZanCQ", "CQServer"), QString());
        QCOMPARE(value("Main", "HintColor"), QStringLiteral("clInfoBk"));
        QCOMPARE(value("Main", "SchemeColor1"), QStringLiteral("clTeal"));
        QCOMPARE(value("IPPop", "POPRasEntry"), QString());
    }

    // The box on the mail page shows the stored choice, and a click on it is what "Accept" writes.
    void plainLoginTickBox_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("written");
        QTest::newRow("absent, ticked") << QString() << false << "1";
        QTest::newRow("on, unticked") << "1" << true << "0";
        QTest::newRow("off, ticked") << "0" << false << "1";
    }
    void plainLoginTickBox() {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        QFETCH(QString, written);
        // A null string marks the row with no stored key, which is distinct from the stored "0".
        if (!stored.isNull())
            write("IPPop", "AllowPlainLogin", stored);
        TForm2* w = open();
        QCOMPARE(w->CheckBox12->isChecked(), shown);
        // The box belongs to the mail page, so that page is made current before the click to have
        // the box visible.
        QCOMPARE(w->CheckBox12->parentWidget(), w->TabSheet2);
        w->PageControl1->setCurrentWidget(w->TabSheet2);
        // The click goes to a fixed point near the left edge at mid height, not to the widget's
        // centre.
        QTest::mouseClick(w->CheckBox12, Qt::LeftButton, {}, QPoint(4, w->CheckBox12->height() / 2));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("IPPop", "AllowPlainLogin"), written);
    }

    // Values the window corrects instead of refusing. For example, "abc" as the interval writes 5,
    // and 0 writes 1. A blink time of 1 becomes 2, a retry count of 0 becomes 1, a blank ICQ
    // number becomes 0 and a blank port becomes 5190.
    void acceptedNumbers_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        QTest::newRow("interval no number") << "Edit2"
                                            << "abc"
                                            << "IPPop"
                                            << "POPTimer"
                                            << "5";
        QTest::newRow("interval zero") << "Edit2"
                                       << "0"
                                       << "IPPop"
                                       << "POPTimer"
                                       << "1";
        QTest::newRow("interval 15") << "Edit2"
                                     << "15"
                                     << "IPPop"
                                     << "POPTimer"
                                     << "15";
        QTest::newRow("interval 120") << "Edit2"
                                      << "120"
                                      << "IPPop"
                                      << "POPTimer"
                                      << "120";
        QTest::newRow("blink 3600") << "Edit3"
                                    << "3600"
                                    << "Main"
                                    << "BlinkTime"
                                    << "3600";
        QTest::newRow("retry 100") << "Edit1"
                                   << "100"
                                   << "IPPop"
                                   << "POPRasRetry"
                                   << "100";
        QTest::newRow("blink one") << "Edit3"
                                   << "1"
                                   << "Main"
                                   << "BlinkTime"
                                   << "2";
        QTest::newRow("blink 45") << "Edit3"
                                  << "45"
                                  << "Main"
                                  << "BlinkTime"
                                  << "45";
        QTest::newRow("retry zero") << "Edit1"
                                    << "0"
                                    << "IPPop"
                                    << "POPRasRetry"
                                    << "1";
        QTest::newRow("retry three") << "Edit1"
                                     << "3"
                                     << "IPPop"
                                     << "POPRasRetry"
                                     << "3";
        QTest::newRow("UIN blank") << "Edit4"
                                   << " "
                                   << "ZanCQ"
                                   << "CQUIN"
                                   << "0";
        QTest::newRow("UIN trimmed") << "Edit4"
                                     << " 4242 "
                                     << "ZanCQ"
                                     << "CQUIN"
                                     << "4242";
        QTest::newRow("port blank") << "Edit6"
                                    << ""
                                    << "ZanCQ"
                                    << "CQServerPort"
                                    << "5190";
    }
    // Only the one edit is changed. Accept must still succeed, shown by CheckPara being set.
    void acceptedNumbers() {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, written);
        TForm2* w = open();
        typeInto(w->findChild<QLineEdit*>(edit), typed);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(ini().ReadString(section, key, QStringLiteral("<absent>")), written);
        QVERIFY(state.CheckPara);
    }

    // Inputs that stop Accept, each with the message the user sees. A lone sign counts as no
    // integer.
    void refusedNumbersWriteNothing_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString notInteger = QStringLiteral("'%1' is not a valid integer value");
        QTest::newRow("retry text") << "Edit1"
                                    << "ab" << notInteger.arg("ab");
        QTest::newRow("blink text") << "Edit3"
                                    << "x" << notInteger.arg("x");
        QTest::newRow("interval sign only") << "Edit2"
                                            << "+" << notInteger.arg("+");
        QTest::newRow("retry sign only") << "Edit1"
                                         << "-" << notInteger.arg("-");
        QTest::newRow("ICQ number with a letter") << "Edit4"
                                                  << "12a"
                                                  << "The ICQ number '12a' is not made of digits only";
        QTest::newRow("ICQ port a word") << "Edit6"
                                         << "x"
                                         << "The ICQ server port 'x' is not a number from 1 to 65535";
    }
    // The stored transparency of 55 and a track bar moved off it show whether a refused Accept
    // writes anything. The Main section must still hold only HintTrans at 55, and the window must
    // stay open with the timer stopped. Cancel then restarts the timer and still writes nothing.
    void refusedNumbersWriteNothing() {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        write("Main", "HintTrans", QStringLiteral("55"));
        TForm2* w = open();
        typeInto(w->findChild<QLineEdit*>(edit), typed);
        QTest::keyClick(w->TrackBar1, Qt::Key_Right);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QFETCH(QString, message);
        QCOMPARE(messages.last(), message);
        QCOMPARE(value("Main", "HintTrans"), QStringLiteral("55"));
        QCOMPARE(ini().ReadSection(QStringLiteral("Main")), QStringList{"HintTrans"});
        QVERIFY(w->isVisible());
        QCOMPARE(Form2, w);
        QVERIFY(!state.CheckPara);
        QVERIFY(!timer1.isActive());
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QVERIFY(timer1.isActive());
        QVERIFY(!state.CheckPara);
        QCOMPARE(value("Main", "HintTrans"), QStringLiteral("55"));
    }

    // A folder where the settings file should be makes the write fail.
    void unwritableSettingsAreReported() {
        QVERIFY(QDir().mkpath(iniPath())); // a folder where the file should be
        TForm2* w = open();
        // Cleared because opening in this empty folder already gave two folder warnings.
        messages.clear();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().endsWith(QStringLiteral("could not be written.")), qPrintable(messages.first()));
        QVERIFY(!state.CheckPara);
        QVERIFY(w->isVisible());
        QVERIFY(!timer1.isActive());
    }

    // Two spaces count as no password, so Accept stores the encrypted placeholder and empties the
    // box. The reopened window also shows the placeholder as an empty box, not as "icqpassw".
    void blankIcqPasswordBecomesThePlaceholder() {
        write("ZanCQ", "CQPassword", CryptMe(QStringLiteral("E"), QStringLiteral("mine"), IcqSeed));
        TForm2* w = open();
        QCOMPARE(w->Edit7->text(), QStringLiteral("mine"));
        typeInto(w->Edit7, QStringLiteral("  "));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("ZanCQ", "CQPassword"), CryptMe(QStringLiteral("E"), QStringLiteral("icqpassw"), IcqSeed));
        QCOMPARE(w->Edit7->text(), QString());
        closeAndRelease();
        QCOMPARE(open()->Edit7->text(), QString());
    }

    // The speech note appears only when the user ticks the box. It does not appear for a stored
    // tick while opening, nor on unticking. Unticking also disables the character list and both
    // agent radio buttons.
    void agentCheckBox() {
        withAgentAndSounds();
        write("Main", "UseMSAgent", QStringLiteral("1"));
        TForm2* w = open();
        QCOMPARE(agentInfos, 0); // set while opening: no information window
        QVERIFY(w->CheckBox8->isChecked() && w->ComboBox3->isEnabled());
        toggle(w->CheckBox8);
        QVERIFY(!w->ComboBox3->isEnabled() && !w->RadioButton5->isEnabled() && !w->RadioButton6->isEnabled());
        QCOMPARE(agentInfos, 0);
        toggle(w->CheckBox8);
        QVERIFY(w->ComboBox3->isEnabled() && w->RadioButton5->isEnabled() && w->RadioButton6->isEnabled());
        QCOMPARE(agentInfos, 1);
        QVERIFY(messages.isEmpty());
    }

    // Sound files are matched by extension regardless of case, and readme.txt is left out. The
    // expected order puts inner.wav, found inside the folder named more.wav, after the names at
    // the top level. Stored choices in another case are matched and selected, e.g. "MERLIN"
    // selects "Merlin".
    void listsFilledOnceWithoutFollowingLinks() {
        touch(dir->filePath(QStringLiteral("Sounds/Ding.WAV")));
        touch(dir->filePath(QStringLiteral("Sounds/chime.wav")));
        touch(dir->filePath(QStringLiteral("Sounds/readme.txt")));
        touch(dir->filePath(QStringLiteral("Sounds/more.wav/inner.wav")));
        // A link from inside Sounds back to Sounds itself. Its name is listed, but the walk must
        // not enter it, or the listing would never end.
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("Sounds")), dir->filePath(QStringLiteral("Sounds/loop.wav"))));
        touch(dir->filePath(QStringLiteral("MsAgent/Chars/Genie.acs")));
        touch(dir->filePath(QStringLiteral("MsAgent/Chars/Merlin.acs")));
        write("Main", "WaveToPlay", QStringLiteral("ding.wav"));
        write("Main", "AgentCharacter", QStringLiteral("MERLIN"));
        TForm2* w = open();
        QStringList sounds;
        for (int i = 0; i < w->ComboBox2->count(); ++i)
            sounds << w->ComboBox2->itemText(i);
        QCOMPARE(sounds, (QStringList{"Ding.WAV", "chime.wav", "loop.wav", "more.wav", "inner.wav"}));
        QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("Ding.WAV"));
        QCOMPARE(w->ComboBox3->count(), 2);
        QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("Merlin"));
        // Coming back to the pages does not add the names again.
        w->hide();
        w->show();
        QTest::mouseClick(w->PageControl1->tabBar(), Qt::LeftButton, {},
                          w->PageControl1->tabBar()->tabRect(1).center());
        QCOMPARE(w->ComboBox2->count(), 5);
        // An "Accept" before the pages were ever visited keeps the stored choices.
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        // What gets written is the listed spelling, not the stored one.
        QCOMPARE(value("Main", "WaveToPlay"), QStringLiteral("Ding.WAV"));
        QCOMPARE(value("Main", "AgentCharacter"), QStringLiteral("Merlin"));
    }

    // With only the sounds folder present, one warning comes. A stored UseMSAgent=1 then shows
    // unticked, with no speech note.
    void missingCharacterFolderTurnsTheAgentOff() {
        touch(dir->filePath(QStringLiteral("Sounds/Ding.wav")));
        write("Main", "UseMSAgent", QStringLiteral("1"));
        TForm2* w = open();
        QCOMPARE(messages, QStringList{"Error occurred by trying to change directory"});
        QVERIFY(!w->CheckBox8->isChecked());
        QVERIFY(!w->ComboBox3->isEnabled());
        QCOMPARE(agentInfos, 0);
    }

    // A stored entry is selected if the phonebook has it. Otherwise it is still shown, and Accept
    // writes it back unchanged.
    void phonebookEntrySelected_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in the phonebook") << "Mobile Dial-up"
                                          << "Mobile Dial-up";
        QTest::newRow("gone: kept") << "Old modem"
                                    << "Old modem";
    }
    void phonebookEntrySelected() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        write("IPPop", "POPRasEntry", stored);
        TForm2* w = open();
        QCOMPARE(w->ComboBox1->currentText(), shown);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("IPPop", "POPRasEntry"), shown);
    }

    // A dialer with no entries set: the list holds just the stored name, which Accept writes back.
    void noPhonebookKeepsTheStoredEntry() {
        platform::FakeDialer none;
        write("IPPop", "POPRasEntry", QStringLiteral("Old modem"));
        TForm2* w = open(&none);
        QCOMPARE(w->ComboBox1->count(), 1);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("IPPop", "POPRasEntry"), QStringLiteral("Old modem"));
    }

    // The dialer takes 300 ms and notes the thread it was asked on. The field is atomic because
    // the worker writes it while the test thread reads it.
    void entriesAreAskedForOffTheGuiThread() {
        class SlowDialer : public platform::FakeDialer {
        public:
            std::atomic<QThread*> askedOn{nullptr};
            QStringList PhonebookEntries() override {
                askedOn = QThread::currentThread();
                QThread::msleep(300);
                return Entries;
            }
        } slow;
        slow.Entries = {QStringLiteral("Mobile Dial-up")};
        write("IPPop", "POPRasEntry", QStringLiteral("Mobile Dial-up"));
        auto* w = new TForm2(state, &timer1, autoStart.get(), &slow);
        w->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        QSignalSpy listed(w, &TForm2::EntriesListed);
        w->show();
        // The window is up at once, offering the stored entry, while the dialer is still asked.
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("Mobile Dial-up"));
        QVERIFY(listed.isEmpty());
        QVERIFY(listed.wait(5000));
        QVERIFY(slow.askedOn != nullptr);
        QVERIFY(slow.askedOn != QThread::currentThread());
        // The answer names the stored entry, so it is not listed twice.
        QCOMPARE(w->ComboBox1->count(), 1);
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("Mobile Dial-up"));
    }

    // Numbers above two digits must reach the edits and the file whole: 120 and 3600.
    void storedNumbersAreShownWhole() {
        write("IPPop", "POPTimer", QStringLiteral("120"));
        write("Main", "BlinkTime", QStringLiteral("3600"));
        TForm2* w = open();
        QCOMPARE(w->Edit2->text(), QStringLiteral("120"));
        QCOMPARE(w->Edit3->text(), QStringLiteral("3600"));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("IPPop", "POPTimer"), QStringLiteral("120"));
        QCOMPARE(value("Main", "BlinkTime"), QStringLiteral("3600"));
    }

    // XDG_CONFIG_DIRS points into the temporary folder, so the machine-wide autostart folder is
    // writable here. Ticking CheckBox11 moves the entry there from the user's folder, and
    // unticking moves it back. CheckBox10 stays ticked throughout.
    void globalMovesTheAutostartEntryForEveryUser() {
        const QString user = dir->filePath(QStringLiteral("config/autostart/Mervo.desktop"));
        const QString machine = dir->filePath(QStringLiteral("xdg/autostart/Mervo.desktop"));
        TForm2* w = open();
        QCOMPARE(w->CheckBox10->text(), QStringLiteral("Autostart Mervo when the desktop session starts"));
        QVERIFY(w->CheckBox11->isEnabled()); // the machine's folder is writable here, as for root
        QVERIFY(!w->CheckBox11->isChecked());
        toggle(w->CheckBox10);
        QVERIFY(QFile::exists(user));
        QVERIFY(!QFile::exists(machine));
        toggle(w->CheckBox11);
        QVERIFY(w->CheckBox11->isChecked());
        QVERIFY(!QFile::exists(user));
        QVERIFY(QFile::exists(machine));
        QVERIFY(w->CheckBox10->isChecked());
        toggle(w->CheckBox11);
        QVERIFY(QFile::exists(user));
        QVERIFY(!QFile::exists(machine));
    }

    // The autostart box acts as soon as it is toggled. Cancel neither undoes it nor creates the
    // settings file, and a reopened window reads the box from the entry itself.
    void autostartTakesEffectAtOnceAndSurvivesCancel() {
        const QString entry = dir->filePath(QStringLiteral("config/autostart/Mervo.desktop"));
        TForm2* w = open();
        QVERIFY(!w->CheckBox10->isChecked());
        toggle(w->CheckBox10);
        QVERIFY(QFile::exists(entry));
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(QFile::exists(entry));
        closeAndRelease();
        w = open();
        QVERIFY(w->CheckBox10->isChecked());
        toggle(w->CheckBox10);
        QVERIFY(!QFile::exists(entry));
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        closeAndRelease();
        QVERIFY(!open()->CheckBox10->isChecked());
    }

    // downs is the number of Down presses from the first folder, Desktop. Both menu choices land
    // in XDG_DATA_HOME/applications, and Startup lands in the user's autostart folder.
    void installLinkPerFolder_data() {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("where");
        QTest::newRow("Desktop") << 0 << "Desktop/Mervo.desktop";
        QTest::newRow("My Documents") << 1 << "Documents/Mervo.desktop";
        QTest::newRow("System Menu") << 2 << "data/applications/Mervo.desktop";
        QTest::newRow("Programs Menu") << 3 << "data/applications/Mervo.desktop";
        QTest::newRow("Startup") << 4 << "config/autostart/Mervo.desktop";
    }
    // The link must start this executable, quoted, in the application folder, and installing it
    // must report no link message.
    void installLinkPerFolder() {
        QFETCH(int, downs);
        QFETCH(QString, where);
        TForm2* w = open();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(w->Folder, Qt::Key_Down);
        QTest::mouseClick(w->Button7, Qt::LeftButton);
        QVERIFY(messages.filter(QStringLiteral("link")).isEmpty());
        QFile link(dir->filePath(where));
        QVERIFY(link.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(link.readAll());
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + u'"'));
        QVERIFY(text.contains(QStringLiteral("Path=") + state.AppDir));
    }

    // The colour dialog is replaced by a fixed colour (1, 2, 3). It is written as "$00030201",
    // with the bytes in the order blue, green, red. One Right key press moves the transparency
    // from 30 to 31, and RadioButton9 is written as style 3.
    void hintStyleControls() {
        TForm2* w = open();
        w->ChooseColour = [](QWidget*, const QColor&) {
            return QColor(1, 2, 3);
        };
        toggle(w->RadioButton9);
        QVERIFY(w->RadioButton9->isChecked() && !w->RadioButton7->isChecked());
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        QTest::keyClick(w->TrackBar1, Qt::Key_Right);
        QCOMPARE(w->Label24->text(), QStringLiteral("Transparency = 31 %"));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("Main", "HintsType"), QStringLiteral("3"));
        QCOMPARE(value("Main", "HintColor"), QStringLiteral("$00030201"));
        QCOMPARE(value("Main", "HintTrans"), QStringLiteral("31"));
    }

    // A stored style of 9 matches no button, so none is checked. Button6 restores a transparency
    // of 30, the first style and clInfoBk.
    void resetToDefault() {
        write("Main", "HintsType", QStringLiteral("9"));
        write("Main", "HintTrans", QStringLiteral("70"));
        write("Main", "HintColor", QStringLiteral("clRed"));
        TForm2* w = open();
        for (QRadioButton* r : {w->RadioButton7, w->RadioButton8, w->RadioButton9, w->RadioButton10})
            QVERIFY(!r->isChecked());
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        QCOMPARE(w->TrackBar1->value(), 30);
        QVERIFY(w->RadioButton7->isChecked());
        QCOMPARE(ColorToString(w->Shape3Colour()), QStringLiteral("clInfoBk"));
    }

    // The agent box is ticked first because RadioButton5 and RadioButton6 are disabled while it is
    // off. Choosing the second of each pair writes 0 for the three keys.
    void radioPairsAreExclusive() {
        withAgentAndSounds();
        TForm2* w = open();
        const std::pair<QRadioButton*, QRadioButton*> pairs[] = {
            {w->RadioButton3, w->RadioButton4}, {w->RadioButton1, w->RadioButton2}, {w->RadioButton5, w->RadioButton6}};
        toggle(w->CheckBox8);
        for (const auto& [first, second] : pairs) {
            QVERIFY(first->isChecked());
            toggle(second);
            QVERIFY2(second->isChecked() && !first->isChecked(), qPrintable(second->objectName()));
        }
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(value("Main", "TextFormat"), QStringLiteral("0"));
        QCOMPARE(value("Main", "OnlyMsgCount"), QStringLiteral("0"));
        QCOMPARE(value("Main", "AgentOnlyText"), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestMainSetupWindow)
#include "tst_mainsetupwindow.moc"
