// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client window: a local and a remote file list side by side, files copied one at a time between them.
#pragma once

#include "FtpBookmarks.h"
#include "core/MainState.h"
#include "ftp/SimpleFtp.h"

#include <QAction>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace utilities {

// What one operation of the FTP component gave back to the window.
struct TFtpJobResult {
    QString Error;
    // The server's last reply, after a failed transfer.
    QString Response;
    bool DirRefused = false;
    bool Listed = false;
    QList<ftp::TFtpEntry> Entries;
    QString RemoteDir;
    // The listing stopped at the component's entry cap.
    bool Cut = false;
};

// The threads the FTP windows work on: a long transfer never holds back work of the shared pool (the mail windows').
QThreadPool& FtpThreads();

// Created when opened and released when closed; reachable meanwhile through Form19. The FTP component works on a
// worker thread, one operation at a time: the commands that would start another are disabled meanwhile, Cancel
// stops it, and closing the window cancels it and waits for it.
class TForm19 : public QWidget {
    Q_OBJECT
public:
    explicit TForm19(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm19() override;

    QLabel* MyGradCap;
    QToolBar* ToolBar1;
    QAction* actConnectToSite;
    QAction* actDisconnect;
    QAction* actRefreshRemote;
    QAction* actGetFile;
    QAction* actPutFile;
    QAction* actCDUPRemote;
    QAction* actRefreshLocal;
    QAction* actCDUPLocal;
    // Stops the running operation.
    QAction* actCancel;
    QComboBox* ComboBox1;
    QToolButton* ToolButton4;
    QLineEdit* edtHost;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QLineEdit* edtPort;
    QLabel* pnlLocalLbl;
    QToolButton* btnCDUPLocal;
    QTreeWidget* lvLocal;
    QLabel* pnlRemoteLbl;
    QToolButton* btnCDUPRemote;
    QTreeWidget* lvRemote;
    QSplitter* spltVert;
    QSplitter* spltHorz;
    QPlainTextEdit* memStatus;
    QStatusBar* stbMain;
    QLabel* stbPanel0;
    QProgressBar* pbMain;
    std::shared_ptr<ftp::TSimpleFTP> ftpMain;

    // Messages go through this so that tests can answer them; a warning box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    bool Busy() const { return FBusy; }
    QString LocalDir() const { return pnlLocalLbl->text(); }
    void ChangeLocalDir(const QString& path);
    void ChangeRemoteDir(const QString& path);
    // A link may lead to a folder or to a file: it is entered, and fetched when the server will not enter it.
    void EnterRemoteLink(const QString& path, const QString& name);
    // Reloads the site drop-down from "ZanFTP.bkm".
    void RefreshDat();

signals:
    // An operation of the FTP component has ended and the window shows its outcome.
    void OperationDone();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void GrowToShowRows(int rows, int passes = 3);
    void BuildActions();
    void ConnectSignals();
    void WireComponent();
    void ConnectToSite();
    void actDisconnectExecute();
    void actRefreshRemoteExecute();
    void actRefreshLocalExecute();
    void actGetFileExecute();
    void actPutFileExecute();
    void Transfer(QTreeWidget* list, const QString& what, void (ftp::TSimpleFTP::*copy)(const QString&));
    void TransferDone(const TFtpJobResult& result, const QString& name, qint64 size, bool get);
    void actCDUPLocalExecute();
    void lvRemoteDblClick();
    void lvLocalDblClick();
    void lvRemoteSelectItem();
    void lvLocalSelectItem();
    void ComboBox1Click();
    void ToolButton4Click();
    void ftpMainConnected(const QString& loginResponse, const QString& host);
    void ftpMainDisconnected(const QString& host, const QString& remoteDir);
    // The header, the up command and the list; dir is the folder when nothing was listed.
    void ShowRemote(const TFtpJobResult& result, const QString& dir = QString());
    void Log(const QString& line);
    // Runs work on the worker and done with its result on the window's thread afterwards.
    void RunJob(std::function<void(ftp::TSimpleFTP&, TFtpJobResult&)> work,
                std::function<void(const TFtpJobResult&)> done);
    void JobFinished();
    // The state a command has outside operations; while one runs, the network commands stay off.
    void SetWanted(QAction* action, bool on);
    void ApplyEnabled();

    core::MainState& FState;
    QStringList FLines;
    // The site file holds 8-bit text.
    bool FLinesEightBit = false;
    // The user name and password in the edits came from such a file and are still as it gave them.
    bool FLoginEightBit = false;
    // The options of the site chosen last in the drop-down; none before a site is chosen.
    std::optional<TSiteOptions> FSiteOptions;
    bool FBusy = false;
    bool FSized = false;
    bool FConnected = false;
    QHash<QAction*, bool> FWanted;
    QFutureWatcher<TFtpJobResult>* FWatcher;
    std::function<void(const TFtpJobResult&)> FDone;
};

extern TForm19* Form19;

} // namespace utilities
