// SPDX-License-Identifier: GPL-3.0-or-later
// Colour values as the settings file stores them: a named colour ("clTeal", "clInfoBk") or "$00BBGGRR".
#include "Colour.h"

#include "IniFile.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace core {

namespace {

// One row of the name table; the name is kept as UTF-16 so StringToColor can compare it through
// QStringView without building a QString.
struct NamedColour {
    const char16_t* name;
    TColor value;
};

// Puts the system colour number in the low byte under clSystemColor's top byte; sys(24) gives
// 0xFF000018, and ToQColor reads the 24 back out of that low byte.
constexpr TColor sys(int index) {
    return clSystemColor | index;
}

// Names and numbers as older settings files hold them; the system colour numbers are the desktop's
// colour indexes (COLOR_INFOBK is 24, and so on).
constexpr std::array<NamedColour, 52> kNamedColours{{
    {u"clBlack", 0x000000},
    {u"clMaroon", 0x000080},
    {u"clGreen", 0x008000},
    {u"clOlive", 0x008080},
    {u"clNavy", 0x800000},
    {u"clPurple", 0x800080},
    {u"clTeal", 0x808000},
    {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0},
    {u"clRed", 0x0000FF},
    {u"clLime", 0x00FF00},
    {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},
    {u"clFuchsia", 0xFF00FF},
    {u"clAqua", 0xFFFF00},
    {u"clWhite", 0xFFFFFF},
    {u"clMoneyGreen", 0xC0DCC0},
    {u"clSkyBlue", 0xF0CAA6},
    {u"clCream", 0xF0FBFF},
    {u"clMedGray", 0xA4A0A0},
    {u"clScrollBar", sys(0)},
    {u"clBackground", sys(1)},
    {u"clActiveCaption", sys(2)},
    {u"clInactiveCaption", sys(3)},
    {u"clMenu", sys(4)},
    {u"clWindow", sys(5)},
    {u"clWindowFrame", sys(6)},
    {u"clMenuText", sys(7)},
    {u"clWindowText", sys(8)},
    {u"clCaptionText", sys(9)},
    {u"clActiveBorder", sys(10)},
    {u"clInactiveBorder", sys(11)},
    {u"clAppWorkSpace", sys(12)},
    {u"clHighlight", sys(13)},
    {u"clHighlightText", sys(14)},
    {u"clBtnFace", sys(15)},
    {u"clBtnShadow", sys(16)},
    {u"clGrayText", sys(17)},
    {u"clBtnText", sys(18)},
    {u"clInactiveCaptionText", sys(19)},
    {u"clBtnHighlight", sys(20)},
    {u"cl3DDkShadow", sys(21)},
    {u"cl3DLight", sys(22)},
    {u"clInfoText", sys(23)},
    {u"clInfoBk", sys(24)},
    {u"clHotLight", sys(26)},
    {u"clGradientActiveCaption", sys(27)},
    {u"clGradientInactiveCaption", sys(28)},
    {u"clMenuHighlight", sys(29)},
    {u"clMenuBar", sys(30)},
    {u"clNone", clNone},
    {u"clDefault", clDefault},
}};

// The classic desktop scheme, used for system colours the Qt palette has no role for.
QRgb classicSystemColour(int index) {
    // The fallback ToQColor uses when paletteRole has no role for the index or no GUI application
    // exists; any index without its own case falls to the default, where 7, 8 and 18 share one
    // value and every other index shares the other.
    switch (index) {
    case 1:
        return qRgb(58, 110, 165);
    case 2:
        return qRgb(10, 36, 106);
    case 3:
        return qRgb(128, 128, 128);
    case 5:
        return qRgb(255, 255, 255);
    case 9:
    case 14:
        return qRgb(255, 255, 255);
    case 13:
        return qRgb(10, 36, 106);
    case 17:
        return qRgb(128, 128, 128);
    case 19:
        return qRgb(212, 208, 200);
    case 20:
    case 22:
        return qRgb(255, 255, 255);
    case 16:
        return qRgb(128, 128, 128);
    case 21:
        return qRgb(64, 64, 64);
    case 23:
        return qRgb(0, 0, 0);
    case 24:
        return qRgb(255, 255, 225);
    case 26:
        return qRgb(0, 0, 128);
    case 27:
        return qRgb(166, 202, 240);
    case 28:
        return qRgb(192, 192, 192);
    default:
        return (index == 7 || index == 8 || index == 18) ? qRgb(0, 0, 0) : qRgb(212, 208, 200);
    }
}

// Several desktop numbers share one Qt role (4, 15 and 30 all read Button); an empty result sends
// ToQColor to classicSystemColour.
std::optional<QPalette::ColorRole> paletteRole(int index) {
    switch (index) {
    case 4:
    case 15:
    case 30:
        return QPalette::Button;
    case 5:
        return QPalette::Base;
    case 7:
    case 8:
        return QPalette::Text;
    case 13:
    case 29:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 18:
        return QPalette::ButtonText;
    case 23:
        return QPalette::ToolTipText;
    case 24:
        return QPalette::ToolTipBase;
    default:
        return std::nullopt;
    }
}

std::optional<TColor> parseNumber(const QString& text) {
    // The range check lets both the signed and the unsigned spelling of the same 32 bits through.
    const auto value = ReadSettingsNumber(text);
    // A colour is a 32-bit value; "$FF000018" is as valid as "-16777192".
    if (!value || *value < INT32_MIN || *value > UINT32_MAX)
        return std::nullopt;
    // The cast through uint32 is what folds the unsigned spelling onto TColor: 4294967295 ends up
    // as -1.
    return static_cast<TColor>(static_cast<std::uint32_t>(*value));
}

} // namespace

// Names are matched before numbers, ignoring case after trimming, so " CLTEAL " gives the same
// value as "clTeal".
std::optional<TColor> StringToColor(const QString& text) {
    const QString trimmed = text.trimmed();
    for (const auto& named : kNamedColours) {
        if (trimmed.compare(QStringView(named.name), Qt::CaseInsensitive) == 0)
            return named.value;
    }
    // Empty text and text with an inner space are turned down here, before anything reaches the
    // number parser.
    if (trimmed.isEmpty() || trimmed.contains(u' '))
        return std::nullopt;
    return parseNumber(trimmed);
}

// The first table entry with an equal value supplies the name, so named values round-trip through
// StringToColor; anything else becomes "$" and eight upper-case hex digits of the unsigned bits,
// e.g. 0x00123456 gives "$00123456" and -1 gives "$FFFFFFFF".
QString ColorToString(TColor colour) {
    for (const auto& named : kNamedColours) {
        if (named.value == colour)
            return QString::fromUtf16(named.name);
    }
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(colour), 8, 16, QLatin1Char('0')).toUpper();
}

// The system check comes first and tests only the top byte, so clNone (top byte 0x1F) and
// clDefault reach the later test; both give an invalid QColor.
QColor ToQColor(TColor colour) {
    const auto bits = static_cast<std::uint32_t>(colour);
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        const int index = static_cast<int>(bits & 0xFFu);
        // QGuiApplication::palette needs a GUI application; the cast is null when there is none,
        // and the classic values are used instead.
        if (const auto role = paletteRole(index); role && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QGuiApplication::palette().color(*role);
        return QColor::fromRgb(classicSystemColour(index));
    }
    if (colour == clNone || colour == clDefault)
        return {};
    // The low byte is red, then green, then blue: 0x00808000 gives red 0, green 128, blue 128.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

// An invalid colour maps to clNone, the value ToQColor turns back into an invalid one; alpha is
// dropped, and a system colour comes back only as its resolved RGB, never as 0xFF0000nn.
TColor FromQColor(const QColor& colour) {
    if (!colour.isValid())
        return clNone;
    return static_cast<TColor>(static_cast<std::uint32_t>(colour.red()) |
                               (static_cast<std::uint32_t>(colour.green()) << 8) |
                               (static_cast<std::uint32_t>(colour.blue()) << 16));
}

} // namespace core
