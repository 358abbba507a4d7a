// SPDX-License-Identifier: GPL-3.0-or-later
// The options the main setup window edits, without the window: read with its defaults, checked, saved at once.
#pragma once

#include "Colour.h"
#include "Settings.h"

#include <QString>
#include <cstdint>
#include <string_view>

namespace core {

// The word enciphered in place of a blank ICQ password; the stored default deciphers to it.
inline constexpr std::string_view BlankIcqPassword = "icqpassw";

// A text passes when, trimmed, it is not empty and holds only digits, "+" and "-".
bool IsNumericText(const QString& text);

// The largest check interval whose ticks (minutes × 60) still fit the 32-bit countdown.
inline constexpr std::int32_t MaxPopTimerMinutes = 35791394;

// Numbers are held as the texts the user typed until Normalise turns them into what is written.
struct SetupOptions {
    // [Main]
    std::int32_t HintsType = 0; // 1..4; 0: none chosen, the key is left as it is
    TColor HintColor = 0;
    std::int32_t HintTrans = 0;
    QString Scheme;
    TColor SchemeColor1 = 0;
    TColor SchemeColor2 = 0;
    bool StartMinimized = false;
    bool SecDisplay = false;
    QString CustomMail;
    bool DesktopScheme = false;
    bool UseMSAgent = false;
    bool TextFormat = true;
    bool OnlyMsgCount = true;
    bool PopupMervo = true;
    bool PlayWave = false;
    QString WaveToPlay;
    QString AgentCharacter;
    bool AgentOnlyText = true;
    bool BlinkIcon = false;
    QString BlinkTime;
    // [IPPop]
    QString PopTimer;
    QString POPRasRetry;
    bool POPRas = false;
    bool POPRasDis = true;
    QString POPRasEntry;
    bool AllowPlainLogin = false;
    // [ZanCQ]; the password in plain text
    QString CQUIN;
    QString CQPassword;
    QString CQServer;
    QString CQServerPort;

    // Every value as the setup window shows it when it opens. A stored number is shown as the number
    // read, so that no field cuts it; one that can't be read shows the window's default.
    static SetupOptions Load(const Settings& ini);

    // The rules of "Accept": an interval that fails the numeric test becomes 5 and 0 becomes 1; retries 0
    // become 1; a blink time below 2 becomes 2; a UIN or port that fails the numeric test becomes "0" or
    // "4000"; a blank ICQ password becomes the placeholder. Throws EConvertError, changing nothing, for a
    // retry count, blink time or interval that is no whole number, or an interval out of range.
    void Normalise();

    // Writes every key, in the window's order, in one atomic save; false when the file could not be
    // written (it is then unchanged). Call Normalise first.
    bool Save(const Settings& ini) const;
};

} // namespace core
