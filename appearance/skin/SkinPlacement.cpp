// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a skin on the main window: pictures and places of the window and its seven controls, label styles and texts.
#include "SkinPlacement.h"

#include "SkinArt.h"
#include "SkinColour.h"

#include <QDir>
#include <QLocale>
#include <algorithm>

namespace skin {

namespace {

// Below this many percent the window would look opaque anyway, so the track bar snaps to opaque.
constexpr int kLeastTransparency = 6;

// A picture every skin must have: taken from the built-in default skin when the folder lacks it.
QImage neededPicture(const SkinFolder& folder, const QString& fileName, QStringList& problems) {
    // A missing or unreadable picture adds one problem line and falls back to the built-in default
    // skin's picture of the same name.
    QImage picture = folder.Picture(fileName);
    if (!picture.isNull())
        return picture;
    problems << QStringLiteral("The skin \"%1\" has no readable \"%2\"; the default skin's picture is used.")
                    .arg(folder.Name(), fileName);
    return BuiltInSkin(kDefaultSkinName).Picture(fileName);
}

// The current value is the default, so a missing key keeps the present colour; read values are
// clamped, so 300 gives 255 and -5 gives 0.
int component(const CoordIni& ini, const QString& section, const QString& key, int current) {
    return std::clamp(ini.ReadInteger(section, key, current), 0, 255);
}

void loadLabel(widgets::TOrganicShapeLabel& label, const QString& name, const SkinFolder& folder, const CoordIni& ini) {
    // The over face is set even when absent (a null image), but the disabled and normal faces
    // below are only replaced when the skin has them, so the faces already set stay otherwise.
    label.SetOverFace(folder.Picture(QStringLiteral("overBmp_%1.bmp").arg(name)));
    if (const QImage face = folder.Picture(QStringLiteral("disabledBmp_%1.bmp").arg(name)); !face.isNull())
        label.SetDisabledFace(face);
    if (const QImage face = folder.Picture(QStringLiteral("mask_%1.bmp").arg(name)); !face.isNull())
        label.SetFace(face);

    QFont font = label.font();
    font.setFamily(ini.ReadString(name, coord::FontName, font.family()));
    // A size of 0 or less keeps the font's present size.
    if (const int size = ini.ReadInteger(name, coord::FontSizeOwn, font.pointSize()); size > 0)
        font.setPointSize(size);
    label.setFont(font);
    const QColor text = label.FontColor();
    label.SetFontColor(QColor(component(ini, name, coord::FontColorR, text.red()),
                              component(ini, name, coord::FontColorG, text.green()),
                              component(ini, name, coord::FontColorB, text.blue())));
    const QColor back = label.Color();
    label.SetColor(QColor(component(ini, name, coord::ColorR, back.red()),
                          component(ini, name, coord::ColorG, back.green()),
                          component(ini, name, coord::ColorB, back.blue())));
    // ReadBounds gets the present geometry as its default, so keys the skin lacks keep the label
    // where it is.
    label.setGeometry(ReadBounds(ini, name, label.geometry()));
}

void loadButton(widgets::TOrganicShapeButton& button, const QString& name, const SkinFolder& folder,
                const CoordIni& ini, QStringList& problems) {
    // The sound is looked up again at each click, so a file added later is heard too.
    const QString sound = name + QStringLiteral(".wav");
    const QString found = folder.FilePath(sound);
    // Falls back to where the file would be on disk ("<folder>/ExitButton.wav"). A skin in memory
    // has no path, so its button gets an empty sound file.
    button.SoundFile = !found.isEmpty() || folder.Path().isEmpty() ? found : QDir(folder.Path()).filePath(sound);
    // The pressed and normal faces are required and fall back to the default skin; the over face
    // is set even when null.
    button.SetPressedFace(neededPicture(folder, QStringLiteral("pressedBmp_%1.bmp").arg(name), problems));
    button.SetOverFace(folder.Picture(QStringLiteral("overBmp_%1.bmp").arg(name)));
    if (const QImage face = folder.Picture(QStringLiteral("disabledBmp_%1.bmp").arg(name)); !face.isNull())
        button.SetDisabledFace(face);
    button.SetFace(neededPicture(folder, QStringLiteral("mask_%1.bmp").arg(name), problems));
    button.setGeometry(ReadBounds(ini, name, button.geometry()));
}

void loadTracker(widgets::TOrganicShapeTrackBar& tracker, const QString& name, const SkinFolder& folder,
                 const CoordIni& ini) {
    // "Mask_" in capitals finds "mask_" files too, since lookups ignore case; the back picture is
    // set even when null.
    tracker.SetBackPicture(folder.Picture(QStringLiteral("Mask_%1.bmp").arg(name)));
    if (const QImage thumb = folder.Picture(QStringLiteral("Mask_Thumb%1.bmp").arg(name)); !thumb.isNull())
        tracker.SetThumbPicture(thumb);
    // "Left" and "left" are one key: read first with 0 as default, a skin without it puts the bar at the edge.
    tracker.move(ini.ReadInteger(name, coord::Left, 0), ini.ReadInteger(name, coord::Top, 0));
    // Orientation defaults to the text "Vertical", judged by IsVerticalText.
    tracker.SetOrientation(IsVerticalText(ini.ReadString(name, coord::Orientation, QStringLiteral("Vertical")))
                               ? widgets::TTrackBarOrientation::trVertical
                               : widgets::TTrackBarOrientation::trHorizontal);
    // ReadBounds starts from the moved rectangle, so a skin without a size keeps the bar's size at
    // the place read above.
    tracker.setGeometry(ReadBounds(ini, name, tracker.geometry()));
}

template <typename Control>
Control* makeControl(QWidget& parent, const char* name, const QRect& bounds) {
    // The form is the control's Qt parent and so owns it; the object name is the name given.
    auto* control = new Control(&parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(bounds);
    return control;
}

// Unlike loadLabel, the bold flag is always set from the style. A colour text that does not parse
// leaves the label's colour and is reported with its raw text.
void styleLabel(widgets::TOrganicShapeLabel& label, const QString& name, const CoordIni& ini, QStringList& problems) {
    const LabelStyle style = ReadLabelStyle(ini, name);
    QFont font(style.Font);
    if (style.FontSize > 0)
        font.setPointSize(style.FontSize);
    font.setBold(style.Bold);
    label.setFont(font);
    if (style.FontColor)
        label.SetFontColor(core::ToQColor(*style.FontColor));
    else
        problems << QStringLiteral("[%1] FontColor \"%2\" is not a colour text; the colour in force stays.")
                        .arg(name, style.FontColorText);
    label.SetAlignment(style.Alignment);
}

} // namespace

// The rectangles are only starting places; LoadSkinFolder moves each control to the bounds its
// skin gives.
MainSkinParts CreateMainControls(widgets::TOrganicShapeGlassForm& form) {
    using namespace widgets;
    MainSkinParts parts;
    parts.Form = &form;
    parts.IPTime = makeControl<TOrganicShapeLabel>(form, "IPTime", QRect(240, 71, 72, 22));
    parts.TextDNS = makeControl<TOrganicShapeLabel>(form, "TextDNS", QRect(240, 95, 72, 22));
    parts.TextMsgCount = makeControl<TOrganicShapeLabel>(form, "TextMsgCount", QRect(240, 119, 72, 22));
    parts.IPDate = makeControl<TOrganicShapeLabel>(form, "IPDate", QRect(240, 143, 72, 22));
    parts.ExitButton = makeControl<TOrganicShapeButton>(form, "ExitButton", QRect(250, 170, 43, 17));
    parts.MinimizeButton = makeControl<TOrganicShapeButton>(form, "MinimizeButton", QRect(250, 191, 44, 16));
    parts.Tracker = makeControl<TOrganicShapeTrackBar>(form, "Tracker", QRect(82, 56, 14, 70));
    // With kLeastTransparency at 6, the bar's stops run from 0 to 80.
    parts.Tracker->SetMaximum(80);
    return parts;
}

// Null members of `parts` are skipped. Labels add no problems, while missing button faces and the
// window picture add one line each, in the order the controls are loaded.
QStringList LoadSkinFolder(const MainSkinParts& parts, const SkinFolder& folder) {
    QStringList problems;
    const CoordIni ini = folder.Coord();
    const std::pair<widgets::TOrganicShapeLabel*, QString> labels[] = {
        {parts.IPTime, QStringLiteral("IPTime")},
        {parts.TextDNS, QStringLiteral("TextDNS")},
        {parts.TextMsgCount, QStringLiteral("TextMsgCount")},
        {parts.IPDate, QStringLiteral("IPDate")}};
    for (const auto& [label, name] : labels) {
        if (label)
            loadLabel(*label, name, folder, ini);
    }
    if (parts.ExitButton)
        loadButton(*parts.ExitButton, QStringLiteral("ExitButton"), folder, ini, problems);
    if (parts.MinimizeButton)
        loadButton(*parts.MinimizeButton, QStringLiteral("MinimizeButton"), folder, ini, problems);
    if (parts.Tracker)
        loadTracker(*parts.Tracker, QStringLiteral("Tracker"), folder, ini);
    if (parts.Form)
        parts.Form->SetPicture(neededPicture(folder, kWindowPicture, problems));
    return problems;
}

PlaceResult PlaceSkin(const MainSkinParts& parts, const SkinFolder& folder, core::MainState& state,
                      const QString& localAddress, const QDateTime& now) {
    PlaceResult result;
    const CoordIni ini = folder.Coord();
    const SkinColours colours = ReadSkinColours(ini);
    if (parts.Form) {
        parts.Form->SetSkinHue(colours.Hue);
        // The state takes the hue back from the form as the form holds it, not the text read from
        // the skin.
        state.SkinHue.Text = QString::number(parts.Form->SkinHue());
        parts.Form->SetSkinRedIntensity(colours.Red);
        parts.Form->SetSkinGreenIntensity(colours.Green);
        parts.Form->SetSkinBlueIntensity(colours.Blue);
    }

    // The hint background is a file name in the skin's main section; a blank value means none, and
    // a name that does not decode is reported.
    const QString hint = ini.ReadString(coord::Main, coord::HintBackground, QString()).trimmed();
    if (!hint.isEmpty()) {
        result.HintWallPaper = folder.Picture(hint);
        if (result.HintWallPaper.isNull())
            result.Problems
                << QStringLiteral("The hint background \"%1\" is not a readable picture of the skin.").arg(hint);
    }

    if (parts.IPTime) {
        styleLabel(*parts.IPTime, QStringLiteral("IPTime"), ini, result.Problems);
        parts.IPTime->SetCaption(now.time().toString(state.TimeFormat));
    }
    if (parts.IPDate) {
        styleLabel(*parts.IPDate, QStringLiteral("IPDate"), ini, result.Problems);
        // The date is written with the system locale's day and month names: weekday, short month,
        // day and four-digit year.
        parts.IPDate->SetCaption(QLocale::system().toString(now.date(), QStringLiteral("dddd, MMM d, yyyy")));
    }
    // The trailer is read even without a label, defaulting to "Msgs"; with LastTotal 12 the
    // caption is "12 Msgs".
    state.MsgTrailer = ini.ReadString(QStringLiteral("TextMsgCount"), coord::MsgTrailer, QStringLiteral("Msgs"));
    if (parts.TextMsgCount) {
        styleLabel(*parts.TextMsgCount, QStringLiteral("TextMsgCount"), ini, result.Problems);
        parts.TextMsgCount->SetCaption(QString::number(state.LastTotal) + u' ' + state.MsgTrailer);
    }
    // A blank address shows as the loopback address.
    state.LocalAddress = localAddress.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : localAddress;
    if (parts.TextDNS) {
        styleLabel(*parts.TextDNS, QStringLiteral("TextDNS"), ini, result.Problems);
        parts.TextDNS->SetCaption(state.LocalAddress);
        // The state keeps the caption as the label holds it after SetCaption.
        state.LocalAddress = parts.TextDNS->Caption();
    }
    if (parts.IPDate)
        state.DateText = parts.IPDate->Caption();
    if (parts.Tracker)
        parts.Tracker->SetPosition(state.TransparencyValue);
    return result;
}

AppliedSkin LoadAndPlaceSkin(const MainSkinParts& parts, core::MainState& state, const QString& localAddress,
                             const QDateTime& now) {
    // The skin named in the settings is opened over the user's and the installed layers, with
    // fallbacks as OpenSkin gives them.
    const OpenedSkin opened = OpenSkin(SkinLayers(state.AppDir), state.SkinText.Text);
    AppliedSkin applied{opened.Folder, {}};
    QStringList problems;
    if (!opened.Problem.isEmpty())
        problems << opened.Problem;
    problems << LoadSkinFolder(parts, opened.Folder);
    applied.Placed = PlaceSkin(parts, opened.Folder, state, localAddress, now);
    // Problems keep the order open, load, place.
    applied.Placed.Problems = problems + applied.Placed.Problems;
    return applied;
}

int TrackerStopChanged(widgets::TOrganicShapeTrackBar& tracker, core::MainState& state) {
    state.TransparencyValue = tracker.Position();
    // Positions below 6 become 0 and the bar moves there: 5 gives 0, while 6 stays 6.
    if (state.TransparencyValue < kLeastTransparency) {
        state.TransparencyValue = 0;
        tracker.SetPosition(0);
    }
    return state.TransparencyValue;
}

} // namespace skin
