// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window: a line server this machine may run, and a client that talks through any such server.
#pragma once

#include "core/MainState.h"
#include "netutils/Chat.h"
#include "widgets/VrClock.h"
#include "widgets/VrMatrix.h"
#include "widgets/VrShadowButton.h"
#include "widgets/VrSwitch.h"

#include <QFrame>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

namespace utilities {

// Created when opened and released when closed; reachable meanwhile through Form11. Everything runs on the
// window's thread, by the sockets' events.
class TForm11 : public QWidget {
    Q_OBJECT
public:
    explicit TForm11(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm11() override;

    QLabel* MyGradCap;
    QLineEdit* EditNick;
    QLineEdit* EditHost;
    QLineEdit* EditPort;
    widgets::TVrClock* VrClock1;
    widgets::TVrShadowButton* Button1;
    widgets::TVrShadowButton* Button2;
    QFrame* VrBorder1;
    QLabel* VrLabel1;
    widgets::TVrMatrix* VrNum1;
    widgets::TVrSwitch* VrSwitch1;
    QLabel* OffLabel;
    QLabel* OnLabel;
    QLabel* Label1;
    // The state of this window's client in words: connected where, why it was cut off, why a line was kept.
    QLabel* lblState;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    netutils::TChatServer* ChatServer;
    netutils::TChatClient* Client;

    // Where the server listens: every address of the machine unless a test keeps it on loopback.
    QHostAddress ListenAddress = QHostAddress::Any;
    // The machine's first IPv4 address that is not loopback (loopback when it has none).
    std::function<QString()> LocalAddress;
    // Messages go through this so that tests can answer them; a warning box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    bool IsConnected() const { return FConnected; }
    // The conversation keeps this many lines; older ones scroll away for good.
    static constexpr int kConversationLines = 2000;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void VrSwitch1Change(bool on);
    void Button1Click();
    void Button2Click();
    // True when the key was used up by sending.
    bool Memo2KeyPress();
    void Joined();
    void Left();
    void SetEditsReadOnly(bool readOnly);
    void ShowSwitchSide();
    void ShowUsers(int users);

    core::MainState& FState;
    bool FConnected = false;
    bool FConnecting = false;
    // "HOST:PORT" of the server asked last.
    QString FPeer;
};

extern TForm11* Form11;

} // namespace utilities
