// SPDX-License-Identifier: GPL-3.0-or-later
// The parse of a received message into header fields, body text and decoded attachments.
#include "mail/AddressList.h"
#include "mail/DisplayText.h"
#include "mail/LineCursor.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlankLine(QByteArrayView line) {
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

QList<QByteArrayView> SplitLines(QByteArrayView text) {
    QList<QByteArrayView> lines;
    LineCursor cursor(text);
    while (!cursor.AtEnd())
        lines.append(cursor.Next());
    return lines;
}

// A line a header block can hold: a field ("Name:", the name printable and without blanks, which old
// mailers may follow with blanks before the colon), a continuation (it begins with a blank or a tab) or a
// mailbox "From " line. Mailers that leave out the blank line before the body exist, so the first line of
// any other shape ends the header and is the body's first line.
bool IsHeaderLine(QByteArrayView line) {
    if (line.startsWith(' ') || line.startsWith('\t') || line.startsWith("From "))
        return true;
    qsizetype i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] <= '~' && line[i] != ':')
        ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && line[i] == ':';
}

// The lines the header lookup sees: from the first non-blank line to the next blank or non-header one.
QList<QByteArrayView> HeaderBlockLines(QByteArrayView part) {
    QList<QByteArrayView> lines;
    LineCursor cursor(part);
    while (!cursor.AtEnd()) {
        const QByteArrayView line = cursor.Next();
        if (IsBlankLine(line)) {
            if (lines.isEmpty())
                continue;
            break;
        }
        if (!IsHeaderLine(line))
            break;
        lines.append(line);
    }
    return lines;
}

// What follows the header block: leading header lines go, then the blank lines after them.
QByteArrayView DropHeaderBlock(QByteArrayView part) {
    LineCursor cursor(part);
    qsizetype bodyStart = 0;
    bool inHeader = true;
    while (!cursor.AtEnd()) {
        const qsizetype lineStart = cursor.Offset();
        const QByteArrayView line = cursor.Next();
        const bool blank = IsBlankLine(line);
        if (inHeader && (blank || !IsHeaderLine(line)))
            inHeader = false;
        if (!inHeader && !blank)
            return part.sliced(lineStart);
        bodyStart = cursor.Offset();
    }
    return part.sliced(bodyStart);
}

QByteArrayView WithoutFinalLineEnd(QByteArrayView text) {
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

// "begin 644 name": the mode in characters 7 to 9 must be 1 to 776.
bool IsBeginLine(QByteArrayView line) {
    if (line.size() <= 10 || qstrnicmp(line.data(), 5, "begin", 5) != 0)
        return false;
    bool ok = false;
    const int mode = line.sliced(6, 3).toByteArray().trimmed().toInt(&ok, 10);
    return ok && mode >= 1 && mode <= 776;
}

bool IsEndLine(QByteArrayView line) {
    return line.trimmed().compare("end", Qt::CaseInsensitive) == 0;
}

// Offset just past the line that starts at from.
qsizetype LineEndAfter(QByteArrayView text, qsizetype from) {
    if (from >= text.size())
        return text.size();
    const void* lf = std::memchr(text.data() + from, '\n', static_cast<size_t>(text.size() - from));
    return lf ? static_cast<const char*>(lf) - text.data() + 1 : text.size();
}

// The first line at or after from (a line start) that is exactly the delimiter or the closing delimiter.
qsizetype FindDelimiterLine(QByteArrayView body, qsizetype from, const QByteArray& delimiter, bool& closing,
                            qsizetype& next) {
    const char* const base = body.data();
    qsizetype pos = from;
    while (pos < body.size()) {
        // Delimiters begin with "-", which base64 never holds: a whole encoded attachment is one memchr.
        const void* hit = std::memchr(base + pos, '-', static_cast<size_t>(body.size() - pos));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - base;
        if ((at == from || base[at - 1] == '\n') && body.size() - at >= delimiter.size() &&
            std::memcmp(base + at, delimiter.constData(), static_cast<size_t>(delimiter.size())) == 0) {
            next = LineEndAfter(body, at);
            QByteArrayView line = body.sliced(at, next - at);
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Transport padding: blanks after a delimiter are allowed and mean nothing.
            while (line.size() > delimiter.size() && (line.endsWith(' ') || line.endsWith('\t')))
                line.chop(1);
            if (line.size() == delimiter.size() || (line.size() == delimiter.size() + 2 && line.endsWith("--"))) {
                closing = line.size() != delimiter.size();
                return at;
            }
        }
        pos = at + 1;
    }
    return -1;
}

struct PartHeader {
    QByteArray Type;     // upper-cased, "TEXT/PLAIN" when absent
    QByteArray Encoding; // upper-cased, "7BIT" when absent
    QByteArray ContentId = " ";
    QByteArray Charset;
    QByteArray ContentTypeLine;
    QString Name;
};

// A file name for an inline part that has none: its Content-ID reduced to safe characters, plus the extension
// its type calls for, so that the page that names it by "cid:" can still be given the picture.
QString NameFromContentId(const QByteArray& contentId, const QByteArray& type) {
    QByteArray id = contentId;
    id.replace('<', ' ').replace('>', ' ');
    id = id.trimmed();
    QString name;
    for (const char c : id.left(64)) {
        // No dots: a name made of an id must not hide a second extension or climb out of a folder.
        const bool safe =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += safe ? QChar::fromLatin1(c) : u'_';
    }
    if (name.isEmpty())
        return {};
    const qsizetype slash = type.indexOf('/');
    QByteArray subtype = slash < 0 ? QByteArray() : type.mid(slash + 1).toLower();
    if (subtype == "svg+xml")
        subtype = "svg";
    const bool plain = !subtype.isEmpty() && std::all_of(subtype.cbegin(), subtype.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    return plain ? QStringLiteral("inline-") + name + u'.' + QString::fromLatin1(subtype)
                 : QStringLiteral("inline-") + name;
}

// header::Parameter, which splits every parameter of the line, only for a line that holds the word at all:
// a message of many parts would pay for it on each.
QByteArray ParameterIfNamed(const QByteArray& line, const char* word, QByteArray* charset = nullptr) {
    if (!QLatin1StringView(line).contains(QLatin1StringView(word), Qt::CaseInsensitive)) {
        if (charset)
            charset->clear();
        return {};
    }
    return header::Parameter(line, word, charset);
}

PartHeader ReadPartHeader(QByteArrayView part) {
    const QList<QByteArrayView> block = HeaderBlockLines(part);
    PartHeader h;
    h.ContentTypeLine = header::Find(block, "CONTENT-TYPE:");
    h.Type = h.ContentTypeLine.isNull() ? QByteArray("TEXT/PLAIN")
                                        : header::Value(h.ContentTypeLine, "CONTENT-TYPE:", true).toUpper();
    QByteArray nameCharset;
    QByteArray name;
    if (!h.ContentTypeLine.isNull()) {
        name = ParameterIfNamed(h.ContentTypeLine, "name", &nameCharset);
        h.Charset = ParameterIfNamed(h.ContentTypeLine, "charset");
    }
    const QByteArray encoding = header::Find(block, "CONTENT-TRANSFER-ENCODING:");
    h.Encoding =
        encoding.isNull() ? QByteArray("7BIT") : header::Value(encoding, "CONTENT-TRANSFER-ENCODING:", true).toUpper();
    if (name.trimmed().isEmpty()) {
        const QByteArray disposition = header::Find(block, "CONTENT-DISPOSITION:");
        if (!disposition.isNull())
            name = header::Parameter(disposition, "filename", &nameCharset);
    }
    name = name.trimmed();
    const QByteArray id = header::Find(block, "CONTENT-ID:");
    // The value keeps the colon after the word; readers of ContentId reduce it to the bare id.
    if (!id.isNull())
        h.ContentId = header::Value(id, "CONTENT-ID", true);
    if (name.isEmpty() && !id.isNull() && !h.Type.startsWith("TEXT/") && !h.Type.startsWith("MULTIPART/") &&
        h.Type != "MESSAGE/RFC822") {
        h.Name = NameFromContentId(header::Value(id, "CONTENT-ID:", false), h.Type);
        return h;
    }
    if (!name.isEmpty()) {
        if (name.startsWith('"') || name.startsWith('\''))
            name.remove(0, 1);
        if (name.endsWith('"') || name.endsWith('\''))
            name.chop(1);
        h.Name = (nameCharset.isEmpty() ? DecodeHeaderText(name) : DisplayText(name, nameCharset)).trimmed();
    }
    return h;
}

} // namespace

// Walks the parts of one message and fills its body text and attachments.
class MessageParser {
public:
    explicit MessageParser(TQelMsg& msg) : M(msg) {}

    void ProcessPart(QByteArrayView part, int depth) {
        const PartHeader h = ReadPartHeader(part);
        const QByteArray& t = h.Type;
        const QByteArray& e = h.Encoding;
        if (!t.contains("TEXT")) {
            if (t.contains("MULTIPART")) {
                if (depth >= TQelMsg::MaxDepth)
                    AppendLines(DropHeaderBlock(part), h.Charset);
                else
                    SplitMultipart(part, h.ContentTypeLine, depth);
            } else if (e == "X-UUENCODE" || !h.Name.isEmpty()) {
                MakeAttachment(DropHeaderBlock(part), h, h.Type, h.Name, h.Encoding);
            } else if (t == "MESSAGE/RFC822") {
                if (depth >= TQelMsg::MaxDepth)
                    AppendLines(DropHeaderBlock(part), h.Charset);
                else
                    ProcessPart(DropHeaderBlock(part), depth + 1);
            } else if (e != "BASE64" && e != "QUOTED-PRINTABLE") {
                AppendLines(DropHeaderBlock(part), h.Charset);
            } else {
                MakeAttachment(DropHeaderBlock(part), h, h.Type, h.Name, h.Encoding);
            }
            return;
        }
        const QByteArrayView body = DropHeaderBlock(part);
        if (!h.Name.isEmpty() || t == "TEXT/HTML")
            MakeAttachment(body, h, h.Type, h.Name, h.Encoding);
        else
            TextPart(body, h);
    }

private:
    void SplitMultipart(QByteArrayView part, const QByteArray& contentTypeLine, int depth) {
        // Parts of an alternative (and of a related page inside one) are forms of the body; a mixed part
        // inside it holds attachments again.
        const bool outerAlternative = FInAlternative;
        const QByteArray type = contentTypeLine.toUpper();
        if (type.contains("MULTIPART/ALTERNATIVE"))
            FInAlternative = true;
        else if (type.contains("MULTIPART/MIXED"))
            FInAlternative = false;
        SplitParts(part, contentTypeLine, depth);
        FInAlternative = outerAlternative;
    }

    void SplitParts(QByteArrayView part, const QByteArray& contentTypeLine, int depth) {
        const QByteArray boundary = header::Parameter(contentTypeLine, "boundary");
        const QByteArrayView body = DropHeaderBlock(part);
        if (boundary.isEmpty()) {
            // Without a boundary nothing can be split; the body is still worth showing.
            AppendLines(body, {});
            return;
        }
        const QByteArray delimiter = "--" + boundary;
        bool closing = false;
        qsizetype next = 0;
        qsizetype at = FindDelimiterLine(body, 0, delimiter, closing, next);
        while (at >= 0 && closing)
            at = FindDelimiterLine(body, next, delimiter, closing, next);
        qsizetype collectionStart = at < 0 ? body.size() : next;
        qsizetype searchFrom = collectionStart;
        while (at >= 0) {
            at = FindDelimiterLine(body, searchFrom, delimiter, closing, next);
            if (at < 0 || closing)
                break;
            ProcessPart(body.sliced(collectionStart, at - collectionStart), depth + 1);
            collectionStart = next;
            // The line after a delimiter opens the next part without being compared.
            searchFrom = LineEndAfter(body, next);
        }
        const qsizetype collectionEnd = at >= 0 ? at : body.size();
        ProcessPart(body.sliced(collectionStart, collectionEnd - collectionStart), depth + 1);
    }

    void TextPart(QByteArrayView body, const PartHeader& h) {
        if (!HasBeginLine(body)) {
            // The common case needs no list of its lines: a large body would pay for one twice over.
            AppendDecoded(body, h.Encoding, h.Charset, M.FRawMail);
            return;
        }
        QByteArray encoding = h.Encoding;
        QList<QByteArrayView> kept;
        bool tookBlock = false;
        const QList<QByteArrayView> lines = SplitLines(body);
        for (qsizetype i = 0; i < lines.size();) {
            if (!IsBeginLine(lines.at(i))) {
                kept.append(lines.at(i++));
                continue;
            }
            const QString name =
                QString::fromLatin1(lines.at(i).sliced(10).first(qMin<qsizetype>(64, lines.at(i).size() - 10)))
                    .trimmed();
            QByteArrayList block;
            for (; i < lines.size() && !IsEndLine(lines.at(i)); ++i)
                if (!lines.at(i).isEmpty())
                    block.append(lines.at(i).toByteArray());
            MakeUUAttachment(block, h, name);
            encoding = "X-UUENCODE";
            tookBlock = true;
        }
        QByteArray joined;
        QByteArrayView text = body;
        if (tookBlock) {
            for (const QByteArrayView line : kept) {
                joined.append(line);
                joined.append("\r\n");
            }
            text = joined;
        }
        AppendDecoded(text, encoding, h.Charset, tookBlock ? joined : M.FRawMail);
    }

    static bool HasBeginLine(QByteArrayView body) {
        LineCursor cursor(body);
        while (!cursor.AtEnd())
            if (IsBeginLine(cursor.Next()))
                return true;
        return false;
    }

    // holder: the text the view lies in, whose memory the lines may share.
    void AppendDecoded(QByteArrayView text, const QByteArray& encoding, const QByteArray& charset,
                       const QByteArray& holder) {
        if (encoding == "QUOTED-PRINTABLE") {
            const QByteArray decoded = DecodeQuotedPrintable(text);
            AppendLines(decoded, charset, decoded);
        } else if (encoding == "BASE64") {
            const QByteArray decoded = DecodeBase64(text);
            AppendLines(decoded, charset, decoded);
        } else {
            AppendLines(text, charset, holder);
        }
    }

    void AppendLines(QByteArrayView text, const QByteArray& charset) { AppendLines(text, charset, M.FRawMail); }

    // The lines share one block of memory instead of each holding a copy. The block is the holder when the
    // text is most of it (so that a small text does not keep a large message alive), else a copy of the text.
    void AppendLines(QByteArrayView text, const QByteArray& charset, const QByteArray& holder) {
        if (M.TextCharSet.isEmpty() && !charset.isEmpty())
            M.TextCharSet = charset;
        if (text.isEmpty())
            return;
        if (text.size() * 2 < holder.size()) {
            const QByteArray copy = text.toByteArray();
            M.Text.appendShared(copy, copy);
        } else {
            M.Text.appendShared(holder, text);
        }
    }

    QString AttachmentName(QString name, const QByteArray& type) {
        if (name.isEmpty()) {
            name = M.SubjectText();
            const char* extension = type == "TEXT/HTML"    ? ".html"
                                    : type == "IMAGE/JPEG" ? ".jpeg"
                                    : type == "IMAGE/GIF"  ? ".gif"
                                                           : nullptr;
            if (extension) {
                qsizetype last = -1;
                for (const QChar c : {u'.', u'\\', u':', u'/'})
                    last = qMax(last, name.lastIndexOf(c));
                if (last >= 0 && name.at(last) == u'.')
                    name.truncate(last);
                name += QLatin1String(extension);
            }
        }
        // Characters that cannot stand in a file name, or would lead out of the folder it is saved in.
        for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
            name.remove(c);
        return WithoutFormatCharacters(name);
    }

    TAttachedFile& AddItem(const QString& name, const QByteArray& type, const QByteArray& contentId) {
        return M.AttachedFiles.Add(AttachmentName(name, type), contentId);
    }

    void MakeAttachment(QByteArrayView body, const PartHeader& h, const QByteArray& type, const QString& name,
                        const QByteArray& encoding) {
        TAttachedFile& item = AddItem(name, type, h.ContentId);
        item.Charset = h.Charset;
        item.AlternativeBody = FInAlternative && type == "TEXT/HTML";
        using Kind = TAttachedFile::TPartEncoding;
        if (encoding == "X-UUENCODE") {
            QByteArrayList lines;
            for (const QByteArrayView line : SplitLines(body))
                lines.append(line.toByteArray());
            item.SetData(UUDecodeLines(lines));
            return;
        }
        const Kind kind = encoding == "BASE64"             ? Kind::Base64
                          : encoding == "QUOTED-PRINTABLE" ? Kind::QuotedPrintable
                                                           : Kind::Plain;
        const QByteArrayView text = kind == Kind::Plain ? WithoutFinalLineEnd(body) : body;
        // Decoded when asked for, from the received text the part lies in.
        const QByteArray& raw = M.FRawMail;
        if (text.data() >= raw.constData() && text.data() + text.size() <= raw.constData() + raw.size())
            item.SetEncoded(raw, text.data() - raw.constData(), text.size(), kind);
        else
            item.SetEncoded(text.toByteArray(), 0, text.size(), kind);
    }

    void MakeUUAttachment(const QByteArrayList& block, const PartHeader& h, const QString& name) {
        TAttachedFile& item = AddItem(name, "APPLICATION/OCTET-STREAM", h.ContentId);
        item.SetData(UUDecodeLines(block));
    }

    TQelMsg& M;
    bool FInAlternative = false;
};

void TQelMsg::ReadFields() {
    qsizetype headerEnd = 0;
    LineCursor cursor(FRawMail);
    while (!cursor.AtEnd()) {
        const QByteArrayView line = cursor.Next();
        if (line.isEmpty() || !IsHeaderLine(line))
            break;
        headerEnd = cursor.Offset();
    }
    // One copy of the header lines, which Headers and the lookups below share, instead of a value a line.
    const QByteArray head = FRawMail.first(headerEnd);
    const qsizetype firstLine = Headers.size();
    Headers.appendShared(head, head);
    QList<QByteArrayView> lines;
    lines.reserve(Headers.size() - firstLine);
    for (qsizetype i = firstLine; i < Headers.size(); ++i)
        lines.append(Headers.at(i));
    if (!lines.isEmpty())
        From = lines.first().toByteArray().mid(5, 72);
    // Cut out once for the dozen fields looked up below: a header walk reads thousands of headers.
    const QList<QByteArrayView> block = header::Block(lines);
    const auto find = [&block](QByteArrayView key, bool structured, QByteArray& value) {
        const QByteArray found = header::FindInBlock(block, key);
        if (found.isNull())
            return false;
        value = header::Value(found, key, structured);
        return true;
    };
    QByteArray value;
    if (find("FROM:", false, value))
        From = DecodeEncodedWords(value);
    if (find("SENDER:", false, value))
        Sender = DisplayAddressList(value);
    if (find("REPLY-TO:", false, value))
        ReplyTo = DisplayAddressList(value);
    // A message may carry several To or Cc lines; the people of every one are addressed.
    if (const QByteArray to = mail::AllHeaderValues(lines, "TO:"); !to.isNull())
        SendTo = DisplayAddressList(to);
    if (const QByteArray cc = mail::AllHeaderValues(lines, "CC:"); !cc.isNull())
        CC = DisplayAddressList(cc);
    find("MESSAGE-ID:", false, MessageId);
    find("IN-REPLY-TO:", false, InReplyTo);
    find("REFERENCES:", false, References);
    find("RETURN-PATH:", false, ReturnPath);
    find("DATE:", false, Date);
    if (find("SUBJECT:", false, value)) {
        FRawSubject = value;
        Subject = DecodeEncodedWords(value);
    }
    if (find("CONTENT-TYPE:", true, value))
        ContentType = value.toUpper();
    if (find("CONTENT-TRANSFER-ENCODING:", true, value))
        ContentTransferEncoding = value.toUpper();
}

void TQelMsg::Parse() {
    ReadFields();
    MessageParser(*this).ProcessPart(FRawMail, 0);
    if (!ClearRawMailAfterParse)
        return;
    // Attachments waiting to be decoded share the received text. When they are most of it, it stays for them;
    // when they are a small part, each keeps a copy of its own text and the message's memory goes.
    qsizetype shared = 0;
    for (int i = 0; i < AttachedFiles.Count(); ++i)
        if (AttachedFiles.Items(i).SharesEncoded(FRawMail))
            shared += AttachedFiles.Items(i).EncodedSize();
    if (shared * 2 < FRawMail.size()) {
        for (int i = 0; i < AttachedFiles.Count(); ++i)
            if (AttachedFiles.Items(i).SharesEncoded(FRawMail))
                AttachedFiles.Items(i).KeepEncodedCopy();
    }
    FRawMail = QByteArray();
}
