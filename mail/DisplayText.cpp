// SPDX-License-Identifier: GPL-3.0-or-later
// Turning message bytes into Unicode for display, by the charset the message names.
#include "mail/DisplayText.h"

#include "mail/AddressList.h"
#include "mail/QelMIME.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Charset names come from the message: only plain names reach the converter.
QByteArray CleanCharsetName(QByteArrayView charset) {
    QByteArray name = charset.trimmed().toByteArray().toLower();
    if (name.size() > 40)
        return {};
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                           c == ':' || c == '+';
        if (!plain)
            return {};
    }
    return name;
}

bool DecodeUtf8(QByteArrayView bytes, QString& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// iconv into UTF-8; an unmappable byte becomes U+FFFD and the conversion goes on after it.
bool DecodeWithIconv(QByteArrayView bytes, const QByteArray& charset, QString& text) {
    iconv_t cd = iconv_open("UTF-8", charset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray out;
    out.reserve(bytes.size() * 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (true) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = inLeft ? iconv(cd, &in, &inLeft, &o, &outLeft) : iconv(cd, nullptr, nullptr, &o, &outLeft);
        out.append(buffer, o - buffer);
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated sequence at the end): mark it and skip one byte.
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        if (inLeft == 0)
            break;
    }
    iconv_close(cd);
    text = QString::fromUtf8(out);
    return true;
}

bool IsAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString Fallback(QByteArrayView bytes) {
    // Most header text is plain ASCII, which reads the same in both guesses.
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QString text;
    if (DecodeUtf8(bytes, text))
        return text;
    if (DecodeWithIconv(bytes, "WINDOWS-1252", text))
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

QString DisplayText(QByteArrayView bytes, QByteArrayView charset) {
    QByteArray name = CleanCharsetName(charset);
    // US-ASCII labels are often wrong about 8-bit text, so such text is guessed like unlabelled text.
    if (name.isEmpty() || name == "us-ascii" || name == "ascii")
        return Fallback(bytes);
    if (name == "utf-8" || name == "utf8") {
        QString text;
        DecodeUtf8(bytes, text);
        return text;
    }
    // Mail labelled Latin-1 often holds windows-1252 punctuation, which Latin-1 would turn into control codes.
    if (name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1")
        name = "windows-1252";
    QString text;
    if (DecodeWithIconv(bytes, name, text))
        return text;
    return Fallback(bytes);
}

QString DecodeHeaderText(QByteArrayView value) {
    // Mailers split a long text into words by bytes, so one character may lie across two words: the bytes
    // of adjacent words of one charset are converted together.
    QString result;
    QByteArray pending;
    QByteArrayView pendingCharset;
    const auto flush = [&] {
        if (!pending.isEmpty())
            result += DisplayText(pending, pendingCharset);
        pending.clear();
    };
    ForEachEncodedWord(
        value,
        [&](QByteArrayView text) {
            flush();
            result += DisplayText(text);
        },
        [&](const EncodedWord& word) {
            if (word.Charset.compare(pendingCharset, Qt::CaseInsensitive) != 0)
                flush();
            pendingCharset = word.Charset;
            pending += DecodeWordText(word);
        });
    flush();
    return result;
}

QString DisplayAddressListText(QByteArrayView value) {
    // Each name is decoded alone, so that every encoded word keeps its own charset.
    QStringList shown;
    for (const mail::MailAddress& address : mail::ParseAddressList(value)) {
        const QString bare = DisplayText(address.Address);
        const QString name = address.Name.isEmpty() ? bare : address.NameText();
        shown.append(u'"' + name + QStringLiteral("\" <") + bare + u'>');
    }
    return shown.join(QStringLiteral(", "));
}

QString WithoutFormatCharacters(const QString& text) {
    // The first format character is U+00AD; most names hold nothing that high.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0xAD; }))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (QChar::category(c) != QChar::Other_Format)
            result.append(QStringView(text).sliced(i, units));
        i += units;
    }
    return result;
}
