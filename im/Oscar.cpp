// SPDX-License-Identifier: GPL-3.0-or-later
// The OSCAR wire format: FLAP frames, SNAC headers, TLV lists and the ICQ meta envelope, as plain codecs.
#include "Oscar.h"

#include <QCryptographicHash>

namespace im {

Writer& Writer::U8(quint8 value) {
    FData.append(char(value));
    return *this;
}

Writer& Writer::U16(quint16 value) {
    // Big-endian: 0x1234 appends 0x12 then 0x34. U32 builds on this by writing its high half
    // first.
    return U8(quint8(value >> 8)).U8(quint8(value));
}

Writer& Writer::U32(quint32 value) {
    return U16(quint16(value >> 16)).U16(quint16(value));
}

Writer& Writer::U16le(quint16 value) {
    // Little-endian: 0x1234 appends 0x34 then 0x12. U32le writes its low half first the same way.
    return U8(quint8(value)).U8(quint8(value >> 8));
}

Writer& Writer::U32le(quint32 value) {
    return U16le(quint16(value)).U16le(quint16(value >> 16));
}

Writer& Writer::Bytes(const QByteArray& bytes) {
    FData.append(bytes);
    return *this;
}

Writer& Writer::Tlv(quint16 type, const QByteArray& value) {
    return U16(type).U16(quint16(value.size())).Bytes(value);
}

Writer& Writer::Lnts(const QByteArray& text) {
    // The length counts the closing zero, so "abc" is written as 04 00 'a' 'b' 'c' 00.
    return U16le(quint16(text.size() + 1)).Bytes(text).U8(0);
}

bool Reader::Take(qsizetype count) {
    // Take only checks and never advances. Once it fails, the reader stays broken: FPos jumps to
    // the end, so Left() is 0 and AtEnd() is true, which stops an open-ended ReadTlvs loop.
    if (!FOk || count < 0 || count > Left()) {
        FOk = false;
        FPos = FData.size();
        return false;
    }
    return true;
}

quint8 Reader::U8() {
    if (!Take(1))
        return 0;
    return quint8(FData[FPos++]);
}

quint16 Reader::U16() {
    // The high byte is read in its own statement because the two U8() operands of one expression
    // could be evaluated in either order.
    const quint16 high = U8();
    return quint16(high << 8 | U8());
}

quint32 Reader::U32() {
    const quint32 high = U16();
    return high << 16 | U16();
}

quint16 Reader::U16le() {
    const quint16 low = U8();
    return quint16(low | U8() << 8);
}

quint32 Reader::U32le() {
    const quint32 low = U16le();
    return low | quint32(U16le()) << 16;
}

QByteArray Reader::Bytes(qsizetype count) {
    if (!Take(count))
        return {};
    const QByteArray part = FData.mid(FPos, count);
    FPos += count;
    return part;
}

QByteArray Reader::Lnts() {
    // The length is read first, so a cut-short length leaves the reader broken and Bytes returns
    // empty. The zero is dropped only when it is the last byte.
    QByteArray text = Bytes(U16le());
    if (text.endsWith('\0'))
        text.chop(1);
    return text;
}

QByteArray Reader::Rest() {
    return Bytes(Left());
}

QByteArray EncodeFlap(quint8 channel, quint16 sequence, const QByteArray& data) {
    Writer w;
    // The header is six bytes: '*', channel, big-endian sequence, then big-endian data length.
    w.U8('*').U8(channel).U16(sequence).U16(quint16(data.size())).Bytes(data);
    return w.Data();
}

FlapDecoder::Result FlapDecoder::Next(Flap& frame, QString& error) {
    if (FBuffer.isEmpty())
        return Result::NeedMore;
    // The marker is checked before the size, so a stray first byte is reported without waiting for
    // six bytes.
    if (FBuffer[0] != '*') {
        error = QStringLiteral("The server sent bytes that are not a FLAP frame.");
        return Result::Malformed;
    }
    if (FBuffer.size() < 6)
        return Result::NeedMore;
    // The first header byte is read and discarded; it is the '*' already checked.
    Reader header(FBuffer.left(6));
    header.U8();
    const quint8 channel = header.U8();
    const quint16 sequence = header.U16();
    const quint16 length = header.U16();
    if (length > kMaxFlapData) {
        error = QStringLiteral("The server announced a frame of %1 bytes; at most %2 are accepted.")
                    .arg(length)
                    .arg(kMaxFlapData);
        return Result::Malformed;
    }
    // A frame announcing 10 bytes needs 16 buffered. Until then the buffer is left untouched, so a
    // later Feed can complete it.
    if (FBuffer.size() < 6 + length)
        return Result::NeedMore;
    frame.channel = channel;
    frame.sequence = sequence;
    frame.data = FBuffer.mid(6, length);
    // Only the consumed frame is removed. One Feed may hold several frames, so callers call Next
    // again until it returns NeedMore.
    FBuffer.remove(0, 6 + length);
    return Result::Frame;
}

std::optional<TlvList> ReadTlvs(Reader& reader, int count) {
    TlvList list;
    // With count >= 0, reading stops after count TLVs even if bytes remain.
    while (count < 0 ? !reader.AtEnd() : list.size() < count) {
        Tlv tlv;
        tlv.type = reader.U16();
        tlv.value = reader.Bytes(reader.U16());
        if (!reader.Ok())
            return std::nullopt;
        list.append(tlv);
    }
    return list;
}

std::optional<QByteArray> FindTlv(const TlvList& list, quint16 type) {
    for (const Tlv& tlv : list)
        if (tlv.type == type)
            return tlv.value;
    return std::nullopt;
}

QByteArray EncodeSnac(quint16 family, quint16 subtype, quint32 requestId, const QByteArray& data, quint16 flags) {
    Writer w;
    w.U16(family).U16(subtype).U16(flags).U32(requestId).Bytes(data);
    return w.Data();
}

std::optional<Snac> DecodeSnac(const QByteArray& frameData) {
    Reader r(frameData);
    Snac snac;
    snac.family = r.U16();
    snac.subtype = r.U16();
    snac.flags = r.U16();
    snac.requestId = r.U32();
    // With flag 0x8000, a 16-bit length and that many bytes come before the data; they are
    // skipped.
    if (snac.flags & 0x8000)
        r.Bytes(r.U16());
    snac.data = r.Rest();
    // The header is 10 bytes, so shorter frame data fails here.
    if (!r.Ok())
        return std::nullopt;
    return snac;
}

std::optional<UserInfo> ReadUserInfo(Reader& reader) {
    UserInfo info;
    // The screen name has a one-byte length.
    info.screenName = reader.Bytes(reader.U8());
    info.warning = reader.U16();
    const quint16 count = reader.U16();
    // Only the announced number of TLVs is read, which leaves the reader just past the last one
    // for the caller.
    std::optional<TlvList> tlvs = ReadTlvs(reader, count);
    if (!reader.Ok() || !tlvs)
        return std::nullopt;
    info.tlvs = *tlvs;
    return info;
}

QByteArray EncodeMeta(const Meta& meta) {
    Writer inner;
    inner.U32le(meta.owner).U16le(meta.type).U16le(meta.sequence).Bytes(meta.body);
    Writer chunk;
    // The inner length is little-endian, inside a big-endian TLV 1. With an empty body, inner is 8
    // bytes, chunk 10 bytes and the TLV 14 bytes.
    chunk.U16le(quint16(inner.Data().size())).Bytes(inner.Data());
    Writer w;
    w.Tlv(0x0001, chunk.Data());
    return w.Data();
}

std::optional<Meta> DecodeMeta(const QByteArray& snacData) {
    Reader outer(snacData);
    const std::optional<TlvList> tlvs = ReadTlvs(outer);
    if (!tlvs)
        return std::nullopt;
    const std::optional<QByteArray> chunk = FindTlv(*tlvs, 0x0001);
    if (!chunk)
        return std::nullopt;
    Reader r(*chunk);
    const quint16 size = r.U16le();
    // Inner reads are limited to the declared size; chunk bytes beyond it are ignored.
    Reader inner(r.Bytes(size));
    Meta meta;
    meta.owner = inner.U32le();
    meta.type = inner.U16le();
    meta.sequence = inner.U16le();
    meta.body = inner.Rest();
    // r fails when the chunk is shorter than its size field; inner fails when the declared size
    // cannot hold the eight-byte envelope header.
    if (!r.Ok() || !inner.Ok())
        return std::nullopt;
    return meta;
}

QByteArray PasswordHash(const QByteArray& key, const QByteArray& password) {
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(key);
    // The key goes in raw, but only the password's MD5 digest is added, not the password itself.
    md5.addData(QCryptographicHash::hash(password, QCryptographicHash::Md5));
    md5.addData(QByteArrayLiteral("AOL Instant Messenger (SM)"));
    return md5.result();
}

} // namespace im
