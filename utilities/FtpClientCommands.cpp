// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client window's remote commands: each runs the FTP component on a worker and shows its outcome here.
#include "FtpClientWindow.h"

#include "FtpFileList.h"
#include "core/MailSession.h"

#include <QCloseEvent>
#include <QDir>
#include <QtConcurrent>

namespace utilities {

QThreadPool& FtpThreads() {
    static QThreadPool pool;
    // One operation at a time per window; a window's goodbye to its server may still run after it closed.
    pool.setMaxThreadCount(8);
    return pool;
}

// The component's events come from the worker; the window takes them in order on its own thread.
void TForm19::WireComponent() {
    ftpMain->KnownHostsFile = QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
    ftpMain->OnStatus = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { stbPanel0->setText(text); }, Qt::QueuedConnection);
    };
    ftpMain->OnTransferProgress = [this](const ftp::TFTPProgressInfo& info) {
        const int percent = info.Percent;
        QMetaObject::invokeMethod(
            this, [this, percent] { pbMain->setValue(percent); }, Qt::QueuedConnection);
    };
    ftpMain->OnConnected = [this] {
        const QString reply = ftpMain->LoginResponse(), host = ftpMain->Host();
        QMetaObject::invokeMethod(
            this, [this, reply, host] { ftpMainConnected(reply, host); }, Qt::QueuedConnection);
    };
    ftpMain->OnDisconnected = [this] {
        // Not connected, the component only remembers the folder: the next connection starts there. The folder
        // goes with the call: the worker may change it again before the window takes the call.
        ftpMain->SetRemoteDir(QStringLiteral("/"));
        const QString host = ftpMain->Host(), dir = ftpMain->RemoteDir();
        QMetaObject::invokeMethod(
            this, [this, host, dir] { ftpMainDisconnected(host, dir); }, Qt::QueuedConnection);
    };
}

void TForm19::RunJob(std::function<void(ftp::TSimpleFTP&, TFtpJobResult&)> work,
                     std::function<void(const TFtpJobResult&)> done) {
    FBusy = true;
    ApplyEnabled();
    setCursor(Qt::BusyCursor);
    FDone = std::move(done);
    ftpMain->ClearCancel();
    std::shared_ptr<ftp::TSimpleFTP> component = ftpMain;
    FWatcher->setFuture(QtConcurrent::run(&FtpThreads(), [component, work = std::move(work)] {
        TFtpJobResult result;
        try {
            work(*component, result);
        } catch (const ftp::EFtpError& error) {
            result.Error = error.Message;
        }
        return result;
    }));
}

void TForm19::JobFinished() {
    FBusy = false;
    unsetCursor();
    const TFtpJobResult result = FWatcher->result();
    const auto done = std::move(FDone);
    FDone = nullptr;
    ApplyEnabled();
    if (done)
        done(result);
    emit OperationDone();
}

namespace {

// Lists the current remote folder into the result, without "." and "..".
void ListInto(ftp::TSimpleFTP& ftp, TFtpJobResult& result) {
    result.RemoteDir = ftp.RemoteDir();
    ftp.OnFindItem = [&result](const ftp::TFtpEntry& entry) {
        if (entry.Name != u"." && entry.Name != u"..")
            result.Entries.append(entry);
    };
    ftp.ListDirectory();
    ftp.OnFindItem = nullptr;
    result.Listed = true;
    result.Cut = ftp.ListingCut();
}

} // namespace

void TForm19::ConnectToSite() {
    // Enter in the connection fields is the Connect command and is off when it is.
    if (FBusy || !FWanted.value(actConnectToSite))
        return;
    quint16 port = 21;
    QString refusal;
    if (!ConnectionPort(edtPort->text(), port, refusal))
        return ShowMessage(this, refusal);
    ftpMain->HostName = edtHost->text();
    ftpMain->UserName = edtUser->text();
    ftpMain->Password = edtPassword->text();
    ftpMain->Port = port;
    ftpMain->EightBitLogin = FLoginEightBit;
    if (FSiteOptions) {
        ftpMain->Passive = FSiteOptions->Passive;
        ftpMain->MinSpeedBytes = FSiteOptions->MinSpeedBytes;
        ftpMain->MinSpeedSeconds = FSiteOptions->MinSpeedSeconds;
    }
    ftpMain->CaFile = core::CaFileOf(FState.Ini());
    lvRemote->clear();
    RunJob(
        [](ftp::TSimpleFTP& ftp, TFtpJobResult& result) {
            ftp.Disconnect();
            ftp.Connect();
            ListInto(ftp, result);
        },
        [this](const TFtpJobResult& result) {
            if (!result.Error.isEmpty()) {
                Log(result.Error);
                pbMain->setValue(0);
            }
            if (!result.Listed)
                return;
            lvRemote->clear();
            for (const ftp::TFtpEntry& entry : result.Entries)
                AddEntry(lvRemote, entry);
        });
}

void TForm19::ftpMainConnected(const QString& loginResponse, const QString& host) {
    FConnected = true;
    SetWanted(actConnectToSite, false);
    SetWanted(actDisconnect, true);
    SetWanted(actRefreshRemote, true);
    if (!loginResponse.isEmpty())
        Log(loginResponse);
    Log(QStringLiteral("Connected to %1").arg(host));
    lvLocalSelectItem();
}

void TForm19::ftpMainDisconnected(const QString& host, const QString& remoteDir) {
    FConnected = false;
    Log(QStringLiteral("Disconnected from %1").arg(host));
    SetWanted(actConnectToSite, true);
    SetWanted(actDisconnect, false);
    SetWanted(actRefreshRemote, false);
    lvRemote->clear();
    ShowRemote({}, remoteDir);
}

void TForm19::actDisconnectExecute() {
    if (FBusy)
        return;
    RunJob([](ftp::TSimpleFTP& ftp, TFtpJobResult&) { ftp.Disconnect(); },
           [this](const TFtpJobResult&) {
               SetWanted(actConnectToSite, true);
               SetWanted(actDisconnect, false);
               SetWanted(actRefreshRemote, false);
               lvRemote->clear();
               ChangeRemoteDir(QStringLiteral("/"));
           });
}

// The header, the up command and the list from a listing; with none (not connected) the list stays empty under
// the remembered folder.
void TForm19::ShowRemote(const TFtpJobResult& result, const QString& folder) {
    const QString dir = result.Listed ? result.RemoteDir : folder;
    SetWanted(actCDUPRemote, dir.size() > 1 && FConnected);
    lvRemote->clear();
    pnlRemoteLbl->setText(dir.isEmpty() ? QStringLiteral("/") : dir);
    lvRemote->setSortingEnabled(false);
    for (const ftp::TFtpEntry& entry : result.Entries)
        AddEntry(lvRemote, entry);
    lvRemote->setSortingEnabled(true);
    lvRemote->sortByColumn(0, Qt::AscendingOrder);
    if (result.Cut) {
        const QString cut = QStringLiteral("Listing of %1 cut at %2 entries").arg(dir).arg(result.Entries.size());
        stbPanel0->setText(cut);
        Log(cut);
    }
}

void TForm19::actRefreshRemoteExecute() {
    if (FBusy)
        return;
    if (!FConnected)
        return ShowRemote({}, ftpMain->RemoteDir());
    RunJob(ListInto, [this](const TFtpJobResult& result) {
        if (!result.Error.isEmpty())
            Log(result.Error);
        ShowRemote(result);
    });
}

void TForm19::ChangeRemoteDir(const QString& path) {
    if (FBusy)
        return;
    if (!FConnected) {
        ftpMain->SetRemoteDir(path);
        return ShowRemote({}, ftpMain->RemoteDir());
    }
    RunJob(
        [path](ftp::TSimpleFTP& ftp, TFtpJobResult& result) {
            try {
                ftp.SetRemoteDir(path);
            } catch (const ftp::EFtpError& error) {
                result.DirRefused = true;
                result.Error = error.Message;
                return;
            }
            ListInto(ftp, result);
        },
        [this](const TFtpJobResult& result) {
            if (result.DirRefused)
                return ShowMessage(this, result.Error);
            if (!result.Error.isEmpty())
                Log(result.Error);
            ShowRemote(result);
        });
}

void TForm19::lvRemoteDblClick() {
    const ftp::TFtpEntry* entry = SelectedEntry(lvRemote);
    if (!entry || FBusy)
        return;
    if (!entry->IsDirectory && !entry->IsLink)
        return actGetFileExecute();
    // A server must not take the user anywhere by a name: one folder down is all a double-click does.
    if (ftp::IsUnsafeRemoteName(entry->Name))
        return ShowMessage(
            this, QStringLiteral("Refused the remote name '%1': it is not a plain folder name").arg(entry->Name));
    const QString dir = ftpMain->RemoteDir();
    const QString path = (dir.endsWith(u'/') ? dir : dir + u'/') + entry->Name;
    if (entry->IsLink)
        return EnterRemoteLink(path, entry->Name);
    ChangeRemoteDir(path);
}

void TForm19::EnterRemoteLink(const QString& path, const QString& name) {
    RunJob(
        [path](ftp::TSimpleFTP& ftp, TFtpJobResult& result) {
            try {
                ftp.SetRemoteDir(path);
            } catch (const ftp::EFtpError&) {
                result.DirRefused = true;
                return;
            }
            ListInto(ftp, result);
        },
        [this, name](const TFtpJobResult& result) {
            if (!result.DirRefused) {
                if (!result.Error.isEmpty())
                    Log(result.Error);
                return ShowRemote(result);
            }
            // Not a folder: a link to a file, fetched like one.
            for (QTreeWidgetItem* item : lvRemote->findItems(name, Qt::MatchExactly))
                lvRemote->setCurrentItem(item);
            actGetFileExecute();
        });
}

void TForm19::actGetFileExecute() {
    Transfer(lvRemote, QStringLiteral("Getting %1"), &ftp::TSimpleFTP::GetFile);
}

void TForm19::actPutFileExecute() {
    Transfer(lvLocal, QStringLiteral("Uploading %1"), &ftp::TSimpleFTP::PutFile);
}

// Copies the file selected in the list; a failure is logged with the server's last reply after it. Neither list
// is refreshed afterwards.
void TForm19::Transfer(QTreeWidget* list, const QString& what, void (ftp::TSimpleFTP::*copy)(const QString&)) {
    const ftp::TFtpEntry* entry = SelectedEntry(list);
    if (!entry || FBusy)
        return;
    const QString name = entry->Name;
    const QByteArray raw = entry->RawName;
    const qint64 size = entry->Size;
    const bool get = list == lvRemote;
    stbPanel0->setText(what.arg(name));
    Log(what.arg(name));
    ftpMain->LocalDir = LocalDir();
    RunJob(
        [name, raw, get, copy](ftp::TSimpleFTP& ftp, TFtpJobResult& result) {
            try {
                // A name that is not UTF-8 is asked for with the bytes the server listed.
                if (get)
                    ftp.GetFile(name, raw);
                else
                    (ftp.*copy)(name);
            } catch (const ftp::EFtpError& error) {
                result.Error = error.Message;
                result.Response = ftp.LastResponseInfo();
                return;
            }
            // The server's folder now holds the file: its list is read again while still on the worker.
            if (!get)
                ListInto(ftp, result);
        },
        [this, name, size, get](const TFtpJobResult& result) { TransferDone(result, name, size, get); });
}

// The side that received the file is listed again, so the user sees it arrive; the bar is ready for the next.
void TForm19::TransferDone(const TFtpJobResult& result, const QString& name, qint64 size, bool get) {
    pbMain->setValue(0);
    if (!result.Error.isEmpty()) {
        Log(result.Error);
        Log(result.Response);
        return;
    }
    const QString done =
        QStringLiteral("%1 %2 (%3)").arg(get ? u"Downloaded" : u"Uploaded", name, ftp::FormatFileSize(size));
    stbPanel0->setText(done);
    Log(done);
    if (get)
        return actRefreshLocalExecute();
    if (result.Listed)
        ShowRemote(result);
}

void TForm19::closeEvent(QCloseEvent* event) {
    // The running operation stops at its next progress call; the window waits for it, so that no event of the
    // component comes after the window is gone.
    if (FBusy) {
        ftpMain->Cancel();
        FWatcher->waitForFinished();
    }
    ftpMain->OnStatus = nullptr;
    ftpMain->OnTransferProgress = nullptr;
    ftpMain->OnConnected = nullptr;
    ftpMain->OnDisconnected = nullptr;
    // Saying goodbye to the server may take a moment: it happens on the worker, which keeps the component alive.
    std::shared_ptr<ftp::TSimpleFTP> component = ftpMain;
    (void)QtConcurrent::run(&FtpThreads(), [component] { component->Disconnect(); });
    QWidget::closeEvent(event);
}

} // namespace utilities
