// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ connection component's session traffic: messages, contacts' presence and directory requests.
#include "IcqConnection.h"

#include "mail/DisplayText.h"

#include <QRandomGenerator>
#include <QStringDecoder>

namespace im {

namespace {
// Message text charsets of the ICBM text fragment.
constexpr quint16 kCharsetAscii = 0x0000;
// Only charset 2 is decoded as UTF-16 big-endian; ASCII and any other charset number read by
// TextInCharset go through Text.
constexpr quint16 kCharsetUcs2 = 0x0002;
// The ICQ message types carried by channel 4 and by offline messages.
constexpr quint8 kTypePlain = 0x01;
// A URL message carries its description and its address in one text, split by the first 0xFE byte.
constexpr quint8 kTypeUrl = 0x04;
// The meta information subtypes.
constexpr quint16 kShortInfoRequest = 0x04BA, kFullInfoRequest = 0x04B2, kFindByUin = 0x0569, kWhitePages = 0x055F;
// Reply subtypes: kShortInfo answers kShortInfoRequest, while one kFullInfoRequest is answered by
// several replies (basic, more, about) that share its sequence.
constexpr quint16 kShortInfo = 0x0104, kBasicInfo = 0x00C8, kMoreInfo = 0x00DC, kAboutInfo = 0x00E6;
constexpr quint16 kUserFound = 0x01A4, kLastUserFound = 0x01AE;
// The result byte after the subtype in every info reply; any other value is taken as a failed
// request.
constexpr quint8 kSuccess = 0x0A;

// Text the server sends as plain bytes is all turned into a string by DisplayText here.
QString Text(const QByteArray& bytes) {
    return DisplayText(bytes);
}

// Decodes one ICBM text fragment by the charset word that precedes it.
QString TextInCharset(quint16 charset, const QByteArray& bytes) {
    if (charset == kCharsetUcs2) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        return utf16.decode(bytes);
    }
    return Text(bytes);
}

// Eight random bytes name one message part; MessageAcknowledged finds the part's message id by
// them.
QByteArray MessageCookie() {
    QByteArray cookie(8, '\0');
    for (char& c : cookie)
        c = char(QRandomGenerator::global()->bounded(256));
    return cookie;
}

// A text cut into parts of at most partBytes bytes in the charset it is sent in, never inside a character.
QList<QByteArray> MessageParts(const QString& text, int partBytes, quint16& charset) {
    // One character at or above 0x80 sends the whole text as UCS-2, so all parts of a message
    // share one charset.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    charset = ascii ? kCharsetAscii : kCharsetUcs2;
    QByteArray bytes;
    if (ascii) {
        // Latin-1 is exact here, since every character is below 0x80.
        bytes = text.toLatin1();
    } else {
        QStringEncoder utf16(QStringEncoder::Utf16BE);
        bytes = utf16.encode(text);
    }
    QList<QByteArray> parts;
    qsizetype at = 0;
    // A do-while, so an empty text still gives one empty part and Send sends one message and waits
    // for one acknowledgement.
    do {
        // Rounding the limit down to even keeps each 2-byte UCS-2 unit whole; e.g. partBytes 257
        // gives 256-byte parts.
        qsizetype size = qMin<qsizetype>(partBytes & ~1, bytes.size() - at);
        // A high surrogate at the end of a UCS-2 part goes with its partner into the next one.
        if (!ascii && at + size < bytes.size() && size >= 2 &&
            QChar::isHighSurrogate(char16_t(quint8(bytes[at + size - 2]) << 8 | quint8(bytes[at + size - 1]))))
            size -= 2;
        // With partBytes 256 and a high surrogate in bytes 254-255, this part takes 254 bytes and
        // the next begins with the surrogate pair.
        parts.append(bytes.mid(at, size));
        at += size;
    } while (at < bytes.size());
    return parts;
}

// Type and length are written little-endian, the order used inside meta request bodies.
QByteArray LeTlv(quint16 type, const QByteArray& value) {
    return Writer().U16le(type).U16le(quint16(value.size())).Bytes(value).Data();
}
} // namespace

// Uin 0 and a session not logged in both give 0, the value that means nothing was sent.
quint32 TICQConnection::Send(quint32 uin, const QString& message) {
    if (!LoggedIn() || uin == 0)
        return 0;
    quint16 charset = kCharsetAscii;
    const QList<QByteArray> parts = MessageParts(message, FPartBytes, charset);
    // Skips 0 on wrap-around: from 0xFFFFFFFF the counter goes to 0 and then 1, so a valid id is
    // never 0.
    const quint32 id = ++FNextMessageId == 0 ? ++FNextMessageId : FNextMessageId;
    const QByteArray name = QByteArray::number(uin);
    for (const QByteArray& part : parts) {
        const QByteArray cookie = MessageCookie();
        Writer fragments;
        // A capabilities fragment (id 5, one byte 1), then the text fragment (id 1) whose length
        // counts the charset and subset words plus the text.
        fragments.U8(0x05).U8(0x01).U16(1).U8(0x01);
        fragments.U8(0x01).U8(0x01).U16(quint16(4 + part.size())).U16(charset).U16(0).Bytes(part);
        Writer icbm;
        // Channel 1, then the recipient's number as a screen name with a one-byte length.
        icbm.Bytes(cookie).U16(1).U8(quint8(name.size())).Bytes(name);
        // Empty TLV 3 asks the server for the acknowledgement MessageAcknowledged counts; empty
        // TLV 6 asks it to store the message for an offline recipient.
        icbm.Tlv(0x0002, fragments.Data()).Tlv(0x0003, {}).Tlv(0x0006, {});
        SendSnac(0x0004, 0x0006, icbm.Data());
        FPendingParts.insert(cookie, id);
    }
    // Set after all parts are written; acknowledgements are handled only once control returns to
    // the event loop, so none is counted before this.
    FPartsLeft.insert(id, int(parts.size()));
    return id;
}

quint32 TICQConnection::SendURL(quint32 uin, const QString& description, const QString& url) {
    if (!LoggedIn() || uin == 0)
        return 0;
    // The text is not split like Send's; one that is too long is refused with the reason in
    // LastError.
    const QByteArray text = description.toUtf8() + char(0xFE) + url.toUtf8();
    if (text.size() > FPartBytes) {
        FLastError = QStringLiteral("The address and its description are longer than one message may be.");
        return 0;
    }
    const quint32 id = ++FNextMessageId == 0 ? ++FNextMessageId : FNextMessageId;
    const QByteArray cookie = MessageCookie();
    const QByteArray name = QByteArray::number(uin);
    Writer body;
    // Channel 4 body: sender's number little-endian, message type, a zero flags byte, then the
    // text with its length.
    body.U32le(UIN).U8(kTypeUrl).U8(0).Lnts(text);
    Writer icbm;
    icbm.Bytes(cookie).U16(4).U8(quint8(name.size())).Bytes(name);
    icbm.Tlv(0x0005, body.Data()).Tlv(0x0003, {}).Tlv(0x0006, {});
    SendSnac(0x0004, 0x0006, icbm.Data());
    FPendingParts.insert(cookie, id);
    FPartsLeft.insert(id, 1);
    return id;
}

// The sequence skips 0 and is returned as the request id; the server echoes it, and MetaInfoReply
// keys FInfoUin and FExtInfo by it.
quint16 TICQConnection::SendMeta(quint16 type, const QByteArray& body) {
    if (!LoggedIn())
        return 0;
    if (++FMetaSequence == 0)
        ++FMetaSequence;
    SendSnac(0x0015, 0x0002, EncodeMeta({UIN, type, FMetaSequence, body}));
    return FMetaSequence;
}

quint16 TICQConnection::SendMetaInfo(quint16 subtype, const QByteArray& body) {
    // 0x07D0 is the meta type for information requests; the subtype leads the body little-endian.
    return SendMeta(0x07D0, Writer().U16le(subtype).Bytes(body).Data());
}

quint16 TICQConnection::SendUserInfoRequest(quint32 uin) {
    // The number is remembered only when a request went out, since the short-info reply is matched
    // through it.
    const quint16 id = SendMetaInfo(kShortInfoRequest, Writer().U32le(uin).Data());
    if (id != 0)
        FInfoUin.insert(id, uin);
    return id;
}

quint16 TICQConnection::SendUserExtInfoRequest(quint32 uin) {
    const quint16 id = SendMetaInfo(kFullInfoRequest, Writer().U32le(uin).Data());
    // Creates the entry that the several full-info replies fill in before one event is emitted.
    if (id != 0)
        FExtInfo[id].uin = uin;
    return id;
}

quint16 TICQConnection::SendFindUserByUINRequest(quint32 uin) {
    return SendMetaInfo(kFindByUin, LeTlv(0x0136, Writer().U32le(uin).Data()));
}

quint16 TICQConnection::SendFindUserRequest(const QString& nick, const QString& first, const QString& last,
                                            const QString& email) {
    Writer criteria;
    // Empty fields are left out; with all four empty the request goes with an empty criteria body.
    const std::pair<quint16, QString> fields[] = {{0x0154, nick}, {0x0140, first}, {0x014A, last}, {0x015E, email}};
    for (const auto& [type, value] : fields)
        if (!value.isEmpty())
            criteria.Bytes(LeTlv(type, Writer().Lnts(value.toUtf8()).Data()));
    return SendMetaInfo(kWhitePages, criteria.Data());
}

// One SNAC may list several users; one entry cut short ends the whole session.
void TICQConnection::BuddyArrived(const QByteArray& data) {
    Reader r(data);
    while (!r.AtEnd()) {
        const std::optional<UserInfo> user = ReadUserInfo(r);
        if (!user)
            return Fail(QStringLiteral("The server sent a contact's presence cut short."));
        bool ok = false;
        const quint32 uin = user->screenName.toUInt(&ok);
        // Only contacts are followed: a server naming other numbers would otherwise grow the table and the
        // events without bound.
        if (!ok || !FContactSet.contains(uin))
            continue;
        const QByteArray status = FindTlv(user->tlvs, 0x0006).value_or(QByteArray());
        // The low 16 bits of TLV 6 are the status, e.g. 0x00010013 gives 0x0013 (do not disturb);
        // a missing or odd-sized TLV counts as online.
        const quint32 code = status.size() == 4 ? Reader(status).U32() & 0xFFFF : kStatusOnline;
        // A contact's first arrival raises OnUserOnLine; later arrivals raise OnUserStatusChanged
        // only when the status differs, and a repeat of the same status raises nothing.
        const auto seen = FOnline.constFind(uin);
        if (seen == FOnline.constEnd()) {
            FOnline.insert(uin, code);
            // TLV 0x0C starts with the local address and a 32-bit port; the outer address is
            // passed on as the raw TLV 0x0A.
            Reader connection(FindTlv(user->tlvs, 0x000C).value_or(QByteArray()));
            const QByteArray local = connection.Bytes(4);
            const quint32 port = connection.U32();
            emit OnUserOnLine(uin, code, FindTlv(user->tlvs, 0x000A).value_or(QByteArray()), local, port);
        } else if (*seen != code) {
            FOnline.insert(uin, code);
            emit OnUserStatusChanged(uin, code);
        }
    }
}

void TICQConnection::BuddyDeparted(const QByteArray& data) {
    Reader r(data);
    while (!r.AtEnd()) {
        const std::optional<UserInfo> user = ReadUserInfo(r);
        if (!user)
            return Fail(QStringLiteral("The server sent a contact's departure cut short."));
        bool ok = false;
        const quint32 uin = user->screenName.toUInt(&ok);
        // Only contacts seen on line report departure, so a repeated or unknown departure raises
        // nothing.
        if (ok && FOnline.remove(uin))
            emit OnUserOffLine(uin);
    }
}

// Skips the channel word and the flags; the third field is the largest message size the server
// takes.
void TICQConnection::IcbmParameters(const QByteArray& data) {
    Reader r(data);
    r.U16();
    r.U32();
    const quint16 maxSnac = r.U16();
    // Keeps 200 bytes for headers and bounds the result, e.g. 8000 gives 7800 (if under the upper
    // bound) and 300 gives 256; a size of 0 leaves FPartBytes as it was.
    if (r.Ok() && maxSnac > 0)
        FPartBytes = qBound(256, int(maxSnac) - 200, kMaxFlapData - 512);
}

// The 8-byte cookie is skipped; a sender whose name is not a number is dropped quietly, and
// channels other than 1 and 4 are ignored.
void TICQConnection::MessageArrived(const QByteArray& data) {
    Reader r(data);
    r.Bytes(8);
    const quint16 channel = r.U16();
    const std::optional<UserInfo> user = ReadUserInfo(r);
    const std::optional<TlvList> tlvs = user ? ReadTlvs(r) : std::nullopt;
    if (!tlvs)
        return Fail(QStringLiteral("The server sent a message cut short."));
    bool ok = false;
    const quint32 from = user->screenName.toUInt(&ok);
    if (!ok)
        return;
    if (channel == 1) {
        // Fragments are id, version and a 16-bit length; only text fragments (id 1) are kept, and
        // several are joined in order.
        Reader fragments(FindTlv(*tlvs, 0x0002).value_or(QByteArray()));
        QString text;
        while (!fragments.AtEnd()) {
            const quint8 id = fragments.U8();
            fragments.U8();
            Reader fragment(fragments.Bytes(fragments.U16()));
            if (id != 0x01)
                continue;
            const quint16 charset = fragment.U16();
            fragment.U16();
            text += TextInCharset(charset, fragment.Rest());
            // A short fragment ends the loop; the outer reader's check then decides whether the
            // message was cut short.
            if (!fragment.Ok())
                break;
        }
        if (!fragments.Ok())
            return Fail(QStringLiteral("The server sent a message cut short."));
        emit OnMessageReceived(from, text);
    } else if (channel == 4) {
        // The sender's number inside the body is skipped; the one from the user information is
        // used instead.
        Reader body(FindTlv(*tlvs, 0x0005).value_or(QByteArray()));
        body.U32le();
        const quint8 type = body.U8();
        body.U8();
        const QByteArray text = body.Lnts();
        if (!body.Ok())
            return Fail(QStringLiteral("The server sent a message cut short."));
        TypedMessage(from, type, text);
    }
}

// Message types other than plain text and URL are dropped.
void TICQConnection::TypedMessage(quint32 from, quint8 type, const QByteArray& text) {
    if (type == kTypePlain) {
        emit OnMessageReceived(from, Text(text));
    } else if (type == kTypeUrl) {
        // Without 0xFE the description is empty and the whole text is the URL, since mid(0) is
        // everything; "a\xFEb" gives description "a" and URL "b".
        const qsizetype mark = text.indexOf(char(0xFE));
        emit OnURLReceived(from, Text(mark < 0 ? QByteArray() : text.left(mark)), Text(text.mid(mark + 1)));
    }
}

void TICQConnection::MessageAcknowledged(const QByteArray& data) {
    // An unknown or repeated cookie gives 0 and is ignored, since take removes the entry on its
    // first acknowledgement.
    const quint32 id = FPendingParts.take(Reader(data).Bytes(8));
    if (id == 0)
        return;
    // The message counts as sent when its last outstanding part is acknowledged, in whatever order
    // the parts come back.
    if (--FPartsLeft[id] <= 0) {
        FPartsLeft.remove(id);
        emit OnMessageSent(id);
    }
}

void TICQConnection::MetaReply(const Snac& snac) {
    const std::optional<Meta> meta = DecodeMeta(snac.data);
    if (!meta)
        return Fail(QStringLiteral("The server sent a directory answer cut short."));
    // Type 0x41 is one stored offline message, 0x42 the end of them (answered with type 0x003E),
    // 0x07DA an information reply; any other type is ignored.
    if (meta->type == 0x0041)
        return OfflineMessage(meta->body);
    if (meta->type == 0x0042) {
        SendMeta(0x003E, {});
        return;
    }
    if (meta->type == 0x07DA)
        MetaInfoReply(*meta, !(snac.flags & kSnacMoreFollows));
}

void TICQConnection::OfflineMessage(const QByteArray& body) {
    Reader r(body);
    const quint32 from = r.U32le();
    r.Bytes(6); // year, month, day, hour, minute
    const quint8 type = r.U8();
    r.U8();
    const QByteArray text = r.Lnts();
    if (!r.Ok())
        return Fail(QStringLiteral("The server sent an offline message cut short."));
    TypedMessage(from, type, text);
}

// Replies are routed by sequence: first the short-info table, then extended info being gathered,
// then search results, which need no table.
void TICQConnection::MetaInfoReply(const Meta& meta, bool last) {
    Reader r(meta.body);
    const quint16 subtype = r.U16le();
    const bool success = r.U8() == kSuccess;
    const quint16 id = meta.sequence;
    if (subtype == kShortInfo && FInfoUin.contains(id)) {
        // Taken before the success check, so a failed reply still frees its entry.
        const quint32 uin = FInfoUin.take(id);
        if (!success)
            return;
        const QByteArray nick = r.Lnts(), first = r.Lnts(), lastName = r.Lnts(), email = r.Lnts();
        const quint8 auth = r.U8();
        if (!r.Ok())
            return Fail(QStringLiteral("The server sent a user's information cut short."));
        // The flag is 0 when the user must authorize being added.
        emit OnUserInfoReceived(id, uin, Text(nick), Text(first), Text(lastName), Text(email), auth == 0);
        return;
    }
    // Every reply with this sequence fills what it carries; failed replies or other subtypes add
    // nothing, and the event waits for the last reply.
    if (FExtInfo.contains(id)) {
        ExtInfo& info = FExtInfo[id];
        if (success && subtype == kBasicInfo) {
            for (int skip = 0; skip < 4; ++skip) // nick, first, last, e-mail
                r.Lnts();
            info.city = Text(r.Lnts());
            info.state = Text(r.Lnts());
            info.phone = Text(r.Lnts());
            for (int skip = 0; skip < 4; ++skip) // fax, street, cellular, zip
                r.Lnts();
            info.country = r.U16le();
            // The byte after the country is the user's time zone, which the old protocol called the
            // country status.
            info.zone = r.U8();
        } else if (success && subtype == kMoreInfo) {
            info.age = r.U16le();
            info.sex = r.U8();
            info.homePage = Text(r.Lnts());
        } else if (success && subtype == kAboutInfo) {
            info.about = Text(r.Lnts());
        }
        if (!r.Ok())
            return Fail(QStringLiteral("The server sent a user's information cut short."));
        if (last) {
            const ExtInfo done = FExtInfo.take(id);
            emit OnUserExtInfoReceived(id, done.uin, done.city, done.country, done.zone, done.state, done.age, done.sex,
                                       done.phone, done.homePage, done.about);
        }
        return;
    }
    // Search results are accepted for any sequence, as search requests record none.
    if (subtype != kUserFound && subtype != kLastUserFound)
        return;
    // A failed final reply still ends the search, with nothing more found.
    if (!success) {
        if (subtype == kLastUserFound)
            emit OnEndOfSearch(id, false);
        return;
    }
    r.U16le(); // the size of what follows
    const quint32 uin = r.U32le();
    const QByteArray nick = r.Lnts(), first = r.Lnts(), lastName = r.Lnts(), email = r.Lnts();
    const quint8 auth = r.U8();
    r.Bytes(5); // on-line state, gender, age
    // Only the final result carries how many further users the server did not return; MoreFound is
    // true when that count is above 0.
    const quint32 left = subtype == kLastUserFound ? r.U32le() : 0;
    if (!r.Ok())
        return Fail(QStringLiteral("The server sent a search result cut short."));
    emit OnUserFound(id, uin, Text(nick), Text(first), Text(lastName), Text(email), auth == 0);
    if (subtype == kLastUserFound)
        emit OnEndOfSearch(id, left > 0);
}

} // namespace im
