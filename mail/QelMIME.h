// SPDX-License-Identifier: GPL-3.0-or-later
// Header lookup and parameters, addresses, dates, message ids, boundaries and small text functions of mail.
#pragma once

#include "mail/MimeCodecs.h"
#include "mail/TextLines.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// Lines of a header block, unfolded header lines and their values. Keys are upper-case with their colon
// ("SUBJECT:") and are matched without regard to case at the start of a line.
namespace header {

// The header block of lines: from the first non-blank line up to the next blank one.
QList<QByteArrayView> Block(const QList<QByteArrayView>& lines);
// The first line of the block beginning with key, continuation lines joined to it with one blank each.
// Null when the header is absent.
QByteArray Find(const QList<QByteArrayView>& lines, QByteArrayView key);
QByteArray Find(const QByteArrayList& lines, QByteArrayView key);
QByteArray Find(const TTextLines& lines, QByteArrayView key);
// The same in a block Block has already cut out: a reader of many headers cuts it once.
QByteArray FindInBlock(const QList<QByteArrayView>& block, QByteArrayView key);
// The text after key in a found line, trimmed. Structured headers (Content-Type, Content-Disposition,
// Content-Transfer-Encoding) end at their first ";"; unstructured ones are kept whole.
QByteArray Value(QByteArrayView foundLine, QByteArrayView key, bool structured);
// A parameter of a structured header ("boundary", "name"): quoted or not, continued and charset-encoded as
// RFC 2231 allows. charset receives the charset an RFC 2231 value names (empty otherwise). Null when absent.
QByteArray Parameter(QByteArrayView foundLine, QByteArrayView name, QByteArray* charset = nullptr);

} // namespace header

QByteArray BareAddress(QByteArrayView address, bool wrap);
QByteArray DisplayName(QByteArrayView address, bool wrap);
// "name" <address> for every address of a To, Cc, Reply-To or Sender value, separated by ", " (the address
// stands for a missing name).
QByteArray DisplayAddressList(QByteArrayView value);
// Bare lower-case addresses of a recipient value for the SMTP envelope.
QByteArrayList RecipientList(QByteArrayView value);

// "Wed, 5 Mar 2003 09:07:03 +0100" with English names, in the offset t carries.
QByteArray RfcDate(const QDateTime& t);
// The local zone's offset now: "+0000", "+0100", "-0500" (numeric always: RFC 5322 calls "GMT" obsolete).
QByteArray TimeZoneText();
QByteArray TimeZoneText(int offsetSeconds);
QByteArray NewMessageId(QByteArrayView host);
QByteArray NewBoundary();

// The content type registered for the name's extension; "application/octet-stream" when none is.
QString ContentTypeOf(const QString& fileName);

QByteArray ZeroPad(qint64 n, int width);
int WordAsInt(QByteArrayView text, int n, int defaultValue);
bool IsDottedIP(QByteArrayView text);
