// SPDX-License-Identifier: GPL-3.0-or-later
// One libcurl easy handle kept for a whole FTP/SFTP session: its connection is reused from request to request.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

typedef void CURL;

namespace ftp {

class TSimpleFTP;

// What one request does besides its URL.
struct TCurlRequest {
    QByteArray Url;
    // Log in and change folder only (the connect and the folder change).
    bool NoBody = false;
    // Commands sent after the login; a leading "*" lets one fail without failing the request.
    QStringList Quote;
    // A listing command instead of LIST ("MLSD").
    QByteArray CustomRequest;
    // Where received data goes; false stops the transfer.
    std::function<bool(const char*, size_t)> Sink;
    // Upload: where the data comes from (returns the bytes read, 0 at the end, -1 on error) and its size.
    std::function<qint64(char*, size_t)> Source;
    qint64 UploadSize = -1;
    // Called as data moves: bytes so far of this request.
    std::function<void(qint64)> Progress;
};

class TCurlSession {
public:
    explicit TCurlSession(const TSimpleFTP& owner);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    // The libcurl result code of one request (0 for success).
    int Perform(const TCurlRequest& request);
    // The text libcurl gave for the last failure.
    QString ErrorText() const { return FErrorText; }
    // The system's error number of the last failed connection attempt; 0 when there was none.
    long OsErrno() const { return FOsErrno; }
    // The lines of the server's last complete reply, and of every reply of the last request.
    QString LastReply() const { return FLastReply; }
    QStringList RequestReplies() const { return FReplies; }
    // Whether the server asked for a password during the last request (a 331 reply): a refusal after it was
    // of the password, one before it of the user name.
    bool PasswordAsked() const;
    // The folder the server put the login in; empty when not known.
    QString EntryPath() const;
    // How the SFTP host's key compared with the known hosts (a CURLKHMATCH value), -1 when it was not checked.
    int HostKeyMatch() const { return FHostKeyMatch; }
    // The size the server gave for the file of the last request; -1 when unknown.
    qint64 ContentLength() const;
    // Lets status texts fire while a connection is being made.
    bool Connecting = false;
    // The last request stopped because the server's reply was longer than any FTP reply.
    bool ReplyTooLong() const;
    // Closes the control connection under libcurl, so that cleaning up says no QUIT and waits for no answer.
    void Abandon();

private:
    friend struct TCurlCallbacks;
    void SetCommonOptions();
    void SetSshOptions();

    const TSimpleFTP& FOwner;
    CURL* FHandle;
    const TCurlRequest* FRequest = nullptr;
    qint64 FMoved = 0;
    QByteArray FPartial;
    QStringList FReplyLines;
    QString FLastReply;
    QStringList FReplies;
    QString FErrorText;
    long FOsErrno = 0;
    int FHostKeyMatch = -1;
    bool FReplyTooLong = false;
    int FControlSocket = -1;
    char FErrorBuffer[256] = {};
};

} // namespace ftp
