// The composer of TQelSMTP: header lines in their fixed order, the text body and base64 attachments.
#include "QelSMTP.h"

#include "mail/MimeCodecs.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// RFC 2047 limits an encoded word to 75 characters.
constexpr qsizetype MaxEncodedWord = 75;
// Attachments are read in whole base64 lines' worth of bytes (57 bytes make one 76-character line).
constexpr qint64 EncodeChunk = 57 * 1024;

QByteArray WithoutCr(QByteArray line) {
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

bool IsUtf8Charset(const QByteArray& charset) {
    const QByteArray c = charset.toUpper();
    return c == "UTF-8" || c == "UTF8";
}

bool IsPlainAscii(const QByteArray& text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && c != '\t')) {
            return false;
        }
    }
    return true;
}

// Base64 encoded words of at most 75 characters each; a multibyte UTF-8 character is never split.
QByteArrayList EncodedWords(const QByteArray& text, const QByteArray& charset) {
    const QByteArray prefix = "=?" + charset + "?B?";
    const qsizetype room = std::max<qsizetype>(4, MaxEncodedWord - prefix.size() - 2);
    const qsizetype chunk = std::max<qsizetype>(1, room / 4 * 3);
    const bool utf8 = IsUtf8Charset(charset);
    QByteArrayList words;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = std::min(text.size(), at + chunk);
        if (utf8) {
            while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                --end;
            }
        }
        words << prefix + text.mid(at, end - at).toBase64() + "?=";
        at = end;
    }
    return words;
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

QByteArray QuotedString(const QByteArray& text) {
    QByteArray escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return '"' + escaped + '"';
}

// A display name or file name: as a quoted string when it is ASCII, else as encoded words.
QByteArray Phrase(const QByteArray& text, const QByteArray& charset) {
    if (IsPlainAscii(text)) {
        return QuotedString(text);
    }
    return EncodedWords(text, charset).join(' ');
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

QByteArrayList TQelSMTP::Compose(TQelMsg& Msg) {
    RejectLineBreak(Msg.UserName, "UserName");
    RejectLineBreak(Msg.From, "From");
    RejectLineBreak(Msg.ReplyTo, "ReplyTo");
    RejectLineBreak(Msg.SendTo, "SendTo");
    RejectLineBreak(Msg.CC, "CC");
    RejectLineBreak(Msg.BCC, "BCC");
    RejectLineBreak(Msg.Subject, "Subject");
    RejectLineBreak(Msg.InReplyTo, "InReplyTo");
    RejectLineBreak(Msg.Date, "Date");
    RejectLineBreak(Msg.CharSet, "CharSet");
    for (const QByteArray& line : Msg.ExtraHeaders) {
        RejectLineBreak(line, "ExtraHeaders");
    }
    for (int i = 0; i < Msg.AttachedFiles.Count(); ++i) {
        RejectLineBreak(Msg.AttachedFiles.Items(i).FileName.toUtf8(), "FileName");
        RejectLineBreak(Msg.AttachedFiles.Items(i).ContentType.toUtf8(), "ContentType");
    }
    const QByteArray charset = Msg.CharSet.isEmpty() ? QByteArrayLiteral("ISO-8859-1") : Msg.CharSet;

    QByteArrayList headers;
    headers << "Message-Id: " + NewMessageId(LocalHostName());
    if (!Msg.InReplyTo.isEmpty()) {
        headers << "In-Reply-To: " + Msg.InReplyTo;
    }
    headers << "Date: " + Msg.Date;
    headers << "X-Priority: " + QByteArray::number(int(Msg.Priority) + 1);
    if (Msg.UserName.isEmpty()) {
        headers << "From: " + Msg.From;
    } else {
        const QByteArray address = Msg.From.contains('@') ? Msg.From : Msg.From + '@' + Host.trimmed().toUtf8();
        headers << "From: " + Phrase(Msg.UserName, charset) + " <" + address + ">";
    }
    if (!Msg.ReplyTo.isEmpty()) {
        headers << "Reply-To: " + Msg.ReplyTo;
    }
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) {
        title = QStringLiteral("Mervo");
    }
    headers << "X-Mailer: " + title.toUtf8();
    headers << "To: " + Msg.SendTo;
    if (!Msg.CC.isEmpty()) {
        headers << "CC: " + Msg.CC;
    }
    headers << QByteArrayLiteral("MIME-Version: 1.0");

    const bool base64 = Msg.TextEncoding == teBase64;
    const QByteArray encodingName = base64 ? QByteArrayLiteral("base64") : QByteArrayLiteral("8Bit");
    // Header values must be ASCII: a subject with other bytes goes out as encoded words in either mode.
    if (base64 || !IsPlainAscii(Msg.Subject)) {
        AddHeader(headers, "Subject", EncodedWords(Msg.Subject, charset));
    } else {
        headers << "Subject: " + Msg.Subject;
    }

    QByteArrayList body = SplitLines(Msg.Text);
    if (base64) {
        QByteArray text = body.join("\r\n");
        if (!body.isEmpty()) {
            text += "\r\n";
        }
        body = EncodeBase64Lines(text).split('\n');
        for (QByteArray& line : body) {
            line = WithoutCr(line);
        }
        if (text.isEmpty()) {
            body.clear();
        }
    }
    const QByteArray textType = "Content-Type: Text/Plain; charset=" + charset;
    const QByteArray textEncoding = "Content-Transfer-Encoding: " + encodingName;

    if (Msg.AttachedFiles.Count() == 0) {
        headers << textType << textEncoding;
    } else {
        const QByteArray boundary = NewBoundary();
        const QByteArray delimiter = "--" + boundary;
        headers << "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"";
        body = QByteArrayList{delimiter, textType, textEncoding, QByteArray()} + body;
        for (int i = 0; i < Msg.AttachedFiles.Count(); ++i) {
            const TAttachedFile& item = Msg.AttachedFiles.Items(i);
            const QByteArray name = Phrase(item.FileName.toUtf8(), QByteArrayLiteral("UTF-8"));
            body << delimiter;
            body << "Content-Type: " + item.ContentType.toUtf8() + "; name=" + name;
            body << QByteArrayLiteral("Content-Transfer-Encoding: base64");
            body << "Content-Disposition: inline; FileName=" + name;
            body << QByteArray();
            QByteArray encoded;
            if (!EncodeAttachment(item, encoded)) {
                return {};
            }
            if (!encoded.isEmpty()) {
                if (FDeferEncoding) {
                    // Send encodes it as it goes out; the entry holds its place.
                    FDeferred.append({body.size(), encoded});
                    body << QByteArray();
                } else {
                    body << encoded;
                }
            }
        }
        body << QByteArray() << delimiter + "--" << QByteArray();
    }
    headers += Msg.ExtraHeaders;
    headers << QByteArray();
    for (TDeferredAttachment& a : FDeferred) {
        a.Index += headers.size();
    }
    return headers + body;
}

// Reads the file in whole-line chunks; the result holds 76-character lines joined by CR LF.
bool TQelSMTP::EncodeAttachment(const TAttachedFile& item, QByteArray& encoded) {
    QFile file(item.FilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw net::EInvalidOperation(
            QStringLiteral("Can't read the attachment %1: %2").arg(item.FilePath, file.errorString()).toStdString());
    }
    const qint64 size = file.size();
    if (OnEncodeStart) {
        OnEncodeStart(this, item.FileName, size);
    }
    encoded.clear();
    // Room for every line and its line break (or, read for Send, for the bytes), so the text is never moved
    // while it grows.
    encoded.reserve(qsizetype(FDeferEncoding ? size : (size + 56) / 57 * 78 + 4));
    EncodePercent = 0;
    int mark = EncodeProgressStep;
    qint64 done = 0;
    for (;;) {
        if (Canceled()) {
            encoded.clear();
            return false;
        }
        const QByteArray chunk = file.read(EncodeChunk);
        if (chunk.isEmpty()) {
            break;
        }
        // A chunk of whole lines already ends with its line break; a shorter last one does not.
        if (FDeferEncoding) {
            encoded += chunk;
        } else {
            if (!encoded.isEmpty() && !encoded.endsWith('\n')) {
                encoded += "\r\n";
            }
            encoded += EncodeBase64Lines(chunk);
        }
        done += chunk.size();
        EncodePercent = size <= 0 ? 100 : int((done * 200 + size) / (2 * size));
        if (EncodeProgressStep > 0 && EncodePercent >= mark) {
            if (OnEncodeProgress) {
                OnEncodeProgress(this, EncodePercent);
            }
            mark += EncodeProgressStep;
        }
    }
    if (!FDeferEncoding && encoded.endsWith("\r\n")) {
        encoded.chop(2);
    }
    if (file.error() != QFileDevice::NoError) {
        throw net::EInvalidOperation(
            QStringLiteral("Can't read the attachment %1: %2").arg(item.FilePath, file.errorString()).toStdString());
    }
    if (EncodePercent < 100 && OnEncodeProgress) {
        EncodePercent = 100;
        OnEncodeProgress(this, 100);
    }
    if (OnEncodeEnd) {
        OnEncodeEnd(this);
    }
    return true;
}
