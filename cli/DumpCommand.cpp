// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli dump FILE: parses a message file and prints its fields and attachments as JSON.
#include "cli/Commands.h"

#include "mail/DisplayText.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Large enough for any mail a server would accept, small enough to stay in memory.
constexpr qint64 MaxMessageSize = qint64(1) << 30;

// A message starts with a header field ("Name: value") or a mailbox "From " line.
bool LooksLikeMessage(const QByteArray& raw) {
    // Skips blank lines at the start. It then accepts a mailbox "From " line, or a run of
    // printable ASCII other than space and ':' ending in ':'. Example: "Subject: hi" stops at
    // index 7 on ':' and passes. " Subject:" fails because the run is empty. "Subject :" fails
    // because the run stops on the space. Bytes at or above 127 end the run whether char is signed
    // or not.
    qsizetype start = 0;
    while (start < raw.size() && (raw.at(start) == '\r' || raw.at(start) == '\n'))
        ++start;
    if (raw.mid(start, 5) == "From ")
        return true;
    qsizetype i = start;
    while (i < raw.size() && raw.at(i) > ' ' && raw.at(i) < 127 && raw.at(i) != ':')
        ++i;
    return i > start && i < raw.size() && raw.at(i) == ':';
}

// An absent header gives a null QString, which Describe can tell apart from an empty one.
QString RawHeader(const TQelMsg& msg, QByteArrayView key) {
    const QByteArray found = header::Find(msg.Headers, key);
    return found.isNull() ? QString() : DecodeHeaderText(header::Value(found, key, false));
}

QString AddressHeader(const TQelMsg& msg, QByteArrayView key) {
    const QByteArray found = header::Find(msg.Headers, key);
    return found.isNull() ? QString() : DisplayAddressListText(header::Value(found, key, false));
}

QJsonObject Describe(const TQelMsg& msg) {
    QJsonObject o;
    const QString from = RawHeader(msg, "FROM:");
    // The parsed From field is used only when the header is absent, not when it is empty.
    o.insert(QStringLiteral("From"), from.isNull() ? DisplayText(msg.From) : from);
    o.insert(QStringLiteral("Sender"), AddressHeader(msg, "SENDER:"));
    o.insert(QStringLiteral("ReplyTo"), AddressHeader(msg, "REPLY-TO:"));
    o.insert(QStringLiteral("SendTo"), AddressHeader(msg, "TO:"));
    o.insert(QStringLiteral("CC"), AddressHeader(msg, "CC:"));
    o.insert(QStringLiteral("Subject"), msg.SubjectText());
    o.insert(QStringLiteral("Date"), DisplayText(msg.Date));
    o.insert(QStringLiteral("MessageId"), DisplayText(msg.MessageId));
    o.insert(QStringLiteral("ContentType"), QString::fromLatin1(msg.ContentType));
    o.insert(QStringLiteral("ContentTransferEncoding"), QString::fromLatin1(msg.ContentTransferEncoding));
    o.insert(QStringLiteral("Text"), DisplayText(msg.Text.join('\n'), msg.TextCharSet));
    QJsonArray attachments;
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
        const TAttachedFile& f = msg.AttachedFiles.Items(i);
        QJsonObject a;
        a.insert(QStringLiteral("FileName"), f.FileName);
        a.insert(QStringLiteral("ContentType"), f.ContentType);
        a.insert(QStringLiteral("ContentId"), DisplayText(f.ContentId));
        // Size is the attachment's byte count and SHA256 its digest as lower-case hex, so files
        // can be compared without printing them.
        a.insert(QStringLiteral("Size"), f.Data().size());
        a.insert(QStringLiteral("SHA256"),
                 QString::fromLatin1(QCryptographicHash::hash(f.Data(), QCryptographicHash::Sha256).toHex()));
        attachments.append(a);
    }
    o.insert(QStringLiteral("AttachedFiles"), attachments);
    return o;
}

// Exit code 2 for a usage error, 1 for each file problem, 0 once the JSON is printed. The limit of
// 2^30 bytes (1073741824) is tested before readAll, so a larger file is never loaded.
int RunDump(const QStringList& arguments) {
    if (arguments.size() != 1) {
        cli::Err(QStringLiteral("usage: mervo-cli dump FILE\n"));
        return 2;
    }
    const QString& path = arguments.first();
    const auto fail = [&path](const QString& why) {
        cli::Err(QStringLiteral("mervo-cli: ") + path + QStringLiteral(": ") + why + u'\n');
        return 1;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (info.isDir())
        return fail(QStringLiteral("is a folder, not a message file"));
    if (info.size() > MaxMessageSize)
        return fail(QStringLiteral("too large for a mail message"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray raw = file.readAll();
    // readAll can return what it read before an error; checking error() turns a short read into a
    // failure rather than a truncated dump.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (raw.isEmpty())
        return fail(QStringLiteral("the file is empty"));
    // Only data that starts like a message reaches the parser.
    if (!LooksLikeMessage(raw))
        return fail(QStringLiteral("not a mail message (it does not begin with a header line)"));
    TQelMsg msg;
    msg.SetRawMail(raw);
    cli::Out(QString::fromUtf8(QJsonDocument(Describe(msg)).toJson(QJsonDocument::Indented)));
    return 0;
}

const bool registered = cli::Register({"dump", "FILE", RunDump});

} // namespace
