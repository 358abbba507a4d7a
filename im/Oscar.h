// SPDX-License-Identifier: GPL-3.0-or-later
// The OSCAR wire format: FLAP frames, SNAC headers, TLV lists and the ICQ meta envelope, as plain codecs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace im {

// FLAP channels.
enum Channel : quint8 { kSignOn = 1, kSnacData = 2, kFlapError = 3, kSignOff = 4, kKeepAlive = 5 };

// The most payload one frame may carry here. Real servers stay far below it (a SNAC is at most a few KiB);
// a frame announcing more is taken as a broken or hostile peer, so no read waits for 64 KiB that never come.
inline constexpr int kMaxFlapData = 16 * 1024;

// Appends numbers and strings in network order (big-endian), with the little-endian forms the ICQ meta
// envelope needs.
class Writer {
public:
    Writer& U8(quint8 value);
    Writer& U16(quint16 value);
    Writer& U32(quint32 value);
    Writer& U16le(quint16 value);
    Writer& U32le(quint32 value);
    Writer& Bytes(const QByteArray& bytes);
    // Type, 16-bit length, value.
    Writer& Tlv(quint16 type, const QByteArray& value);
    // The ICQ string: 16-bit little-endian length counting a closing zero byte, the bytes, the zero.
    Writer& Lnts(const QByteArray& text);
    const QByteArray& Data() const { return FData; }

private:
    QByteArray FData;
};

// Reads numbers and strings from a byte block. Reading past the end yields zeros and empties and marks the
// reader broken, so a parser reads everything it wants and tests Ok() once.
class Reader {
public:
    explicit Reader(const QByteArray& data) : FData(data) {}
    quint8 U8();
    quint16 U16();
    quint32 U32();
    quint16 U16le();
    quint32 U32le();
    QByteArray Bytes(qsizetype count);
    // An ICQ string; the closing zero, when present, is not part of the result.
    QByteArray Lnts();
    QByteArray Rest();
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FPos >= FData.size(); }
    qsizetype Left() const { return FData.size() - FPos; }

private:
    bool Take(qsizetype count);
    const QByteArray FData;
    qsizetype FPos = 0;
    bool FOk = true;
};

struct Flap {
    quint8 channel = 0;
    quint16 sequence = 0;
    QByteArray data;
};

QByteArray EncodeFlap(quint8 channel, quint16 sequence, const QByteArray& data);

// Cuts a byte stream into frames. Bytes are fed as they arrive; Next gives each whole frame once.
class FlapDecoder {
public:
    enum class Result { NeedMore, Frame, Malformed };
    void Feed(const QByteArray& bytes) { FBuffer += bytes; }
    // Malformed (with a reason) when the stream does not start a frame with '*', or a frame announces more
    // than kMaxFlapData bytes; the stream cannot be trusted after that.
    Result Next(Flap& frame, QString& error);
    qsizetype Buffered() const { return FBuffer.size(); }

private:
    QByteArray FBuffer;
};

struct Tlv {
    quint16 type = 0;
    QByteArray value;
};
using TlvList = QList<Tlv>;

// TLVs up to the end of the reader, or count of them when count >= 0. Empty optional when one is cut short.
std::optional<TlvList> ReadTlvs(Reader& reader, int count = -1);
// The first TLV of that type; empty optional when there is none.
std::optional<QByteArray> FindTlv(const TlvList& list, quint16 type);

struct Snac {
    quint16 family = 0;
    quint16 subtype = 0;
    quint16 flags = 0;
    quint32 requestId = 0;
    QByteArray data;
};
// Flag bit: more replies to the same request follow.
inline constexpr quint16 kSnacMoreFollows = 0x0001;

QByteArray EncodeSnac(quint16 family, quint16 subtype, quint32 requestId, const QByteArray& data, quint16 flags = 0);
// The SNAC in a data frame; a leading optional TLV block (flag 0x8000) is skipped. Empty when cut short.
std::optional<Snac> DecodeSnac(const QByteArray& frameData);

// A user as the buddy and message families describe one: screen name, warning level, TLVs.
struct UserInfo {
    QByteArray screenName;
    quint16 warning = 0;
    TlvList tlvs;
};
std::optional<UserInfo> ReadUserInfo(Reader& reader);

// The ICQ meta envelope of family 0x15: owner number, type, sequence, then a body.
struct Meta {
    quint32 owner = 0;
    quint16 type = 0;
    quint16 sequence = 0;
    QByteArray body;
};
QByteArray EncodeMeta(const Meta& meta);
std::optional<Meta> DecodeMeta(const QByteArray& snacData);

// The MD5 log-in answer to the server's key: MD5(key, MD5(password), the fixed client phrase).
QByteArray PasswordHash(const QByteArray& key, const QByteArray& password);

} // namespace im
