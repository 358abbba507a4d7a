// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client component on libcurl: one session kept open between operations, FTP, FTPS (explicit TLS) and SFTP.
#include "SimpleFtp.h"

#include "CurlSession.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <curl/curl.h>
#include <system_error>

namespace ftp {

namespace {

// A folder listing bigger than this is not a listing a window can show.
constexpr qsizetype MaxListingBytes = 64 * 1024 * 1024;

QString SchemeLess(const QString& host, TFtpScheme& scheme) {
    const QString text = host.trimmed();
    const struct {
        const char* Prefix;
        TFtpScheme Scheme;
    } prefixes[] = {{"ftps://", TFtpScheme::FtpTls}, {"sftp://", TFtpScheme::Sftp}, {"ftp://", TFtpScheme::Ftp}};
    for (const auto& prefix : prefixes) {
        const QString start = QString::fromLatin1(prefix.Prefix);
        if (text.startsWith(start, Qt::CaseInsensitive)) {
            scheme = prefix.Scheme;
            QString rest = text.mid(start.size());
            return rest.left(rest.indexOf(u'/'));
        }
    }
    scheme = TFtpScheme::Ftp;
    return text;
}

// Each component is percent-encoded on its own, so a '/' inside a name becomes %2F and only the
// joins are real separators. For example {"pub", "a b"} gives "pub/a%20b".
QByteArray Encoded(const QStringList& components) {
    QByteArrayList parts;
    for (const QString& part : components)
        parts.append(QUrl::toPercentEncoding(part));
    return parts.join('/');
}

} // namespace

// A path starting with '/' ignores current. For example "/pub/a" with "../b/./c" goes [pub,a] →
// [pub] → [pub,b] → [pub,b,c] and gives "/pub/b/c". A ".." at the root is dropped. The result
// always starts with '/' and never ends with one, except for "/" itself.
QString ResolveRemotePath(const QString& current, const QString& path) {
    QStringList parts = path.startsWith(u'/') ? QStringList() : current.split(u'/', Qt::SkipEmptyParts);
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (step != u".") {
            parts.append(step);
        }
    }
    return u'/' + parts.join(u'/');
}

TSimpleFTP::TSimpleFTP() = default;

TSimpleFTP::~TSimpleFTP() = default;

// HostName is parsed again on every call, so a change to it shows at once; nothing is cached.
QString TSimpleFTP::Host() const {
    TFtpScheme scheme;
    return SchemeLess(HostName, scheme);
}

// Parses HostName for its scheme and drops the host part.
TFtpScheme TSimpleFTP::Scheme() const {
    TFtpScheme scheme;
    SchemeLess(HostName, scheme);
    return scheme;
}

QString TSimpleFTP::KnownHostsPath() const {
    return KnownHostsFile.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts") : KnownHostsFile;
}

QString TSimpleFTP::PrivateKeyPath() const {
    if (!PrivateKeyFile.isEmpty())
        return PrivateKeyFile;
    // libcurl itself looks for id_rsa alone; OpenSSH makes ed25519 keys first.
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString path = QDir::homePath() + QStringLiteral("/.ssh/") + QLatin1String(name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// Does nothing when no OnStatus handler is set.
void TSimpleFTP::Status(const QString& text) const {
    if (OnStatus)
        OnStatus(text);
}

namespace {

// The URL of a folder, absolute on the server: FTP names the root with "%2F" so that libcurl changes to it
// with one CWD of the whole path.
QByteArray BaseUrl(const TSimpleFTP& ftp) {
    const QString host = ftp.Host();
    // A host holding ':' is taken as an IPv6 literal and bracketed unless it already is. For
    // example "::1" becomes "[::1]".
    const QString hostPart = host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
    const bool sftp = ftp.Scheme() == TFtpScheme::Sftp;
    return (sftp ? "sftp://" : "ftp://") + QUrl::toPercentEncoding(hostPart, "[]:") + ':' +
           QByteArray::number(ftp.Port) + '/';
}

// For FTP, folder "/pub/a b" gives base + "%2Fpub/a%20b/", and the root gives base + "%2F/". For
// SFTP the path follows the base's '/', so the root is just the base URL.
QByteArray DirUrl(const TSimpleFTP& ftp, const QString& dir) {
    const QByteArray url = BaseUrl(ftp);
    const bool sftp = ftp.Scheme() == TFtpScheme::Sftp;
    const QStringList parts = dir.split(u'/', Qt::SkipEmptyParts);
    if (!sftp)
        return url + "%2F" + Encoded(parts) + '/';
    return parts.isEmpty() ? url : url + Encoded(parts) + '/';
}

} // namespace

QByteArray TSimpleFTP::FileUrl(const QString& name) const {
    return RawFileUrl(name.toUtf8());
}

// The whole name is encoded as a single component, so a '/' in it becomes %2F and the file is
// always taken from FRemoteDir.
QByteArray TSimpleFTP::RawFileUrl(const QByteArray& name) const {
    return DirUrl(*this, FRemoteDir) + name.toPercentEncoding();
}

// FLastResponse is overwritten only when this request drew a reply, so LastResponseInfo keeps the
// last text the server actually sent.
int TSimpleFTP::Run(const TCurlRequest& request) {
    const int code = FSession->Perform(request);
    if (!FSession->LastReply().isEmpty())
        FLastResponse = FSession->LastReply();
    return code;
}

namespace {

// The failures after which the control connection is in no known state: going on would wait for answers that
// will not come, or read the rest of an old one.
bool LeavesConnectionBroken(int code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Acts only on an open session that failed with a code from LeavesConnectionBroken or an over-long
// reply. Abandon comes before the reset, so the cleanup does not say QUIT and wait on a connection
// in no known state. OnDisconnected fires just as it does after Disconnect.
void TSimpleFTP::DropBrokenSession(int code) {
    if (!FConnected || !FSession || !(LeavesConnectionBroken(code) || FSession->ReplyTooLong()))
        return;
    FSession->Abandon();
    FSession.reset();
    FConnected = false;
    Status(QStringLiteral("No connection"));
    if (OnDisconnected)
        OnDisconnected();
}

QString TSimpleFTP::Reason(int code, qint64 moved) {
    // Both flags are read before anything else because DropBrokenSession below can destroy
    // FSession. Calling Reason can therefore end the session, and callers must not use it
    // afterwards.
    const bool tooLong = FSession && FSession->ReplyTooLong();
    const bool tooSlow = FSession && FSession->ErrorText().startsWith(u"Operation too slow");
    QString reason;
    if (tooLong) {
        // An over-long reply outranks the code, whatever the code is.
        DropBrokenSession(code);
        return QStringLiteral("the server sent a reply longer than any FTP reply");
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // With the defaults this reads "the transfer stayed below 300 bytes a second for 60
        // seconds".
        reason = tooSlow ? QStringLiteral("the transfer stayed below %1 bytes a second for %2 seconds")
                               .arg(MinSpeedBytes)
                               .arg(MinSpeedSeconds)
                         : QStringLiteral("the server did not answer in time");
        break;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        reason = QStringLiteral("the server did not connect back to this computer for the data (active mode); "
                                "passive mode may work");
        break;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
        reason = QStringLiteral("the server's passive-mode address could not be used; active mode may work");
        break;
    case CURLE_WRITE_ERROR:
        reason = QStringLiteral("the local file could not be written");
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        reason = QStringLiteral("the server's reply is not FTP");
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        // moved is -1 when the caller does not know the count, so 0 still prints "after 0 bytes".
        reason = moved >= 0 ? QStringLiteral("the connection was cut after %1 bytes").arg(moved)
                            : QStringLiteral("the connection was cut");
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
        reason = QStringLiteral("the server refused it");
        break;
    case CURLE_READ_ERROR:
        reason = QStringLiteral("the local file could not be read");
        break;
    case CURLE_COULDNT_CONNECT:
        reason = QStringLiteral("the data connection could not be made");
        break;
    default:
        // Codes without wording of their own take libcurl's text.
        reason = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    }
    DropBrokenSession(code);
    return reason;
}

namespace {

// The system's words for a failed connection ("connection refused"), else libcurl's text.
QString ConnectReason(long osErrno, const QString& detail) {
    if (osErrno == 0)
        return detail;
    QString text =
        QString::fromStdString(std::error_code(static_cast<int>(osErrno), std::generic_category()).message());
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

// Called from Connect while FConnected is still false, so the Reason calls here never drop the
// session. Connect resets it after catching the throw. This function throws on every path.
void TSimpleFTP::ThrowConnectError(int code, const QString& detail) {
    const QString host = Host();
    QString message;
    // An over-long reply wins over the code; Reason supplies its words.
    if (FSession && FSession->ReplyTooLong())
        throw EFtpError{QStringLiteral("The server %1 does not talk FTP: %2").arg(host, Reason(code))};
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        message = QStringLiteral("Unable to resolve host name '%1'").arg(host);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        message = QStringLiteral("Connection to %1 timed out").arg(host);
        break;
    case CURLE_LOGIN_DENIED:
        // For SFTP, or once the server asked for a password, the user name got through and the
        // password is blamed; otherwise the user name is.
        message = Scheme() == TFtpScheme::Sftp || (FSession && FSession->PasswordAsked())
                      ? QStringLiteral("Bad password connecting to %1").arg(host)
                      : QStringLiteral("Bad user name: '%1' connecting to %2").arg(UserName, host);
        break;
    case CURLE_COULDNT_CONNECT:
        // The port and the system's reason tell a mistyped port from a server that is down or a firewall.
        message = QStringLiteral("Unable to connect to %1 port %2: %3")
                      .arg(host)
                      .arg(Port)
                      .arg(ConnectReason(FSession ? FSession->OsErrno() : 0, detail));
        break;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
        message = QStringLiteral("Internal WININET error");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        message = QStringLiteral("Connection to %1 cancelled").arg(host);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        // A non-negative match result from the session means a known_hosts check decided, so its
        // wording is used. Otherwise the code falls through to the general secure-connection
        // message.
        if (Scheme() == TFtpScheme::Sftp && FSession && FSession->HostKeyMatch() >= 0) {
            message = HostKeyRefusal(FSession->HostKeyMatch());
            break;
        }
        [[fallthrough]];
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSH:
        message = QStringLiteral("Unable to make a secure connection to %1: %2").arg(host, detail);
        break;
    case CURLE_WRITE_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        message = QStringLiteral("The server %1 does not talk FTP: %2").arg(host, Reason(code));
        break;
    default:
        message = QStringLiteral("General Connection Error to %1: %2").arg(host, Reason(code));
    }
    throw EFtpError{message};
}

QString TSimpleFTP::HostKeyRefusal(int match) const {
    // The host is written the way known_hosts names it: "host" on port 22, "[host]:2222" on port
    // 2222.
    const QString host = Port == 22 ? Host() : QStringLiteral("[%1]:%2").arg(Host()).arg(Port);
    if (match == CURLKHMATCH_MISMATCH)
        return QStringLiteral("The SSH host key of %1 is not the one in %2: connection refused (the key changed, or "
                              "another machine answers)")
            .arg(host, KnownHostsPath());
    // Every match result other than a mismatch is worded as a host missing from the file.
    return QStringLiteral("The SSH host key of %1 is not in %2: connection refused (check the key's fingerprint "
                          "with the server's owner, then add the host there, e.g. with ssh)")
        .arg(host, KnownHostsPath());
}

void TSimpleFTP::Connect() {
    if (FConnected)
        return;
    // A new session for every attempt; a failed attempt left FSession empty.
    FSession = std::make_unique<TCurlSession>(*this);
    Status(QStringLiteral("Resolving name %1").arg(Host()));
    TCurlRequest login;
    login.NoBody = true;
    if (Scheme() == TFtpScheme::Sftp) {
        // "~/" makes the login request land in the user's home folder, which EntryPath then
        // reports.
        login.Url = BaseUrl(*this) + "~/";
    } else {
        login.Url = BaseUrl(*this);
        // Whether the server lists with MLSD; a server that knows no FEAT is listed with LIST.
        login.Quote = {QStringLiteral("*FEAT")};
    }
    FSession->Connecting = true;
    // Cleared so an error shows only replies from this attempt.
    FLastResponse.clear();
    const int code = Run(login);
    FSession->Connecting = false;
    if (code != CURLE_OK) {
        // The text and the other session state are read before Abandon. ThrowConnectError still
        // needs the session (ReplyTooLong, PasswordAsked, OsErrno, HostKeyMatch), which is why the
        // reset waits for the catch.
        const QString detail = FSession->ErrorText();
        // A server that failed the login gets no QUIT to wait for.
        FSession->Abandon();
        Status(QStringLiteral("No connection"));
        try {
            ThrowConnectError(code, detail);
        } catch (...) {
            FSession.reset();
            throw;
        }
    }
    FMlsd = false;
    FLoginResponse.clear();
    // Every login reply is scanned. The last "230" is kept, and a "211" FEAT reply with a feature
    // line starting " MLST" turns MLSD on. For example "211-Features:\n MLST size*;\n211 End"
    // matches.
    for (const QString& reply : FSession->RequestReplies()) {
        if (reply.startsWith(u"230"))
            FLoginResponse = reply;
        if (reply.startsWith(u"211") && reply.contains(QStringLiteral("\n MLST"), Qt::CaseInsensitive))
            FMlsd = true;
    }
    // Must be set before SetRemoteDir, which only records the path while disconnected.
    FConnected = true;
    const QString remembered = FRemoteDir;
    QString entry = FSession->EntryPath();
    // The login folder becomes the current one, made absolute. A remembered relative path is then
    // resolved from it.
    FRemoteDir = entry.isEmpty() ? QStringLiteral("/") : ResolveRemotePath(QStringLiteral("/"), entry);
    if (!remembered.isEmpty()) {
        try {
            SetRemoteDir(remembered);
        } catch (const EFtpError&) {
            // A remembered folder that is gone leaves the session in the login folder.
        }
    }
    Status(QStringLiteral("Connected to %1").arg(Host()));
    if (OnConnected)
        OnConnected();
}

// With no open session it only drops any leftover session object and fires no event.
void TSimpleFTP::Disconnect() {
    if (!FConnected) {
        FSession.reset();
        return;
    }
    Status(QStringLiteral("Disconnecting from %1").arg(Host()));
    // Cleaning the handle up says QUIT on the open connection.
    FSession.reset();
    FConnected = false;
    Status(QStringLiteral("No connection"));
    if (OnDisconnected)
        OnDisconnected();
}

void TSimpleFTP::SetRemoteDir(const QString& path) {
    QString wanted = path;
    // A trailing '/' or '\' is cut unless the path is a single character. For example "pub/"
    // becomes "pub" and "/" stays "/".
    if (wanted.size() > 1 && (wanted.endsWith(u'/') || wanted.endsWith(u'\\')))
        wanted.chop(1);
    if (!FConnected) {
        // Kept as given, unresolved; Connect resolves it against the login folder.
        FRemoteDir = wanted;
        return;
    }
    // The target is worked out first and stored only after the server accepts it, so a failure
    // leaves FRemoteDir unchanged.
    const QString target = ResolveRemotePath(FRemoteDir, wanted);
    TCurlRequest change;
    change.Url = DirUrl(*this, target);
    // libcurl opens no SFTP folder for a request without a body, so any path would pass: the folder is read
    // (and its listing dropped) to know it is there.
    if (Scheme() == TFtpScheme::Sftp)
        change.Sink = [](const char*, size_t) {
            // Taking every chunk keeps the transfer going to the end.
            return true;
        };
    else
        change.NoBody = true;
    if (Run(change) != CURLE_OK)
        throw EFtpError{QStringLiteral("Couldn't change to directory %1").arg(wanted)};
    FRemoteDir = target;
}

namespace {

// Parses a listing as it comes, so that only the entries are held, never the whole text; stops taking entries at
// the cap.
class ListingReader {
public:
    // One timestamp serves every Unix-format line of the listing.
    ListingReader(bool mlsd, qsizetype maxEntries)
        : FMlsd(mlsd), FMax(maxEntries), FNow(QDateTime::currentDateTimeUtc()) {}
    // False once the listing is cut: at the entry cap, past the byte bound, or a line longer than any entry's.
    bool Feed(const char* data, size_t size) {
        // CR and LF each end a line, so a CRLF pair yields an empty line that Line skips. Bytes
        // after the last terminator wait in FPending for the next chunk.
        FBytes += static_cast<qsizetype>(size);
        FPending.append(data, static_cast<qsizetype>(size));
        qsizetype start = 0;
        for (qsizetype i = 0; i < FPending.size(); ++i) {
            if (FPending[i] != '\r' && FPending[i] != '\n')
                continue;
            if (!Line(FPending.mid(start, i - start)))
                return false;
            start = i + 1;
        }
        FPending.remove(0, start);
        // Checked after the chunk is consumed: the listing stops once more than 64 MiB has arrived
        // or an unfinished line has grown past 64 KiB.
        if (FBytes > MaxListingBytes || FPending.size() > MaxListingLine)
            Cut = true;
        return !Cut;
    }
    void Finish() {
        // A last line with no terminator is parsed, but not after a cut, since FPending may then
        // hold a partial or untrimmed line.
        if (!Cut && !FPending.isEmpty())
            Line(FPending);
        FPending.clear();
    }
    QList<TFtpEntry> Entries;
    bool Cut = false;

private:
    bool Line(const QByteArray& line) {
        TFtpEntry entry;
        // Empty lines and lines the parser rejects are skipped and do not count toward the cap.
        if (line.isEmpty() || !(FMlsd ? ParseMlsdLine(line, entry) : ParseUnixListLine(line, FNow, entry)))
            return true;
        // The cap is checked before appending, so with a cap of 0 the first parsed entry cuts the
        // listing.
        if (Entries.size() >= FMax) {
            Cut = true;
            return false;
        }
        Entries.append(entry);
        return true;
    }
    static constexpr qsizetype MaxListingLine = 64 * 1024;
    bool FMlsd;
    qsizetype FMax;
    QDateTime FNow;
    qsizetype FBytes = 0;
    QByteArray FPending;
};

} // namespace

int TSimpleFTP::ListDirectory() {
    if (!FConnected)
        throw EFtpError{QStringLiteral("Not connected!")};
    FListingCut = false;
    TCurlRequest list;
    list.Url = DirUrl(*this, FRemoteDir);
    // MLSD is used only for FTP and FTPS servers that announced MLST.
    if (FMlsd && Scheme() != TFtpScheme::Sftp)
        list.CustomRequest = "MLSD";
    // The reader uses the MLSD parser exactly when MLSD was requested, so SFTP is always read as
    // Unix lines. A negative MaxListingEntries counts as 0.
    ListingReader reader(!list.CustomRequest.isEmpty(), std::max(0, MaxListingEntries));
    list.Sink = [&reader](const char* data, size_t size) {
        return reader.Feed(data, size);
    };
    const int code = Run(list);
    // A listing stopped at its bound is shown as far as it came.
    if (code != CURLE_OK && !(reader.Cut && code == CURLE_WRITE_ERROR)) {
        const QString dir = FRemoteDir;
        throw EFtpError{QStringLiteral("Error listing %1: %2").arg(dir, Reason(code))};
    }
    // Entries reach OnFindItem only after the whole transfer, so a failed listing delivers none.
    reader.Finish();
    FListingCut = reader.Cut;
    for (const TFtpEntry& entry : reader.Entries)
        if (OnFindItem)
            OnFindItem(entry);
    return static_cast<int>(reader.Entries.size());
}

QString TSimpleFTP::JoinRemote(const QString& name) const {
    // Avoids a double slash at the root: "/" and "a" give "/a", "/pub" and "a" give "/pub/a".
    return FRemoteDir.endsWith(u'/') ? FRemoteDir + name : FRemoteDir + u'/' + name;
}

QString TSimpleFTP::LocalPath(const QString& name) const {
    return LocalDir.endsWith(u'/') ? LocalDir + name : LocalDir + u'/' + name;
}

QString TSimpleFTP::LastResponseInfo() const {
    return FLastResponse.isEmpty() ? QStringLiteral("No error description available") : FLastResponse;
}

} // namespace ftp
