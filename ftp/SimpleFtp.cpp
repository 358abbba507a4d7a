// The FTP client component on libcurl: one session kept open between operations, FTP, FTPS (explicit TLS) and SFTP.
#include "SimpleFtp.h"

#include "CurlSession.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <curl/curl.h>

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

QByteArray Encoded(const QStringList& components) {
    QByteArrayList parts;
    for (const QString& part : components)
        parts.append(QUrl::toPercentEncoding(part));
    return parts.join('/');
}

} // namespace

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

QString TSimpleFTP::Host() const {
    TFtpScheme scheme;
    return SchemeLess(HostName, scheme);
}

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

void TSimpleFTP::Status(const QString& text) const {
    if (OnStatus)
        OnStatus(text);
}

namespace {

// The URL of a folder, absolute on the server: FTP names the root with "%2F" so that libcurl changes to it
// with one CWD of the whole path.
QByteArray BaseUrl(const TSimpleFTP& ftp) {
    const QString host = ftp.Host();
    const QString hostPart = host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
    const bool sftp = ftp.Scheme() == TFtpScheme::Sftp;
    return (sftp ? "sftp://" : "ftp://") + QUrl::toPercentEncoding(hostPart, "[]:") + ':' +
           QByteArray::number(ftp.Port) + '/';
}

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
    return DirUrl(*this, FRemoteDir) + QUrl::toPercentEncoding(name);
}

int TSimpleFTP::Run(const TCurlRequest& request) {
    const int code = FSession->Perform(request);
    if (!FSession->LastReply().isEmpty())
        FLastResponse = FSession->LastReply();
    return code;
}

void TSimpleFTP::ThrowConnectError(int code, const QString& detail) {
    const QString host = Host();
    QString message;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        message = QStringLiteral("Unable to resolve host name '%1'").arg(host);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        message = QStringLiteral("Connection to %1 timed out").arg(host);
        break;
    case CURLE_LOGIN_DENIED:
        message = Scheme() == TFtpScheme::Sftp || (FSession && FSession->PasswordAsked())
                      ? QStringLiteral("Bad password connecting to %1").arg(host)
                      : QStringLiteral("Bad user name: '%1' connecting to %2").arg(UserName, host);
        break;
    case CURLE_COULDNT_CONNECT:
        message = QStringLiteral("Unable to connect to %1").arg(host);
        break;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
        message = QStringLiteral("Internal WININET error");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        message = QStringLiteral("Connection to %1 cancelled").arg(host);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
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
    default:
        message = QStringLiteral("General Connection Error to %1").arg(host);
    }
    throw EFtpError{message};
}

QString TSimpleFTP::HostKeyRefusal(int match) const {
    const QString host = Port == 22 ? Host() : QStringLiteral("[%1]:%2").arg(Host()).arg(Port);
    if (match == CURLKHMATCH_MISMATCH)
        return QStringLiteral("The SSH host key of %1 is not the one in %2: connection refused (the key changed, or "
                              "another machine answers)")
            .arg(host, KnownHostsPath());
    return QStringLiteral("The SSH host key of %1 is not in %2: connection refused (check the key's fingerprint "
                          "with the server's owner, then add the host there, e.g. with ssh)")
        .arg(host, KnownHostsPath());
}

void TSimpleFTP::Connect() {
    if (FConnected)
        return;
    FSession = std::make_unique<TCurlSession>(*this);
    Status(QStringLiteral("Resolving name %1").arg(Host()));
    TCurlRequest login;
    login.NoBody = true;
    if (Scheme() == TFtpScheme::Sftp) {
        login.Url = BaseUrl(*this) + "~/";
    } else {
        login.Url = BaseUrl(*this);
        // Whether the server lists with MLSD; a server that knows no FEAT is listed with LIST.
        login.Quote = {QStringLiteral("*FEAT")};
    }
    FSession->Connecting = true;
    FLastResponse.clear();
    const int code = Run(login);
    FSession->Connecting = false;
    if (code != CURLE_OK) {
        const QString detail = FSession->ErrorText();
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
    for (const QString& reply : FSession->RequestReplies()) {
        if (reply.startsWith(u"230"))
            FLoginResponse = reply;
        if (reply.startsWith(u"211") && reply.contains(QStringLiteral("\n MLST"), Qt::CaseInsensitive))
            FMlsd = true;
    }
    FConnected = true;
    const QString remembered = FRemoteDir;
    QString entry = FSession->EntryPath();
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
    if (wanted.size() > 1 && (wanted.endsWith(u'/') || wanted.endsWith(u'\\')))
        wanted.chop(1);
    if (!FConnected) {
        FRemoteDir = wanted;
        return;
    }
    const QString target = ResolveRemotePath(FRemoteDir, wanted);
    TCurlRequest change;
    change.Url = DirUrl(*this, target);
    // libcurl opens no SFTP folder for a request without a body, so any path would pass: the folder is read
    // (and its listing dropped) to know it is there.
    if (Scheme() == TFtpScheme::Sftp)
        change.Sink = [](const char*, size_t) {
            return true;
        };
    else
        change.NoBody = true;
    if (Run(change) != CURLE_OK)
        throw EFtpError{QStringLiteral("Couldn't change to directory %1").arg(wanted)};
    FRemoteDir = target;
}

int TSimpleFTP::ListDirectory() {
    if (!FConnected)
        throw EFtpError{QStringLiteral("Not connected!")};
    QByteArray listing;
    TCurlRequest list;
    list.Url = DirUrl(*this, FRemoteDir);
    if (FMlsd && Scheme() != TFtpScheme::Sftp)
        list.CustomRequest = "MLSD";
    list.Sink = [&listing](const char* data, size_t size) {
        if (listing.size() + static_cast<qsizetype>(size) > MaxListingBytes)
            return false;
        listing.append(data, static_cast<qsizetype>(size));
        return true;
    };
    if (Run(list) != CURLE_OK)
        throw EFtpError{QStringLiteral("Error listing %1: %2").arg(FRemoteDir, FSession->ErrorText())};
    const QList<TFtpEntry> entries =
        ParseListing(listing, !list.CustomRequest.isEmpty(), QDateTime::currentDateTimeUtc());
    for (const TFtpEntry& entry : entries)
        if (OnFindItem)
            OnFindItem(entry);
    return static_cast<int>(entries.size());
}

QString TSimpleFTP::JoinRemote(const QString& name) const {
    return FRemoteDir.endsWith(u'/') ? FRemoteDir + name : FRemoteDir + u'/' + name;
}

QString TSimpleFTP::LocalPath(const QString& name) const {
    return LocalDir.endsWith(u'/') ? LocalDir + name : LocalDir + u'/' + name;
}

QString TSimpleFTP::LastResponseInfo() const {
    return FLastResponse.isEmpty() ? QStringLiteral("No error description available") : FLastResponse;
}

} // namespace ftp
