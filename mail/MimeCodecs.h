// SPDX-License-Identifier: GPL-3.0-or-later
// Transfer-encoding codecs on bytes: base64 streams, quoted-printable, uuencode and RFC 2047 encoded words.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QIODevice>

// Incremental base64 decoder: a group of four characters may be split across calls. CR, LF and every other
// character outside the alphabet are skipped, so MIME-wrapped text decodes as if it had no line breaks.
// A group holding "=" ends the data: nothing after it is decoded.
class Base64Decoder {
public:
    // Worst case of what Decode writes for n input characters (it may write one byte past its result).
    static constexpr qsizetype MaxOutput(qsizetype n) { return (n + 4) / 4 * 3 + 4; }
    // Decodes n characters into out, which must hold MaxOutput(n) bytes; returns the bytes produced. out may
    // lie in the same block at or before in (decoding in place): the output never overtakes the input.
    qsizetype Decode(const char* in, qsizetype n, char* out);
    // Ends the data: an incomplete last group gives the whole bytes it carries (two characters one byte,
    // three characters two). out must hold 3 bytes; returns the bytes produced.
    qsizetype Finish(char* out);
    // Characters of an incomplete group waiting for the next call.
    int Pending() const { return FCount; }

private:
    qsizetype FlushGroup(char* out);

    char FGroup[4] = {};
    int FCount = 0;
    bool FDone = false;
};

// Whole-buffer decoding: what a decoding stream gives for these bytes written at once.
QByteArray DecodeBase64(QByteArrayView text);
// Base64 in lines of 76 characters separated by CR LF, the last line padded and not terminated.
QByteArray EncodeBase64Lines(QByteArrayView data);

// Write-only stream that base64-encodes into a target it does not own; the padding is written on close.
class TBase64EncodingStream : public QIODevice {
public:
    explicit TBase64EncodingStream(QIODevice* target);
    ~TBase64EncodingStream() override;
    void close() override;
    qint64 pos() const override { return FOutput; }
    qint64 size() const override { return FOutput; }
    bool seek(qint64 position) override;
    bool isSequential() const override { return true; }
    qint64 BytesWritten() const { return FTotal; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 count) override;

private:
    void Put(QByteArrayView text);

    QIODevice* FTarget;
    QByteArray FBuffer;
    qint64 FTotal = 0;
    qint64 FOutput = 0;
    bool FFinished = false;
};

// Write-only stream that decodes base64 text into a target it does not own. A write returns the number of bytes
// it put out; an incomplete group is kept for the next write, and on close gives the bytes it carries.
class TBase64DecodingStream : public QIODevice {
public:
    explicit TBase64DecodingStream(QIODevice* target);
    ~TBase64DecodingStream() override;
    void close() override;
    bool seek(qint64 position) override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 count) override;

private:
    QIODevice* FTarget;
    Base64Decoder FDecoder;
    QByteArray FBuffer;
};

// The value of one hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Body quoted-printable: "=XY" gives the byte, "=" before a line end is a soft break, anything else is kept.
QByteArray DecodeQuotedPrintable(QByteArrayView text);
// The same into out, which must hold text.size() bytes; returns the bytes written.
qsizetype DecodeQuotedPrintableInto(QByteArrayView text, char* out, bool underscoreIsBlank = false);
// The "Q" form of an encoded word: quoted-printable where an underscore stands for a blank.
QByteArray DecodeQEncoding(QByteArrayView text);

// One RFC 2047 encoded word found in a header value.
struct EncodedWord {
    qsizetype Begin = 0; // offset of "=?"
    qsizetype End = 0;   // offset just past "?="
    QByteArrayView Charset;
    char Encoding = 0; // upper-cased letter
    QByteArrayView Text;
};

// Finds the next complete encoded word at or after from; false when there is none.
bool FindEncodedWord(QByteArrayView value, qsizetype from, EncodedWord& word);
// Decodes the text of a word by its letter; an unknown letter gives nothing.
QByteArray DecodeWordText(const EncodedWord& word);
// True when only blanks, tabs and line breaks lie between two encoded words (such space is not displayed).
bool IsFoldingSpace(QByteArrayView text);

// Walks a header value from left to right: each run of plain text goes to onText and each encoded word to
// onWord, in order. Space that only folds two adjacent words apart is passed over, and what a word decodes
// to is never searched again for words.
template <typename OnText, typename OnWord>
void ForEachEncodedWord(QByteArrayView value, OnText&& onText, OnWord&& onWord) {
    qsizetype from = 0;
    bool afterWord = false;
    EncodedWord word;
    while (FindEncodedWord(value, from, word)) {
        const QByteArrayView between = value.sliced(from, word.Begin - from);
        if (!(afterWord && IsFoldingSpace(between)))
            onText(between);
        onWord(word);
        from = word.End;
        afterWord = true;
    }
    onText(value.sliced(from));
}

// Header value with every encoded word replaced by its bytes; the charset is not applied.
QByteArray DecodeEncodedWords(QByteArrayView value);

// Uudecodes a block whose first line is its begin line. A line is read only as far as it goes; a character
// outside the alphabet ends the block.
QByteArray UUDecodeLines(const QByteArrayList& lines);
void UUDecodeLines(const QByteArrayList& lines, QIODevice& target);
