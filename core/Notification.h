// SPDX-License-Identifier: GPL-3.0-or-later
// New-mail notification: the tray icon's blinking, the window coming back, the sound and the talking character.
#pragma once

#include "MainState.h"
#include "platform/Agent.h"
#include "platform/SoundPlayer.h"

#include <QStringList>
#include <QTimer>

namespace core {

// What the notification asks of the window.
class NotifyHost {
public:
    virtual ~NotifyHost() = default;
    // The check mark and caption of `StopblinkTrayIcon1` and the tray icon's cycling; off shows image 0.
    virtual void ShowBlinking(bool blinking) = 0;
    // Restore the window when minimized, otherwise show it; then bring it to the front.
    virtual void PopUp() = 0;
};

class Notifier {
public:
    Notifier(MainState& state, NotifyHost& host, platform::SoundPlayer& sound, platform::Agent& agent);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void Notify(std::int32_t total);
    void StartBlinking();
    void StopBlinking();
    // The character has finished: hide and unload it, and let the next notification speak.
    void EndAgentControl();

    // Clears a busy character that never reports idle (a speech engine that hangs): the longest a
    // notification may keep `AgentBusy`, plus a little per character spoken.
    int WatchdogBaseMs = 60000;
    int WatchdogPerCharMs = 150;

    static QString TotalSentence(std::int32_t total);

private:
    void StartAgent(std::int32_t total, const QStringList& lines);

    MainState& FState;
    NotifyHost& FHost;
    platform::SoundPlayer& FSound;
    platform::Agent& FAgent;
    QTimer FWatchdog;
};

} // namespace core
