// SPDX-License-Identifier: GPL-3.0-or-later
// One libcurl easy handle kept for a whole FTP/SFTP session: its connection is reused from request to request.
#include "CurlSession.h"

#include "SimpleFtp.h"

#include <QDir>
#include <QFile>
#include <curl/curl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace ftp {

namespace {

struct SList {
    curl_slist* List = nullptr;
    ~SList() { curl_slist_free_all(List); }
};

// No FTP reply needs more: a longer one is a server that is not talking FTP, and holding it would cost memory.
constexpr qsizetype MaxReplyLineBytes = 8 * 1024;
constexpr qsizetype MaxReplyLines = 1000;

bool IsReplyStart(const QByteArray& line) {
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
}

} // namespace

struct TCurlCallbacks {
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TCurlSession*>(user);
        QByteArray line(data, static_cast<qsizetype>(size * count));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Besides the server's replies libcurl passes made-up header lines ("Content-Length: ..."); a reply is
        // a line with a code, or a line inside a reply of several lines.
        if (self->FReplyLines.isEmpty() && !IsReplyStart(line))
            return size * count;
        if (line.size() > MaxReplyLineBytes || self->FReplyLines.size() >= MaxReplyLines) {
            self->FReplyTooLong = true;
            self->FReplyLines.clear();
            return 0;
        }
        self->FReplyLines.append(QString::fromUtf8(line));
        const QByteArray first = self->FReplyLines.first().toUtf8();
        const bool ends = first.size() < 4 || first[3] != '-' ||
                          (IsReplyStart(line) && line.left(3) == first.left(3) && (line.size() == 3 || line[3] == ' '));
        if (ends) {
            self->FLastReply = self->FReplyLines.join(u'\n');
            self->FReplies.append(self->FLastReply);
            self->FReplyLines.clear();
        }
        return size * count;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TCurlSession*>(user);
        const size_t bytes = size * count;
        if (self->FRequest->Sink && !self->FRequest->Sink(data, bytes))
            return CURL_WRITEFUNC_ERROR;
        self->FMoved += static_cast<qint64>(bytes);
        if (self->FRequest->Progress)
            self->FRequest->Progress(self->FMoved);
        return bytes;
    }

    static size_t Read(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TCurlSession*>(user);
        const qint64 got = self->FRequest->Source(data, size * count);
        if (got < 0)
            return CURL_READFUNC_ABORT;
        self->FMoved += got;
        if (self->FRequest->Progress)
            self->FRequest->Progress(self->FMoved);
        return static_cast<size_t>(got);
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<TCurlSession*>(user);
        return self->FOwner.Canceled() ? 1 : 0;
    }

    // Only a key the known hosts already hold is accepted; libcurl is never told to add one to the file.
    static int HostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* user) {
        static_cast<TCurlSession*>(user)->FHostKeyMatch = static_cast<int>(match);
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }

    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<TCurlSession*>(user);
        // The name is resolved once libcurl asks for a socket to an address of it.
        const int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (self->Connecting) {
            self->FOwner.Status(QStringLiteral("Resolved name %1").arg(self->FOwner.Host()));
            self->FOwner.Status(QStringLiteral("Connecting to %1").arg(self->FOwner.Host()));
            self->FControlSocket = socket;
        }
        return socket;
    }

    static int CloseSocket(void* user, curl_socket_t socket) {
        auto* self = static_cast<TCurlSession*>(user);
        // Its number may soon be another connection's: it is not ours to shut down after this.
        if (socket == self->FControlSocket)
            self->FControlSocket = -1;
        return ::close(socket);
    }
};

TCurlSession::TCurlSession(const TSimpleFTP& owner) : FOwner(owner) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FHandle = curl_easy_init();
}

TCurlSession::~TCurlSession() {
    curl_easy_cleanup(FHandle);
}

void TCurlSession::Abandon() {
    if (FControlSocket >= 0)
        ::shutdown(FControlSocket, SHUT_RDWR);
    FControlSocket = -1;
}

void TCurlSession::SetCommonOptions() {
    CURL* h = FHandle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only the protocols the window offers, whatever the host field says.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,sftp");
    const auto login = [this](const QString& text) {
        return FOwner.EightBitLogin ? text.toLatin1() : text.toUtf8();
    };
    curl_easy_setopt(h, CURLOPT_USERNAME, login(FOwner.UserName).constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, login(FOwner.Password).constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FOwner.ConnectTimeoutMs));
    const long replySeconds = std::max(1L, static_cast<long>(FOwner.ResponseTimeoutMs / 1000));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    // A server that drips a file would hold the window for ever.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(1, FOwner.MinSpeedBytes)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, FOwner.MinSpeedSeconds)));
    // A server that never connects back in active mode is given up in the reply time, not libcurl's minute.
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(std::max(1000, FOwner.ResponseTimeoutMs)));

    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Active-mode data connections under TLS hang in the libcurl of Debian 12 (a regression of 7.87/7.88, curl
    // issue 10666): FTPS is always passive.
    if (!FOwner.Passive && FOwner.Scheme() != TFtpScheme::FtpTls)
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    if (FOwner.Scheme() == TFtpScheme::FtpTls) {
        // Every command and every data connection in TLS, or no session at all.
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!FOwner.CaFile.isEmpty()) {
            // A CA file given replaces libcurl's bundle; the system's folder keeps the public CAs trusted.
            curl_easy_setopt(h, CURLOPT_CAINFO, QDir::toNativeSeparators(FOwner.CaFile).toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
    }
    if (FOwner.Scheme() == TFtpScheme::Sftp)
        SetSshOptions();
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TCurlCallbacks::Header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TCurlCallbacks::Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TCurlCallbacks::Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &TCurlCallbacks::OpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &TCurlCallbacks::CloseSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
}

void TCurlSession::SetSshOptions() {
    CURL* h = FHandle;
    // libcurl checks no host key at all without a known-hosts file: there is always one.
    curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(FOwner.KnownHostsPath()).constData());
    curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &TCurlCallbacks::HostKey);
    curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, this);
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_PASSWORD));
    const QString key = FOwner.PrivateKeyPath();
    if (!key.isEmpty())
        curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(key).constData());
}

int TCurlSession::Perform(const TCurlRequest& request) {
    // A reset keeps the open connection; only the options of the previous request go.
    curl_easy_reset(FHandle);
    SetCommonOptions();
    FRequest = &request;
    FMoved = 0;
    FReplies.clear();
    FReplyLines.clear();
    FReplyTooLong = false;
    FErrorBuffer[0] = '\0';
    FHostKeyMatch = -1;
    curl_easy_setopt(FHandle, CURLOPT_URL, request.Url.constData());
    if (request.NoBody)
        curl_easy_setopt(FHandle, CURLOPT_NOBODY, 1L);
    // The size of a download is checked against what the server announced once the data connection has closed:
    // libcurl would stop at the announced size and call a longer file whole.
    else
        curl_easy_setopt(FHandle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    SList quote;
    QList<QByteArray> quoteTexts;
    for (const QString& command : request.Quote) {
        quoteTexts.append(command.toUtf8());
        quote.List = curl_slist_append(quote.List, quoteTexts.last().constData());
    }
    if (quote.List)
        curl_easy_setopt(FHandle, CURLOPT_QUOTE, quote.List);
    if (!request.CustomRequest.isEmpty())
        curl_easy_setopt(FHandle, CURLOPT_CUSTOMREQUEST, request.CustomRequest.constData());
    if (request.Source) {
        curl_easy_setopt(FHandle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(FHandle, CURLOPT_READFUNCTION, &TCurlCallbacks::Read);
        curl_easy_setopt(FHandle, CURLOPT_READDATA, this);
        curl_easy_setopt(FHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.UploadSize));
    }
    const CURLcode code = curl_easy_perform(FHandle);
    FRequest = nullptr;
    FOsErrno = 0;
    if (code != CURLE_OK)
        curl_easy_getinfo(FHandle, CURLINFO_OS_ERRNO, &FOsErrno);
    FErrorText = FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    return static_cast<int>(code);
}

bool TCurlSession::ReplyTooLong() const {
    // libcurl's own bounds on what it gathers of a reply come first for a long line.
    return FReplyTooLong || FErrorText.startsWith(u"Too large response headers") ||
           FErrorText.contains(u"response line length");
}

bool TCurlSession::PasswordAsked() const {
    for (const QString& reply : FReplies)
        if (reply.startsWith(u"331"))
            return true;
    return false;
}

QString TCurlSession::EntryPath() const {
    char* path = nullptr;
    if (curl_easy_getinfo(FHandle, CURLINFO_FTP_ENTRY_PATH, &path) != CURLE_OK || !path)
        return {};
    return QString::fromUtf8(path);
}

qint64 TCurlSession::ContentLength() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(FHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return static_cast<qint64>(length);
}

} // namespace ftp
