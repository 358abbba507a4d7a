// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails window: every checked account's messages in one grid, read, deleted, replied to.
#pragma once

#include "MailSessions.h"

#include <QFuture>
#include <QLCDNumber>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

template <typename T>
class QFutureWatcher;

namespace core {
class MainState;
}

namespace mailwindows {

class TForm5;
class TForm8;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    // restoreMenu gives the main window back the menu items it disabled before opening this window. The
    // window deletes itself when closed and is reachable meanwhile through Form4.
    TForm4(core::MainState& mainState, std::function<void()> restoreMenu, QWidget* parent = nullptr);
    ~TForm4() override;

    // Errors of a session are shown through here; by default a message box.
    std::function<void(QWidget*, const QString&)> ShowError;
    // Asks the user a yes-or-no question (a delete on the server can't be undone); by default a message box.
    std::function<bool(QWidget*, const QString&)> Confirm;
    // The viewer and send windows are made through here, so that a caller can set them up (tests).
    std::function<void(TForm5&)> OnViewerMade;
    std::function<void(TForm8&)> OnSendWindowMade;
    // How long the window waits after being shown before it offers its commands.
    int ShowDelayMs = 1000;
    // How often the window looks again at the connection state the main window's probe keeps, so that a
    // window opened before the first probe, or across a drop, follows it.
    int ConnectionPollMs = 1000;

    QLabel* Label1;
    QTableWidget* StringGrid1;
    QLCDNumber* VrNum1;
    QLabel* Label2;
    QProgressBar* VrLevelBar1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QPlainTextEdit* Memo1;
    QLabel* MyGradCap;

    TForm5* Form5() const;
    TForm8* Form8() const;
    const TQelMsg* QelMsg2() const { return FQelMsg2.get(); }
    bool FetchOK() const { return FFetchOK; }
    // A POP3 session is running on the worker.
    bool Busy() const { return FWatcher != nullptr; }

    void GrabHeaders(bool reload, const QString& account);
    void GetThisMsg(const QString& account, int number);
    void DelThisMsg(const QString& account, int number);

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void StringGrid1DblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The grid's last column holds the message's number on its server.
    static constexpr int kColumns = 6;
    static constexpr int kNumberColumn = 5;
    // What the number cell carries besides the number (TListedMessage).
    static constexpr int kUidlRole = Qt::UserRole;
    static constexpr int kMessageIdRole = Qt::UserRole + 1;
    static constexpr int kSizeRole = Qt::UserRole + 2;
    // What the last listing did, for the status line once the session is over.
    QString FListingStatus;
    // The count the LED shows for the listing; a read borrows the LED for its progress and gives it back.
    int FListedCount = 0;
    // The short columns take their contents' width up to a share of the row, so the subject stays in view.
    void FitColumns();

    void StartIt();
    void BringIt();
    void GrabAccount();
    std::optional<core::AccountRecord> CheckedRecord(const QString& account) const;
    void ResetGrid();
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // A reply's recipients and thread ids ride on the row's "From" cell.
    static constexpr int kReplyToRole = Qt::UserRole + 3;
    static constexpr int kInReplyToRole = Qt::UserRole + 4;
    static constexpr int kReferencesRole = Qt::UserRole + 5;
    void SetReplyData(int row, const ListedMessage& message);
    void AppendListings(const ListOutcome& outcome, int firstRow, bool oneAccount);
    void RemoveAccountRows(const QString& account);
    // The account's rows listed again, after the others.
    void Refresh(const QString& account);
    // The listing's key of a row, found by its account and number.
    TListedMessage ListedAt(const QString& account, int number) const;
    // The account and number of the selected row, when a read or delete may start now.
    std::optional<std::pair<QString, int>> SelectedMessage() const;
    void FinishListing();
    void UpdateButtons();
    // Takes the main window's connection state when it differs from what the window offers.
    void FollowConnection();
    void FillViewer();
    TForm8* MakeSendWindow(const QString& caption);
    void ComeBack();

    PopEvents Events();
    // Runs work on the worker with the commands disabled, then done on this thread.
    void RunOnWorker(std::function<void()> work, std::function<void()> done);
    void StopWorker();
    void ReportError(const SessionError& error);

    core::MainState& FMain;
    std::function<void()> FRestoreMenu;
    QStringList AccountRecords;
    bool TextFormatFlag = false;
    bool FFetchOK = false;
    bool FOnline = false;
    bool FOnlineKnown = false;
    QTimer* FConnectionPoll = nullptr;
    bool FClosed = false;
    std::unique_ptr<TQelMsg> FQelMsg2;
    QPointer<TForm5> FForm5;
    QPointer<TForm8> FForm8;
    SessionCancel FCancel;
    QFuture<void> FFuture;
    QFutureWatcher<void>* FWatcher = nullptr;
};

// The open read-mails window, or nothing.
extern TForm4* Form4;

} // namespace mailwindows
