// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's shared state: options, accounts, counters and the flags other windows signal through.
#pragma once

#include "Accounts.h"
#include "Colour.h"
#include "Settings.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace core {

enum class THintType { haComics, haEllipse, haBalloon, haNormal };

// A hidden edit of the main window: the text and font colour are read by every window's painting.
struct THiddenEdit {
    QString Text;
    TColor FontColor = 0;
};

// Everything here is plain data and logic with no widget, so that it can be driven tick by tick in
// tests; the main window derives from it and applies what it asks for (place, minimize, opacity).
class MainState {
public:
    virtual ~MainState() = default;

    QString AppDir;
    QString TimeFormat;
    QString LocalAddress;
    QString DateText;
    std::int32_t Countdown = 0;
    std::int32_t IntervalTicks = 0;
    std::int32_t ProbeTick = 0;
    bool Checking = false;
    std::int32_t LastTotal = 0;
    bool Blinking = false;
    std::int32_t BlinkTicks = 0;
    bool AgentBusy = false;
    std::int32_t DialAttempts = 0;
    bool RetryPending = false;
    std::int32_t TransparencyValue = 0;
    std::int32_t WindowTop = 0;
    std::int32_t WindowLeft = 0;

    // Options, reread by InitialMe.
    THintType HintType = THintType::haComics;
    TColor HintColor = 0;
    std::int32_t HintTrans = 0;
    bool StartMinimized = false;
    QString AgentCharacterName;
    QString CustomMail;
    bool UseMSAgent = false;
    bool AgentOnlyText = true;
    bool OnlyMsgCount = true;
    bool PopupMervo = true;
    bool PlayWave = false;
    QString WaveToPlay;
    bool BlinkIcon = false;
    std::int32_t BlinkTime = 2;
    QString POPRasEntry;
    bool POPRas = false;
    bool POPRasDis = true;
    std::int32_t POPRasRetry = 1;

    QStringList AccountList;
    AccountRecord CurrentAccount;
    QString MsgTrailer = QStringLiteral("Msgs");

    // What the hidden controls of the main window carried: set by other windows, polled on the tick.
    bool CheckAccount = false;
    bool CheckPara = false;
    bool InAsyncNow = false;
    bool ZanSelfConnect = false;
    bool IsConnected = false;
    bool Win98Grad = false;
    THiddenEdit SkinText;
    THiddenEdit SkinHue;
    QStringList AgentMsgList;

    // The start-up sequence: state, window place, options, "Reader/" emptied, accounts loaded.
    void FormCreate(const QString& appDir);
    void InitialMe();
    void FillAccount();
    void TakePara(const QString& record);
    // Makes a check due on the third tick from now (the tick counts to IntervalTicks - 1, IntervalTicks,
    // then past it): "Check mail now !", showing the window, an account change and a dial-up start.
    void CheckSoon() { Countdown = IntervalTicks - 2; }
    // Writes the window place and the transparency, nothing else.
    void SaveOnExit(std::int32_t top, std::int32_t left);

    Settings Ini() const { return Settings(AppDir); }
    QString ReaderDir() const { return AppDir + QStringLiteral("Reader/"); }
    // The colour pair the secondary windows paint their caption gradient with.
    QColor LowColour() const { return ToQColor(SkinText.FontColor); }
    QColor HighColour() const { return ToQColor(SkinHue.FontColor); }

protected:
    // The window applies these; the state only decides them.
    virtual void ApplyMinimized() {}
    virtual void ApplyHintStyle() {}
};

} // namespace core
