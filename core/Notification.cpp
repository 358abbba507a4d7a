// SPDX-License-Identifier: GPL-3.0-or-later
// New-mail notification: the tray icon's blinking, the window coming back, the sound and the talking character.
#include "Notification.h"

#include "platform/AppPaths.h"

#include <QFileInfo>

namespace core {

Notifier::Notifier(MainState& state, NotifyHost& host, platform::SoundPlayer& sound, platform::Agent& agent)
    : FState(state), FHost(host), FSound(sound), FAgent(agent) {
    FWatchdog.setSingleShot(true);
    QObject::connect(&FWatchdog, &QTimer::timeout, [this] { EndAgentControl(); });
    FAgent.OnIdleStart = [this] {
        EndAgentControl();
    };
}

Notifier::~Notifier() {
    FAgent.OnIdleStart = nullptr;
}

QString Notifier::TotalSentence(std::int32_t total) {
    return QStringLiteral("Hi! You have a total of ") + QString::number(total) +
           QStringLiteral(" messages in your mailboxes");
}

void Notifier::Notify(std::int32_t total) {
    if (FState.BlinkIcon)
        StartBlinking();
    if (FState.PopupMervo)
        FHost.PopUp();

    // The lines are taken now: the character speaks them after the sound, by when a new check may have begun.
    const QStringList lines = FState.AgentMsgList;
    const QString wave = FState.WaveToPlay;
    const QString path = platform::DataFolder(FState.AppDir, QStringLiteral("Sounds")) + wave;
    if (FState.PlayWave && !wave.trimmed().isEmpty() && QFileInfo(path).isFile()) {
        FSound.Play(path, [this, total, lines] { StartAgent(total, lines); });
        return;
    }
    StartAgent(total, lines);
}

void Notifier::StartAgent(std::int32_t total, const QStringList& lines) {
    if (!FState.UseMSAgent || FState.AgentBusy || FState.AgentCharacterName.trimmed().isEmpty())
        return;
    FState.AgentBusy = true;
    FAgent.Connected = true;
    if (!FAgent.Load(FState.AgentCharacterName)) {
        // Nothing will ever report idle for a character that isn't there.
        EndAgentControl();
        return;
    }
    FAgent.Show();
    const QString first = TotalSentence(total);
    qsizetype spoken = first.size();
    FAgent.Speak(first);
    for (const QString& line : lines) {
        FAgent.Speak(line);
        spoken += line.size();
    }
    const qint64 bound = WatchdogBaseMs + qint64(WatchdogPerCharMs) * spoken;
    FWatchdog.start(static_cast<int>(std::min<qint64>(bound, std::numeric_limits<int>::max())));
}

void Notifier::EndAgentControl() {
    FWatchdog.stop();
    if (!FState.AgentBusy)
        return;
    FAgent.Hide();
    FAgent.Connected = false;
    FAgent.Unload();
    FState.AgentBusy = false;
}

void Notifier::StartBlinking() {
    FState.Blinking = true;
    FState.BlinkTicks = 0;
    FHost.ShowBlinking(true);
}

void Notifier::StopBlinking() {
    FState.Blinking = false;
    FState.BlinkTicks = 0;
    FHost.ShowBlinking(false);
}

} // namespace core
