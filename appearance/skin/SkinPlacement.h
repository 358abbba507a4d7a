// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a skin on the main window: pictures and places of the window and its seven controls, label styles and texts.
#pragma once

#include "SkinFolder.h"
#include "core/MainState.h"
#include "widgets/OrganicShapeControls.h"
#include "widgets/OrganicShapeForm.h"
#include "widgets/OrganicShapeTrackBar.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>

namespace skin {

// The parts of the main window a skin dresses. Each control's object name is irrelevant: the member it
// sits in names its pictures and its section of "coord.ini".
struct MainSkinParts {
    widgets::TOrganicShapeGlassForm* Form = nullptr;
    widgets::TOrganicShapeLabel* IPTime = nullptr;
    widgets::TOrganicShapeLabel* TextDNS = nullptr;
    widgets::TOrganicShapeLabel* TextMsgCount = nullptr;
    widgets::TOrganicShapeLabel* IPDate = nullptr;
    widgets::TOrganicShapeButton* ExitButton = nullptr;
    widgets::TOrganicShapeButton* MinimizeButton = nullptr;
    widgets::TOrganicShapeTrackBar* Tracker = nullptr;
};

// Makes the seven controls inside `form` at the places they hold before the first skin, named as
// their members, the track bar running 0..80; the window itself is not touched.
MainSkinParts CreateMainControls(widgets::TOrganicShapeGlassForm& form);

// Gives the seven controls and the window their pictures, sounds and places from the folder; the
// window takes its picture's size and outline and keeps its position. A picture that the folder
// lacks but a skin needs comes from the built-in default skin; each such case is listed in the result.
QStringList LoadSkinFolder(const MainSkinParts& parts, const SkinFolder& folder);

struct PlaceResult {
    // The tiled background of the hint balloons; null for a solid fill.
    QImage HintWallPaper;
    QStringList Problems;
};

// Applies the skin's "coord.ini": hue and intensities (written back into state.SkinHue as the hue in
// force), label fonts, colours and alignment, the first texts of the labels, MsgTrailer, LocalAddress
// and DateText, and the track bar's position from TransparencyValue. A blank `localAddress` shows
// "127.0.0.1".
PlaceResult PlaceSkin(const MainSkinParts& parts, const SkinFolder& folder, core::MainState& state,
                      const QString& localAddress, const QDateTime& now = QDateTime::currentDateTime());

struct AppliedSkin {
    SkinFolder Folder;
    PlaceResult Placed;
};

// The skin named by state.SkinText in the "Skins" data folder of state.AppDir, loaded and placed; a
// name that names no loadable skin gives the default skin (the reason is the first problem listed).
AppliedSkin LoadAndPlaceSkin(const MainSkinParts& parts, core::MainState& state, const QString& localAddress,
                             const QDateTime& now = QDateTime::currentDateTime());

// The track bar was let go: its position is the new transparency percent, and a value below 6 snaps
// to 0 (opaque), the track bar with it. Returns the percent to apply to the window.
int TrackerStopChanged(widgets::TOrganicShapeTrackBar& tracker, core::MainState& state);

} // namespace skin
