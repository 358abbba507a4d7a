// TQelSMTP: sends one composed TQelMsg through an SMTP server, one transaction per recipient list.
#include "QelSMTP.h"

#include "mail/MimeCodecs.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QDateTime>
#include <QHostInfo>

namespace {

constexpr quint16 DefaultPort = 25;
constexpr quint16 ImplicitTlsPort = 465;
constexpr qsizetype MaxReplyLine = 64 * 1024;
// Message text goes to the socket in pieces of about this size, with progress and a cancel check between.
constexpr qsizetype SendPiece = 64 * 1024;
// Bytes of an attachment encoded at a time while it is sent: whole base64 lines (57 bytes each).
constexpr qsizetype EncodeRun = 57 * 1024;

const QByteArray CRLF = QByteArrayLiteral("\r\n");

quint16 PortOf(const QString& text, quint16 fallback) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

QByteArray WithoutLineEnd(const QByteArray& line) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) {
        --end;
    }
    return line.left(end);
}

// Length of the base64 text of n bytes in 76-character lines joined by CR LF, without a final line break.
qint64 Base64LinesSize(qint64 n) {
    return n <= 0 ? 0 : 4 * ((n + 2) / 3) + 2 * ((n + 56) / 57 - 1);
}

qint64 RoundedPercent(qint64 part, qint64 whole) {
    return whole <= 0 ? 100 : (part * 200 + whole) / (2 * whole);
}

bool HasEightBit(const QByteArrayList& lines) {
    for (const QByteArray& line : lines) {
        for (const char c : line) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void SplitServer(const QString& server, const QString& defaultPort, QString& host, QString& port) {
    const QString text = server.trimmed();
    host = text;
    port = defaultPort;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            host = text.mid(1, close - 1);
            if (text.mid(close + 1).startsWith(u':')) {
                port = text.mid(close + 2);
            }
        }
        return;
    }
    // A bare IPv6 address holds several colons and no port.
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0 && colon == text.lastIndexOf(u':')) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
}

TQelSMTP::TQelSMTP(QObject* parent) : QObject(parent) {}

TQelSMTP::~TQelSMTP() = default;

void TQelSMTP::SetCanceled(bool on) {
    FCanceled.store(on);
    if (on) {
        FStream.Cancel();
    } else {
        FStream.ClearCancel();
    }
}

void TQelSMTP::Connect() {
    if (FStream.IsOpen() || Connected) {
        DropSession();
    }
    Failed = false;
    Authenticated = false;
    Capabilities.clear();
    AuthMechanisms.clear();
    ReplyCode.clear();
    ReplyText.clear();
    SetCanceled(false);
    const quint16 port = PortOf(Port, DefaultPort);
    const bool implicitTls = TlsMode == TTlsMode::Implicit || port == ImplicitTlsPort;
    const auto connecting = [this] {
        if (OnLookup) {
            OnLookup(&FStream);
        }
        if (OnConnecting) {
            OnConnecting(&FStream);
        }
    };
    switch (
        net::OpenSessionStream(FStream, Host.trimmed(), port, implicitTls, TimeOut, CaFile, connecting, FCanceled)) {
    case net::OpenOutcome::Canceled:
        Failed = true;
        return;
    case net::OpenOutcome::Failed:
        ErrorRoutine(&FStream, FStream.ErrorCode(), FStream.ErrorText());
        return;
    case net::OpenOutcome::Opened:
        break;
    }
    Connected = true;
    if (OnConnect) {
        OnConnect(&FStream);
    }
    try {
        if (Greet() && StartTls() && Authenticate()) {
            SetCanceled(false);
        }
    } catch (const net::ESocketError&) {
        // The error routine has run; a failed connect is reported through Failed and OnError.
    } catch (const ECanceled&) {
    }
}

bool TQelSMTP::Greet() {
    ReadReply();
    if (!Expect("220")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    if (Ehlo()) {
        return true;
    }
    // Servers that predate ESMTP refuse EHLO; HELO is what they understand.
    SendCommand("HELO " + LocalHostName());
    ReadReply();
    if (!Expect("250")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    return true;
}

bool TQelSMTP::Ehlo() {
    SendCommand("EHLO " + LocalHostName());
    QByteArrayList lines;
    ReadReply(&lines);
    Capabilities.clear();
    AuthMechanisms.clear();
    if (ReplyCode != QStringLiteral("250")) {
        return false;
    }
    // The first line names the server; the keywords follow.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList words = QString::fromLatin1(lines[i].mid(4)).toUpper().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            continue;
        }
        Capabilities << words.first();
        if (words.first() == QStringLiteral("AUTH")) {
            AuthMechanisms += words.mid(1);
        }
    }
    return true;
}

// STARTTLS whenever the server offers it on a clear connection; once offered, a refused or failed
// upgrade ends the session rather than going on in clear text.
bool TQelSMTP::StartTls() {
    if (FStream.IsEncrypted() || !Capabilities.contains(QStringLiteral("STARTTLS"))) {
        return true;
    }
    SendCommand(QByteArrayLiteral("STARTTLS"));
    ReadReply();
    if (ReplyCode != QStringLiteral("220")) {
        ErrorRoutine(&FStream, net::SocketTlsFailed,
                     QStringLiteral("The server offered STARTTLS but refused it: %1 %2").arg(ReplyCode, ReplyText));
        return false;
    }
    if (!FStream.StartTls()) {
        StreamFailed();
    }
    // What the server announced before TLS may have been forged on the way.
    if (!Ehlo()) {
        Failed = true;
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    return true;
}

// AUTH PLAIN or LOGIN with the account's login, and only inside TLS: a password never crosses in clear.
bool TQelSMTP::Authenticate() {
    if (UserId.isEmpty() || !FStream.IsEncrypted() || !Capabilities.contains(QStringLiteral("AUTH"))) {
        return true;
    }
    const bool plain = AuthMechanisms.contains(QStringLiteral("PLAIN"));
    if (!plain && !AuthMechanisms.contains(QStringLiteral("LOGIN"))) {
        return true;
    }
    const QByteArray user = UserId.toUtf8();
    const QByteArray password = UserPasswd.toUtf8();
    if (user.contains('\0') || password.contains('\0')) {
        ErrorRoutine(this, 0, QStringLiteral("The login name or password holds a NUL character."));
        return false;
    }
    if (plain) {
        SendCommand("AUTH PLAIN " + QByteArray('\0' + user + '\0' + password).toBase64(),
                    QByteArrayLiteral("AUTH PLAIN ********"));
        ReadReply();
    } else {
        SendCommand(QByteArrayLiteral("AUTH LOGIN"));
        ReadReply();
        if (ReplyCode == QStringLiteral("334")) {
            SendCommand(user.toBase64());
            ReadReply();
        }
        if (ReplyCode == QStringLiteral("334")) {
            SendCommand(password.toBase64(), QByteArrayLiteral("********"));
            ReadReply();
        }
    }
    if (!Expect("235")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    Authenticated = true;
    return true;
}

bool TQelSMTP::Send(TQelMsg& Msg) {
    if (!Connected) {
        throw net::EInvalidOperation("Not connected.");
    }
    if (Msg.From.trimmed().isEmpty()) {
        throw net::EInvalidOperation("\"From\" field not specified.");
    }
    if (Msg.SendTo.trimmed().isEmpty()) {
        throw net::EInvalidOperation("\"SendTo\" field not specified.");
    }
    // A trailing comma gives an empty entry; it is no recipient.
    QByteArrayList lists[3] = {RecipientList(Msg.SendTo), RecipientList(Msg.CC), RecipientList(Msg.BCC)};
    for (QByteArrayList& list : lists) {
        list.removeIf([](const QByteArray& a) { return a.trimmed().isEmpty(); });
    }
    if (lists[0].isEmpty()) {
        throw net::EInvalidOperation("\"SendTo\" field not specified.");
    }
    Msg.Date = RfcDate(QDateTime::currentDateTime());
    struct DeferredScope {
        TQelSMTP& S;
        ~DeferredScope() {
            S.FDeferEncoding = false;
            S.FDeferred.clear();
            S.FDeferredLines = nullptr;
        }
    } deferred{*this};
    FDeferEncoding = true;
    const QByteArrayList lines = Compose(Msg);
    FDeferEncoding = false;
    FDeferredLines = lines.constData();
    if (Canceled() || lines.isEmpty()) {
        return false;
    }
    if (OnBeforeSend) {
        OnBeforeSend(this);
    }
    const QByteArray sender = BareAddress(Msg.From, false);
    SendPercent = 0;
    FSendMark = SendProgressStep;
    try {
        for (const QByteArrayList& list : lists) {
            const int r = MailTransaction(sender, list, lines);
            if (r == TrWriteFailed) {
                ErrorRoutine(&FStream, FStream.ErrorCode(), FStream.ErrorText());
                return false;
            }
            if (r <= 0) {
                ErrorRoutine(this, ReplyCode.toInt(), r == TrCanceled ? QStringLiteral("Canceled.") : ReplyText);
                return false;
            }
        }
    } catch (const ECanceled&) {
        return false;
    }
    if (SendPercent < 100 && OnSendProgress) {
        OnSendProgress(this, 100);
    }
    if (OnAfterSend) {
        OnAfterSend(this);
    }
    return true;
}

int TQelSMTP::MailTransaction(const QByteArray& sender, const QByteArrayList& recipients, const QByteArrayList& lines) {
    QByteArrayList addresses;
    for (const QByteArray& a : recipients) {
        if (!a.trimmed().isEmpty()) {
            addresses << a.trimmed();
        }
    }
    if (addresses.isEmpty()) {
        return TrDone;
    }
    for (const QByteArray& a : addresses + QByteArrayList{sender}) {
        if (net::HasLineBreak(a) || a.contains('<') || a.contains('>')) {
            throw net::EInvalidOperation("An address holds a line break or an angle bracket.");
        }
    }
    QByteArray mailFrom = "MAIL FROM:<" + sender + ">";
    if (Capabilities.contains(QStringLiteral("8BITMIME")) && HasEightBit(lines)) {
        mailFrom += " BODY=8BITMIME";
    }
    SendCommand(mailFrom);
    ReadReply();
    if (!Expect("250")) {
        return TrMailFromRefused;
    }
    for (const QByteArray& a : addresses) {
        SendCommand("RCPT TO:<" + a + ">");
        ReadReply();
        if (!Expect("250")) {
            return TrRcptRefused;
        }
    }
    SendCommand(QByteArrayLiteral("DATA"));
    ReadReply();
    if (!Expect("354")) {
        return TrDataRefused;
    }
    if (!SendData(lines)) {
        return Canceled() ? TrCanceled : TrWriteFailed;
    }
    ReadReply();
    if (!Expect("250")) {
        return TrEndOfDataRefused;
    }
    SendCommand(QByteArrayLiteral("RSET"));
    ReadReply();
    if (!Expect("250")) {
        return TrRsetRefused;
    }
    if (OnSendProgress) {
        OnSendProgress(this, 100);
    }
    return TrDone;
}

// The message text with SMTP's dot-stuffing, then the lone dot. Every line already ends with CR LF, so
// the terminator adds no empty line to the message.
bool TQelSMTP::SendData(const QByteArrayList& lines) {
    const bool ownLines = FDeferredLines != nullptr && lines.constData() == FDeferredLines;
    const auto deferredAt = [&](qsizetype index) -> const QByteArray* {
        if (ownLines) {
            for (const TDeferredAttachment& a : FDeferred) {
                if (a.Index == index) {
                    return &a.Data;
                }
            }
        }
        return nullptr;
    };
    qint64 total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray* data = deferredAt(i);
        total += (data ? Base64LinesSize(data->size()) : lines[i].size()) + 3;
    }
    qint64 sent = 0;
    QByteArray piece;
    piece.reserve(SendPiece + 1024);
    const auto flush = [&]() -> bool {
        if (piece.isEmpty()) {
            return true;
        }
        if (!FStream.Write(piece)) {
            if (FCanceled.load()) {
                return false;
            }
            Failed = true;
            return false;
        }
        sent += piece.size();
        piece.clear();
        SendPercent = int(std::min<qint64>(100, RoundedPercent(sent, total)));
        if (SendProgressStep > 0 && SendPercent >= FSendMark) {
            if (OnSendProgress) {
                OnSendProgress(this, SendPercent);
            }
            FSendMark += SendProgressStep;
        }
        return !Canceled();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (const QByteArray* data = deferredAt(i)) {
            if (!flush() || !SendAttachment(*data, piece, flush)) {
                return false;
            }
            piece = CRLF;
            continue;
        }
        if (line.contains('\n')) {
            // An attachment's encoded text: base64 lines never begin with a dot.
            if (!flush()) {
                return false;
            }
            for (qsizetype offset = 0; offset < line.size(); offset += SendPiece) {
                piece = line.mid(offset, SendPiece);
                if (!flush()) {
                    return false;
                }
            }
            piece = CRLF;
            continue;
        }
        if (line.startsWith('.')) {
            piece += '.';
        }
        piece += line;
        piece += CRLF;
        if (piece.size() >= SendPiece && !flush()) {
            return false;
        }
    }
    piece += ".\r\n";
    if (!flush()) {
        return false;
    }
    if (OnSendTextToSocket) {
        OnSendTextToSocket(this, QStringLiteral(".\r\n"));
    }
    return true;
}

// The same pieces as an encoded attachment entry gives: its text without the last line break, cut every
// SendPiece bytes. Only a few pieces of the text exist at a time.
bool TQelSMTP::SendAttachment(const QByteArray& data, QByteArray& piece, const std::function<bool()>& flush) {
    QByteArray pending;
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype n = std::min(EncodeRun, data.size() - at);
        pending += EncodeBase64Lines(QByteArrayView(data).sliced(at, n));
        at += n;
        const bool last = at >= data.size();
        if (last && pending.endsWith("\r\n")) {
            pending.chop(2);
        }
        qsizetype offset = 0;
        while (pending.size() - offset >= SendPiece || (last && offset < pending.size())) {
            piece = pending.mid(offset, SendPiece);
            offset += piece.size();
            if (!flush()) {
                return false;
            }
        }
        pending.remove(0, offset);
    }
    return true;
}

void TQelSMTP::Quit() {
    if (!Connected) {
        return;
    }
    if (Canceled()) {
        DropSession();
        return;
    }
    try {
        SendCommand(QByteArrayLiteral("QUIT"));
        ReadReply();
    } catch (const ECanceled&) {
        return;
    }
    if (!Expect("221")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return;
    }
    DropSession();
}

void TQelSMTP::SendCommand(const QByteArray& command, const QByteArray& shown) {
    if (!FStream.Write(command + CRLF)) {
        StreamFailed();
    }
    if (OnSendTextToSocket) {
        OnSendTextToSocket(this, QString::fromUtf8((shown.isEmpty() ? command : shown) + CRLF));
    }
}

// Reads up to the final line of a reply: continuation lines carry a hyphen after the code.
void TQelSMTP::ReadReply(QByteArrayList* lines) {
    QByteArray line;
    QByteArray rest;
    for (;;) {
        if (!FStream.ReadLine(line, MaxReplyLine)) {
            StreamFailed();
        }
        rest = line;
        while (!rest.endsWith('\n')) {
            if (!FStream.ReadLine(rest, MaxReplyLine)) {
                StreamFailed();
            }
        }
        const QByteArray text = WithoutLineEnd(line);
        if (lines) {
            *lines << text;
        }
        if (text.size() < 4 || text[3] != '-') {
            ReplyCode = QString::fromLatin1(text.left(3)).trimmed();
            ReplyText = QString::fromUtf8(text.mid(3, 64)).trimmed();
            break;
        }
    }
    if (OnReceiveTextFromSocket) {
        OnReceiveTextFromSocket(this, QString::fromUtf8(line));
    }
}

bool TQelSMTP::Expect(const char* code) {
    if (!Failed) {
        Failed = ReplyCode != QLatin1String(code);
    }
    return !Failed;
}

void TQelSMTP::StreamFailed() {
    if (FStream.ErrorCode() == net::SocketCanceled && FCanceled.load()) {
        Failed = true;
        DropSession();
        throw ECanceled{};
    }
    const int code = FStream.ErrorCode();
    const QString text = FStream.ErrorText();
    ErrorRoutine(&FStream, code, text);
    throw net::ESocketError(code, text);
}

void TQelSMTP::ErrorRoutine(QObject* sender, int code, const QString& msg) {
    Failed = true;
    DropSession();
    if (OnError) {
        OnError(sender, code, msg);
    }
}

void TQelSMTP::DropSession() {
    FStream.Close();
    if (Connected) {
        Connected = false;
        if (OnQuit) {
            OnQuit(&FStream);
        }
    }
}

QByteArray TQelSMTP::LocalHostName() const {
    QByteArray name = QHostInfo::localHostName().toLatin1();
    name.removeIf([](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'); });
    return name.isEmpty() ? QByteArrayLiteral("localhost") : name;
}
