// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ messages window: log-in switch, status, contacts with their presence, messages and web addresses.
#pragma once

#include "core/MainState.h"
#include "core/RecordFile.h"
#include "im/IcqConnection.h"
#include "widgets/VrClock.h"
#include "widgets/VrShadowButton.h"
#include "widgets/VrSwitch.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>
#include <functional>

namespace utilities {

// Created when opened and released when closed; reachable meanwhile through Form15. The connection component
// works by its socket's events on the window's thread.
class TForm15 : public QWidget {
    Q_OBJECT
public:
    explicit TForm15(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm15() override;

    QLabel* MyGradCap;
    QFrame* VrBlotter1;
    QPlainTextEdit* Memo2;
    QComboBox* ImageComboBox1;
    widgets::TVrSwitch* VrSwitch1;
    QLabel* OffLabel;
    QLabel* OnLabel;
    QTableWidget* StringGrid1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    widgets::TVrClock* VrClock1;
    widgets::TVrShadowButton* VrShadowButton1;
    widgets::TVrShadowButton* VrShadowButton2;
    widgets::TVrShadowButton* VrShadowButton3;
    widgets::TVrShadowButton* VrShadowButton4;
    widgets::TVrShadowButton* VrShadowButton5;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPlainTextEdit* Memo1;
    QTextEdit* Memo3;
    im::TICQConnection* ICQConnection1;

    // Messages go through this so that tests can answer them; a message box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    int StatusIndex() const { return FStatusIndex; }
    // The history styles: plain, bold black, blue, red.
    void AddHistory(const QString& text, int style);
    // Grid rows holding a contact (the single blank row is none).
    int ContactRows() const;

    // The contact editor's work on the grid and the list (TForm17 calls these).
    bool HasContactNumber(const QString& number) const;
    void AddContact(const QString& number, const QString& name);
    int SelectedContactRow() const;
    void SetContactRow(int row, const QString& number, const QString& name, bool resetStatus);
    // The encoding of the contact file as read: a name must fit it.
    core::TFileEncoding ContactEncoding() const { return FContactFile.Encoding(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void VrSwitch1Change(bool on);
    void SwitchOn();
    void SwitchOff();
    void ImageComboBox1Change(int index);
    void ShowSwitchSide();
    void SetSwitch(bool on);
    void SetSelector(int index);
    void ClearStatusCells();
    void SetStatusCells(quint32 uin, const QString& text);
    void ResetGrid();
    void Log(const QString& text);
    // The number typed in Edit1 when a command may go out; 0 (after the conversion error box) when not.
    quint32 CommandTarget();
    void ConnectEvents();
    void ConnectDirectoryEvents();
    void LoginSuccess();
    void LoginFailed();
    void ServerNotFound();
    void SessionEnded(const QString& reason);
    void SendMessageClick();
    void SendUrlClick();
    void SearchClick();
    void DeleteClick();
    void EditContact(bool modify);
    QString ContactFile() const;

    core::MainState& FState;
    int FStatusIndex = 0;
    bool FShown = false;
    QString FUin, FPassword, FServer, FPort;
    // The contact file as read on show: its lines go back as they were unless their contact changed.
    core::TRecordFile FContactFile;
};

extern TForm15* Form15;

} // namespace utilities
