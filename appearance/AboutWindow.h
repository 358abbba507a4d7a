// SPDX-License-Identifier: GPL-3.0-or-later
// The About window: product name and version, and a scrolling LED line of news fetched from the project's host.
#pragma once

#include "HttpGet.h"
#include "widgets/VrMatrix.h"
#include "widgets/VrShadowButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace core {
class MainState;
}

namespace appearance {

// Created when opened and released when closed; reachable meanwhile through Form10, so that a second opening
// finds it. The news is asked for at most once per opening, a second after showing, and only when the program
// was connected as the window was made; closing the window abandons a download under way.
class TForm10 : public QWidget {
    Q_OBJECT
public:
    explicit TForm10(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm10() override;

    QLabel* MyGradCap;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    widgets::TVrShadowButton* VrShadowButton2;
    widgets::TVrMatrix* VrMatrix1;
    QCheckBox* GrabNews;
    THTTPGet* HTTPGet1;
    QTimer* Timer1;

    // Shows the skin information window over `owner` and returns once it is closed; "Skin Infos" only pauses
    // the news line while it is empty.
    std::function<void(QWidget* owner)> ShowSkinInfos;

    void letmeGo();
    void CheckNews();
    void PlayNews(const QString& text);
    void NoNews();
    void VrShadowButton2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MakePanel();
    void MakeNewsLine();

    core::MainState& FState;
    bool FNewsAsked = false;
};

extern TForm10* Form10;

} // namespace appearance
