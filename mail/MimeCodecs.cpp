// SPDX-License-Identifier: GPL-3.0-or-later
// Transfer-encoding codecs on bytes: base64 streams, quoted-printable, uuencode and RFC 2047 encoded words.
#include "mail/MimeCodecs.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MERVO_BASE64_SSSE3 1
#endif

namespace {

// Index order is the six-bit value: Alphabet[v] is the character for v. The encoders read it
// directly, and DecodeTables inverts it.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies above bit 23, where no decoded 24-bit group reaches. An OR of four table lookups therefore
// has this bit set exactly when some character is outside the alphabet, which one "& Invalid" test
// detects.
constexpr std::uint32_t Invalid = 0x80000000u;

// Four tables, one per position in a group, each holding the six bits already shifted to their place in the
// 24-bit result, so that a group decodes with four loads and three ors; Invalid marks everything else.
struct DecodeTables {
    std::array<std::uint32_t, 256> Shifted[4];
    // Holds -1 for every byte outside the alphabet, "=" included. The byte-at-a-time path and
    // FlushGroup use it.
    std::array<std::int8_t, 256> Value;
    // Built at compile time. Any byte not overwritten by the second loop keeps Invalid and -1, so
    // padding, line breaks and stray bytes all push the fast paths back to the byte path.
    constexpr DecodeTables() : Shifted{}, Value{} {
        for (int c = 0; c < 256; ++c) {
            Value[c] = -1;
            for (auto& table : Shifted)
                table[c] = Invalid;
        }
        for (int v = 0; v < 64; ++v) {
            const auto c = static_cast<unsigned char>(Alphabet[v]);
            Value[c] = static_cast<std::int8_t>(v);
            const auto bits = static_cast<std::uint32_t>(v);
            // For example, 'B' has value 1, so Shifted[0]['B'] is 1 << 18, its place as the first
            // character of a group.
            Shifted[0][c] = bits << 18;
            Shifted[1][c] = bits << 12;
            Shifted[2][c] = bits << 6;
            Shifted[3][c] = bits;
        }
    }
};
constexpr DecodeTables Tables;

// Worked example: "QUJD" gives 16<<18 | 20<<12 | 9<<6 | 3, which is 0x414243, and PutThree turns
// that into the bytes "ABC".
inline std::uint32_t GroupBits(const unsigned char* p) {
    return Tables.Shifted[0][p[0]] | Tables.Shifted[1][p[1]] | Tables.Shifted[2][p[2]] | Tables.Shifted[3][p[3]];
}

// Writes the 24-bit group high byte first. Callers test for Invalid before calling, so the bit
// above the group never reaches this.
inline void PutThree(char* out, std::uint32_t w) {
    out[0] = static_cast<char>(w >> 16);
    out[1] = static_cast<char>(w >> 8);
    out[2] = static_cast<char>(w);
}

constexpr std::array<std::int8_t, 256> HexTable = [] {
    std::array<std::int8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(c)));
    return t;
}();

template <bool UnderscoreIsBlank>
qsizetype DecodeQP(QByteArrayView text, char* const target) {
    char* out = target;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (*p == '=') {
            // Runs of escapes (as in encoded UTF-8) stay in this branch.
            if (end - p >= 3) {
                const int hi = HexTable[static_cast<unsigned char>(p[1])];
                const int lo = HexTable[static_cast<unsigned char>(p[2])];
                if ((hi | lo) >= 0) {
                    *out++ = static_cast<char>(hi * 16 + lo);
                    p += 3;
                    continue;
                }
            }
            // Reached when "=" is not followed by two hex digits: either a soft break, possibly
            // with blanks before the line end, or a literal "=".
            const char* q = p + 1;
            while (q < end && (*q == ' ' || *q == '\t'))
                ++q;
            // An "=" that ends the text, even after blanks, also counts as a soft break. For
            // example, "ab=  \r\nc" decodes to "abc".
            if (q == end || *q == '\r' || *q == '\n') {
                // Soft line break, trailing blanks that a mailer may have added included.
                if (q < end && *q == '\r')
                    ++q;
                if (q < end && *q == '\n')
                    ++q;
                p = q;
                continue;
            }
            // Not an escape: the "=" is taken as it is.
            *out++ = *p++;
            continue;
        }
        // Only the plain quoted-printable form takes the word loop, because the Q form must look
        // at every byte for '_'.
        if constexpr (!UnderscoreIsBlank) {
            // Eight bytes at a time up to the next "=": all eight are stored, and the output moves on only as
            // far as the bytes before the "=" (out never runs ahead of p, so the store stays in the buffer).
            while (end - p >= 8) {
                std::uint64_t x;
                std::memcpy(&x, p, 8);
                std::memcpy(out, p, 8);
                const std::uint64_t y = x ^ 0x3D3D3D3D3D3D3D3Dull;
                // The well-known zero-byte test applied to x XOR '='-in-every-byte: a byte of y is
                // zero where x holds "=". The lowest flagged byte is reliable, and that is the
                // only one used.
                const std::uint64_t found = (y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull;
                if (!found) {
                    out += 8;
                    p += 8;
                    continue;
                }
                // The lowest flagged byte is exact, whatever the borrows do above it.
                const int k = __builtin_ctzll(found) / 8;
                out += k;
                p += k;
                break;
            }
            // Back to the top either to handle the "=" in the escape branch or to leave the loop
            // at the end. Otherwise fewer than eight bytes remain and they go one at a time.
            if (p == end || *p == '=')
                continue;
        }
        const char c = *p++;
        *out++ = UnderscoreIsBlank && c == '_' ? ' ' : c;
    }
    return out - target;
}

} // namespace

// The caller must supply at least text.size() bytes at target. The return value is the decoded
// length.
qsizetype DecodeQuotedPrintableInto(QByteArrayView text, char* target, bool underscoreIsBlank) {
    return underscoreIsBlank ? DecodeQP<true>(text, target) : DecodeQP<false>(text, target);
}

namespace {

QByteArray DecodeQPToArray(QByteArrayView text, bool underscoreIsBlank) {
    QByteArray result(text.size(), Qt::Uninitialized);
    // Allocates the largest possible output, then shrinks it to the length actually written.
    result.truncate(DecodeQuotedPrintableInto(text, result.data(), underscoreIsBlank));
    return result;
}

// Returns the first a that is immediately followed by b, or null. An a in the last byte cannot
// start a pair, so the search stops there.
const char* FindBytes(const char* from, const char* end, char a, char b) {
    while (from < end) {
        const char* p = static_cast<const char*>(std::memchr(from, a, static_cast<size_t>(end - from)));
        if (!p || p + 1 >= end)
            return nullptr;
        if (p[1] == b)
            return p;
        from = p + 1;
    }
    return nullptr;
}

} // namespace

// Called once four characters (alphabet or "=") are collected. It always writes three bytes but
// returns how many count. For example, "QQ==" gives 0x410000, and its return of 1 keeps only "A".
// Any "=" sets FDone, which makes Decode ignore the rest.
qsizetype Base64Decoder::FlushGroup(char* out) {
    FCount = 0;
    // Padding is only ever at the end of the data (RFC 2045 6.8): text after it is not part of the data.
    FDone = FGroup[0] == '=' || FGroup[1] == '=' || FGroup[2] == '=' || FGroup[3] == '=';
    if (FGroup[0] == '=')
        return 0;
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = Tables.Value[static_cast<unsigned char>(FGroup[i])];
        // A padding character contributes zero bits.
        w = (w << 6) | static_cast<std::uint32_t>(v < 0 ? 0 : v);
    }
    PutThree(out, w);
    if (FGroup[2] == '=')
        return 1;
    if (FGroup[3] == '=')
        return 2;
    return 3;
}

#ifdef MERVO_BASE64_SSSE3
namespace {

// Sixteen characters to twelve bytes with SSSE3 shuffles (the nibble-table method of Muła and Lemire),
// while all sixteen are alphabet characters. It writes sixteen bytes for every twelve it produces, which the
// output slack of MaxOutput allows. Returns at the first block holding anything else.
__attribute__((target("ssse3"))) void DecodeBlocks(const unsigned char*& p, const unsigned char* end, char*& o) {
    // The lo and hi lookups are indexed by each byte's low and high nibble. A byte is rejected
    // when the two looked-up values share a set bit, which the signed greater-than-zero test below
    // catches.
    const __m128i lutLo =
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi =
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // Chosen by the high nibble, or for "/" by the high nibble plus the -1 from the equality test,
    // this gives the amount added to a character to turn it into its six-bit value.
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i slash = _mm_set1_epi8(0x2F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    while (end - p >= 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The 32-bit shift moves bits across byte boundaries, and the mask keeps only each byte's
        // own high nibble.
        const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
        const __m128i loNibbles = _mm_and_si128(text, nibble);
        const __m128i lo = _mm_shuffle_epi8(lutLo, loNibbles);
        const __m128i hi = _mm_shuffle_epi8(lutHi, hiNibbles);
        // Returns without moving p, so the scalar loops decode that block, including its line
        // breaks and padding.
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), zero)) != 0)
            return;
        const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(_mm_cmpeq_epi8(text, slash), hiNibbles));
        const __m128i values = _mm_add_epi8(text, roll);
        // First merges adjacent six-bit values into pairs, then merges the pairs into one 24-bit
        // group in each 32-bit lane.
        const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        // order takes three bytes from each lane in output order. Its -1 lanes come out as zero.
        // Sixteen bytes are stored, but o only moves on by twelve.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(words, order));
        o += 12;
        p += 16;
    }
}

// Evaluated once during static initialisation, so each block pass costs no feature query.
const bool HasSsse3 = __builtin_cpu_supports("ssse3");

} // namespace
#endif

// At the end of input, a partial group of two or three characters is padded and flushed. Zero or
// one carried character, or a group that already reached padding, yields nothing, because one
// character carries only six bits. For example, a carried "QUI" becomes "QUI=", which gives "AB".
qsizetype Base64Decoder::Finish(char* out) {
    int carried = 0;
    while (carried < FCount && FGroup[carried] != '=')
        ++carried;
    const bool whole = !FDone && carried >= 2;
    FCount = 0;
    // Afterwards every Decode call returns 0, and a second Finish writes nothing.
    FDone = true;
    if (!whole)
        return 0;
    for (int i = carried; i < 4; ++i)
        FGroup[i] = '=';
    return FlushGroup(out);
}

// May be called on consecutive chunks: a group cut across chunks carries over in FGroup and
// FCount. out needs MaxOutput(n) bytes, because the block path stores sixteen bytes for every
// twelve. Returns the number of bytes written.
qsizetype Base64Decoder::Decode(const char* in, qsizetype n, char* out) {
    if (FDone)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* const end = p + n;
    char* o = out;
    while (p < end) {
        // The fast paths read four characters as one group, so they run only when no group is
        // partly collected.
        if (FCount == 0) {
#ifdef MERVO_BASE64_SSSE3
            if (HasSsse3)
                DecodeBlocks(p, end, o);
#endif
            // Fast path: whole groups of alphabet characters, eight characters at a time where possible.
            while (end - p >= 8) {
                const std::uint32_t a = GroupBits(p);
                const std::uint32_t b = GroupBits(p + 4);
                // A line break, "=" or stray byte in either group hands control to the byte path.
                // That path skips the byte and lets the fast path resume at the next group start.
                if ((a | b) & Invalid)
                    break;
                PutThree(o, a);
                PutThree(o + 3, b);
                o += 6;
                p += 8;
            }
            while (end - p >= 4) {
                const std::uint32_t a = GroupBits(p);
                if (a & Invalid)
                    break;
                PutThree(o, a);
                o += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const unsigned char c = *p++;
        // Skipped bytes do not count toward a group, so CR LF inside the data costs nothing.
        if (Tables.Value[c] < 0 && c != '=')
            continue; // line breaks and stray characters
        FGroup[FCount++] = static_cast<char>(c);
        if (FCount == 4) {
            o += FlushGroup(o);
            // Text after padding is ignored for the rest of this decoder's life.
            if (FDone)
                break;
        }
    }
    return o - out;
}

QByteArray DecodeBase64(QByteArrayView text) {
    // One-shot decoding: sized for the worst case, then truncated to the bytes produced, including
    // a partial group that Finish pads.
    QByteArray result(Base64Decoder::MaxOutput(text.size()), Qt::Uninitialized);
    Base64Decoder decoder;
    qsizetype n = decoder.Decode(text.data(), text.size(), result.data());
    n += decoder.Finish(result.data() + n);
    result.truncate(n);
    return result;
}

// Emits CR LF after every 19 groups, which is 76 characters, and pads the last group with "=". For
// example, 57 bytes give 76 characters followed by "\r\n". The reserve covers the groups, their
// line breaks and a final partial group.
QByteArray EncodeBase64Lines(QByteArrayView data) {
    QByteArray result;
    const qsizetype groups = (data.size() + 2) / 3;
    result.reserve(groups * 4 + groups / 19 * 2 + 4);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype whole = data.size() / 3;
    for (qsizetype g = 0; g < whole; ++g, p += 3) {
        const std::uint32_t w = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], Alphabet[(w >> 6) & 63], Alphabet[w & 63]};
        result.append(quad, 4);
        if ((g + 1) % 19 == 0)
            result.append("\r\n", 2);
    }
    // A leftover of one byte gives two characters and "==". A leftover of two bytes gives three
    // characters and "=".
    const qsizetype rest = data.size() % 3;
    if (rest == 1) {
        const std::uint32_t w = std::uint32_t{p[0]} << 16;
        const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], '=', '='};
        result.append(quad, 4);
    } else if (rest == 2) {
        const std::uint32_t w = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8);
        const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], Alphabet[(w >> 6) & 63], '='};
        result.append(quad, 4);
    }
    return result;
}

// Bytes written to this device are encoded as they arrive. Whole triples are sent to FTarget at
// once, and the one or two bytes left over wait in FBuffer until close pads them. A null target
// discards the output.
TBase64EncodingStream::TBase64EncodingStream(QIODevice* target) : FTarget(target) {
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TBase64EncodingStream::~TBase64EncodingStream() {
    close();
}

void TBase64EncodingStream::Put(QByteArrayView text) {
    if (FTarget)
        FTarget->write(text.data(), text.size());
}

qint64 TBase64EncodingStream::writeData(const char* data, qint64 count) {
    // Writes after close fail.
    if (FFinished || count < 0)
        return -1;
    FTotal += count;
    FBuffer.append(data, count);
    const qsizetype whole = FBuffer.size() / 3 * 3;
    const auto* p = reinterpret_cast<const unsigned char*>(FBuffer.constData());
    QByteArray out;
    out.reserve(whole / 3 * 4 + whole / 57 * 2 + 2);
    for (qsizetype i = 0; i < whole; i += 3) {
        const std::uint32_t w = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
        const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], Alphabet[(w >> 6) & 63], Alphabet[w & 63]};
        out.append(quad, 4);
        FOutput += 4;
        // FOutput counts characters across calls, not counting line breaks, so breaks fall every
        // 76 characters whatever the chunk sizes. For example, writes of 30 and 27 bytes give 40
        // and then 36 characters, and the break comes after the second write.
        if (FOutput % 76 == 0)
            out.append("\r\n", 2);
    }
    FBuffer.remove(0, whole);
    Put(out);
    return count;
}

// FFinished keeps the final group from being written twice when close is called both directly and
// from the destructor.
void TBase64EncodingStream::close() {
    if (!FFinished) {
        FFinished = true;
        const auto* p = reinterpret_cast<const unsigned char*>(FBuffer.constData());
        if (FBuffer.size() == 1) {
            const std::uint32_t w = std::uint32_t{p[0]} << 16;
            const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], '=', '='};
            Put(QByteArrayView(quad, 4));
            FOutput += 4;
        } else if (FBuffer.size() == 2) {
            const std::uint32_t w = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8);
            const char quad[4] = {Alphabet[w >> 18], Alphabet[(w >> 12) & 63], Alphabet[(w >> 6) & 63], '='};
            Put(QByteArrayView(quad, 4));
            FOutput += 4;
        }
        FBuffer.clear();
    }
    QIODevice::close();
}

// FOutput counts encoded characters without their line breaks, and that is the only position
// accepted.
bool TBase64EncodingStream::seek(qint64 position) {
    // Only the position query is answered; the stream cannot move.
    if (position == FOutput)
        return true;
    setErrorString(QStringLiteral("Invalid stream operation"));
    return false;
}

qint64 TBase64EncodingStream::readData(char*, qint64) {
    setErrorString(QStringLiteral("Invalid stream operation"));
    return -1;
}

// Decodes the text written to it chunk by chunk. FDecoder carries partial groups from one write to
// the next, and close flushes the last one.
TBase64DecodingStream::TBase64DecodingStream(QIODevice* target) : FTarget(target) {
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TBase64DecodingStream::~TBase64DecodingStream() {
    close();
}

void TBase64DecodingStream::close() {
    // The isOpen check means the partial group is flushed only once, even when the destructor
    // closes again.
    if (isOpen()) {
        // Finish writes at most three bytes, through FlushGroup.
        char last[3];
        const qsizetype n = FDecoder.Finish(last);
        if (n > 0 && FTarget)
            FTarget->write(last, n);
    }
    QIODevice::close();
}

qint64 TBase64DecodingStream::writeData(const char* data, qint64 count) {
    if (count < 0)
        return -1;
    // Resized on every write to the largest output this chunk can produce.
    FBuffer.resize(Base64Decoder::MaxOutput(count));
    const qsizetype n = FDecoder.Decode(data, count, FBuffer.data());
    if (n > 0 && FTarget)
        FTarget->write(FBuffer.constData(), n);
    return n;
}

bool TBase64DecodingStream::seek(qint64) {
    setErrorString(QStringLiteral("Invalid stream operation"));
    return false;
}

qint64 TBase64DecodingStream::readData(char*, qint64) {
    setErrorString(QStringLiteral("Invalid stream operation"));
    return -1;
}

QByteArray DecodeQuotedPrintable(QByteArrayView text) {
    return DecodeQPToArray(text, false);
}

QByteArray DecodeQEncoding(QByteArrayView text) {
    return DecodeQPToArray(text, true);
}

// Finds the next "=?charset?X?text?=" at or after from. For "a =?utf-8?Q?x?= b", Begin is 2 and
// End is 15 (just past "?="), Charset is "utf-8", Encoding is 'Q' and Text is "x".
bool FindEncodedWord(QByteArrayView value, qsizetype from, EncodedWord& word) {
    const char* const base = value.data();
    const char* const end = base + value.size();
    const char* start = FindBytes(base + from, end, '=', '?');
    if (!start)
        return false;
    const char* charsetEnd =
        static_cast<const char*>(std::memchr(start + 2, '?', static_cast<size_t>(end - start - 2)));
    // The encoding must be exactly one character between two "?".
    if (!charsetEnd || end - charsetEnd < 3 || charsetEnd[2] != '?')
        return false;
    const char* text = charsetEnd + 3;
    const char* close = FindBytes(text, end, '?', '=');
    if (!close)
        return false;
    word.Begin = start - base;
    word.End = close + 2 - base;
    word.Charset = QByteArrayView(start + 2, charsetEnd - start - 2);
    // An RFC 2231 language suffix ("utf-8*en") is not part of the charset's name.
    if (const qsizetype star = word.Charset.indexOf('*'); star >= 0)
        word.Charset = word.Charset.first(star);
    const char letter = charsetEnd[1];
    // Only ASCII lower-case letters are raised, so 'q' and 'b' match the tests in DecodeWordText.
    word.Encoding = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    word.Text = QByteArrayView(text, close - text);
    return true;
}

// Returns the raw decoded bytes, not converted from the word's charset. An encoding letter other
// than Q or B gives an empty result.
QByteArray DecodeWordText(const EncodedWord& word) {
    if (word.Encoding == 'Q')
        return DecodeQEncoding(word.Text);
    if (word.Encoding == 'B')
        return DecodeBase64(word.Text);
    return {};
}

// Empty text also counts as folding space.
bool IsFoldingSpace(QByteArrayView text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// Plain runs are appended unchanged and each encoded word is replaced by its decoded bytes. No
// charset conversion happens here.
QByteArray DecodeEncodedWords(QByteArrayView value) {
    QByteArray result;
    ForEachEncodedWord(
        value, [&](QByteArrayView text) { result.append(text); },
        [&](const EncodedWord& word) { result.append(DecodeWordText(word)); });
    return result;
}

void UUDecodeLines(const QByteArrayList& lines, QIODevice& target) {
    target.write(UUDecodeLines(lines));
}

// lines[0] is taken to be the "begin" line and skipped. Decoding stops at an empty line, "end",
// "`", or a character outside space to '`'. For example, "#0V%T" has length character '#', which
// means 3, and values 16, 54, 5 and 52, which give "Cat".
QByteArray UUDecodeLines(const QByteArrayList& lines) {
    QByteArray result;
    const auto value = [](char c) {
        // The mask makes '`' (96 - 32 = 64) mean 0, the same as a space.
        return (static_cast<unsigned char>(c) - 32) & 63;
    };
    const auto valid = [](char c) {
        return c >= ' ' && c <= '`';
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty() || line == "end" || line == "`")
            break;
        if (!valid(line.at(0)))
            break;
        // The count is capped at 45 bytes and the characters read at 60, so an overstated length
        // cannot read past one line's worth.
        const int count = qMin(value(line.at(0)), 45);
        const qsizetype available = qMin<qsizetype>(line.size() - 1, 60);
        std::uint32_t bits = 0;
        int bitCount = 0;
        int produced = 0;
        bool bad = false;
        for (qsizetype k = 1; k <= available && produced < count; ++k) {
            const char c = line.at(k);
            if (!valid(c)) {
                bad = true;
                break;
            }
            // The mask keeps only the last 24 bits, which is more than the at most 14 that are
            // pending, so the shift never overflows.
            bits = ((bits << 6) | static_cast<std::uint32_t>(value(c))) & 0xFFFFFFu;
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                result.append(static_cast<char>((bits >> bitCount) & 0xFF));
                ++produced;
            }
        }
        if (bad)
            break;
    }
    return result;
}
