// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted OSCAR server on loopback: the MD5 log-in, the BOS redirect and a session, from canned packets.
#include "OscarPeer.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {
// The canned parts, byte for byte.
const QByteArray kHello = QByteArray::fromHex("00000001");
// The key sent back on a key request; LoginSnac hashes these same bytes into the answer it
// expects, so both uses must stay identical.
const QByteArray kAuthKey = QByteArrayLiteral("3141592653");
// The successful log-in reply hands out this cookie in TLV 6, and Frame drops any BOS connection
// whose opening frame carries another value.
const QByteArray kCookie = QByteArray::fromHex("c0ffee0123456789abcdef0011223344");
// SNAC(01,03): the families this server offers.
const QByteArray kFamilies = QByteArray::fromHex("0001000200030004000900130015");
// SNAC(01,18): the versions it speaks.
const QByteArray kVersions = QByteArray::fromHex("00010004000200010003000100040001"
                                                 "00150001");
// SNAC(01,07): one rate class (id, window, clear, alert, limit, disconnect, current, max, last time, state)
// and its group of family/subtype pairs.
const QByteArray kRates = QByteArray::fromHex("0001"
                                              "0001"
                                              "00000050"
                                              "000009c4"
                                              "000007d0"
                                              "000005dc"
                                              "00000320"
                                              "00000d69"
                                              "00001770"
                                              "00000000"
                                              "00"
                                              "0001"
                                              "0002"
                                              "00040006"
                                              "00150002");
// SNAC(04,05): ICBM limits, the largest message 8000 bytes.
const QByteArray kIcbmParams = QByteArray::fromHex("0002"
                                                   "00000003"
                                                   "1f40"
                                                   "03e7"
                                                   "03e7"
                                                   "00000000");

// Writes v as two bytes, high first, by way of four hex digits: be16(0x1F40) gives "1f40" and then
// the bytes 1F 40.
QByteArray be16(quint16 v) {
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(4, '0'));
}
// The same through eight hex digits, giving four bytes high first.
QByteArray be32(quint32 v) {
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
}
// Reverses the big-endian form, so le16(5) gives 05 00.
QByteArray le16(quint16 v) {
    QByteArray b = be16(v);
    std::reverse(b.begin(), b.end());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b = be32(v);
    std::reverse(b.begin(), b.end());
    return b;
}
// Type and length, both big-endian, then the value; the length is the value's size taken to 16
// bits.
QByteArray tlv(quint16 type, const QByteArray& value) {
    return be16(type) + be16(quint16(value.size())) + value;
}
// A little-endian length that counts the closing NUL, then the text and the NUL: lnts("ab") gives
// 03 00 'a' 'b' 00, and lnts of nothing gives 01 00 00.
QByteArray lnts(const QByteArray& text) {
    return le16(quint16(text.size() + 1)) + text + '\0';
}
// Reads a big-endian word at an offset, or 0 when fewer than two bytes remain, so parsers of short
// input see zero fields instead of reading past the end.
quint16 rd16(const QByteArray& b, qsizetype at) {
    return at + 2 <= b.size() ? quint16(quint8(b[at]) << 8 | quint8(b[at + 1])) : 0;
}
// The little-endian counterpart, with the same zero for short input.
quint16 rd16le(const QByteArray& b, qsizetype at) {
    return at + 2 <= b.size() ? quint16(quint8(b[at]) | quint8(b[at + 1]) << 8) : 0;
}
// Two little-endian halves, low first; a half that runs past the end reads as 0.
quint32 rd32le(const QByteArray& b, qsizetype at) {
    return quint32(rd16le(b, at)) | quint32(rd16le(b, at + 2)) << 16;
}
// Big-endian TLVs from the given offset on.
QHash<quint16, QByteArray> tlvs(const QByteArray& b, qsizetype at = 0) {
    QHash<quint16, QByteArray> found;
    while (at + 4 <= b.size()) {
        const quint16 type = rd16(b, at), size = rd16(b, at + 2);
        // Only the first TLV of each type is kept. A length running past the end gives a shorter
        // value from mid and ends the loop.
        if (!found.contains(type))
            found.insert(type, b.mid(at + 4, size));
        at += 4 + size;
    }
    return found;
}
// Little-endian TLVs, each value an ICQ string or number.
QHash<quint16, QByteArray> leTlvs(const QByteArray& b) {
    QHash<quint16, QByteArray> found;
    for (qsizetype at = 0; at + 4 <= b.size();) {
        const quint16 type = rd16le(b, at), size = rd16le(b, at + 2);
        // Unlike tlvs, a repeated type overwrites, so the last one wins.
        found.insert(type, b.mid(at + 4, size));
        at += 4 + size;
    }
    return found;
}
// Drops the two-byte length and one closing NUL without checking the length: 03 00 'a' 'b' 00
// gives "ab".
QByteArray lntsText(const QByteArray& value) {
    QByteArray text = value.mid(2);
    if (text.endsWith('\0'))
        text.chop(1);
    return text;
}
// One length byte, the number as decimal text, a zero word, then the TLV count. The count is not
// worked out from infoTlvs, so each caller passes the number of TLVs it built.
QByteArray userBlock(quint32 uin, const QByteArray& infoTlvs, quint16 count) {
    const QByteArray name = QByteArray::number(uin);
    return char(name.size()) + name + be16(0) + be16(count) + infoTlvs;
}
} // namespace

// Both listeners feed Accept; the flag tells which connection a new socket belongs to.
OscarPeer::OscarPeer(QObject* parent) : QObject(parent) {
    connect(&FLogin, &QTcpServer::newConnection, this, [this] { Accept(false); });
    connect(&FBos, &QTcpServer::newConnection, this, [this] { Accept(true); });
}

// The BOS listener always takes a free port, which the log-in reply reports; if the log-in port
// cannot be bound, the BOS one is not tried.
bool OscarPeer::Start(quint16 loginPort) {
    return FLogin.listen(QHostAddress::LocalHost, loginPort) && FBos.listen(QHostAddress::LocalHost, 0);
}

// Each accepted socket becomes the one current client, replacing any earlier one.
void OscarPeer::Accept(bool bos) {
    QTcpServer& server = bos ? FBos : FLogin;
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setParent(this);
        FClient = socket;
        FBosClient = bos;
        // Each socket has its own reassembly buffer, held by the lambda, so the bytes of a partial
        // frame survive between readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            // After StopReading, incoming bytes are left unread in the socket.
            if (FDeaf)
                return;
            *buffer += socket->readAll();
            // A FLAP header is six bytes: '*', channel, sequence and a big-endian length at offset
            // 4. Parsing stops once this socket is no longer the current client, so a replaced or
            // closed connection feeds nothing more into Frame.
            while (buffer->size() >= 6 && socket == FClient) {
                // A frame that does not start with '*' ends the connection; no resynchronizing is
                // tried.
                if ((*buffer)[0] != '*')
                    return CloseClient();
                // Waits for the whole frame: a header announcing 10 bytes needs 16 buffered before
                // anything is taken.
                const quint16 size = rd16(*buffer, 4);
                if (buffer->size() < 6 + size)
                    return;
                const quint8 channel = quint8((*buffer)[1]);
                const QByteArray data = buffer->mid(6, size);
                // The frame leaves the buffer before Frame runs, so a reply or close inside Frame
                // cannot see it again.
                buffer->remove(0, 6 + size);
                Frame(channel, data);
            }
        });
        // The socket deletes itself on disconnect; FClient, a QPointer, then reads as null.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Every new connection, log-in or BOS, is greeted with the hello frame before the client
        // sends anything.
        SendFlap(1, kHello);
    }
}

void OscarPeer::Frame(quint8 channel, const QByteArray& data) {
    // Every frame is recorded before any reply, so FromClient, Buddies, StatusesSet and KeepAlives
    // also see frames that draw no answer.
    Received got{channel, 0, 0, data};
    // A SNAC header is family, subtype, two flag bytes and a four-byte request id, so the payload
    // starts at 10.
    if (channel == 2) {
        got.family = rd16(data, 0);
        got.subtype = rd16(data, 2);
        got.data = data.mid(10);
    }
    FReceived.append(got);
    if (channel == 1 && FBosClient) {
        // On BOS, channel 1 opens with four version bytes and then TLVs; TLV 6 must equal the
        // log-in cookie or the client is dropped, otherwise the session starts with the family
        // list.
        if (tlvs(data, 4).value(0x0006) != kCookie)
            return CloseClient();
        return SendSnac(0x0001, 0x0003, kFamilies);
    }
    if (channel != 2)
        return;
    // Log-in SNACs are handled only on the log-in connection; on BOS, family 0x17 reaches BosSnac,
    // which ignores it.
    if (got.family == 0x0017 && !FBosClient)
        return LoginSnac(got.subtype, got.data);
    if (FBosClient)
        BosSnac(got.family, got.subtype, got.data);
}

void OscarPeer::LoginSnac(quint16 subtype, const QByteArray& data) {
    const QHash<quint16, QByteArray> fields = tlvs(data);
    // FUin is overwritten by every log-in SNAC, so the hash check below uses the number sent with
    // the answer itself.
    FUin = fields.value(0x0001).toUInt();
    if (subtype == 0x0006) {
        // Counted before any fault applies, so every faulted attempt still shows in LoginAttempts.
        ++FLoginAttempts;
        const QByteArray snac =
            be16(0x0017) + be16(0x0007) + be16(0) + be32(0) + be16(quint16(kAuthKey.size())) + kAuthKey;
        // Assembled here instead of by SendFlap so the fault cases can cut or replace it; it still
        // takes the next shared sequence number. The 22-byte SNAC makes a 28-byte frame.
        const QByteArray key = QByteArray::fromHex("2a02") + be16(FSequence++) + be16(quint16(snac.size())) + snac;
        if (Fault == LoginFault::CloseMidPacket) {
            // Only the first 14 of the 28 bytes leave, and the flush in CloseClient sends them
            // before the disconnect.
            FClient->write(key.left(key.size() / 2));
            FClient->flush();
            return CloseClient();
        }
        if (Fault == LoginFault::KeepAlivesOnly) {
            // The timer is a child of the socket, so the beats stop when it is deleted; each beat
            // is an empty channel-5 frame to whichever client is current.
            auto* beat = new QTimer(FClient);
            connect(beat, &QTimer::timeout, this, [this] { SendFlap(5, {}); });
            beat->start(50);
            return;
        }
        if (Fault == LoginFault::HugeFrame) {
            // The header announces 0xffff bytes of data but only 512 follow, and the connection
            // stays open.
            FClient->write(QByteArray::fromHex("2a02") + be16(FSequence++) + QByteArray::fromHex("ffff") +
                           QByteArray(512, 'x'));
            return;
        }
        FClient->write(key);
        return;
    }
    if (subtype != 0x0002)
        return;
    // MD5 over the key, the MD5 of the stored password and the fixed client string, in that order;
    // the client's TLV 0x25 must match it byte for byte.
    const QByteArray expected =
        QCryptographicHash::hash(kAuthKey + QCryptographicHash::hash(Passwords.value(FUin), QCryptographicHash::Md5) +
                                     QByteArrayLiteral("AOL Instant Messenger (SM)"),
                                 QCryptographicHash::Md5);
    const QByteArray name = QByteArray::number(FUin);
    // An unknown number is refused whatever hash it sends. The refusal carries an error TLV 8 and
    // leaves the connection open.
    if (!Passwords.contains(FUin) || fields.value(0x0025) != expected) {
        SendSnac(0x0017, 0x0003,
                 tlv(0x0001, name) + tlv(0x0004, QByteArrayLiteral("http://icq.example/password")) +
                     tlv(0x0008, be16(0x0005)));
        return;
    }
    // Success points the client at the BOS listener on loopback and hands over the cookie Frame
    // will demand there.
    SendSnac(0x0017, 0x0003,
             tlv(0x0001, name) + tlv(0x0005, QByteArrayLiteral("127.0.0.1:") + QByteArray::number(BosPort())) +
                 tlv(0x0006, kCookie));
}

void OscarPeer::BosSnac(quint16 family, quint16 subtype, const QByteArray& data) {
    // Family in the high half, subtype in the low: family 4, subtype 6 gives 0x00040006. Pairs not
    // listed get no answer.
    const quint32 kind = quint32(family) << 16 | subtype;
    if (kind == 0x00010017)
        SendSnac(0x0001, 0x0018, kVersions);
    else if (kind == 0x00010006)
        SendSnac(0x0001, 0x0007, kRates);
    else if (kind == 0x00040004)
        SendSnac(0x0004, 0x0005, kIcbmParams);
    else if (kind == 0x00040006)
        Icbm(data);
    else if (kind == 0x00150002)
        MetaRequest(data);
    else if (kind == 0x00010002) {
        // Ready is set before the arrivals go out, and ClientReady is emitted only after they are
        // written.
        FReady = true;
        if (ContactsComeOnLine) {
            // Only contacts handed over before this point come on line, in the order sent; a name
            // that is not decimal text becomes number 0.
            const QList<QByteArray> names = Buddies();
            for (qsizetype i = 0; i < names.size(); ++i)
                SendArrival(names[i].toUInt(), i == 0 ? 0x0011 : 0x0000);
        }
        emit ClientReady();
    }
}

// Does nothing without a current client. Every frame, hand-built ones included, advances the same
// 16-bit sequence, which wraps after 0xffff.
void OscarPeer::SendFlap(quint8 channel, const QByteArray& data) {
    if (FClient)
        FClient->write(QByteArray(1, '*') + char(channel) + be16(FSequence++) + be16(quint16(data.size())) + data);
}

// The request id is always zero; flags stay 0 except the more-follows bit SendMeta sets.
void OscarPeer::SendSnac(quint16 family, quint16 subtype, const QByteArray& data, quint16 flags) {
    SendFlap(2, be16(family) + be16(subtype) + be16(flags) + be32(0) + data);
}

void OscarPeer::StopReading() {
    // The flag is never cleared and is checked by every socket's reader, so later connections are
    // not read either.
    FDeaf = true;
    if (FClient) {
        // Qt stops taking bytes from the system once this little is buffered, and the system's own buffer for
        // the connection is kept small, so the client's output soon waits on its own side.
        FClient->setReadBufferSize(1);
        FClient->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }
}

void OscarPeer::SendRaw(const QByteArray& bytes) {
    if (FClient)
        FClient->write(bytes);
}

// flush pushes out bytes still queued, such as the half frame, before the disconnect. FClient is
// cleared at once, before the socket is deleted on disconnect, so ClientGone turns true and the
// reader stops.
void OscarPeer::CloseClient() {
    if (FClient) {
        FClient->flush();
        FClient->disconnectFromHost();
    }
    FClient = nullptr;
}

QList<QByteArray> OscarPeer::Buddies() const {
    QList<QByteArray> names;
    for (const Received& got : FReceived) {
        if (got.channel != 2 || got.family != 0x0003 || got.subtype != 0x0004)
            continue;
        // Each contact list is a run of one length byte plus name; names accumulate in arrival
        // order across all such SNACs, repeats included.
        for (qsizetype at = 0; at < got.data.size();) {
            const int size = quint8(got.data[at]);
            names.append(got.data.mid(at + 1, size));
            at += 1 + size;
        }
    }
    return names;
}

QList<quint32> OscarPeer::StatusesSet() const {
    QList<quint32> statuses;
    for (const Received& got : FReceived)
        if (got.channel == 2 && got.family == 0x0001 && got.subtype == 0x001E) {
            // TLV 6 holds four bytes, packed high word first; a request without it records 0.
            const QByteArray value = tlvs(got.data).value(0x0006);
            statuses.append(quint32(rd16(value, 0)) << 16 | rd16(value, 2));
        }
    return statuses;
}

// Counts channel-5 frames from both connections since the start.
int OscarPeer::KeepAlives() const {
    return int(std::count_if(FReceived.begin(), FReceived.end(), [](const Received& r) { return r.channel == 5; }));
}

void OscarPeer::SendArrival(quint32 uin, quint32 status) {
    const QByteArray direct = QByteArray::fromHex("0a000007"
                                                  "00001f90"
                                                  "04"
                                                  "0008"
                                                  "12345678"
                                                  "00000050"
                                                  "00000003"
                                                  "00000000"
                                                  "00000000"
                                                  "00000000"
                                                  "0000");
    // These five TLVs match the count passed to userBlock; TLV 6 carries the status as given.
    const QByteArray info = tlv(0x0001, be16(0x0050)) + tlv(0x0006, be32(status)) +
                            tlv(0x000A, QByteArray::fromHex("c0000207")) + tlv(0x000C, direct) +
                            tlv(0x0003, be32(0x3B9ACA00));
    SendSnac(0x0003, 0x000B, userBlock(uin, info, 5));
}

// One TLV, matching the count of 1 passed to userBlock.
void OscarPeer::SendDeparture(quint32 uin) {
    SendSnac(0x0003, 0x000C, userBlock(uin, tlv(0x0001, be16(0x0050)), 1));
}

void OscarPeer::SendText(quint32 from, const QByteArray& text, quint16 charset) {
    // Two fragments, each an id byte, a version byte and a 16-bit length: a fixed first one, then
    // the text fragment, whose length counts the charset, a zero word and the text, so "hi" gives
    // 6.
    const QByteArray fragments = QByteArray::fromHex("05010001"
                                                     "01") +
                                 QByteArray::fromHex("0101") + be16(quint16(4 + text.size())) + be16(charset) +
                                 be16(0) + text;
    // A fixed cookie and channel 1, then the sender's user block with two TLVs and the fragments
    // in TLV 2.
    SendSnac(0x0004, 0x0007,
             QByteArray::fromHex("0102030405060708") + be16(1) +
                 userBlock(from, tlv(0x0001, be16(0x0050)) + tlv(0x0006, be32(0)), 2) + tlv(0x0002, fragments));
}

void OscarPeer::SendUrl(quint32 from, const QByteArray& description, const QByteArray& url) {
    // Sender number little-endian, type 4, a zero flag byte, then one string holding description
    // and address split by byte 0xFE; Icbm reads this layout by skipping those six bytes.
    const QByteArray body = le32(from) + char(4) + char(0) + lnts(description + char(0xFE) + url);
    SendSnac(0x0004, 0x0007,
             QByteArray::fromHex("0807060504030201") + be16(4) + userBlock(from, tlv(0x0001, be16(0x0050)), 1) +
                 tlv(0x0005, body));
}

// Reads the client's message: 8-byte cookie, channel, a length-prefixed recipient number, then
// TLVs. Every message is stored whatever its channel, other channels with no text and charset 0.
void OscarPeer::Icbm(const QByteArray& data) {
    const QByteArray cookie = data.left(8);
    const quint16 channel = rd16(data, 8);
    // With fewer than 11 bytes the name is empty and the TLVs are read from offset 11.
    const int nameSize = data.size() > 10 ? quint8(data[10]) : 0;
    const QByteArray name = data.mid(11, nameSize);
    const QHash<quint16, QByteArray> fields = tlvs(data, 11 + nameSize);
    Message message{name.toUInt(), channel, 0, {}};
    if (channel == 1) {
        const QByteArray fragments = fields.value(0x0002);
        for (qsizetype at = 0; at + 4 <= fragments.size();) {
            const quint16 size = rd16(fragments, at + 2);
            // Only id 0x01 fragments hold text; each adds what follows its 4-byte header and the 4
            // bytes of charset and zero word, so a 6-byte fragment adds 2 bytes. Several join, and
            // the last charset wins.
            if (quint8(fragments[at]) == 0x01) {
                message.charset = rd16(fragments, at + 4);
                message.text += fragments.mid(at + 8, size - 4);
            }
            at += 4 + size;
        }
    } else if (channel == 4) {
        // TLV 5 starts with the sender number, type and flags, six bytes in all, then the string.
        message.text = lntsText(fields.value(0x0005).mid(6));
    }
    FMessages.append(message);
    // Acknowledged only when the client asked with TLV 3, echoing cookie, channel and recipient.
    if (AckMessages && fields.contains(0x0003))
        SendSnac(0x0004, 0x000C, cookie + be16(channel) + char(name.size()) + name);
    if (Echo && channel == 1) {
        const QString prefix = QStringLiteral("You said: ");
        // The echo comes from the number the message went to, and the prefix is encoded like the
        // message's bytes: UTF-16BE when charset is 2, Latin-1 otherwise.
        SendText(message.to,
                 (message.charset == 2 ? QStringEncoder(QStringEncoder::Utf16BE).encode(prefix) : prefix.toLatin1()) +
                     message.text,
                 message.charset);
    }
    // Emitted after the acknowledgment and echo are written, so a listener finds this message last
    // in Messages.
    emit MessageReceived();
}

void OscarPeer::MetaRequest(const QByteArray& data) {
    // The chunk has a 2-byte little-endian length, then owner at 2, request type at 6 and sequence
    // at 8, all little-endian; a short chunk reads them as 0.
    const QByteArray chunk = tlvs(data).value(0x0001);
    const quint32 owner = rd32le(chunk, 2);
    const quint16 type = rd16le(chunk, 6);
    const quint16 sequence = rd16le(chunk, 8);
    // Each offline message goes out with the more flag, then a closing reply of one zero byte
    // without it; with none waiting, only the closing reply is sent.
    if (type == 0x003C) {
        for (const Offline& message : OfflineMessages)
            SendMeta(owner, 0x0041, sequence,
                     le32(message.from) + le16(2026) + QByteArray::fromHex("0c0d0f1e") + char(message.type) + char(0) +
                         lnts(message.text),
                     true);
        SendMeta(owner, 0x0042, sequence, QByteArray(1, '\0'), false);
    } else if (type == 0x07D0) {
        // The 16-bit subtype at 10 picks the query and the rest is its request. Other types get no
        // reply.
        MetaInfo(owner, sequence, rd16le(chunk, 10), chunk.mid(12));
    }
}

void OscarPeer::SendMeta(quint32 owner, quint16 type, quint16 sequence, const QByteArray& body, bool more) {
    // Owner and sequence are echoed from the request; the length in TLV 1 counts only the inner
    // bytes: a 5-byte body makes 13, written 0D 00.
    const QByteArray inner = le32(owner) + le16(type) + le16(sequence) + body;
    SendSnac(0x0015, 0x0003, tlv(0x0001, le16(quint16(inner.size())) + inner), more ? 1 : 0);
}

void OscarPeer::SendFound(quint32 owner, quint16 sequence, quint32 uin, bool last) {
    // A number not in Directory sends an empty default Person.
    const Person p = Directory.value(uin);
    // The authorize byte is inverted: 0 for a person who requires authorization, 1 otherwise.
    QByteArray found = le32(uin) + lnts(p.nick) + lnts(p.first) + lnts(p.last) + lnts(p.email) +
                       char(p.authorize ? 0 : 1) + le16(1) + char(p.sex) + le16(p.age);
    // Only the last result carries MoreFound and a different kind, and only it goes without the
    // more flag.
    if (last)
        found += le32(MoreFound);
    SendMeta(owner, 0x07DA, sequence, le16(last ? 0x01AE : 0x01A4) + char(0x0A) + le16(quint16(found.size())) + found,
             !last);
}

void OscarPeer::MetaInfo(quint32 owner, quint16 sequence, quint16 subtype, const QByteArray& request) {
    // Every reply carries the request's owner and sequence under 0x07DA, with the reply kind as
    // the body's first word.
    const auto reply = [&](quint16 kind, const QByteArray& body, bool more) {
        SendMeta(owner, 0x07DA, sequence, le16(kind) + body, more);
    };
    // An unknown number gets one reply whose kind depends on the subtype, with byte 0x32 in place
    // of data.
    if (subtype == 0x04BA || subtype == 0x04B2) {
        const quint32 uin = rd32le(request, 0);
        if (!Directory.contains(uin))
            return reply(subtype == 0x04BA ? 0x0104 : 0x00FA, QByteArray(1, char(0x32)), false);
        const Person p = Directory.value(uin);
        const QByteArray names = lnts(p.nick) + lnts(p.first) + lnts(p.last) + lnts(p.email);
        // 0x04BA gets one reply; 0x04B2 gets three, the first two flagged more and the last not.
        if (subtype == 0x04BA)
            return reply(0x0104, char(0x0A) + names + char(p.authorize ? 0 : 1) + char(0) + char(p.sex), false);
        // Four empty strings stand between the phone and the country.
        reply(0x00C8,
              char(0x0A) + names + lnts(p.city) + lnts(p.state) + lnts(p.phone) + lnts({}) + lnts({}) + lnts({}) +
                  lnts({}) + le16(p.country) + char(p.zone) + char(p.authorize ? 0 : 1) + char(1) + char(0) + char(0),
              true);
        reply(0x00DC, char(0x0A) + le16(p.age) + char(p.sex) + lnts(p.homePage) + le16(1990) + char(5) + char(6), true);
        return reply(0x00E6, char(0x0A) + lnts(p.about), false);
    }
    // A search by number sends one result at most.
    if (subtype == 0x0569) {
        // A missing TLV 0x0136 makes rd32le give 0, which is looked up like any number.
        const quint32 uin = rd32le(leTlvs(request).value(0x0136), 0);
        if (!Directory.contains(uin))
            return reply(0x01AE, QByteArray(1, char(0x32)), false);
        return SendFound(owner, sequence, uin, true);
    }
    if (subtype == 0x055F) {
        const QHash<quint16, QByteArray> asked = leTlvs(request);
        QList<quint32> matches;
        for (auto it = Directory.cbegin(); it != Directory.cend(); ++it) {
            const Person& p = it.value();
            const std::pair<quint16, QByteArray> fields[] = {
                {0x0154, p.nick}, {0x0140, p.first}, {0x014A, p.last}, {0x015E, p.email}};
            // A person matches when every field the request names equals theirs ignoring case;
            // unnamed fields do not restrict, so a request naming none of the four matches every
            // entry.
            bool all = true;
            for (const auto& [type, value] : fields)
                all = all &&
                      (!asked.contains(type) || lntsText(asked.value(type)).compare(value, Qt::CaseInsensitive) == 0);
            if (all)
                matches.append(it.key());
        }
        // QHash order is not defined, so sorting gives results in ascending number order.
        std::sort(matches.begin(), matches.end());
        if (matches.isEmpty())
            return reply(0x01AE, QByteArray(1, char(0x32)), false);
        // Only the final match is sent as last, carrying MoreFound and closing the series.
        for (qsizetype i = 0; i < matches.size(); ++i)
            SendFound(owner, sequence, matches[i], i + 1 == matches.size());
    }
}
