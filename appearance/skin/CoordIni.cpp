// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's settings file "coord.ini": its keys, read once into memory, and the typed values they give.
#include "CoordIni.h"

#include "SkinColour.h"
#include "core/IniFile.h"
#include "core/RecordFile.h"

namespace skin {

// Each line is trimmed, and blank lines and those starting with ";" or "#" are skipped; a header
// line opens a section, and a "key=value" line fills the open one.
CoordIni CoordIni::FromText(const QByteArray& bytes) {
    // Skins made on older systems hold 8-bit text.
    const QString text = core::TextOfBytes(bytes);

    // No section is open until the first header, so keys above any header are dropped.
    CoordIni ini;
    QHash<QString, QString>* section = nullptr;
    // Splitting on "\n" alone is enough for CRLF files, because trimmed() removes the "\r" left at
    // each line end.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A "[" line with no "]" is skipped without changing the open section, so the keys
            // after it still go into the previous section.
            if (close < 0)
                continue;
            // "[ Main ]" gives the name "main"; names are stored lowercased and found the same way
            // in Value.
            const QString name = line.mid(1, close - 1).trimmed().toString().toLower();
            // A repeated section adds nothing: the first one is the one read.
            section = ini.FSections.contains(name) ? nullptr : &ini.FSections[name];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!section || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toString().toLower();
        // A repeated key keeps its first value; for "a=1" and then "A=2", Value gives "1".
        if (!section->contains(key))
            section->insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return ini;
}

// Both names are lowercased before lookup, so Value("MAIN", "skinhue") finds a key written
// "SkinHue" in "[Main]".
std::optional<QString> CoordIni::Value(const QString& section, const QString& key) const {
    const auto found = FSections.constFind(section.toLower());
    if (found == FSections.constEnd())
        return std::nullopt;
    const auto value = found->constFind(key.toLower());
    if (value == found->constEnd())
        return std::nullopt;
    return *value;
}

QString CoordIni::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    return Value(section, key).value_or(defaultValue);
}

std::int32_t CoordIni::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
    std::int32_t value = defaultValue;
    const auto text = Value(section, key);
    // Both a missing key and text that ParseIniInteger refuses, such as "abc", give the default.
    if (!text || !core::ParseIniInteger(*text, value))
        return defaultValue;
    return value;
}

// These defaults equal those of SkinColours, so a [Main] without colour keys reads as hue 0 at
// full intensities of 100.
SkinColours ReadSkinColours(const CoordIni& ini) {
    SkinColours colours;
    colours.Hue = ini.ReadInteger(coord::Main, coord::SkinHue, 0);
    colours.Red = ini.ReadInteger(coord::Main, coord::SkinRedIntensity, 100);
    colours.Green = ini.ReadInteger(coord::Main, coord::SkinGreenIntensity, 100);
    colours.Blue = ini.ReadInteger(coord::Main, coord::SkinBlueIntensity, 100);
    return colours;
}

// Only "true" in any case counts; "yes", "1" or a blank value give false.
bool IsBoldText(const QString& value) {
    return value.toUpper() == u"TRUE";
}

// Anything other than "left" or "right", including "Center", a misspelling or an empty value,
// centres.
Qt::Alignment AlignmentFromText(const QString& value) {
    const QString upper = value.toUpper();
    if (upper == u"LEFT")
        return Qt::AlignLeft;
    if (upper == u"RIGHT")
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

bool IsVerticalText(const QString& value) {
    return value.toUpper() == u"VERTICAL";
}

LabelStyle ReadLabelStyle(const CoordIni& ini, const QString& label) {
    LabelStyle style;
    style.Font = ini.ReadString(label, coord::Font, QStringLiteral("Arial"));
    style.FontSize = ini.ReadInteger(label, coord::FontSize, 10);
    style.Bold = IsBoldText(ini.ReadString(label, coord::FontBold, QStringLiteral("False")));
    style.FontColorText = ini.ReadString(label, coord::FontColor, QStringLiteral("0,0,0"));
    // MyColor reads the "r,g,b" text; the raw text is kept in FontColorText beside the parsed
    // value.
    style.FontColor = MyColor(style.FontColorText);
    style.Alignment = AlignmentFromText(ini.ReadString(label, coord::Alignment, QStringLiteral("Center")));
    return style;
}

// Each edge falls back separately, so a section giving only "top=5" moves the current rectangle to
// row 5 and keeps its left, width and height.
QRect ReadBounds(const CoordIni& ini, const QString& section, const QRect& current) {
    return QRect(ini.ReadInteger(section, coord::Left, current.left()),
                 ini.ReadInteger(section, coord::Top, current.top()),
                 ini.ReadInteger(section, coord::Width, current.width()),
                 ini.ReadInteger(section, coord::Height, current.height()));
}

} // namespace skin
