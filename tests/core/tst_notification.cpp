// SPDX-License-Identifier: GPL-3.0-or-later
// The new-mail notification in order (blink, pop-up, sound, character) with a fake sound player and agent.
#include "core/Notification.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

namespace {
// A single log shared by host, sound player and agent, so the order of steps across all three can
// be compared. Each Rig clears it when it is built.
QStringList events;

// Stands in for the window. It keeps the last blink state and logs blink and pop-up requests.
class FakeHost : public NotifyHost {
public:
    bool blinking = false;
    void ShowBlinking(bool on) override {
        blinking = on;
        events.append(on ? QStringLiteral("blink on") : QStringLiteral("blink off"));
    }
    void PopUp() override { events.append(QStringLiteral("popup")); }
};

// Plays nothing. It keeps the path and the completion callback, so the test decides when the sound
// ends and can check the events before and after that point.
class FakeSound : public platform::SoundPlayer {
public:
    QString path;
    std::function<void()> finished;
    void Play(const QString& p, std::function<void()> done) override {
        path = p;
        finished = std::move(done);
        events.append(QStringLiteral("sound ") + QFileInfo(p).fileName());
    }
    // std::exchange empties finished before calling it. After the sound ends, finished is null
    // again and the callback can't run twice.
    void end() { std::exchange(finished, nullptr)(); }
};

// A fake character engine. loads decides whether Load succeeds, and spoken collects every text
// passed to Speak, in order.
class FakeAgent : public platform::Agent {
public:
    bool loads = true;
    QStringList spoken;
    bool Load(const QString& id) override {
        events.append(QStringLiteral("load ") + id);
        return loads;
    }
    void Show() override { events.append(QStringLiteral("show")); }
    void Speak(const QString& text) override {
        spoken.append(text);
        events.append(QStringLiteral("speak"));
    }
    void Hide() override { events.append(QStringLiteral("hide")); }
    void Unload() override { events.append(QStringLiteral("unload")); }
    // Calls OnIdleStart as the engine would when the character goes idle after speaking. In
    // secondNotificationWhileSpeaking this leads to hide and unload and clears AgentBusy.
    void idle() { OnIdleStart(); }
};

// Builds a temporary AppDir containing Mervo.ini ([Main] plus the given lines) and a
// Sounds/ding.wav file. It loads that AppDir into state and then makes the Notifier from
// references to state, host, sound and agent. Since notifier is declared last, it is built after
// them and destroyed before them.
struct Rig {
    QTemporaryDir dir;
    MainState state;
    FakeHost host;
    FakeSound sound;
    FakeAgent agent;
    std::unique_ptr<Notifier> notifier;

    explicit Rig(const QByteArray& main) {
        // Cleared first, so each Rig starts from an empty log even though events is shared by all
        // tests.
        events.clear();
        QFile ini(dir.filePath(QStringLiteral("Mervo.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Main]\n" + main);
        ini.close();
        // The sound file only has to exist. Its few bytes are never played because FakeSound
        // ignores the contents.
        QDir(dir.path()).mkpath(QStringLiteral("Sounds"));
        QFile wave(dir.filePath(QStringLiteral("Sounds/ding.wav")));
        if (wave.open(QIODevice::WriteOnly))
            wave.write("RIFF");
        wave.close();
        state.FormCreate(dir.path() + u'/');
        notifier = std::make_unique<Notifier>(state, host, sound, agent);
    }
};

// Every notification option on; `changes` ("Key=value" lines) replace single keys.
QByteArray allOn(const QByteArray& changes = {}) {
    QList<QByteArray> lines{"BlinkIcon=1",         "PopupMervo=1", "PlayWave=1",
                            "WaveToPlay=ding.wav", "UseMSAgent=1", "AgentCharacter=Pip"};
    // For each "Key=value" change, the line starting with the same "Key=" is replaced. For
    // example, "BlinkIcon=0" replaces "BlinkIcon=1". The empty piece after a final newline has no
    // '=', so indexOf gives -1, left(0) is empty and nothing is replaced. A key not in the list is
    // dropped.
    for (const QByteArray& change : changes.split('\n')) {
        const QByteArray key = change.left(change.indexOf('=') + 1);
        for (QByteArray& line : lines)
            if (!key.isEmpty() && line.startsWith(key))
                line = change;
    }
    return lines.join('\n') + '\n';
}
} // namespace

class TestNotification : public QObject {
    Q_OBJECT
private slots:
    // before holds the events up to the moment the sound would end, after holds those that come
    // once it ends, and spoken holds the agent's texts in order.
    void sequence_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("before"); // up to the end of the sound
        QTest::addColumn<QStringList>("after");  // once the sound is over
        QTest::addColumn<QStringList>("spoken");
        // The total sentence for a count of 3, which is the count each row passes to Notify.
        const QString total = QStringLiteral("Hi! You have a total of 3 messages in your mailboxes");
        QTest::newRow("all on, only the total")
            << allOn() << QStringList() << QStringList{"blink on", "popup", "sound ding.wav"}
            << QStringList{"load Pip", "show", "speak"} << QStringList{total};
        // With lines in AgentMsgList, the total is spoken first and then each line, one Speak per
        // text: three in all here.
        QTest::newRow("all on, with the lines")
            << allOn() << QStringList{"You Have 3 msg. in your a account.", "On x from y  z"}
            << QStringList{"blink on", "popup", "sound ding.wav"}
            << QStringList{"load Pip", "show", "speak", "speak", "speak"}
            << QStringList{total, "You Have 3 msg. in your a account.", "On x from y  z"};
        QTest::newRow("no blink, no popup")
            << allOn("BlinkIcon=0\nPopupMervo=0\n") << QStringList() << QStringList{"sound ding.wav"}
            << QStringList{"load Pip", "show", "speak"} << QStringList{total};
        // When the sound file does not exist, no sound is started and the character comes straight
        // after the pop-up, so nothing is left for after.
        QTest::newRow("missing sound file: the character at once")
            << allOn("WaveToPlay=gone.wav\n") << QStringList()
            << QStringList{"blink on", "popup", "load Pip", "show", "speak"} << QStringList() << QStringList{total};
        // A character name of one space counts as no character: the agent is never loaded, and
        // nothing follows the sound.
        QTest::newRow("blank character: no agent")
            << allOn("AgentCharacter= \n") << QStringList() << QStringList{"blink on", "popup", "sound ding.wav"}
            << QStringList() << QStringList();
        // With the agent and the sound both off, only blinking and the pop-up happen.
        QTest::newRow("agent off") << allOn("UseMSAgent=0\nPlayWave=0\n") << QStringList()
                                   << QStringList{"blink on", "popup"} << QStringList() << QStringList();
    }
    void sequence() {
        QFETCH(QByteArray, options);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, spoken);
        Rig rig(options);
        rig.state.AgentMsgList = lines;
        rig.notifier->Notify(3);
        QCOMPARE(events, before);
        // The list may be emptied by the next check before the sound ends: the lines were taken already.
        rig.state.AgentMsgList.clear();
        // If a sound was started, it must be the chosen file under AppDir's Sounds folder. Ending
        // it then starts the character.
        if (rig.sound.finished) {
            QCOMPARE(rig.sound.path, rig.state.AppDir + QStringLiteral("Sounds/ding.wav"));
            rig.sound.end();
        }
        QCOMPARE(events, before + after);
        QCOMPARE(rig.agent.spoken, spoken);
        // After speaking, AgentBusy and Connected stay set until the character goes idle.
        QCOMPARE(rig.state.AgentBusy, !spoken.isEmpty());
        QCOMPARE(rig.agent.Connected, !spoken.isEmpty());
    }

    // A second notification while the character is busy still blinks and pops up, but it loads no
    // character and speaks nothing. Only after idle (hide, unload, not busy) does a new
    // notification speak again, with the new count of 6.
    void secondNotificationWhileSpeaking() {
        Rig rig(allOn("PlayWave=0\n"));
        rig.notifier->Notify(3);
        QVERIFY(rig.state.AgentBusy);
        events.clear();
        rig.notifier->Notify(5);
        QCOMPARE(events, (QStringList{"blink on", "popup"})); // no second character, no second speech
        QCOMPARE(rig.agent.spoken.size(), 1);

        events.clear();
        rig.agent.idle();
        QCOMPARE(events, (QStringList{"hide", "unload"}));
        QVERIFY(!rig.state.AgentBusy);
        QVERIFY(!rig.agent.Connected);
        rig.notifier->Notify(6);
        QCOMPARE(rig.agent.spoken.last(), QStringLiteral("Hi! You have a total of 6 messages in your mailboxes"));
    }

    // When the character fails to load, the notifier clears AgentBusy straight away, speaks
    // nothing and leaves Connected off.
    void missingCharacterNeverStaysBusy() {
        Rig rig(allOn("PlayWave=0\n"));
        rig.agent.loads = false;
        rig.notifier->Notify(2);
        QVERIFY(!rig.state.AgentBusy);
        QVERIFY(rig.agent.spoken.isEmpty());
        QVERIFY(!rig.agent.Connected);
    }

    // With a base of 50 ms and 0 ms per character, the watchdog fires after about 50 ms whatever
    // the text length. QTRY polls the event loop for up to 2000 ms. The watchdog unloads the
    // character once, so a late idle logs nothing.
    void watchdogClearsAHungCharacter() {
        Rig rig(allOn("PlayWave=0\n"));
        rig.notifier->WatchdogBaseMs = 50;
        rig.notifier->WatchdogPerCharMs = 0;
        rig.notifier->Notify(2);
        QVERIFY(rig.state.AgentBusy);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state.AgentBusy, 2000);
        QVERIFY(events.endsWith(QStringLiteral("unload")));
        // A late idle from the engine changes nothing more.
        events.clear();
        rig.agent.idle();
        QVERIFY(events.isEmpty());
    }

    // StartBlinking and StopBlinking both reset BlinkTicks to 0, whatever it was (7 and 2 here).
    // They set Blinking and pass the same state on to the host.
    void blinkingTogglesState() {
        Rig rig{QByteArray()};
        rig.state.BlinkTicks = 7;
        rig.notifier->StartBlinking();
        QVERIFY(rig.state.Blinking);
        QCOMPARE(rig.state.BlinkTicks, 0);
        QVERIFY(rig.host.blinking);
        rig.state.BlinkTicks = 2;
        rig.notifier->StopBlinking();
        QVERIFY(!rig.state.Blinking);
        QCOMPARE(rig.state.BlinkTicks, 0);
        QVERIFY(!rig.host.blinking);
    }
};

// Creates an application object, so the watchdog's timer can run while QTRY_VERIFY_WITH_TIMEOUT
// waits.
QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
