// SPDX-License-Identifier: GPL-3.0-or-later
// The mail message model: message, message list and attachments.
#include "mail/QelMsg.h"

#include "mail/AddressList.h"
#include "mail/DisplayText.h"
#include "mail/MimeCodecs.h"
#include "mail/QelMIME.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace {

// Below this the encoded text is decoded into a block of its own: the saving is not worth a shrink of the
// block it lies in.
constexpr qsizetype InPlaceMinimum = 64 * 1024;

} // namespace

const QByteArray& TAttachedFile::Data() const {
    if (FEncoding == TPartEncoding::None)
        return FData;
    const QByteArrayView text(FEncoded.constData() + FOffset, FLength);
    switch (FEncoding) {
    case TPartEncoding::Base64:
        if (FEncoded.isDetached() && FLength >= InPlaceMinimum) {
            // Nothing else holds the received text: it becomes the content, decoded over itself (the output
            // never overtakes the input), instead of a second large block beside it.
            char* const begin = FEncoded.data();
            Base64Decoder decoder;
            qsizetype n = decoder.Decode(begin + FOffset, FLength, begin);
            n += decoder.Finish(begin + n);
            FEncoded.truncate(n);
            FEncoded.squeeze();
            FData = std::move(FEncoded);
        } else {
            FData = DecodeBase64(text);
        }
        break;
    case TPartEncoding::QuotedPrintable:
        FData = DecodeQuotedPrintable(text);
        // The line end before the next boundary belongs to the boundary, not to the content.
        if (FData.endsWith("\r\n"))
            FData.chop(2);
        else if (FData.endsWith('\n'))
            FData.chop(1);
        break;
    case TPartEncoding::Plain:
    case TPartEncoding::None:
        FData = text.toByteArray();
        break;
    }
    FEncoded = QByteArray();
    FOffset = 0;
    FLength = 0;
    FEncoding = TPartEncoding::None;
    return FData;
}

void TAttachedFile::SetData(const QByteArray& data) {
    FData = data;
    FEncoded = QByteArray();
    FOffset = 0;
    FLength = 0;
    FEncoding = TPartEncoding::None;
}

void TAttachedFile::SetEncoded(const QByteArray& holder, qsizetype offset, qsizetype length, TPartEncoding encoding) {
    FData = QByteArray();
    FEncoded = holder;
    FOffset = offset;
    FLength = length;
    FEncoding = encoding;
}

bool TAttachedFile::SharesEncoded(const QByteArray& holder) const {
    return FEncoding != TPartEncoding::None && !holder.isEmpty() && FEncoded.constData() == holder.constData();
}

void TAttachedFile::KeepEncodedCopy() {
    if (FEncoding == TPartEncoding::None)
        return;
    FEncoded = QByteArray(FEncoded.constData() + FOffset, FLength);
    FOffset = 0;
}

void TAttachedFile::SaveToFile(const QString& name) const {
    QSaveFile file(name);
    const QByteArray& data = Data();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw std::runtime_error("Cannot write " + name.toStdString() + ": " + file.errorString().toStdString());
}

TAttachedFile& TAttachedFiles::Add(const QString& filePath, const QByteArray& contentId) {
    auto item = std::make_unique<TAttachedFile>();
    // Both separators count, so that a name written on either kind of system loses its folders.
    qsizetype cut = -1;
    for (const QChar separator : {u'\\', u'/', u':'})
        cut = qMax(cut, filePath.lastIndexOf(separator));
    item->FileName = filePath.mid(cut + 1);
    item->FilePath = filePath;
    item->ContentType = ContentTypeOf(item->FileName);
    item->ContentId = contentId;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

TQelMsg::TQelMsg(QObject* parent) : QObject(parent) {}

void TQelMsg::SetRawMail(const QByteArray& text) {
    FRawMail = text;
    if (!FRawMail.isEmpty())
        Parse();
}

void TQelMsg::SetRawMail(const QByteArrayList& lines) {
    QByteArray text;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        text.append(line);
        text.append("\r\n", 2);
    }
    SetRawMail(text);
}

QString TQelMsg::FromText() const {
    const QByteArray found = header::Find(Headers, "FROM:");
    if (!found.isNull())
        return DecodeHeaderText(header::Value(found, "FROM:", false));
    return DecodeHeaderText(From);
}

namespace {

// The "<...>" ids of a Message-ID, In-Reply-To or References value; comments and stray text are dropped.
QByteArrayList MessageIds(QByteArrayView value) {
    static const QRegularExpression id(QStringLiteral("<[^<>\\s]+>"));
    QByteArrayList ids;
    auto it = id.globalMatch(QString::fromLatin1(value));
    while (it.hasNext())
        ids << it.next().captured().toLatin1();
    return ids;
}

} // namespace

QString TQelMsg::ReplyRecipientsText() const {
    for (const char* key : {"REPLY-TO:", "FROM:"}) {
        const QList<mail::MailAddress> addresses = mail::ParseAddressList(mail::AllHeaderValues(Headers, key));
        if (!addresses.isEmpty())
            return mail::AddressListText(addresses);
    }
    return mail::AddressListText(mail::ParseAddressList(From));
}

QByteArray TQelMsg::ReplyInReplyTo() const {
    return MessageIds(MessageId).value(0);
}

QByteArray TQelMsg::ReplyReferences() const {
    QByteArrayList ids = MessageIds(References);
    const QByteArray own = ReplyInReplyTo();
    if (!own.isEmpty())
        ids << own;
    return ids.join(' ');
}

QString TQelMsg::SubjectText() const {
    if (!FRawSubject.isNull())
        return DecodeHeaderText(FRawSubject);
    return DisplayText(Subject);
}

void TQelMsgList::Delete(int index) {
    delete FItems.takeAt(index);
}

void TQelMsgList::Clear() {
    while (!FItems.isEmpty())
        delete FItems.takeLast();
}
