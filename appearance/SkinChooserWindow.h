// SPDX-License-Identifier: GPL-3.0-or-later
// The skin chooser: lists the installed skins, previews the selected one and puts it on the main window.
#pragma once

#include "core/MainState.h"
#include "widgets/OrganicShapeImage.h"
#include "widgets/VrShadowButton.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>

namespace appearance {

// Created when opened and released when closed; reachable meanwhile through Form22, so that a second
// opening finds it. Placing a skin stops the main window's Timer1; closing starts it again only when it ran
// before that, so that a timer another window holds stopped stays stopped.
class TForm22 : public QWidget {
    Q_OBJECT
public:
    // placeSkin reskins the main window from state.SkinText.
    TForm22(core::MainState& state, QTimer* timer1, std::function<void()> placeSkin, QWidget* parent = nullptr);
    ~TForm22() override;

    // What the user is told; a message box unless replaced.
    std::function<void(QWidget*, const QString&)> ShowMessage;
    // A folder that could not be listed; a warning box unless replaced.
    std::function<void(QWidget*, const QString&)> ShowWarning;
    // The skins folders, the user's own first; the user's and the installed ones unless replaced.
    std::function<QStringList()> Layers;

    QLabel* MyGradCap;
    QListWidget* ListBox1;
    QFrame* Panel1;
    widgets::TOrganicShapeImage* MySpot;
    widgets::TVrShadowButton* VrShadowButton1;
    widgets::TVrShadowButton* VrShadowButton2;

    // Adds the names of the folders under `path` matching `mask`, at any depth, each by its bare name and
    // once: a name the list holds already is not added again. A symbolic link to a folder is listed but not
    // entered, so a link loop ends the walk. A folder that exists but cannot be listed (twice) is warned of
    // and left out; a missing one adds nothing.
    void ListDir(const QString& path, QListWidget* list, const QString& mask);
    // The folders the skins are listed from and loaded out of, the user's own first.
    QStringList SkinLayers() const;

    void FormShow();
    void ListBox1Click();
    void VrShadowButton1Click();
    void VrShadowButton2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Preview(const QString& name);
    bool Apply(const QString& name);

    core::MainState& FState;
    QPointer<QTimer> FTimer1;
    std::function<void()> FPlaceSkin;
    // Timer1 ran when placing a skin stopped it.
    bool FResumeTimer = false;
    // Folders whose preview could not be read, told once each.
    QSet<QString> FToldPreviews;
};

extern TForm22* Form22;

} // namespace appearance
