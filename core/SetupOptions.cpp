// SPDX-License-Identifier: GPL-3.0-or-later
// The options the main setup window edits, without the window: read with its defaults, checked, saved at once.
#include "SetupOptions.h"

#include "Accounts.h"
#include "SettingsBatch.h"

namespace core {

namespace {

// Every read names the setup window, so a key whose table gives windows different defaults
// (CustomMail, BlinkTime, PopTimer, TextFormat, CQUIN) yields this window's value when the file
// lacks it.
constexpr Reader kReader = Reader::SetupWindow;

QString fromView(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The conversion every number of the window goes through; the text of the error is the user's.
std::int32_t toInteger(const QString& text) {
    std::int32_t value = 0;
    // Only surrounding blanks are dropped before parsing, while the message quotes the text
    // untrimmed: " 1x " fails as ' 1x '.
    if (!ParseIniInteger(text.trimmed(), value))
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

// A missing BlinkTime shows "30" here, since the table gives the setup window 30 where the main
// window gets 2.
QString numberShown(const Settings& ini, const SettingKey& key) {
    return QString::number(ini.Integer(key, kReader));
}

// Decimal digits alone: what an ICQ number or a port is.
bool IcqNumberText(const QString& text) {
    // Only ASCII 0 to 9 pass, so unlike IsNumericText a sign or a digit of another script is
    // refused.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

// QChar::isDigit also accepts digits of other scripts, and signs may stand anywhere, so "1-2"
// passes this test, which only screens and does not parse.
bool IsNumericText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed) {
        if (!c.isDigit() && c != u'+' && c != u'-')
            return false;
    }
    return true;
}

SetupOptions SetupOptions::Load(const Settings& ini) {
    SetupOptions o;
    const std::int32_t hints = ini.Integer(keys::HintsType, kReader);
    // Any value outside 1..4 becomes 0, which Save takes as none chosen and leaves the key
    // untouched.
    o.HintsType = hints >= 1 && hints <= 4 ? hints : 0;
    o.HintColor = ini.Colour(keys::HintColor, kReader);
    o.HintTrans = ini.Integer(keys::HintTrans, kReader);
    o.Scheme = ini.Text(keys::Scheme, kReader);
    o.SchemeColor1 = ini.Colour(keys::SchemeColor1, kReader);
    o.SchemeColor2 = ini.Colour(keys::SchemeColor2, kReader);
    o.StartMinimized = ini.Flag(keys::StartMinimized, kReader);
    o.SecDisplay = ini.Flag(keys::SecDisplay, kReader);
    o.CustomMail = ini.Text(keys::CustomMail, kReader);
    o.DesktopScheme = ini.Flag(keys::DesktopScheme, kReader);
    o.UseMSAgent = ini.Flag(keys::UseMSAgent, kReader);
    // Compared with 1 instead of read as a flag, so only an exact 1 is on here, even for
    // OnlyMsgCount and AgentOnlyText, whose table rule takes anything but 0 as on.
    o.TextFormat = ini.Integer(keys::TextFormat, kReader) == 1;
    o.OnlyMsgCount = ini.Integer(keys::OnlyMsgCount, kReader) == 1;
    o.PopupMervo = ini.Flag(keys::PopupMervo, kReader);
    o.PlayWave = ini.Flag(keys::PlayWave, kReader);
    o.WaveToPlay = ini.Text(keys::WaveToPlay, kReader);
    o.AgentCharacter = ini.Text(keys::AgentCharacter, kReader);
    o.AgentOnlyText = ini.Integer(keys::AgentOnlyText, kReader) == 1;
    o.BlinkIcon = ini.Flag(keys::BlinkIcon, kReader);
    o.BlinkTime = numberShown(ini, keys::BlinkTime);

    o.PopTimer = numberShown(ini, keys::PopTimer);
    o.POPRasRetry = numberShown(ini, keys::POPRasRetry);
    o.POPRas = ini.Flag(keys::POPRas, kReader);
    o.POPRasDis = ini.Flag(keys::POPRasDis, kReader);
    o.POPRasEntry = ini.Text(keys::POPRasEntry, kReader);
    o.AllowPlainLogin = ini.Flag(keys::AllowPlainLogin, kReader);

    o.CQUIN = ini.Text(keys::CQUIN, kReader);
    QString password = ini.Text(keys::CQPassword, kReader);
    // A blank stored password falls back to the table default before deciphering, so the field
    // shows that default's plain text rather than nothing.
    if (password.trimmed().isEmpty())
        password = keys::CQPassword.DefaultFor(kReader);
    // A stored text CryptMe cannot decipher gives an empty field instead of an exception leaving
    // Load.
    try {
        o.CQPassword = CryptMe(QStringLiteral("D"), password);
    } catch (const EConvertError&) {
        o.CQPassword.clear();
    }
    o.CQServer = ini.Text(keys::CQServer, kReader);
    o.CQServerPort = ini.Text(keys::CQServerPort, kReader);
    return o;
}

void SetupOptions::Normalise() {
    // Every number is read before anything changes, so that a refused "Accept" leaves all as it was.
    const QString interval = IsNumericText(PopTimer) ? PopTimer : QStringLiteral("5");
    // A blank or non-numeric interval falls back to 5 minutes; the retry and blink fields have no
    // such fallback and throw.
    const std::int32_t minutes = toInteger(interval);
    const std::int32_t retries = toInteger(POPRasRetry);
    const std::int32_t blink = toInteger(BlinkTime);
    // 0 is let through here and raised to 1 below; MaxPopTimerMinutes + 1 is refused.
    if (minutes < 0 || minutes > MaxPopTimerMinutes)
        throw EConvertError("The interval must be a number of minutes from 1 to " + std::to_string(MaxPopTimerMinutes));
    // A typo in the ICQ number or port must not quietly become another number the log-in then uses.
    const QString uin = CQUIN.trimmed();
    if (!uin.isEmpty() && !IcqNumberText(uin))
        throw EConvertError("The ICQ number '" + CQUIN.toStdString() + "' is not made of digits only");
    const QString port = CQServerPort.trimmed();
    // A blank port passes and later takes the table default; otherwise it must be ASCII digits
    // worth 1..65535, so "5190" passes while "0", "+80" and "70000" fail.
    bool portOk = port.isEmpty();
    if (!portOk) {
        const uint value = port.toUInt(&portOk);
        portOk = portOk && IcqNumberText(port) && value >= 1 && value <= 65535;
    }
    if (!portOk)
        throw EConvertError("The ICQ server port '" + CQServerPort.toStdString() + "' is not a number from 1 to 65535");

    // Written back as plain decimal text: interval 0 and retries 0 become "1" (negative retries
    // are kept), and blink 1, 0 or -4 becomes "2".
    PopTimer = QString::number(minutes == 0 ? 1 : minutes);
    POPRasRetry = QString::number(retries == 0 ? 1 : retries);
    BlinkTime = QString::number(blink > 1 ? blink : 2);
    // The trimmed UIN is kept, so " 123 " becomes "123"; a blank one is stored as "0".
    CQUIN = uin.isEmpty() ? QStringLiteral("0") : uin;
    // The placeholder word is held in plain text like any password and only enciphered by Save.
    if (CQPassword.trimmed().isEmpty())
        CQPassword = fromView(BlankIcqPassword);
    CQServerPort = port.isEmpty() ? keys::CQServerPort.DefaultFor(kReader) : port;
}

bool SetupOptions::Save(const Settings& ini) const {
    // Every write goes to the batch's copy; the file changes only if every setter succeeded and
    // Commit then replaced it.
    SettingsBatch batch(ini);
    Settings& s = batch.Staged();
    // &= still calls each setter after a failure, so every key is staged, but a single false keeps
    // the copy from being committed.
    bool ok = true;
    if (HintsType >= 1 && HintsType <= 4)
        ok &= s.SetInteger(keys::HintsType, HintsType);
    ok &= s.SetColour(keys::HintColor, HintColor);
    ok &= s.SetInteger(keys::HintTrans, HintTrans);

    ok &= s.SetText(keys::Scheme, Scheme);
    ok &= s.SetColour(keys::SchemeColor1, SchemeColor1);
    ok &= s.SetColour(keys::SchemeColor2, SchemeColor2);

    ok &= s.SetFlag(keys::StartMinimized, StartMinimized);
    ok &= s.SetFlag(keys::SecDisplay, SecDisplay);
    ok &= s.SetText(keys::CustomMail, CustomMail);
    ok &= s.SetFlag(keys::DesktopScheme, DesktopScheme);
    ok &= s.SetFlag(keys::UseMSAgent, UseMSAgent);

    ok &= s.SetFlag(keys::TextFormat, TextFormat);
    ok &= s.SetFlag(keys::OnlyMsgCount, OnlyMsgCount);
    // PopTimer, POPRasRetry and BlinkTime go in as text because Normalise has already made them
    // decimal strings.
    ok &= s.SetText(keys::PopTimer, PopTimer);

    ok &= s.SetFlag(keys::PopupMervo, PopupMervo);
    ok &= s.SetFlag(keys::PlayWave, PlayWave);
    ok &= s.SetText(keys::WaveToPlay, WaveToPlay);
    ok &= s.SetText(keys::AgentCharacter, AgentCharacter);
    ok &= s.SetFlag(keys::AgentOnlyText, AgentOnlyText);

    ok &= s.SetText(keys::POPRasRetry, POPRasRetry);
    ok &= s.SetFlag(keys::POPRas, POPRas);
    ok &= s.SetFlag(keys::POPRasDis, POPRasDis);
    ok &= s.SetText(keys::POPRasEntry, POPRasEntry);
    ok &= s.SetFlag(keys::AllowPlainLogin, AllowPlainLogin);

    ok &= s.SetFlag(keys::BlinkIcon, BlinkIcon);
    ok &= s.SetText(keys::BlinkTime, BlinkTime);

    ok &= s.SetText(keys::CQUIN, CQUIN);
    // The struct holds the password in plain text; it is enciphered with the ICQ seed only here,
    // when written.
    ok &= s.SetText(keys::CQPassword, CryptMe(QStringLiteral("E"), CQPassword, IcqSeed));
    ok &= s.SetText(keys::CQServer, CQServer);
    ok &= s.SetText(keys::CQServerPort, CQServerPort);
    return ok && batch.Commit();
}

} // namespace core
