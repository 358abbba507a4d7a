// SPDX-License-Identifier: GPL-3.0-or-later
// The hue window: turns the skin's hue and dims its red, green and blue, live, and stores them in the skin.
#pragma once

#include "appearance/skin/CoordWriter.h"
#include "appearance/skin/SkinFolder.h"
#include "core/MainState.h"
#include "widgets/OrganicShapeForm.h"
#include "widgets/VrScale.h"
#include "widgets/VrSlider.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace appearance {

// Shown without blocking, one at most (Form7). Every move of a slider is applied to `skinned` at once;
// closing keeps what is shown and writes it into the coord.ini of the skin in force at that moment (another
// may have been put on meanwhile), with the main window's `timer1` held meanwhile. A skin built into the
// program has no file: its colours still apply, and the window says that they cannot be stored.
class TForm7 : public QWidget {
    Q_OBJECT
public:
    using SkinInForce = std::function<skin::SkinFolder()>;
    TForm7(core::MainState& mainState, QTimer* timer1, widgets::TOrganicShapeGlassForm& skinned, SkinInForce skin,
           QWidget* parent = nullptr);
    // Always the same skin.
    TForm7(core::MainState& mainState, QTimer* timer1, widgets::TOrganicShapeGlassForm& skinned, skin::SkinFolder skin,
           QWidget* parent = nullptr);
    ~TForm7() override;

    // How the keys reach the file, and how a failure is told; replaced by tests.
    std::function<bool(const skin::SkinFolder& skin, const skin::CoordKeys& keys, QString* error)> WriteKeys;
    std::function<void(QWidget*, const QString&)> ShowMessage;

    QLabel* MyGradCap;
    QLabel* VrLabel1;
    widgets::TVrScale* VrScale1;
    widgets::TVrSlider* VrSlider1;
    widgets::TVrSlider* VrSlider2;
    widgets::TVrSlider* VrSlider3;
    widgets::TVrSlider* VrSlider4;
    // Shown for a skin that cannot store its colours.
    QLabel* StoreNote;

    void AdjFirst();
    // Another skin was put on: the sliders and the note follow it.
    void SkinPlaced();
    void ChangeLa(int position);
    void VrSlider2Change(int position);
    void VrSlider3Change(int position);
    void VrSlider4Change(int position);
    void ShutForm7();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Why the colours of `skin` cannot be stored; empty when they can.
    static QString StoreProblem(const skin::SkinFolder& skin);
    widgets::TVrSlider* MakeSlider(const char* name, int left, int maximum, const QColor& low, const QColor& high);

    core::MainState& FState;
    QPointer<QTimer> FTimer1;
    QPointer<widgets::TOrganicShapeGlassForm> FSkinned;
    SkinInForce FSkin;
    bool FShut = false;
};

// The open hue window, or nothing.
extern TForm7* Form7;

} // namespace appearance
