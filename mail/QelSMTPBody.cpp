// SPDX-License-Identifier: GPL-3.0-or-later
// The message TQelSMTP sends as typed parts, the builders of its header, text and attachment lines, and the
// writer that frames it as SMTP data.
#include "QelSMTPBody.h"

#include "mail/AddressList.h"
#include "mail/HeaderEncoding.h"
#include "mail/MimeCodecs.h"
#include "mail/QelMsg.h"
#include "net/LineStream.h"

namespace mail {

namespace {

// Bytes of an attachment encoded at a time while it is written: whole base64 lines (57 bytes make one).
constexpr qsizetype EncodeRun = 57 * 1024;

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// Length of the base64 text of n bytes in 76-character lines joined by CR LF, without a final line break.
qint64 Base64LinesSize(qint64 n) {
    return n <= 0 ? 0 : 4 * ((n + 2) / 3) + 2 * ((n + 56) / 57 - 1);
}

QByteArray WithoutCr(QByteArray line) {
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

// RFC 5321 4.5.3.1.6: a text line holds at most 998 octets, a stuffed dot included.
constexpr qsizetype MaxLineOctets = 998;

bool NeedsQuotedPrintable(const QByteArrayList& lines, bool eightBitAccepted) {
    for (const QByteArray& line : lines) {
        if (line.size() + (line.startsWith('.') ? 1 : 0) > MaxLineOctets)
            return true;
        if (!eightBitAccepted && !IsPlainAscii(line))
            return true;
    }
    return false;
}

// A To or Cc value as the user gave it, written with encoded names and folded; a value that holds no address
// goes as it is.
void AddAddressHeader(QByteArrayList& out, const QByteArray& name, const QByteArray& value) {
    const QList<MailAddress> addresses = ParseAddressList(value);
    if (addresses.isEmpty())
        out << name + ": " + value;
    else
        out += AddressHeader(name, addresses);
}

// A header line with its value, folded onto continuation lines when the value is several encoded words.
void AddHeader(QByteArrayList& out, const QByteArray& name, const QByteArrayList& words) {
    if (words.isEmpty()) {
        out << name + ": ";
        return;
    }
    out << name + ": " + words.first();
    for (qsizetype i = 1; i < words.size(); ++i) {
        out << " " + words[i];
    }
}

void RejectLineBreak(const QByteArray& value, const char* field) {
    if (net::HasLineBreak(value)) {
        throw net::EInvalidOperation(std::string("\"") + field + "\" field holds a line break or NUL character.");
    }
}

// Text lines split at every CR or LF, so that no line can end the data or smuggle in a header.
QByteArrayList SplitLines(const TTextLines& text) {
    QByteArrayList lines;
    lines.reserve(text.size());
    for (const QByteArrayView line : text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\r' || line[i] == '\n') {
                lines << line.sliced(start, i - start).toByteArray();
                if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
                    ++i;
                }
                start = i + 1;
            }
        }
        lines << line.sliced(start).toByteArray();
    }
    return lines;
}

} // namespace

void ComposedMessage::AddLine(const QByteArray& line) {
    AddLines({line});
}

void ComposedMessage::AddLines(const QByteArrayList& lines) {
    if (FParts.isEmpty() || FParts.last().Type != BodyPart::Kind::Lines) {
        FParts.append(BodyPart{});
    }
    FParts.last().Lines += lines;
}

void ComposedMessage::AddAttachment(QByteArray data) {
    if (!data.isEmpty()) {
        FParts.append(BodyPart{BodyPart::Kind::Attachment, {}, std::move(data)});
    }
}

QByteArrayList ComposedMessage::Flattened() const {
    QByteArrayList lines;
    for (const BodyPart& part : FParts) {
        if (part.Type == BodyPart::Kind::Lines) {
            lines += part.Lines;
            continue;
        }
        QByteArray encoded = EncodeBase64Lines(part.Data);
        if (encoded.endsWith(CRLF)) {
            encoded.chop(2);
        }
        lines << encoded;
    }
    return lines;
}

bool ComposedMessage::HasEightBit() const {
    for (const BodyPart& part : FParts) {
        for (const QByteArray& line : part.Lines) {
            for (const char c : line) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    return true;
                }
            }
        }
    }
    return false;
}

qint64 ComposedMessage::DataSize() const {
    qint64 total = 3; // the lone dot and its line end
    for (const BodyPart& part : FParts) {
        if (part.Type == BodyPart::Kind::Attachment) {
            total += Base64LinesSize(part.Data.size()) + 2;
            continue;
        }
        for (const QByteArray& line : part.Lines) {
            total += line.size() + 2 + (line.startsWith('.') ? 1 : 0);
        }
    }
    return total;
}

void RejectLineBreaks(const TQelMsg& msg) {
    RejectLineBreak(msg.UserName, "UserName");
    RejectLineBreak(msg.From, "From");
    RejectLineBreak(msg.ReplyTo, "ReplyTo");
    RejectLineBreak(msg.SendTo, "SendTo");
    RejectLineBreak(msg.CC, "CC");
    RejectLineBreak(msg.BCC, "BCC");
    RejectLineBreak(msg.Subject, "Subject");
    RejectLineBreak(msg.InReplyTo, "InReplyTo");
    RejectLineBreak(msg.References, "References");
    RejectLineBreak(msg.Date, "Date");
    RejectLineBreak(msg.CharSet, "CharSet");
    for (const QByteArray& line : msg.ExtraHeaders) {
        RejectLineBreak(line, "ExtraHeaders");
    }
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
        RejectLineBreak(msg.AttachedFiles.Items(i).FileName.toUtf8(), "FileName");
        RejectLineBreak(msg.AttachedFiles.Items(i).ContentType.toUtf8(), "ContentType");
    }
}

QByteArrayList HeaderLines(const TQelMsg& msg, const HeaderContext& context) {
    QByteArrayList headers;
    headers << "Message-Id: " + context.MessageId;
    if (!msg.InReplyTo.isEmpty()) {
        headers << "In-Reply-To: " + msg.InReplyTo;
    }
    if (!msg.References.trimmed().isEmpty()) {
        headers += FoldedList("References", msg.References.simplified().split(' '), {});
    }
    headers << "Date: " + msg.Date;
    headers << "X-Priority: " + QByteArray::number(int(msg.Priority) + 1);
    if (msg.UserName.isEmpty()) {
        headers << "From: " + msg.From;
    } else {
        const QByteArray address = msg.From.contains('@') ? msg.From : msg.From + '@' + context.SmtpHost;
        headers << "From: " + Phrase(msg.UserName, context.Charset) + " <" + address + ">";
    }
    if (!msg.ReplyTo.isEmpty()) {
        AddAddressHeader(headers, "Reply-To", msg.ReplyTo);
    }
    headers << "X-Mailer: " + context.Mailer;
    AddAddressHeader(headers, "To", msg.SendTo);
    if (!msg.CC.isEmpty()) {
        AddAddressHeader(headers, "CC", msg.CC);
    }
    headers << QByteArrayLiteral("MIME-Version: 1.0");
    // Header values must be ASCII: a subject with other bytes goes out as encoded words in either mode.
    if (msg.TextEncoding == teBase64 || !IsPlainAscii(msg.Subject)) {
        AddHeader(headers, "Subject", EncodedWords(msg.Subject, context.Charset));
    } else {
        headers << "Subject: " + msg.Subject;
    }
    return headers;
}

QByteArrayList TextLines(const TQelMsg& msg, bool eightBitAccepted, QByteArray& encodingName) {
    QByteArrayList body = SplitLines(msg.Text);
    if (msg.TextEncoding != teBase64) {
        if (NeedsQuotedPrintable(body, eightBitAccepted)) {
            encodingName = QByteArrayLiteral("quoted-printable");
            return QuotedPrintableLines(body);
        }
        encodingName = QByteArrayLiteral("8Bit");
        return body;
    }
    encodingName = QByteArrayLiteral("base64");
    if (body.isEmpty()) {
        return body;
    }
    const QByteArray text = body.join(CRLF) + CRLF;
    body = EncodeBase64Lines(text).split('\n');
    for (QByteArray& line : body) {
        line = WithoutCr(line);
    }
    return body;
}

QByteArrayList TextPartHeader(const QByteArray& charset, const QByteArray& encodingName) {
    return {"Content-Type: Text/Plain; charset=" + charset, "Content-Transfer-Encoding: " + encodingName};
}

QByteArrayList AttachmentPartHeader(const TAttachedFile& item, const QByteArray& delimiter) {
    const QByteArray name = item.FileName.toUtf8();
    const QByteArray type = "Content-Type: " + item.ContentType.toUtf8();
    const QByteArray encoding = QByteArrayLiteral("Content-Transfer-Encoding: base64");
    if (IsPlainAscii(name)) {
        const QByteArray quoted = QuotedString(name);
        return {delimiter, type + "; name=" + quoted, encoding, "Content-Disposition: inline; FileName=" + quoted,
                QByteArray()};
    }
    // RFC 2231 on the disposition is what readers of today take; the encoded words in the type's quoted name
    // are for readers that predate it.
    QByteArrayList lines{delimiter, type + ';'};
    // Room for ' name="' before a word and the closing quote after it.
    const QByteArrayList words = EncodedWords(name, QByteArrayLiteral("UTF-8"), FoldWidth - 8);
    for (qsizetype i = 0; i < words.size(); ++i)
        lines << (i == 0 ? QByteArray(" name=\"") : QByteArray(" ")) + words[i] + (i + 1 == words.size() ? "\"" : "");
    lines << encoding << QByteArrayLiteral("Content-Disposition: inline;");
    lines += Rfc2231Parameter("filename", name);
    lines << QByteArray();
    return lines;
}

DataWriter::DataWriter(qsizetype piece, Sink sink) : FPiece(piece), FSink(std::move(sink)) {
    FBuffer.reserve(FPiece + 1024);
}

bool DataWriter::Write(const ComposedMessage& message) {
    for (const BodyPart& part : message.Parts()) {
        if (part.Type == BodyPart::Kind::Attachment) {
            if (!Base64(part.Data)) {
                return false;
            }
            continue;
        }
        for (const QByteArray& line : part.Lines) {
            if (!Line(line)) {
                return false;
            }
        }
    }
    FBuffer += ".\r\n";
    return Flush();
}

bool DataWriter::Line(QByteArrayView line) {
    if (line.startsWith('.')) {
        FBuffer += '.';
    }
    FBuffer += line;
    FBuffer += CRLF;
    return FlushWhenFull();
}

// Base64 lines never begin with a dot; only a run of the text exists at a time.
bool DataWriter::Base64(QByteArrayView data) {
    for (qsizetype at = 0; at < data.size(); at += EncodeRun) {
        FBuffer += EncodeBase64Lines(data.sliced(at, std::min(EncodeRun, data.size() - at)));
        if (!FBuffer.endsWith(CRLF)) {
            FBuffer += CRLF;
        }
        if (!FlushWhenFull()) {
            return false;
        }
    }
    return true;
}

bool DataWriter::FlushWhenFull() {
    return FBuffer.size() < FPiece || Flush();
}

bool DataWriter::Flush() {
    if (FBuffer.isEmpty()) {
        return true;
    }
    const bool go = FSink(FBuffer);
    // Keeps the room reserved for the next piece.
    FBuffer.resize(0);
    return go;
}

} // namespace mail
