// SPDX-License-Identifier: GPL-3.0-or-later
// Turning message bytes into Unicode for display, by the charset the message names.
#pragma once

#include <QByteArrayView>
#include <QString>

// Text in the named charset; with no charset, or one this system cannot convert: UTF-8 when the bytes are
// valid UTF-8, else windows-1252. Bytes a charset cannot map become U+FFFD.
QString DisplayText(QByteArrayView bytes, QByteArrayView charset = {});
// A header value with each RFC 2047 word decoded in its own charset and the rest as DisplayText.
QString DecodeHeaderText(QByteArrayView value);
// DisplayAddressList with the names decoded in their charsets.
QString DisplayAddressListText(QByteArrayView value);
// The text less its format characters (Unicode category Cf: bidi embeddings, overrides and isolates,
// zero-width marks), so that a file name shows, and is saved, as the characters it really holds:
// "invoice\u202Etxt.exe" would otherwise pose as "invoiceexe.txt".
QString WithoutFormatCharacters(const QString& text);
