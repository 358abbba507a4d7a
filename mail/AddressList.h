// SPDX-License-Identifier: GPL-3.0-or-later
// RFC 5322 address lists: the one parser every reader of To, Cc, From and Reply-To values and of recipient
// fields typed by users goes through, and the ways its addresses are written back.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "mail/TextLines.h"

namespace mail {

struct MailAddress {
    // The display name without its quotes and escapes; encoded words in it are still encoded.
    QByteArray Name;
    // The address as written, without angle brackets.
    QByteArray Address;
    // The name as a person reads it: encoded words decoded, each in its own charset.
    QString NameText() const;
};

// Every mailbox of an address-list. Quoted strings may hold commas, comments are no part of an address (one
// is taken as the name when there is none), a group yields its members ("Undisclosed recipients:;" none),
// and a ";" outside a group separates addresses as a "," does (users type it so). Never fails: whatever
// can't be read is taken as an address as written.
QList<MailAddress> ParseAddressList(QByteArrayView value);

// The values of every header line named key ("TO:") among header lines, joined by ", ": a message with
// two To lines is addressed to the people of both.
QByteArray AllHeaderValues(const QList<QByteArrayView>& headerLines, QByteArrayView key);
QByteArray AllHeaderValues(const TTextLines& headerLines, QByteArrayView key);

// "name <address>" for an edit line or a view, the name quoted where it holds a comma or another special
// character, so that the text parses back to the same address.
QString AddressText(const MailAddress& address);
QString AddressListText(const QList<MailAddress>& addresses);

// A To or Cc header for sending: names as quoted strings or UTF-8 RFC 2047 words (whatever the charset or the
// encoded words they came in), addresses as they are, folded at the commas.
QByteArrayList AddressHeader(const QByteArray& name, const QList<MailAddress>& addresses);

} // namespace mail
