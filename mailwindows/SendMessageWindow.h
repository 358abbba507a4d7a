// SPDX-License-Identifier: GPL-3.0-or-later
// The send window: a message written to one or more recipients and sent through an account's server.
#pragma once

#include "MailSessions.h"

#include <QComboBox>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>

template <typename T>
class QFutureWatcher;

namespace core {
class MainState;
}

namespace mailwindows {

class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm8() override;

    // Asks for a file to attach (empty: none chosen) and shows an error; tests replace them.
    std::function<QString(QWidget*)> AskAttachment;
    std::function<void(QWidget*, const QString&)> ShowError;
    // Asks before what the user wrote is thrown away; by default a message box.
    std::function<bool(QWidget*, const QString&)> Confirm;
    // Fetches the replied-to message again for "Include Received Text"; the answer comes back through
    // IncludeFinished.
    std::function<void(const QString& account, int number)> IncludeReceived;

    QLabel* VrMatrix1;
    QComboBox* ComboBox1;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPlainTextEdit* Memo1;
    QComboBox* ComboBox2;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QProgressBar *VrLevelBar1, *VrLevelBar2;
    QLabel* Label10;
    QComboBox* ComboBox3;
    QLineEdit *AcctUse, *AcctMsg;
    // Set by the read-mails window for a reply: the answered message's id and the thread's ids.
    QByteArray InReplyTo;
    QByteArray References;
    QLabel* MyGradCap;

    // The message's text arrived (or the fetch failed: fetched false) after IncludeReceived.
    void IncludeFinished(bool fetched, const QStringList& lines);
    // A send is running on the worker.
    bool Busy() const { return FWatcher != nullptr; }

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void GetAcct();
    void ChangeThePara();
    void LookIntoIt(const QString& name);
    void SetSending(bool sending);
    SendEvents Events();
    void SendDone(const SendOutcome& outcome);
    void CloseMySend();
    // What the user can have written: recipients, subject, body, attachments.
    QString Written() const;
    // What was written is taken as kept (opened, text included, sent): closing then asks nothing.
    void AtRest() { FAtRest = Written(); }

    core::MainState& FMain;
    QStringList AccountRecords;
    core::AccountRecord FAccount;
    bool FIncluding = false;
    QString FAtRest;
    SessionCancel FCancel;
    QFuture<void> FFuture;
    QFutureWatcher<void>* FWatcher = nullptr;
};

} // namespace mailwindows
