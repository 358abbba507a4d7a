// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP: the login (USER/PASS, APOP, SASL PLAIN) and finding a listed message again in a later session.
#include "QelPOP3.h"

#include "mail/QelMsg.h"

#include <QCryptographicHash>

namespace {

// Numbers and ids of a UIDL listing: one line per message, and no desktop mailbox holds anywhere near as many.
constexpr qint64 MostUidlLines = 10LL * net::limits::ListCount;

const QByteArray Hidden = QByteArrayLiteral("********");

} // namespace

QString PlainLoginRefusedText() {
    return QStringLiteral("The server offers no encryption; the password was not sent");
}

bool TQelPOP::Login() {
    if (!Connected) {
        throw net::EInvalidOperation("Invalid Op. Not connected.");
    }
    if (net::HasLineBreak(UserId) || net::HasLineBreak(UserPasswd)) {
        ErrorRoutine(this, ErrLogin, QStringLiteral("The user name or password holds a line break or NUL character."));
        return false;
    }
    if (!Encrypted() && !AllowPlainLogin) {
        ErrorRoutine(this, ErrLogin, PlainLoginRefusedText());
        return false;
    }
    try {
        LoginSteps();
    } catch (const ECanceled&) {
        return false;
    }
    if (Failed) {
        ErrorRoutine(this, ErrLogin, ReplyText);
        return false;
    }
    LoggedIn = true;
    return true;
}

// Without TLS, APOP keeps the password itself off the wire; over TLS the password is safe either way, and
// SASL PLAIN is what servers that hash their passwords can check.
void TQelPOP::LoginSteps() {
    if (!Encrypted() && !FTimestamp.isEmpty()) {
        ApopLogin();
        return;
    }
    if (SaslMechanisms.contains(QStringLiteral("PLAIN"))) {
        SaslPlainLogin();
        return;
    }
    SendCommand("USER " + UserId.toUtf8());
    ReadResponse();
    if (!Failed) {
        SendCommand("PASS " + UserPasswd.toUtf8(), QByteArrayLiteral("PASS ") + Hidden);
        ReadResponse();
    }
}

void TQelPOP::ApopLogin() {
    const QByteArray digest =
        QCryptographicHash::hash(FTimestamp + UserPasswd.toUtf8(), QCryptographicHash::Md5).toHex();
    const QByteArray command = "APOP " + UserId.toUtf8() + ' ';
    SendCommand(command + digest, command + Hidden);
    ReadResponse();
}

// RFC 5034 without an initial response, which servers of the older RFC 1734 do not take.
void TQelPOP::SaslPlainLogin() {
    SendCommand(QByteArrayLiteral("AUTH PLAIN"));
    ReadResponse();
    if (Failed) {
        return;
    }
    if (ReplyStatus != QStringLiteral("+")) {
        // No continuation: the exchange is out of step, and nothing of the password goes out.
        Failed = true;
        return;
    }
    const QByteArray credentials = '\0' + UserId.toUtf8() + '\0' + UserPasswd.toUtf8();
    SendCommand(credentials.toBase64(), Hidden);
    ReadResponse();
}

QString MessageGoneText() {
    return QStringLiteral("The message is no longer on the server");
}

int TQelPOP::Locate(const TListedMessage& listed) {
    if (!listed.UIDL.isEmpty()) {
        return NumberOfUIDL(listed.UIDL);
    }
    return StillListed(listed) ? listed.Number : 0;
}

int TQelPOP::NumberOfUIDL(const QString& uidl) {
    if (!Connected) {
        throw net::EInvalidOperation("Not connected.");
    }
    try {
        SendCommand(QByteArrayLiteral("UIDL"));
        ReadResponse();
        if (Failed) {
            ErrorRoutine(this, ErrStatOrUidl, ReplyText);
            return 0;
        }
        const QByteArray wanted = uidl.toUtf8();
        int found = 0;
        QByteArray line;
        for (qint64 count = 0;; ++count) {
            if (count > MostUidlLines) {
                LimitExceeded(QStringLiteral("The server's UIDL answer went on past %1 lines.").arg(MostUidlLines));
            }
            ReadDataLine(line, net::limits::ReplyLine);
            const QList<QByteArray> words = net::WithoutLineEnd(line).toByteArray().simplified().split(' ');
            if (words.size() == 1 && words.first() == ".") {
                return found;
            }
            bool number = false;
            const int n = words.first().toInt(&number);
            if (found == 0 && number && n > 0 && words.size() >= 2 && words.at(1) == wanted) {
                found = n;
            }
        }
    } catch (const ECanceled&) {
        return 0;
    }
}

bool TQelPOP::StillListed(const TListedMessage& listed) {
    if (listed.Number < 1 || listed.Number > MessageCount) {
        return false;
    }
    TQelMsg header;
    if (!RetrieveHeader(listed.Number, header)) {
        return false;
    }
    return header.Size == listed.Size && header.MessageId == listed.MessageId;
}
