// SPDX-License-Identifier: GPL-3.0-or-later
// TQelSMTP: sends one composed TQelMsg through an SMTP server, one transaction per recipient list.
#include "QelSMTP.h"

#include "mail/MimeCodecs.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QDateTime>
#include <QHostInfo>

#include <netdb.h>

namespace {

// The two standard SMTP ports, handed to OpenSession together with the configured Port and
// TlsMode.
constexpr quint16 DefaultPort = 25;
constexpr quint16 ImplicitTlsPort = 465;
// Message text goes to the socket in pieces of about this size, with progress and a cancel check between.
constexpr qsizetype SendPiece = 64 * 1024;

// A name EHLO and message ids may carry: a dotted domain of letters, digits and hyphens that names this
// machine to others (names under "localhost", ".localdomain" or the multicast ".local" do not).
bool IsQualifiedName(const QString& name) {
    // A dot is required, so a bare "box" fails, and 253 is the longest a DNS name may be written;
    // "mail.example.org" passes this step while ".example.org" and "example." do not.
    if (!name.contains(u'.') || name.startsWith(u'.') || name.endsWith(u'.') || name.size() > 253) {
        return false;
    }
    // Compared lower-cased, so "LOCALHOST.example" and "Box.LOCAL" are refused as well.
    const QString lower = name.toLower();
    if (lower == QStringLiteral("localhost") || lower.startsWith(QStringLiteral("localhost.")) ||
        lower.endsWith(QStringLiteral(".localdomain")) || lower.endsWith(QStringLiteral(".local"))) {
        return false;
    }
    // The below-128 test matters because isLetterOrNumber alone would pass accented letters;
    // underscores fail too, so "my_host.example.org" gives false.
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'.'; });
}

// Asks the system resolver for the canonical name of host; empty when host is empty, the lookup
// fails or no canonical name comes back, and the result is left for the caller to check.
QString CanonicalName(const QString& host) {
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* result = nullptr;
    // toLatin1 turns characters outside Latin-1 into '?', which IsQualifiedName later refuses.
    if (host.isEmpty() || getaddrinfo(host.toLatin1().constData(), nullptr, &hints, &result) != 0) {
        return {};
    }
    const QString name = result && result->ai_canonname ? QString::fromLatin1(result->ai_canonname) : QString();
    // The list is freed only here, after a successful call; on failure result was never allocated.
    freeaddrinfo(result);
    return name;
}

} // namespace

// Tries three sources in turn and returns the first that is a qualified name: the host name as it
// is, the host name joined with the local domain, then the resolver's canonical name. Example:
// host "box" with domain "example.org" gives "box.example.org". Empty when none qualifies.
QString FullyQualifiedHostName() {
    const QString host = QHostInfo::localHostName();
    if (IsQualifiedName(host)) {
        return host;
    }
    const QString domain = QHostInfo::localDomainName();
    if (!host.isEmpty() && !domain.isEmpty() && IsQualifiedName(host + u'.' + domain)) {
        return host + u'.' + domain;
    }
    const QString canonical = CanonicalName(host);
    return IsQualifiedName(canonical) ? canonical : QString();
}

// Splits "host", "host:port", "[addr]" or "[addr]:port"; port keeps defaultPort when none is
// written. Examples: "[::1]:2525" gives "::1" and "2525", "smtp.example.org:587" gives port "587",
// and "fe80::1" stays whole as the host.
void SplitServer(const QString& server, const QString& defaultPort, QString& host, QString& port) {
    const QString text = server.trimmed();
    host = text;
    port = defaultPort;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // Without a closing bracket the whole trimmed text, brackets included, stays the host;
        // text after "]" that does not start with ':' is dropped.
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
    // Exactly one colon splits the text, so "host:" yields an empty port, passed on as it is.
    if (colon >= 0 && colon == text.lastIndexOf(u':')) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
}

TQelSMTP::TQelSMTP(QObject* parent) : CommandSession(parent) {}

TQelSMTP::~TQelSMTP() = default;

// Everything an earlier session learned is cleared first, so capabilities, mechanisms and the
// cached local name are never carried from one server to the next.
void TQelSMTP::Connect() {
    Authenticated = false;
    AuthNote.clear();
    FLocalNameKnown = false;
    Capabilities.clear();
    AuthMechanisms.clear();
    ReplyCode.clear();
    ReplyText.clear();
    bool implicitTls = false;
    if (!OpenSession({Host, Port, DefaultPort, ImplicitTlsPort, TlsMode, TimeOut, CaFile, PinnedSha256}, implicitTls)) {
        return;
    }
    // The steps stop at the first that returns false; SetCanceled(false) runs only when greeting,
    // STARTTLS and login all succeeded.
    RunConnectSteps([&] {
        if (Greet() && StartTls() && Authenticate()) {
            SetCanceled(false);
        }
    });
}

// The greeting must be 220; then this end introduces itself with EHLO, or with HELO when EHLO is
// refused.
bool TQelSMTP::Greet() {
    ReadResponse();
    if (!Expect("220")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    if (Ehlo()) {
        return true;
    }
    // Servers that predate ESMTP refuse EHLO; HELO is what they understand.
    SendCommand("HELO " + EhloName());
    ReadResponse();
    if (!Expect("250")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    return true;
}

// Rebuilds Capabilities and AuthMechanisms from the multi-line reply; both are cleared before the
// code is checked, so a refused EHLO leaves them empty and Failed untouched.
bool TQelSMTP::Ehlo() {
    SendCommand("EHLO " + EhloName());
    QByteArrayList lines;
    ReadResponse(&lines);
    Capabilities.clear();
    AuthMechanisms.clear();
    if (ReplyCode != QStringLiteral("250")) {
        return false;
    }
    // The first line names the server; the keywords follow.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // mid(4) drops the code and its separator: "250-AUTH PLAIN LOGIN" gives the capability
        // "AUTH" and the mechanisms "PLAIN" and "LOGIN", all upper-cased.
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
    // Already encrypted, or no STARTTLS offered: nothing to upgrade, and the session goes on as it
    // is.
    if (FStream.IsEncrypted() || !Capabilities.contains(QStringLiteral("STARTTLS"))) {
        return true;
    }
    SendCommand(QByteArrayLiteral("STARTTLS"));
    ReadResponse();
    // Any code but 220 is reported on the stream as a TLS failure rather than as an ordinary SMTP
    // refusal.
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
        // Set here because Ehlo does not set Failed itself on a refused code.
        Failed = true;
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return false;
    }
    return true;
}

// AUTH PLAIN or LOGIN with the account's login, and only inside TLS: a password never crosses in clear.
bool TQelSMTP::Authenticate() {
    if (UserId.isEmpty()) {
        return true;
    }
    // This note and the two below it skip the login yet return true: the message goes out
    // unauthenticated and AuthNote tells why.
    if (!Capabilities.contains(QStringLiteral("AUTH"))) {
        AuthNote = QStringLiteral("The server did not ask for a password; the message goes without a login.");
        return true;
    }
    if (!FStream.IsEncrypted()) {
        AuthNote = QStringLiteral("The server offers no encryption; the password was not sent.");
        return true;
    }
    // PLAIN is chosen whenever it is offered, even when LOGIN is offered too.
    const bool plain = AuthMechanisms.contains(QStringLiteral("PLAIN"));
    if (!plain && !AuthMechanisms.contains(QStringLiteral("LOGIN"))) {
        AuthNote = QStringLiteral("The server offers no login method Mervo knows (%1); the password was not sent.")
                       .arg(AuthMechanisms.join(u' '));
        return true;
    }
    const QByteArray user = UserId.toUtf8();
    const QByteArray password = UserPasswd.toUtf8();
    // A NUL would break PLAIN, whose credentials use NUL to separate the empty authorization
    // identity, the user and the password.
    if (user.contains('\0') || password.contains('\0')) {
        ErrorRoutine(this, 0, QStringLiteral("The login name or password holds a NUL character."));
        return false;
    }
    if (plain) {
        // The credentials go as an initial response on the command line, base64 encoded; only the
        // masked text reaches the log.
        SendCommand("AUTH PLAIN " + QByteArray('\0' + user + '\0' + password).toBase64(),
                    QByteArrayLiteral("AUTH PLAIN ********"));
        ReadResponse();
    } else {
        SendCommand(QByteArrayLiteral("AUTH LOGIN"));
        ReadResponse();
        // Each LOGIN step goes on only after a 334 challenge; any other reply keeps its code for
        // the 235 check below to refuse.
        if (ReplyCode == QStringLiteral("334")) {
            SendCommand(user.toBase64());
            ReadResponse();
        }
        if (ReplyCode == QStringLiteral("334")) {
            SendCommand(password.toBase64(), QByteArrayLiteral("********"));
            ReadResponse();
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
    // Only To must hold an address once empties are removed; empty Cc and Bcc lists are done at
    // once by MailTransaction.
    if (lists[0].isEmpty()) {
        throw net::EInvalidOperation("\"SendTo\" field not specified.");
    }
    // Date is set on Msg before ComposeParts reads it.
    Msg.Date = RfcDate(QDateTime::currentDateTime());
    mail::ComposedMessage message;
    if (!ComposeParts(Msg, message) || Canceled()) {
        return false;
    }
    if (OnBeforeSend) {
        OnBeforeSend(this);
    }
    const QByteArray sender = BareAddress(Msg.From, false);
    SendPercent = 0;
    FSendMarks = net::ProgressMarks(SendProgressStep);
    DeliveredLists.clear();
    DataReplies.clear();
    static const QString listNames[3] = {QStringLiteral("To"), QStringLiteral("Cc"), QStringLiteral("Bcc")};
    try {
        for (int i = 0; i < 3; ++i) {
            const QByteArrayList& list = lists[i];
            const int r = MailTransaction(sender, list, message);
            // A list counts as delivered once its DATA was accepted, even if the RSET after it was
            // refused; empty lists are never named.
            if (!list.isEmpty() && (r == TrDone || r == TrRsetRefused)) {
                DeliveredLists << listNames[i];
            }
            if (r == TrWriteFailed) {
                ErrorRoutine(&FStream, FStream.ErrorCode(), FStream.ErrorText());
                return false;
            }
            // Any result not above zero ends the send; lists delivered before it stay named in
            // DeliveredLists.
            if (r <= 0) {
                ErrorRoutine(this, ReplyCode.toInt(), r == TrCanceled ? QStringLiteral("Canceled.") : ReplyText);
                return false;
            }
        }
    } catch (const ECanceled&) {
        return false;
    }
    // Reports 100 unless SendPercent already reached it.
    if (SendPercent < 100 && OnSendProgress) {
        OnSendProgress(this, 100);
    }
    if (OnAfterSend) {
        OnAfterSend(this);
    }
    return true;
}

// Returns TrDone at once for a list without addresses; otherwise walks MAIL FROM, each RCPT TO,
// DATA, the message text and RSET, returning the code of the first step refused. RSET clears the
// envelope so the next list starts a fresh transaction on the same connection.
int TQelSMTP::MailTransaction(const QByteArray& sender, const QByteArrayList& recipients,
                              const mail::ComposedMessage& message) {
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
        // Line breaks and angle brackets are refused because each address goes inside <...> on a
        // command line; the sender is checked too.
        if (net::HasLineBreak(a) || a.contains('<') || a.contains('>')) {
            throw net::EInvalidOperation("An address holds a line break or an angle bracket.");
        }
    }
    QByteArray mailFrom = "MAIL FROM:<" + sender + ">";
    // BODY=8BITMIME is declared only when the server announced it and the composed text holds
    // 8-bit bytes.
    if (Capabilities.contains(QStringLiteral("8BITMIME")) && message.HasEightBit()) {
        mailFrom += " BODY=8BITMIME";
    }
    SendCommand(mailFrom);
    ReadResponse();
    if (!Expect("250")) {
        return TrMailFromRefused;
    }
    for (const QByteArray& a : addresses) {
        SendCommand("RCPT TO:<" + a + ">");
        ReadResponse();
        // The first refused recipient ends the transaction there, without DATA or RSET.
        if (!Expect("250")) {
            return TrRcptRefused;
        }
    }
    SendCommand(QByteArrayLiteral("DATA"));
    ReadResponse();
    if (!Expect("354")) {
        return TrDataRefused;
    }
    if (!SendData(message)) {
        return Canceled() ? TrCanceled : TrWriteFailed;
    }
    StartAnswerDeadline();
    ReadResponse();
    if (!Expect("250")) {
        return TrEndOfDataRefused;
    }
    // The accepting reply is kept, one entry per list whose DATA the server took.
    DataReplies << (ReplyCode + u' ' + ReplyText).trimmed();
    SendCommand(QByteArrayLiteral("RSET"));
    ReadResponse();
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
bool TQelSMTP::SendData(const mail::ComposedMessage& message) {
    // Writes the text in SendPiece chunks; after each piece SendPercent is updated, and a false
    // return from the callback stops the writer.
    const qint64 total = message.DataSize();
    qint64 sent = 0;
    mail::DataWriter writer(SendPiece, [&](const QByteArray& piece) {
        if (!FStream.Write(piece)) {
            // A write lost to a cancel leaves Failed unset, so MailTransaction can tell TrCanceled
            // from TrWriteFailed.
            if (!FCanceled.load()) {
                Failed = true;
            }
            return false;
        }
        sent += piece.size();
        // Example: 96 KiB sent of 192 KiB gives 50; the min keeps the figure at 100 at most.
        SendPercent = int(std::min<qint64>(100, net::RoundedPercent(sent, total)));
        if (FSendMarks.Reached(SendPercent) && OnSendProgress) {
            OnSendProgress(this, SendPercent);
        }
        return !Canceled();
    });
    if (!writer.Write(message)) {
        return false;
    }
    if (OnSendTextToSocket) {
        OnSendTextToSocket(this, QStringLiteral(".\r\n"));
    }
    return true;
}

// A canceled session is dropped without QUIT; a QUIT refused with other than 221 is reported and
// the session is not dropped.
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
        ReadResponse();
    } catch (const ECanceled&) {
        return;
    }
    if (!Expect("221")) {
        ErrorRoutine(this, ReplyCode.toInt(), ReplyText);
        return;
    }
    DropSession();
}

void TQelSMTP::TakeReply(QByteArrayView text) {
    // The first three bytes are the code and the rest the text: "250 OK" gives "250" and "OK", and
    // a reply of three bytes or fewer gives an empty text.
    ReplyCode = QString::fromLatin1(text.first(std::min<qsizetype>(3, text.size()))).trimmed();
    // Whole: a refusal's diagnostic is what tells the user what to mend. The line is bounded already by
    // limits::ReplyLine.
    ReplyText = QString::fromUtf8(text.size() > 3 ? text.sliced(3) : QByteArrayView()).trimmed();
}

// Once Failed is set it stays set: a later matching code never clears it, so an earlier refusal in
// a sequence still shows after further replies.
bool TQelSMTP::Expect(const char* code) {
    if (!Failed) {
        Failed = ReplyCode != QLatin1String(code);
    }
    return !Failed;
}

// HostNameLookup is called at most once per connection, since Connect resets FLocalNameKnown; an
// empty result is cached as well.
QString TQelSMTP::LocalDomainName() {
    if (!FLocalNameKnown) {
        FLocalName = HostNameLookup ? HostNameLookup() : QString();
        FLocalNameKnown = true;
    }
    return FLocalName;
}

QByteArray TQelSMTP::EhloName() {
    const QString name = LocalDomainName();
    if (!name.isEmpty()) {
        return name.toLatin1();
    }
    // RFC 5321 4.1.4: without a name, the address literal of this end of the connection.
    const QHostAddress local = FStream.LocalAddress();
    bool v4 = false;
    // toIPv4Address also accepts IPv4-mapped IPv6 addresses, which are then written as plain IPv4
    // literals.
    const quint32 ip = local.toIPv4Address(&v4);
    if (v4) {
        return '[' + QHostAddress(ip).toString().toLatin1() + ']';
    }
    if (local.protocol() == QAbstractSocket::IPv6Protocol) {
        QHostAddress plain = local;
        plain.setScopeId(QString());
        return "[IPv6:" + plain.toString().toLatin1() + ']';
    }
    // No usable local address: the loopback literal.
    return QByteArrayLiteral("[127.0.0.1]");
}

QByteArray TQelSMTP::MessageIdDomain(const TQelMsg& msg) {
    const QString name = LocalDomainName();
    if (!name.isEmpty()) {
        return name.toLatin1();
    }
    // Only what a domain or an address literal is made of, so that the id stays one token.
    const auto clean = [](QByteArray text) {
        text.removeIf([](char c) {
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '[' || c == ']');
        });
        return text;
    };
    const QByteArray sender = BareAddress(msg.From, false);
    const QByteArray domain = clean(sender.contains('@') ? sender.mid(sender.lastIndexOf('@') + 1) : QByteArray());
    if (!domain.isEmpty()) {
        return domain;
    }
    const QByteArray host = clean(Host.toLatin1());
    return host.isEmpty() ? QByteArrayLiteral("localhost") : host;
}
