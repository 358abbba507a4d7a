// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client component on libcurl: one session kept open between operations, FTP, FTPS (explicit TLS) and SFTP.
#pragma once

#include "FtpListing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace ftp {

// What OnTransferProgress passes: bytes done of the file so far, never beyond its size.
struct TFTPProgressInfo {
    QString FileName;
    qint64 BytesDone = 0;
    qint64 FileSize = 0;
    int Percent = 0;
};

// What every failed operation raises: the text for the user.
struct EFtpError {
    QString Message;
};

enum class TFtpScheme { Ftp, FtpTls, Sftp };

class TCurlSession;
struct TCurlRequest;

// Blocking, with one operation at a time: run it on a worker thread. Events fire on that thread. Every wait is
// bounded: the connect by ConnectTimeoutMs, each server reply and a stalled transfer by ResponseTimeoutMs.
class TSimpleFTP {
public:
    TSimpleFTP();
    ~TSimpleFTP();
    TSimpleFTP(const TSimpleFTP&) = delete;
    TSimpleFTP& operator=(const TSimpleFTP&) = delete;

    // "host", "ftp://host", "ftps://host" (explicit TLS, never clear text after it) or "sftp://host".
    QString HostName;
    QString UserName;
    QString Password;
    quint16 Port = 21;
    // User name and password go out as 8-bit bytes (ISO 8859-1) instead of UTF-8: a site saved in an 8-bit file
    // logs in with the bytes it was saved with.
    bool EightBitLogin = false;
    // Active mode ("PORT"/"EPRT") unless set.
    bool Passive = false;
    // The folder downloads go to and uploads come from.
    QString LocalDir;
    // Certificates trusted for FTPS besides the system's store; empty for none.
    QString CaFile;
    // The SSH host keys trusted for SFTP (OpenSSH's known_hosts format, a port other than 22 as "[host]:port");
    // a host not in it, or with another key, is refused. Read only, never written. Empty: ~/.ssh/known_hosts.
    QString KnownHostsFile;
    // The private key SFTP offers before the password (no passphrase). Empty: the first of ~/.ssh/id_ed25519,
    // id_ecdsa and id_rsa that exists.
    QString PrivateKeyFile;
    int ConnectTimeoutMs = 30000;
    int ResponseTimeoutMs = 60000;
    // A transfer slower than MinSpeedBytes a second for MinSpeedSeconds in a row is ended.
    int MinSpeedBytes = 300;
    int MinSpeedSeconds = 60;
    // A listing stops at this many entries (ListingCut() tells).
    int MaxListingEntries = 200000;

    // The connection-state texts ("Connecting to %s", ...).
    std::function<void(const QString&)> OnStatus;
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    std::function<void(const TFtpEntry&)> OnFindItem;
    std::function<void(const TFTPProgressInfo&)> OnTransferProgress;

    bool Connected() const { return FConnected; }
    // The host as typed less its scheme, and the scheme.
    QString Host() const;
    TFtpScheme Scheme() const;

    // Opens the session and logs in; returns at once when connected. Raises EFtpError.
    void Connect();
    // Closes the session; fires OnDisconnected when it was open.
    void Disconnect();
    // The current remote folder (absolute); the remembered one when not connected.
    QString RemoteDir() const { return FRemoteDir; }
    // Changes the server's folder when connected ("..", a relative or an absolute path); only remembers it
    // otherwise. Raises "Couldn't change to directory %s".
    void SetRemoteDir(const QString& path);
    // Fires OnFindItem for each entry of the current remote folder; returns how many.
    int ListDirectory();
    // Whether the last listing stopped at MaxListingEntries (or at its size bound) before its end.
    bool ListingCut() const { return FListingCut; }
    // Downloads into LocalDir through a temporary file there, renamed over the target only on success: a file
    // of another size than the server announced is an error. rawName: the name's bytes as the server listed
    // them, when they are not UTF-8.
    void GetFile(const QString& name) { GetFile(name, {}); }
    void GetFile(const QString& name, const QByteArray& rawName);
    void PutFile(const QString& name);
    // The server's last reply, or "No error description available".
    QString LastResponseInfo() const;
    // The reply to the login, kept for the log.
    QString LoginResponse() const { return FLoginResponse; }
    // Whether the server lists folders with MLSD (it announced MLST).
    bool UsesMlsd() const { return FMlsd; }

    // The files an SFTP session uses: the ones set, else the defaults above (an empty key path when none exists).
    QString KnownHostsPath() const;
    QString PrivateKeyPath() const;

    // Fires OnStatus.
    void Status(const QString& text) const;

    // From any thread: the running operation ends soon with an error; the session stays usable.
    void Cancel() { FCanceled = true; }
    void ClearCancel() { FCanceled = false; }
    bool Canceled() const { return FCanceled; }

private:
    int Run(const TCurlRequest& request);
    // Words for a failed request's code; the session is dropped first when the connection cannot go on.
    QString Reason(int code, qint64 moved = -1);
    void DropBrokenSession(int code);
    QByteArray FileUrl(const QString& name) const;
    QByteArray RawFileUrl(const QByteArray& name) const;
    QString JoinRemote(const QString& name) const;
    QString LocalPath(const QString& name) const;
    [[noreturn]] void ThrowConnectError(int code, const QString& detail);
    QString HostKeyRefusal(int match) const;
    void CheckLocalTarget(const QString& local) const;
    qint64 RemoteSize(const QString& remote, const QString& local, const QByteArray& url);

    std::unique_ptr<TCurlSession> FSession;
    bool FConnected = false;
    bool FMlsd = false;
    bool FListingCut = false;
    QString FRemoteDir;
    QString FLoginResponse;
    QString FLastResponse;
    std::atomic<bool> FCanceled{false};
};

// "/pub/x" from "/pub" and "x"; ".." takes the last component off; "." and empty steps are dropped.
QString ResolveRemotePath(const QString& current, const QString& path);

} // namespace ftp
