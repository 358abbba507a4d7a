// Turning message bytes into Unicode for display, by the charset the message names.
#include "mail/DisplayText.h"

#include "mail/AddressList.h"
#include "mail/QelMIME.h"

#include <QStringDecoder>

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

QString Fallback(QByteArrayView bytes) {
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
    QString result;
    ForEachEncodedWord(
        value, [&](QByteArrayView text) { result += DisplayText(text); },
        [&](const EncodedWord& word) { result += DisplayText(DecodeWordText(word), word.Charset); });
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
