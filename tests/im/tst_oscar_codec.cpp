// SPDX-License-Identifier: GPL-3.0-or-later
// The OSCAR codecs: FLAP framing, SNAC headers, TLV lists and the ICQ meta envelope, whole and cut short.
#include "im/Oscar.h"

#include <QTest>

using namespace im;

// Checks the OSCAR codec against hand-built byte strings: FLAP frames cut from a stream by
// FlapDecoder, SNAC headers, TLV lists read by Reader and written by Writer, the ICQ meta envelope
// and the user-info block. Several tests pair a decode with an encode, so bytes read must write
// back to the same bytes. Each data-driven slot takes its cases as rows of the matching _data
// slot. Short and malformed inputs sit beside whole ones to pin down where decoding must fail
// rather than read past the end.
class TestOscarCodec : public QObject {
    Q_OBJECT

    static QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

private slots:
    // Frames are cut from the stream whatever pieces it arrives in; a stream that is not FLAP stops at once.
    void flapStream_data() {
        // stream holds the raw bytes, channels and payloads list the expected frames in order, and
        // malformed says whether the decoder must stop with an error.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<bool>("malformed");
        // 2a is the FLAP start byte, then channel 02, sequence 0001 and a big-endian length 0003
        // before the three bytes of abc.
        QTest::newRow("one frame") << hex("2a0200010003616263") << QList<int>{2} << QList<QByteArray>{"abc"} << false;
        // The second frame's length 0000 yields an empty payload, which still counts as a frame on
        // channel 5.
        QTest::newRow("two frames and an empty keep-alive")
            << hex("2a01000500040000000"
                   "1"
                   "2a0500060000")
            << QList<int>{1, 5} << QList<QByteArray>{hex("00000001"), QByteArray()} << false;
        // Length 5 is announced but only one byte follows, so the decoder waits for more: no frame
        // and no error.
        QTest::newRow("a header without its payload")
            << hex("2a020001000561") << QList<int>{} << QList<QByteArray>{} << false;
        // The first byte is 2b, not the 2a start byte, so Malformed comes from the header alone.
        QTest::newRow("not a frame") << hex("2b0200010000") << QList<int>{} << QList<QByteArray>{} << true;
        // The frame with payload z comes out first; the trailing 00 is not a start byte, so
        // Malformed follows it.
        QTest::newRow("a frame after garbage is not reached") << hex("2a0200010001"
                                                                     "7a"
                                                                     "00")
                                                              << QList<int>{2} << QList<QByteArray>{"z"} << true;
        // Length ffff is above the cap, and the error must come from the header alone, since only
        // 100 of the announced bytes are given.
        QTest::newRow("announced length above the cap")
            << hex("2a020001ffff") + QByteArray(100, 'x') << QList<int>{} << QList<QByteArray>{} << true;
        // The header announces 4000 hex (16384), which must equal kMaxFlapData for the payload to
        // match, so a frame exactly at the cap is accepted.
        QTest::newRow("the largest accepted frame")
            << hex("2a0200014000") + QByteArray(kMaxFlapData, 'y') << QList<int>{2}
            << QList<QByteArray>{QByteArray(kMaxFlapData, 'y')} << false;
    }
    void flapStream() {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, channels);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(bool, malformed);
        // Fed whole, and fed one byte at a time: the same frames come out.
        for (const int piece : {int(stream.size()), 1}) {
            FlapDecoder decoder;
            QList<int> gotChannels;
            QList<QByteArray> gotPayloads;
            bool gotMalformed = false;
            // Feeding stops after the first Malformed, so bytes past the error are never seen.
            for (qsizetype at = 0; at < stream.size() && !gotMalformed; at += piece) {
                decoder.Feed(stream.mid(at, piece));
                Flap frame;
                QString error;
                FlapDecoder::Result result;
                // Next is drained until it returns something other than Frame, since one Feed may
                // complete several frames.
                while ((result = decoder.Next(frame, error)) == FlapDecoder::Result::Frame) {
                    gotChannels << frame.channel;
                    gotPayloads << frame.data;
                }
                if (result == FlapDecoder::Result::Malformed) {
                    gotMalformed = true;
                    QVERIFY(!error.isEmpty());
                }
            }
            QCOMPARE(gotChannels, channels);
            QCOMPARE(gotPayloads, payloads);
            QCOMPARE(gotMalformed, malformed);
        }
    }

    void flapEncodingIsByteExact() {
        // After the 2a start byte come channel 02, sequence 1234 and length 0002, all big-endian,
        // then the payload.
        QCOMPARE(EncodeFlap(kSnacData, 0x1234, "hi"), hex("2a02123400026869"));
        // A null payload still yields the full six-byte header, with length 0000.
        QCOMPARE(EncodeFlap(kKeepAlive, 0xffff, {}), hex("2a05ffff0000"));
    }

    void snacDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QByteArray>("data");
        // Ten header bytes: family 0004, subtype 0007, flags 0000, request id 0000002a; whatever
        // follows is data.
        QTest::newRow("plain") << hex("0004000700000000002a"
                                      "beef")
                               << true << hex("beef");
        // Flags 8000 mark an optional block: its length 0004 is read and the four bytes after it
        // are skipped, leaving beef as data.
        QTest::newRow("optional block skipped") << hex("00040007800000000001"
                                                       "0004"
                                                       "00010000"
                                                       "beef")
                                                << true << hex("beef");
        QTest::newRow("no data") << hex("00010003000000000000") << true << QByteArray();
        // Nine bytes, one short of the ten-byte header.
        QTest::newRow("header cut short") << hex("000400070000000000") << false << QByteArray();
        // The optional block claims 0010 bytes but only one is left, so the SNAC is refused
        // instead of read past its end.
        QTest::newRow("optional block longer than the SNAC") << hex("000400078000000000010010"
                                                                    "00")
                                                             << false << QByteArray();
    }
    void snacDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(QByteArray, data);
        const std::optional<Snac> snac = DecodeSnac(bytes);
        QCOMPARE(snac.has_value(), whole);
        if (whole) {
            QCOMPARE(snac->data, data);
            // Only the first four bytes, family and subtype, are compared, since the re-encoded
            // header need not carry the input's flags or optional block.
            QCOMPARE(EncodeSnac(snac->family, snac->subtype, snac->requestId, snac->data).left(4), bytes.left(4));
        }
    }

    void tlvLists_data() {
        QTest::addColumn<QByteArray>("bytes");
        // count -1 reads TLVs until the bytes run out; found -1 means ReadTlvs must fail.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("found");
        // Each TLV is a big-endian type and length, then the value: 0001/0001/61, then
        // 0005/0002/6262.
        QTest::newRow("two") << hex("0001000161"
                                    "000500026262")
                             << -1 << 2;
        QTest::newRow("an empty value") << hex("00060000") << -1 << 1;
        // With count 1 the second TLV is left unread, so the list has one entry.
        QTest::newRow("only as many as counted") << hex("0001000161"
                                                        "000500026262")
                                                 << 1 << 1;
        // Length 0005 with only one byte of value.
        QTest::newRow("value cut short") << hex("0001000561") << -1 << -1;
        // One trailing byte cannot hold the next two-byte type, and running out there fails the
        // whole list.
        QTest::newRow("type cut short") << hex("0001000161"
                                               "00")
                                        << -1 << -1;
        QTest::newRow("fewer than counted") << hex("0001000161") << 3 << -1;
    }
    void tlvLists() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(int, found);
        Reader r(bytes);
        const std::optional<TlvList> list = ReadTlvs(r, count);
        QCOMPARE(list.has_value(), found >= 0);
        if (!list)
            return;
        QCOMPARE(list->size(), found);
        Writer back;
        for (const Tlv& tlv : *list)
            back.Tlv(tlv.type, tlv.value);
        // startsWith rather than equality, because with a count any unread tail is not written
        // back.
        QVERIFY(bytes.startsWith(back.Data()));
    }

    void readerPastTheEndIsBrokenNotACrash() {
        Reader r(hex("0102"));
        QCOMPARE(r.U16(), quint16(0x0102));
        QVERIFY(r.Ok());
        // Only two bytes remain after the U16; U32 needs four, so it returns 0 and leaves the
        // reader broken.
        QCOMPARE(r.U32(), quint32(0));
        QVERIFY(!r.Ok());
        QVERIFY(r.Bytes(3).isEmpty());
        QVERIFY(r.Lnts().isEmpty());
        // The length ffff is far above the one byte present, so Lnts gives an empty result and
        // breaks the reader.
        Reader huge(hex("ffff41"));
        QVERIFY(huge.Lnts().isEmpty());
        QVERIFY(!huge.Ok());
    }

    void littleEndianStrings() {
        Writer w;
        w.U16le(0x0102).U32le(0x03040506).Lnts("ab");
        // U16le and U32le write the low byte first; Lnts writes a little-endian length of 3 that
        // counts the 00 after ab.
        QCOMPARE(w.Data(), hex("0201"
                               "06050403"
                               "0300616200"));
        Reader r(w.Data());
        QCOMPARE(r.U16le(), quint16(0x0102));
        QCOMPARE(r.U32le(), quint32(0x03040506));
        // Lnts hands back ab without its terminating zero.
        QCOMPARE(r.Lnts(), QByteArray("ab"));
        QVERIFY(r.Ok() && r.AtEnd());
    }

    void metaEnvelope() {
        const QByteArray bytes = EncodeMeta({1234567, 0x07D0, 2,
                                             hex("ba04"
                                                 "87d61200")});
        // TLV 0001 of length 0010 (16) wraps a chunk whose little-endian length 000e (14) covers
        // owner (4 bytes), type (2), sequence (2) and body (6) but not itself, so 16 = 2 + 14.
        QCOMPARE(bytes, hex("0001"
                            "0010"
                            "0e00"
                            "87d61200"
                            "d007"
                            "0200"
                            "ba04"
                            "87d61200"));
        const std::optional<Meta> meta = DecodeMeta(bytes);
        QVERIFY(meta);
        QCOMPARE(meta->owner, quint32(1234567));
        QCOMPARE(meta->type, quint16(0x07D0));
        QCOMPARE(meta->sequence, quint16(2));
        QCOMPARE(meta->body, hex("ba0487d61200"));
        // A chunk that claims more than the TLV holds, and a TLV block with no chunk.
        QVERIFY(!DecodeMeta(hex("0001"
                                "0004"
                                "2000"
                                "8712")));
        QVERIFY(!DecodeMeta(hex("0002"
                                "0000")));
        // Without its last byte the TLV is shorter than its length 0010, so decoding fails.
        QVERIFY(!DecodeMeta(bytes.left(bytes.size() - 1)));
    }

    void userInfoBlock() {
        // A one-byte name length 04, the name, a two-byte field, a TLV count 0002, then that many
        // TLVs.
        Reader r(hex("04"
                     "31323334"
                     "0000"
                     "0002"
                     "00010002"
                     "0050"
                     "00060004"
                     "00000011"));
        const std::optional<UserInfo> info = ReadUserInfo(r);
        QVERIFY(info);
        QCOMPARE(info->screenName, QByteArray("1234"));
        QCOMPARE(FindTlv(info->tlvs, 0x0006).value_or(QByteArray()), hex("00000011"));
        // A type absent from the block gives an empty optional.
        QVERIFY(!FindTlv(info->tlvs, 0x000A));
        // The count says three TLVs but only one follows, so the whole block is refused.
        Reader cut(hex("04"
                       "31323334"
                       "0000"
                       "0003"
                       "00010002"
                       "0050"));
        QVERIFY(!ReadUserInfo(cut));
    }

    // Known answers of the MD5 log-in, worked out apart from this code.
    void passwordHash() {
        // The second case shows that an empty second argument still yields a full 16-byte digest.
        QCOMPARE(PasswordHash("3141592653", "secret").toHex(), QByteArray("f5b04a5875db49d5ac46520f5cdb4d52"));
        QCOMPARE(PasswordHash("abc", "").toHex(), QByteArray("2983e8c49eaa5557b53c6c978399cc49"));
    }
};

QTEST_GUILESS_MAIN(TestOscarCodec)
#include "tst_oscar_codec.moc"
