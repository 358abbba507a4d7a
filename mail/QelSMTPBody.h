// SPDX-License-Identifier: GPL-3.0-or-later
// The message TQelSMTP sends as typed parts, the builders of its header, text and attachment lines, and the
// writer that frames it as SMTP data (dot-stuffing, base64 made as it goes out, the lone dot).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <functional>

class TQelMsg;
class TAttachedFile;

namespace mail {

// One piece of a composed message: text lines, or the bytes of an attachment, kept as they are until the
// writer encodes them, so a file is never held in memory a second time as base64 text a third larger.
struct BodyPart {
    enum class Kind { Lines, Attachment };
    Kind Type = Kind::Lines;
    QByteArrayList Lines; // without line ends
    QByteArray Data;
};

class ComposedMessage {
public:
    void AddLine(const QByteArray& line);
    void AddLines(const QByteArrayList& lines);
    // An empty attachment adds no part: its encoded text has no line.
    void AddAttachment(QByteArray data);
    const QList<BodyPart>& Parts() const { return FParts; }
    bool IsEmpty() const { return FParts.isEmpty(); }
    // The message as lines, each attachment's base64 text one entry of 76-character lines joined by CR LF.
    QByteArrayList Flattened() const;
    // Whether a text line holds a byte above 127 (base64 never does).
    bool HasEightBit() const;
    // Bytes the data writer sends for it: line ends, stuffed dots and the terminator included.
    qint64 DataSize() const;

private:
    QList<BodyPart> FParts;
};

// Throws net::EInvalidOperation naming the first header value or attachment name that holds a CR, LF or NUL:
// such a value would end a header or the data early and smuggle in text of the sender's choosing.
void RejectLineBreaks(const TQelMsg& msg);

// What the header needs besides the message.
struct HeaderContext {
    QByteArray MessageId;
    QByteArray SmtpHost; // completes a From without "@" when a display name is given
    QByteArray Mailer;
    QByteArray Charset;
};
// The header lines in their fixed order, from Message-Id to Subject.
QByteArrayList HeaderLines(const TQelMsg& msg, const HeaderContext& context);
// The body text in the message's encoding, split at every line break, and the encoding's name. An 8-bit
// body goes quoted-printable when a line is too long for SMTP, or when it holds 8-bit bytes and the server
// did not announce 8BITMIME (eightBitAccepted false).
QByteArrayList TextLines(const TQelMsg& msg, bool eightBitAccepted, QByteArray& encodingName);
// The two content lines of the text (in the header, or in the text part of a multipart body).
QByteArrayList TextPartHeader(const QByteArray& charset, const QByteArray& encodingName);
// The delimiter and header lines of an attachment part, ending with the empty line.
QByteArrayList AttachmentPartHeader(const TAttachedFile& item, const QByteArray& delimiter);

// Writes a composed message as SMTP data in pieces of about `piece` bytes through `sink`, which returns false to
// stop (a failed write or a cancel). Text lines that begin with a dot get a second one (RFC 5321 4.5.2).
class DataWriter {
public:
    using Sink = std::function<bool(const QByteArray& piece)>;
    DataWriter(qsizetype piece, Sink sink);
    bool Write(const ComposedMessage& message);

private:
    bool Line(QByteArrayView line);
    bool Base64(QByteArrayView data);
    bool Flush();
    bool FlushWhenFull();

    qsizetype FPiece;
    Sink FSink;
    QByteArray FBuffer;
};

} // namespace mail
