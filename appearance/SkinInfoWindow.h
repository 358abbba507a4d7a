// SPDX-License-Identifier: GPL-3.0-or-later
// The installed skin's information: its name and its author's name, e-mail address and web page.
#pragma once

#include "core/MainState.h"
#include "widgets/ShellLink.h"

#include <QDialog>
#include <QLabel>

namespace appearance {

// Shown modally over the About window, which owns it (it is made for one showing and released by its
// owner). The author's addresses come from a downloaded skin: TShellLink opens only web and mail addresses.
class TForm14 : public QDialog {
    Q_OBJECT
public:
    TForm14(core::MainState& state, QWidget* parent = nullptr);

    QLabel* MyGradCap;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    widgets::TShellLink* WebLink;
    QLabel* Label6;
    widgets::TShellLink* MailLink;

    void FormShow();
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::MainState& FState;
};

} // namespace appearance
