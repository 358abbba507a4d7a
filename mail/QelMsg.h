// SPDX-License-Identifier: GPL-3.0-or-later
// The mail message model: message, message list and attachments, and the parse of a received message.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QString>

#include "mail/TextLines.h"

#include <memory>
#include <vector>

enum TPriority { prHighest, prHigh, prNormal, prLow, prLowest };
enum TTextEncoding { te8Bit, teBase64 };

// One attachment: a decoded part of a received message, or a file chosen for sending.
class TAttachedFile {
public:
    // How the kept text of a received part is decoded.
    enum class TPartEncoding { None, Base64, QuotedPrintable, Plain };

    QString FileName;
    QString FilePath;
    QByteArrayList Lines; // encoded text while an attachment is being encoded for sending
    QString ContentType;
    QByteArray ContentId;
    // The charset its Content-Type named (a text part's); empty when none was given.
    QByteArray Charset;
    // An HTML body offered as the alternative of the text body (multipart/alternative): the same message in
    // another form, not a file someone attached.
    bool AlternativeBody = false;

    // The decoded content of a received part. A parsed part keeps its encoded text and is decoded the first
    // time it is asked for, so that a message whose attachments are never opened costs no decoding and no
    // second copy. Not for a first use from two threads at once (a message is read by one thread at a time).
    const QByteArray& Data() const;
    void SetData(const QByteArray& data);
    // Keeps length bytes from offset of holder (the received message, shared, not copied) for Data to decode.
    void SetEncoded(const QByteArray& holder, qsizetype offset, qsizetype length, TPartEncoding encoding);
    // Bytes of encoded text still waiting to be decoded; 0 once decoded.
    qsizetype EncodedSize() const { return FEncoding == TPartEncoding::None ? 0 : FLength; }
    // Whether the waiting text lies in holder's memory.
    bool SharesEncoded(const QByteArray& holder) const;
    // Copies the waiting text out of the message it lies in, so that a small part does not keep a large
    // message alive.
    void KeepEncodedCopy();

    // Writes Data to the file name atomically; throws std::runtime_error when the file cannot be written.
    void SaveToFile(const QString& name) const;

private:
    mutable QByteArray FData;
    mutable QByteArray FEncoded;
    mutable qsizetype FOffset = 0;
    mutable qsizetype FLength = 0;
    mutable TPartEncoding FEncoding = TPartEncoding::None;
};

class TAttachedFiles {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TAttachedFile& Items(int index) { return *FItems.at(static_cast<size_t>(index)); }
    const TAttachedFile& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    void Clear() { FItems.clear(); }
    // Appends an item named after the path's last component, typed by its extension.
    TAttachedFile& Add(const QString& filePath, const QByteArray& contentId);

private:
    std::vector<std::unique_ptr<TAttachedFile>> FItems;
};

// A message: filled by the POP3 client through SetRawMail, or by the send window for the composer.
// Header texts are kept as the bytes received; DisplayText and DecodeHeaderText turn them into Unicode.
class TQelMsg : public QObject {
    Q_OBJECT

public:
    explicit TQelMsg(QObject* parent = nullptr);

    QByteArray UserName;
    QByteArray From;
    QByteArray ReplyTo;
    QByteArray SendTo;
    QByteArray CC;
    QByteArray BCC;
    QByteArray Subject;
    // The body text, a line an entry, without line ends.
    TTextLines Text;
    QByteArrayList ExtraHeaders;
    TPriority Priority = prNormal;
    QByteArray CharSet = QByteArrayLiteral("ISO-8859-1");
    bool ClearRawMailAfterParse = true;
    TTextEncoding TextEncoding = te8Bit;

    QByteArray Sender;
    QByteArray MessageId;
    QByteArray InReplyTo;
    // Message ids of the thread, oldest first, separated by blanks.
    QByteArray References;
    QByteArray ReturnPath;
    QByteArray Date;
    QByteArray ContentType = QByteArrayLiteral("TEXT/PLAIN");
    QByteArray ContentTransferEncoding = QByteArrayLiteral("7BIT");
    // The header lines as received, without line ends; a folded header keeps its continuation lines. One
    // block of memory for all of them: a header walk keeps thousands of messages.
    TTextLines Headers;
    TAttachedFiles AttachedFiles;
    quint32 Size = 0;
    QByteArray UIDL;
    // The charset named by the first text part appended to Text (empty when none was named).
    QByteArray TextCharSet;

    // The whole message as received, lines separated by CR LF or LF. Assigning a non-empty text parses it.
    const QByteArray& RawMail() const { return FRawMail; }
    void SetRawMail(const QByteArray& text);
    // Lines without their line ends, as a POP3 session receives them.
    void SetRawMail(const QByteArrayList& lines);
    // The subject as Unicode, each encoded word in its own charset.
    QString SubjectText() const;
    // The sender as a person reads it: the From header with each encoded word decoded in its own charset
    // (From holds the words already turned into bytes, their charsets lost).
    QString FromText() const;
    // Who a reply goes to, as a recipient field shows it: the Reply-To addresses when the message names any,
    // else its From addresses.
    QString ReplyRecipientsText() const;
    // The message id a reply names in In-Reply-To ("<id@host>"); empty when the message has none.
    QByteArray ReplyInReplyTo() const;
    // The References of a reply: this message's own References, then its Message-ID.
    QByteArray ReplyReferences() const;

    // Nesting of multiparts and enclosed messages followed before deeper parts are taken as plain text.
    static constexpr int MaxDepth = 32;

private:
    void Parse();
    void ReadFields();

    QByteArray FRawMail;
    QByteArray FRawSubject;
    friend class MessageParser;
};

// Messages whose headers a POP3 session fetched. Delete and Clear free the messages; destroying the list
// does not, since their owner (the session) frees them.
class TQelMsgList : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    int Count() const { return static_cast<int>(FItems.size()); }
    TQelMsg* Items(int index) const { return FItems.at(index); }
    void Add(TQelMsg* msg) { FItems.append(msg); }
    void Delete(int index);
    void Clear();

private:
    QList<TQelMsg*> FItems;
};
