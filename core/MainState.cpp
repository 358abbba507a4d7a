// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's shared state: options, accounts, counters and the flags other windows signal through.
#include "MainState.h"

#include "Effacer.h"

#include <limits>

namespace core {

namespace {
// Every read in this file asks the key table for the main window's defaults, so a missing or
// unreadable value falls back to that column.
constexpr Reader kReader = Reader::MainWindow;
constexpr std::int32_t kTicksPerMinute = 60;
} // namespace

// AppDir must be set before the reads below, since Ini() and ReaderDir() both build their paths on
// it; the TimeFormat set here is only a start value, as InitialMe replaces it from SecDisplay.
void MainState::FormCreate(const QString& appDir) {
    ProbeTick = 0;
    AppDir = appDir;
    TimeFormat = QStringLiteral("h:mm:ss");
    LocalAddress = QStringLiteral("127.0.0.1");
    DateText = QStringLiteral("Today");
    Countdown = 0;
    Checking = false;

    const Settings ini = Ini();
    SkinText.Text = ini.Text(keys::Skin, kReader);
    TransparencyValue = ini.Integer(keys::Transparency, kReader);
    WindowTop = ini.Integer(keys::Top, kReader);
    WindowLeft = ini.Integer(keys::Left, kReader);

    InitialMe();

    DialAttempts = 0;
    RetryPending = false;
    AgentBusy = false;
    LastTotal = 0;
    ZanSelfConnect = false;

    Effacer(ReaderDir() + QStringLiteral("*.*"));
    FillAccount();
}

void MainState::InitialMe() {
    const Settings ini = Ini();
    // A stored number outside 1 to 4 leaves HintType as it was: haComics at first, or the previous
    // choice when the options are reread.
    switch (ini.Integer(keys::HintsType, kReader)) {
    case 1:
        HintType = THintType::haComics;
        break;
    case 2:
        HintType = THintType::haEllipse;
        break;
    case 3:
        HintType = THintType::haBalloon;
        break;
    case 4:
        HintType = THintType::haNormal;
        break;
    default:
        break;
    }
    HintColor = ini.Colour(keys::HintColor, kReader);
    HintTrans = ini.Integer(keys::HintTrans, kReader);
    // Called after the type, colour and transparency are all read, so the window applies the three
    // together.
    ApplyHintStyle();

    Win98Grad = ini.Flag(keys::DesktopScheme, kReader);
    SkinText.FontColor = ini.Colour(keys::SchemeColor1, kReader);
    SkinHue.FontColor = ini.Colour(keys::SchemeColor2, kReader);

    StartMinimized = ini.Flag(keys::StartMinimized, kReader);
    if (StartMinimized)
        ApplyMinimized();

    AgentCharacterName = ini.Text(keys::AgentCharacter, kReader);
    CustomMail = ini.Text(keys::CustomMail, kReader);

    TimeFormat = ini.Flag(keys::SecDisplay, kReader) ? QStringLiteral("h:mm") : QStringLiteral("h:mm:ss");

    UseMSAgent = ini.Flag(keys::UseMSAgent, kReader);
    AgentOnlyText = ini.Flag(keys::AgentOnlyText, kReader);
    OnlyMsgCount = ini.Flag(keys::OnlyMsgCount, kReader);
    PopupMervo = ini.Flag(keys::PopupMervo, kReader);
    PlayWave = ini.Flag(keys::PlayWave, kReader);
    WaveToPlay = ini.Text(keys::WaveToPlay, kReader);
    BlinkIcon = ini.Flag(keys::BlinkIcon, kReader);
    BlinkTime = ini.Integer(keys::BlinkTime, kReader);

    // Minutes times 60 in 32 bits: a value too large to multiply is read as unreadable.
    const std::int32_t minutes = ini.Integer(keys::PopTimer, kReader);
    if (minutes < 0 || minutes > std::numeric_limits<std::int32_t>::max() / kTicksPerMinute) {
        std::int32_t fallback = 0;
        // If the table's default text does not parse either, fallback stays 0 and the interval
        // becomes 0 ticks.
        ParseIniInteger(keys::PopTimer.DefaultFor(kReader), fallback);
        IntervalTicks = fallback * kTicksPerMinute;
    } else {
        IntervalTicks = minutes * kTicksPerMinute;
    }

    POPRasEntry = ini.Text(keys::POPRasEntry, kReader);
    POPRas = ini.Flag(keys::POPRas, kReader);
    POPRasDis = ini.Flag(keys::POPRasDis, kReader);
    POPRasRetry = ini.Integer(keys::POPRasRetry, kReader);
    // Only zero is raised to 1; a negative retry count is kept as read.
    if (POPRasRetry == 0)
        POPRasRetry = 1;
}

void MainState::FillAccount() {
    // Replaces the whole list on each call, so accounts removed from the file disappear from it.
    AccountList = core::FillAccount(Ini().Ini());
}

void MainState::TakePara(const QString& record) {
    CurrentAccount = core::TakePara(record);
}

void MainState::SaveOnExit(std::int32_t top, std::int32_t left) {
    // Each write goes straight to the file through its own Settings; failed writes are not
    // reported to the caller.
    Settings ini = Ini();
    ini.SetInteger(keys::Top, top);
    ini.SetInteger(keys::Left, left);
    ini.SetInteger(keys::Transparency, TransparencyValue);
}

} // namespace core
