// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of the settings file in one table: its section, type and the default each reader applies.
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace core {

enum class KeyType { Text, Integer, Flag, Colour };

// Some readers take only "1" as on, others anything but "0".
enum class FlagOn { WhenOne, WhenNotZero };

// The windows that read keys; where two of them read one key they may expect different defaults.
enum class Reader { MainWindow, SetupWindow, ReadMailsWindow, IcqWindow, ClockWindow };

struct SettingKey {
    std::string_view section;
    std::string_view name;
    KeyType type;
    FlagOn flagOn = FlagOn::WhenOne;
    // Defaults as the file would hold them, per reader; an empty entry means the reader shares the
    // first default given.
    std::array<std::string_view, 5> defaults{};
    // A writer that spells the key otherwise (the file keeps whatever spelling it already holds).
    std::string_view writtenAs{};

    QString Section() const { return QString::fromLatin1(section.data(), qsizetype(section.size())); }
    QString Name() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    QString WriteName() const {
        const std::string_view spelled = writtenAs.empty() ? name : writtenAs;
        return QString::fromLatin1(spelled.data(), qsizetype(spelled.size()));
    }
    QString DefaultFor(Reader reader) const;
};

namespace keys {

using R = Reader;
constexpr std::array<std::string_view, 5> Same(std::string_view value) {
    return {value, {}, {}, {}, {}};
}
constexpr std::array<std::string_view, 5> MainSetup(std::string_view main, std::string_view setup) {
    return {main, setup, {}, {}, {}};
}
constexpr std::array<std::string_view, 5> SetupAndOther(std::string_view setup, Reader other, std::string_view value) {
    std::array<std::string_view, 5> d{};
    d[static_cast<std::size_t>(Reader::SetupWindow)] = setup;
    d[static_cast<std::size_t>(other)] = value;
    return d;
}

inline constexpr std::string_view Main = "Main";
inline constexpr std::string_view IPPop = "IPPop";
inline constexpr std::string_view ZanCQ = "ZanCQ";
inline constexpr std::string_view Accounts = "Accounts";

// [Main]
inline constexpr SettingKey Skin{Main, "Skin", KeyType::Text, FlagOn::WhenOne, Same("ERROR")};
inline constexpr SettingKey Transparency{Main,      "Transparency", KeyType::Integer, FlagOn::WhenOne,
                                         Same("0"), "TransParency"};
inline constexpr SettingKey Top{Main, "Top", KeyType::Integer, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey Left{Main, "Left", KeyType::Integer, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey HintsType{Main, "HintsType", KeyType::Integer, FlagOn::WhenOne, Same("1")};
inline constexpr SettingKey HintColor{Main, "HintColor", KeyType::Colour, FlagOn::WhenOne, Same("clInfoBk")};
inline constexpr SettingKey HintTrans{Main, "HintTrans", KeyType::Integer, FlagOn::WhenOne, Same("30")};
inline constexpr SettingKey DesktopScheme{Main, "DesktopScheme", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey Scheme{Main, "Scheme", KeyType::Text, FlagOn::WhenOne, Same("4")};
inline constexpr SettingKey SchemeColor1{Main, "SchemeColor1", KeyType::Colour, FlagOn::WhenOne, Same("clTeal")};
inline constexpr SettingKey SchemeColor2{Main, "SchemeColor2", KeyType::Colour, FlagOn::WhenOne, Same("clAqua")};
inline constexpr SettingKey StartMinimized{Main, "StartMinimized", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey AgentCharacter{Main, "AgentCharacter", KeyType::Text, FlagOn::WhenOne, Same(" ")};
inline constexpr SettingKey CustomMail{Main, "CustomMail", KeyType::Text, FlagOn::WhenOne,
                                       MainSetup(" ", "Mail client")};
inline constexpr SettingKey SecDisplay{Main, "SecDisplay", KeyType::Flag, FlagOn::WhenOne, Same("1")};
inline constexpr SettingKey UseMSAgent{Main, "UseMSAgent", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey AgentOnlyText{Main, "AgentOnlyText", KeyType::Flag, FlagOn::WhenNotZero, Same("1")};
inline constexpr SettingKey TextFormat{Main, "TextFormat", KeyType::Flag, FlagOn::WhenOne,
                                       SetupAndOther("1", R::ReadMailsWindow, "0")};
inline constexpr SettingKey OnlyMsgCount{Main, "OnlyMsgCount", KeyType::Flag, FlagOn::WhenNotZero, Same("1")};
inline constexpr SettingKey PopupMervo{Main, "PopupMervo", KeyType::Flag, FlagOn::WhenNotZero, Same("1")};
inline constexpr SettingKey PlayWave{Main, "PlayWave", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey WaveToPlay{Main, "WaveToPlay", KeyType::Text, FlagOn::WhenOne, Same(" ")};
inline constexpr SettingKey BlinkIcon{Main, "BlinkIcon", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey BlinkTime{Main, "BlinkTime", KeyType::Integer, FlagOn::WhenOne, MainSetup("2", "30")};
// RFC 868 (TCP port 37) is still served by the NIST time servers.
inline constexpr SettingKey TimeServer{Main, "TimeServer", KeyType::Text, FlagOn::WhenOne, Same("time.nist.gov")};
// The plain-text news the About window scrolls. Packagers point it at the project's news host; only http and
// https addresses are fetched. Blank (the default) fetches nothing: the window keeps its own line.
inline constexpr SettingKey NewsURL{Main, "NewsURL", KeyType::Text, FlagOn::WhenOne, Same(" ")};
// Credentials the news host may ask for; blank for none. The password is enciphered with CryptMe as account
// passwords are.
inline constexpr SettingKey NewsUser{Main, "NewsUser", KeyType::Text, FlagOn::WhenOne, Same(" ")};
inline constexpr SettingKey NewsPassword{Main, "NewsPassword", KeyType::Text, FlagOn::WhenOne, Same(" ")};
// Set once the accounts window has been opened by itself at a start without accounts, so that it is not
// pushed on the user again.
inline constexpr SettingKey AccountsSetupOffered{Main, "AccountsSetupOffered", KeyType::Flag, FlagOn::WhenOne,
                                                 Same("0")};

// [IPPop]
inline constexpr SettingKey PopTimer{IPPop,           "PopTimer",          KeyType::Integer,
                                     FlagOn::WhenOne, MainSetup("5", "1"), "POPTimer"};
inline constexpr SettingKey POPRasEntry{IPPop, "POPRasEntry", KeyType::Text, FlagOn::WhenOne, Same(" ")};
inline constexpr SettingKey POPRas{IPPop, "POPRas", KeyType::Flag, FlagOn::WhenOne, Same("0")};
inline constexpr SettingKey POPRasDis{IPPop, "POPRasDis", KeyType::Flag, FlagOn::WhenOne, Same("1")};
inline constexpr SettingKey POPRasRetry{IPPop, "POPRasRetry", KeyType::Integer, FlagOn::WhenOne, Same("1")};
// A PEM file of CA certificates that the POP3 and SMTP clients trust besides the system store (a private
// mail server's own CA); blank for none.
inline constexpr SettingKey CAFile{IPPop, "CAFile", KeyType::Text, FlagOn::WhenOne, Same(" ")};
// The most a server may send for one message, in MiB, whatever size it listed for it; 0 or less for the default.
inline constexpr SettingKey MaxMessageMB{IPPop, "MaxMessageMB", KeyType::Integer, FlagOn::WhenOne, Same("256")};
// The most messages a listing walks; the rest are counted and said to be left out. 0 or less for the default.
inline constexpr SettingKey MaxListCount{IPPop, "MaxListCount", KeyType::Integer, FlagOn::WhenOne, Same("100000")};
// Whether a POP3 login may go on over a connection that has no TLS (the password, or an APOP digest of it,
// then crosses the network as it is).
inline constexpr SettingKey AllowPlainLogin{IPPop, "AllowPlainLogin", KeyType::Flag, FlagOn::WhenOne, Same("0")};

// [ZanCQ]
inline constexpr SettingKey CQUIN{ZanCQ, "CQUIN", KeyType::Text, FlagOn::WhenOne,
                                  SetupAndOther("0", R::IcqWindow, " ")};
// The default deciphers (with the fixed ICQ seed) to the placeholder "icqpassw"; see Accounts.h.
inline constexpr SettingKey CQPassword{ZanCQ, "CQPassword", KeyType::Text, FlagOn::WhenOne, Same("5A92906E938E74B64B")};
// No public log-in server is left to name, so none is assumed: the user gives the one they use.
inline constexpr SettingKey CQServer{ZanCQ, "CQServer", KeyType::Text, FlagOn::WhenOne, Same("")};
// The OSCAR log-in port.
inline constexpr SettingKey CQServerPort{ZanCQ, "CQServerPort", KeyType::Text, FlagOn::WhenOne, Same("5190")};
inline constexpr SettingKey LastStatus{ZanCQ, "LastStatus", KeyType::Integer, FlagOn::WhenOne, Same("0")};

// [Accounts]: "Account1", "Account2", ... numbered from 1 without gaps.
inline constexpr std::string_view AccountPrefix = "Account";
QString AccountKey(int n);
// Beside each record, "Account" + n + "Cert": the server certificates the user trusted for that account, as
// "host:port=SHA-256 in hex" entries separated by blanks. A file without it stays valid.
inline constexpr std::string_view AccountCertSuffix = "Cert";
QString AccountCertKey(int n);

// Every key above, for checks that walk the whole table.
inline constexpr std::array<const SettingKey*, 43> All{&Skin,
                                                       &Transparency,
                                                       &Top,
                                                       &Left,
                                                       &HintsType,
                                                       &HintColor,
                                                       &HintTrans,
                                                       &DesktopScheme,
                                                       &Scheme,
                                                       &SchemeColor1,
                                                       &SchemeColor2,
                                                       &StartMinimized,
                                                       &AgentCharacter,
                                                       &CustomMail,
                                                       &SecDisplay,
                                                       &UseMSAgent,
                                                       &AgentOnlyText,
                                                       &TextFormat,
                                                       &OnlyMsgCount,
                                                       &PopupMervo,
                                                       &PlayWave,
                                                       &WaveToPlay,
                                                       &BlinkIcon,
                                                       &BlinkTime,
                                                       &TimeServer,
                                                       &NewsURL,
                                                       &NewsUser,
                                                       &NewsPassword,
                                                       &PopTimer,
                                                       &POPRasEntry,
                                                       &POPRas,
                                                       &POPRasDis,
                                                       &POPRasRetry,
                                                       &CAFile,
                                                       &MaxMessageMB,
                                                       &MaxListCount,
                                                       &AllowPlainLogin,
                                                       &CQUIN,
                                                       &CQPassword,
                                                       &CQServer,
                                                       &CQServerPort,
                                                       &LastStatus,
                                                       &AccountsSetupOffered};

} // namespace keys

} // namespace core
