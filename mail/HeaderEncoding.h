// SPDX-License-Identifier: GPL-3.0-or-later
// What the composer writes where a message leaves 7-bit ASCII: encoded words, quoted strings, RFC 2231
// parameters, quoted-printable text and header lines folded under 78 columns.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

namespace mail {

// Longest header line the composer writes (RFC 5322 2.1.1 asks for no more than 78 characters).
inline constexpr qsizetype FoldWidth = 78;

// Printable ASCII and tabs only.
bool IsPlainAscii(QByteArrayView text);
// Base64 encoded words of at most maxWord (75, RFC 2047's limit, at most) characters each; a multibyte UTF-8
// character is never split.
QByteArrayList EncodedWords(const QByteArray& text, const QByteArray& charset, qsizetype maxWord = 75);
QByteArray QuotedString(QByteArrayView text);
// A display name: as a quoted string when it is ASCII, else as encoded words separated by blanks.
QByteArray Phrase(const QByteArray& text, const QByteArray& charset);

// "name: item, item" folded between the items; an item too long for a line of its own is broken at its
// blanks outside quoted strings. The separator ends every item but the last.
QByteArrayList FoldedList(const QByteArray& name, const QByteArrayList& items, QByteArrayView separator = ",");

// The lines of a parameter whose value is not ASCII: RFC 2231 "name*=UTF-8''%XX..", in numbered sections
// ("name*0*=", "name*1*=") when it would not fit on one line. Each line begins with a blank and all but the
// last end with ";".
QByteArrayList Rfc2231Parameter(const QByteArray& name, const QByteArray& utf8Value);

// Quoted-printable body lines (RFC 2045 6.7): every input line is one text line, cut by soft line breaks into
// lines of at most 76 characters.
QByteArrayList QuotedPrintableLines(const QByteArrayList& lines);

} // namespace mail
