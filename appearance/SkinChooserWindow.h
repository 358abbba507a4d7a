// The skin chooser: lists the installed skins, previews the selected one and puts it on the main window.
#pragma once

#include "core/MainState.h"
#include "widgets/OrganicShapeImage.h"
#include "widgets/VrShadowButton.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace appearance {

// Created when opened and released when closed; reachable meanwhile through Form22, so that a second
// opening finds it. Whichever way it closes, the main window's Timer1 runs again.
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

    QLabel* MyGradCap;
    QListWidget* ListBox1;
    QFrame* Panel1;
    widgets::TOrganicShapeImage* MySpot;
    widgets::TVrShadowButton* VrShadowButton1;
    widgets::TVrShadowButton* VrShadowButton2;

    // Adds the names of the folders under `path` matching `mask`, at any depth, each by its bare name.
    // Symbolic links are not entered, so a link loop ends the walk and a linked folder is not listed. A
    // folder that exists but cannot be listed (twice) is warned of and left out; a missing one adds nothing.
    void ListDir(const QString& path, QListWidget* list, const QString& mask);
    // The folder the skins are listed from and loaded out of.
    QString SkinsFolder() const;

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
};

extern TForm22* Form22;

} // namespace appearance
