// SPDX-License-Identifier: GPL-3.0-or-later
// What the composer writes where a message leaves 7-bit ASCII: encoded words, quoted strings, RFC 2231
// parameters, quoted-printable text and header lines folded under 78 columns.
#include "mail/HeaderEncoding.h"

namespace mail {

namespace {

// RFC 2047 limits an encoded word to 75 characters.
constexpr qsizetype MaxEncodedWord = 75;
// RFC 2045 limits a quoted-printable line to 76 characters, the soft break's "=" included.
constexpr qsizetype MaxQuotedPrintableLine = 76;

constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsUtf8Charset(const QByteArray& charset) {
    const QByteArray c = charset.toUpper();
    return c == "UTF-8" || c == "UTF8";
}

QByteArray Hex(unsigned char c) {
    const char digits[2] = {HexDigits[c >> 4], HexDigits[c & 0xF]};
    return QByteArray(digits, 2);
}

// RFC 2231 attribute-char: what may stand in an extended value without a percent sign.
bool IsAttributeChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$&+-.^_`|~").contains(char(c));
}

// The value's characters as they are written, a percent-encoded byte one token.
QByteArrayList PercentTokens(const QByteArray& value) {
    QByteArrayList tokens;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        tokens << (IsAttributeChar(u) ? QByteArray(1, c) : '%' + Hex(u));
    }
    return tokens;
}

// The words of an item split at blanks outside quoted strings.
QByteArrayList Words(const QByteArray& item) {
    QByteArrayList words{QByteArray()};
    bool quoted = false;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (c == ' ' && !quoted) {
            if (!words.last().isEmpty())
                words << QByteArray();
            continue;
        }
        if (c == '\\' && quoted && i + 1 < item.size()) {
            words.last() += c;
            words.last() += item[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        words.last() += c;
    }
    return words;
}

} // namespace

bool IsPlainAscii(QByteArrayView text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && c != '\t'))
            return false;
    }
    return true;
}

QByteArrayList EncodedWords(const QByteArray& text, const QByteArray& charset, qsizetype maxWord) {
    const QByteArray prefix = "=?" + charset + "?B?";
    const qsizetype room = std::max<qsizetype>(4, std::min(maxWord, MaxEncodedWord) - prefix.size() - 2);
    const qsizetype chunk = std::max<qsizetype>(1, room / 4 * 3);
    const bool utf8 = IsUtf8Charset(charset);
    QByteArrayList words;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = std::min(text.size(), at + chunk);
        if (utf8) {
            while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
        }
        words << prefix + text.mid(at, end - at).toBase64() + "?=";
        at = end;
    }
    return words;
}

QByteArray QuotedString(QByteArrayView text) {
    QByteArray escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return '"' + escaped + '"';
}

QByteArray Phrase(const QByteArray& text, const QByteArray& charset) {
    if (IsPlainAscii(text))
        return QuotedString(text);
    return EncodedWords(text, charset).join(' ');
}

QByteArrayList FoldedList(const QByteArray& name, const QByteArrayList& items, QByteArrayView separator) {
    QByteArrayList lines;
    QByteArray line = name + ':';
    // Whether the line holds no item yet: then a piece goes on it whatever its length.
    bool fresh = true;
    const auto put = [&](const QByteArray& piece) {
        if (!fresh && line.size() + 1 + piece.size() > FoldWidth) {
            lines << line;
            line.clear();
        }
        line += ' ' + piece;
        fresh = false;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QByteArray piece = i + 1 < items.size() ? items[i] + separator.toByteArray() : items[i];
        const bool fitsHere = line.size() + 1 + piece.size() <= FoldWidth;
        const bool fitsAlone = 1 + piece.size() <= FoldWidth;
        if (fitsHere || (fitsAlone && !fresh)) {
            put(piece);
            continue;
        }
        for (const QByteArray& word : Words(piece))
            put(word);
    }
    lines << line;
    return lines;
}

QByteArrayList Rfc2231Parameter(const QByteArray& name, const QByteArray& utf8Value) {
    const QByteArrayList tokens = PercentTokens(utf8Value);
    const QByteArray whole = ' ' + name + "*=UTF-8''" + tokens.join();
    if (whole.size() <= FoldWidth)
        return {whole};
    QByteArrayList lines;
    QByteArray line;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (line.isEmpty()) {
            const QByteArray section = QByteArray::number(lines.size());
            line = ' ' + name + '*' + section + "*=" + (lines.isEmpty() ? "UTF-8''" : "");
        }
        line += tokens[i];
        // Room is left for the ";" that ends every section but the last.
        if (i + 1 < tokens.size() && line.size() + tokens[i + 1].size() + 1 > FoldWidth) {
            lines << line + ';';
            line.clear();
        }
    }
    lines << line;
    return lines;
}

QByteArrayList QuotedPrintableLines(const QByteArrayList& lines) {
    QByteArrayList out;
    for (const QByteArray& text : lines) {
        QByteArray line;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const bool last = i + 1 == text.size();
            // A blank at the end of a line would be taken for padding and dropped on the way.
            const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            const QByteArray token = literal ? QByteArray(1, char(c)) : '=' + Hex(c);
            if (line.size() + token.size() > MaxQuotedPrintableLine - 1) {
                out << line + '=';
                line.clear();
            }
            line += token;
        }
        out << line;
    }
    return out;
}

} // namespace mail
