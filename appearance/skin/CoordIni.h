// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's settings file "coord.ini": its keys, read once into memory, and the typed values they give.
#pragma once

#include "core/Colour.h"

#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

namespace skin {

// Every file and key name a skin uses, in one place.
namespace coord {
inline constexpr QLatin1String FileName{"coord.ini"};
inline constexpr QLatin1String Main{"Main"};
inline constexpr QLatin1String SkinHue{"SkinHue"};
inline constexpr QLatin1String SkinRedIntensity{"SkinRedIntensity"};
inline constexpr QLatin1String SkinGreenIntensity{"SkinGreenIntensity"};
inline constexpr QLatin1String SkinBlueIntensity{"SkinBlueIntensity"};
inline constexpr QLatin1String HintBackground{"HintBackground"};
inline constexpr QLatin1String SkinArtist{"SkinArtist"};
inline constexpr QLatin1String ArtistEmail{"ArtistEmail"};
inline constexpr QLatin1String ArtistWeb{"ArtistWeb"};
inline constexpr QLatin1String Font{"Font"};
inline constexpr QLatin1String FontSize{"FontSize"};
inline constexpr QLatin1String FontBold{"FontBold"};
inline constexpr QLatin1String FontColor{"FontColor"};
inline constexpr QLatin1String Alignment{"Alignment"};
inline constexpr QLatin1String MsgTrailer{"MsgTrailer"};
inline constexpr QLatin1String Left{"left"};
inline constexpr QLatin1String Top{"top"};
inline constexpr QLatin1String Width{"width"};
inline constexpr QLatin1String Height{"height"};
inline constexpr QLatin1String Orientation{"Orientation"};
inline constexpr QLatin1String ColorR{"color_r"};
inline constexpr QLatin1String ColorG{"color_g"};
inline constexpr QLatin1String ColorB{"color_b"};
inline constexpr QLatin1String FontName{"font_name"};
inline constexpr QLatin1String FontSizeOwn{"font_size"};
inline constexpr QLatin1String FontColorR{"font_color_r"};
inline constexpr QLatin1String FontColorG{"font_color_g"};
inline constexpr QLatin1String FontColorB{"font_color_b"};
} // namespace coord

// Section and key names are matched without regard to case, values lose their surrounding blanks, and
// the first of two equal keys wins, as with the settings file.
class CoordIni {
public:
    static CoordIni FromText(const QByteArray& bytes);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X"/"$"; anything else gives the default.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;

private:
    QHash<QString, QHash<QString, QString>> FSections;
};

// The hue and the colour intensities of [Main]; a value outside its range is kept here as read, the
// window ignores it.
struct SkinColours {
    std::int32_t Hue = 0;
    std::int32_t Red = 100;
    std::int32_t Green = 100;
    std::int32_t Blue = 100;
};
SkinColours ReadSkinColours(const CoordIni& ini);

// What placement gives each of the four labels.
struct LabelStyle {
    QString Font;
    std::int32_t FontSize = 10;
    bool Bold = false;
    QString FontColorText;
    // Nothing when the colour text cannot be read.
    std::optional<core::TColor> FontColor;
    Qt::Alignment Alignment = Qt::AlignHCenter;
};
LabelStyle ReadLabelStyle(const CoordIni& ini, const QString& label);

bool IsBoldText(const QString& value);
Qt::Alignment AlignmentFromText(const QString& value);
bool IsVerticalText(const QString& value);

// "left", "top", "width", "height" of a section, each defaulting to the current value.
QRect ReadBounds(const CoordIni& ini, const QString& section, const QRect& current);

} // namespace skin
