// SPDX-License-Identifier: GPL-3.0-or-later
// The composer of TQelSMTP: the message's parts in their fixed order, attachments read with their events.
#include "QelSMTP.h"

#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Attachments are read in whole base64 lines' worth of bytes (57 bytes make one 76-character line).
constexpr qint64 EncodeChunk = 57 * 1024;

// Value of the X-Mailer header: the application's name as UTF-8, or a fixed default name when none
// is set.
QByteArray MailerName() {
    const QString title = QCoreApplication::applicationName();
    return title.isEmpty() ? QByteArrayLiteral("Mervo") : title.toUtf8();
}

} // namespace

QByteArrayList TQelSMTP::Compose(TQelMsg& Msg) {
    mail::ComposedMessage message;
    // ComposeParts returns false only when an attachment read is canceled, and that yields the
    // empty list; its exceptions (a line break in a header value, an unreadable attachment) pass
    // through to the caller.
    return ComposeParts(Msg, message) ? message.Flattened() : QByteArrayList();
}

bool TQelSMTP::ComposeParts(TQelMsg& Msg, mail::ComposedMessage& message) {
    // Runs before anything is built or read, so a bad header value throws before any attachment
    // file is opened.
    mail::RejectLineBreaks(Msg);
    const QByteArray charset = Msg.CharSet.isEmpty() ? QByteArrayLiteral("ISO-8859-1") : Msg.CharSet;
    message.AddLines(
        mail::HeaderLines(Msg, {NewMessageId(MessageIdDomain(Msg)), Host.trimmed().toUtf8(), MailerName(), charset}));
    QByteArray encodingName;
    // Capabilities come from the server's EHLO reply, so before a connect the list is empty and an
    // 8-bit body goes quoted-printable.
    const QByteArrayList text = mail::TextLines(Msg, Capabilities.contains(QStringLiteral("8BITMIME")), encodingName);
    const QByteArrayList textHeader = mail::TextPartHeader(charset, encodingName);
    // Without attachments the text's two content lines belong to the message header itself,
    // followed by the extra headers and the empty line that ends the header.
    if (Msg.AttachedFiles.Count() == 0) {
        message.AddLines(textHeader);
        message.AddLines(Msg.ExtraHeaders);
        message.AddLine(QByteArray());
        message.AddLines(text);
        return true;
    }
    // Multipart form: the header announces the boundary, and the text part and each attachment
    // part open with "--" plus the boundary.
    const QByteArray boundary = NewBoundary();
    const QByteArray delimiter = "--" + boundary;
    message.AddLine("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    message.AddLines(Msg.ExtraHeaders);
    message.AddLine(QByteArray());
    message.AddLine(delimiter);
    message.AddLines(textHeader);
    message.AddLine(QByteArray());
    message.AddLines(text);
    for (int i = 0; i < Msg.AttachedFiles.Count(); ++i) {
        const TAttachedFile& item = Msg.AttachedFiles.Items(i);
        message.AddLines(mail::AttachmentPartHeader(item, delimiter));
        QByteArray data;
        // On a cancel, message keeps the parts added so far; callers must not use it.
        if (!EncodeAttachment(item, data)) {
            return false;
        }
        message.AddAttachment(std::move(data));
    }
    // Closing delimiter after an empty line: for boundary "b" the last lines are "", "--b--", "".
    message.AddLines({QByteArray(), delimiter + "--", QByteArray()});
    return true;
}

// Reads the attachment's bytes in whole-line chunks with the encoding events; the base64 text is made as the
// message goes out. False when canceled.
bool TQelSMTP::EncodeAttachment(const TAttachedFile& item, QByteArray& data) {
    QFile file(item.FilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw net::EInvalidOperation(
            QStringLiteral("Can't read the attachment %1: %2").arg(item.FilePath, file.errorString()).toStdString());
    }
    const qint64 size = file.size();
    if (OnEncodeStart) {
        OnEncodeStart(this, item.FileName, size);
    }
    data.clear();
    // The whole file is held once as raw bytes; its base64 is made later, while the data is
    // written.
    data.reserve(qsizetype(size));
    EncodePercent = 0;
    net::ProgressMarks marks(EncodeProgressStep);
    for (;;) {
        // Checked before every chunk; the bytes read so far are dropped at once.
        if (Canceled()) {
            data.clear();
            return false;
        }
        const QByteArray chunk = file.read(EncodeChunk);
        // An empty read means end of file or a read error; the error is told apart after the loop.
        if (chunk.isEmpty()) {
            break;
        }
        data += chunk;
        // For example, a 116736-byte file read in 58368-byte chunks gives 50 after the first chunk
        // and 100 after the second.
        EncodePercent = int(net::RoundedPercent(data.size(), size));
        if (marks.Reached(EncodePercent) && OnEncodeProgress) {
            OnEncodeProgress(this, EncodePercent);
        }
    }
    if (file.error() != QFileDevice::NoError) {
        throw net::EInvalidOperation(
            QStringLiteral("Can't read the attachment %1: %2").arg(item.FilePath, file.errorString()).toStdString());
    }
    // Ensures a final 100 is reported, for instance for an empty file, whose loop ends before any
    // progress.
    if (EncodePercent < 100 && OnEncodeProgress) {
        EncodePercent = 100;
        OnEncodeProgress(this, 100);
    }
    if (OnEncodeEnd) {
        OnEncodeEnd(this);
    }
    return true;
}
