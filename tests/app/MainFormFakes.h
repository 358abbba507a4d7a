// SPDX-License-Identifier: GPL-3.0-or-later
// Doubles for the main window's services: a fixed address, a check held until the test answers it, a silent
// sound and a character that records what it is asked to say.
#pragma once

#include "mainwindow/MainForm.h"
#include "platform/FakeDialer.h"

#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <memory>

struct FakeProbe : core::NetworkAddressProbe {
    QString address = QStringLiteral("192.168.7.7");
    QString GetLocalAddress() override { return address; }
};

struct HeldRunner : core::CheckRunner {
    int starts = 0;
    QList<core::MailboxRequest> requests;
    Done onDone;
    void Start(QList<core::MailboxRequest> r, Started, Done d) override {
        ++starts;
        requests = r;
        onDone = std::move(d);
    }
    bool running() const { return bool(onDone); }
    void finish(const QList<core::MailboxReport>& reports) { std::exchange(onDone, nullptr)(reports); }
    int cancels = 0;
    void Cancel() override { ++cancels; }
};

struct RecordingSound : platform::SoundPlayer {
    QStringList played;
    void Play(const QString& path, std::function<void()> finished) override {
        played.append(path);
        finished();
    }
};

struct RecordingAgent : platform::Agent {
    QStringList spoken;
    bool shown = false;
    bool Load(const QString&) override { return true; }
    void Show() override { shown = true; }
    void Speak(const QString& text) override { spoken.append(text); }
    void Hide() override { shown = false; }
    void Unload() override {}
};

struct Doubles {
    FakeProbe* probe = new FakeProbe;
    HeldRunner* runner = new HeldRunner;
    RecordingSound* sound = new RecordingSound;
    RecordingSound* clickSound = new RecordingSound;
    // What the window would have shown in a message box.
    std::shared_ptr<QStringList> problems = std::make_shared<QStringList>();
    RecordingAgent* agent = new RecordingAgent;
    platform::FakeDialer* dialer = new platform::FakeDialer;

    mainwindow::MainServices services() {
        mainwindow::MainServices s;
        s.Probe.reset(probe);
        s.Runner.reset(runner);
        s.Sound.reset(sound);
        s.ClickSound.reset(clickSound);
        s.ShowProblem = [problems = problems](const QString& text) {
            problems->append(text);
        };
        s.Agent.reset(agent);
        s.RasDialer.reset(dialer);
        // Not applied: the tests leave the autostart folders alone.
        s.AutoStart = std::make_unique<core::TZanSmartStart>(QStringLiteral("Mervo"));
        return s;
    }
};

// How many windows of the kind are shown on their own (top-level): an opener must show one at most.
template <typename Window>
int windowsShown() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += qobject_cast<Window*>(widget) && widget->isVisible() ? 1 : 0;
    return shown;
}

// Opens the menu and clicks the item as a user would.
inline void clickMenuItem(QMenu* menu, QAction* item) {
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QMenu* target = menu;
    if (!menu->actions().contains(item)) {
        const auto subs = menu->findChildren<QMenu*>();
        for (QMenu* sub : subs) {
            if (sub->actions().contains(item)) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sub->menuAction()).center());
                QTRY_VERIFY(sub->isVisible());
                target = sub;
            }
        }
    }
    QVERIFY2(target->actions().contains(item), qPrintable(item->objectName()));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->actionGeometry(item).center());
    menu->hide();
}
