// SPDX-License-Identifier: GPL-3.0-or-later
// RFC 5322 address lists: the one parser every reader of To, Cc, From and Reply-To values and of recipient
// fields typed by users goes through, and the ways its addresses are written back.
#include "mail/AddressList.h"

#include "mail/DisplayText.h"
#include "mail/HeaderEncoding.h"

namespace mail {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Ends a word of a phrase or of an address written without angle brackets.
bool EndsWord(char c) {
    return IsBlank(c) || QByteArrayView("\"(),;:<>").contains(c);
}

// Collects one mailbox from its tokens, then hands it over at a "," or ";" or the end.
class MailboxBuilder {
public:
    explicit MailboxBuilder(QList<MailAddress>& out) : FOut(out) {}

    void Word(const QByteArray& shown, QByteArrayView written) {
        if (!FPhrase.isEmpty())
            FPhrase += ' ';
        FPhrase += shown;
        FSpec += written;
    }
    void Comment(const QByteArray& text) {
        if (!FHasComment)
            FComment = text.trimmed();
        FHasComment = true;
    }
    void Angle(QByteArrayView text) {
        QByteArray address = text.toByteArray();
        address.removeIf([](char c) { return IsBlank(c); });
        // An obsolete source route ("@relay:user@host") leads to the same mailbox.
        if (address.startsWith('@') && address.contains(':'))
            address = address.mid(address.lastIndexOf(':') + 1);
        FAngle = address;
        FHasAngle = true;
    }
    // A group's name is no mailbox.
    void DropPhrase() {
        FPhrase.clear();
        FSpec.clear();
    }
    bool HasAngle() const { return FHasAngle; }

    void End() {
        MailAddress address;
        if (FHasAngle) {
            address.Address = FAngle;
            address.Name = FPhrase.isEmpty() ? FComment : FPhrase;
        } else {
            address.Address = FSpec;
            address.Name = FComment;
        }
        if (!address.Address.isEmpty())
            FOut << address;
        FPhrase.clear();
        FSpec.clear();
        FAngle.clear();
        FComment.clear();
        FHasAngle = false;
        FHasComment = false;
    }

private:
    QList<MailAddress>& FOut;
    QByteArray FPhrase;
    QByteArray FSpec;
    QByteArray FAngle;
    QByteArray FComment;
    bool FHasAngle = false;
    bool FHasComment = false;
};

// The quoted string that opens at `at`: its text without quotes and escapes; `at` moves past it.
QByteArray QuotedText(QByteArrayView value, qsizetype& at) {
    QByteArray text;
    qsizetype i = at + 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    at = std::min(i + 1, value.size());
    return text;
}

// The comment that opens at `at`, nested comments included; `at` moves past it.
QByteArray CommentText(QByteArrayView value, qsizetype& at) {
    QByteArray text;
    int depth = 0;
    qsizetype i = at;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
            continue;
        }
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0)
            break;
        text += c;
    }
    at = std::min(i + 1, value.size());
    return text;
}

// The word that begins at `at` (a domain literal in brackets stays whole); `at` moves past it.
QByteArrayView WordAt(QByteArrayView value, qsizetype& at) {
    qsizetype i = at;
    while (i < value.size() && !EndsWord(value[i])) {
        if (value[i] == '[') {
            const qsizetype close = value.indexOf(']', i);
            i = close < 0 ? value.size() : close + 1;
            continue;
        }
        ++i;
    }
    const QByteArrayView word = value.sliced(at, i - at);
    at = i;
    return word;
}

} // namespace

QString MailAddress::NameText() const {
    return DecodeHeaderText(Name).trimmed();
}

QList<MailAddress> ParseAddressList(QByteArrayView value) {
    QList<MailAddress> out;
    MailboxBuilder mailbox(out);
    bool inGroup = false;
    qsizetype i = 0;
    while (i < value.size()) {
        const char c = value[i];
        // A closing bracket or parenthesis with nothing open is read past.
        if (IsBlank(c) || c == '>' || c == ')') {
            ++i;
        } else if (c == '"') {
            const qsizetype start = i;
            const QByteArray text = QuotedText(value, i);
            mailbox.Word(text, value.sliced(start, i - start));
        } else if (c == '(') {
            mailbox.Comment(CommentText(value, i));
        } else if (c == '<') {
            const qsizetype close = value.indexOf('>', i);
            const qsizetype end = close < 0 ? value.size() : close;
            mailbox.Angle(value.sliced(i + 1, end - i - 1));
            i = end;
        } else if (c == ':') {
            // "name:" opens a group; a colon anywhere else is read past.
            if (!inGroup && !mailbox.HasAngle()) {
                inGroup = true;
                mailbox.DropPhrase();
            }
            ++i;
        } else if (c == ',' || c == ';') {
            mailbox.End();
            if (c == ';')
                inGroup = false;
            ++i;
        } else {
            const QByteArrayView word = WordAt(value, i);
            mailbox.Word(word.toByteArray(), word);
        }
    }
    mailbox.End();
    return out;
}

QByteArray AllHeaderValues(const QList<QByteArrayView>& headerLines, QByteArrayView key) {
    QByteArrayList values;
    for (qsizetype i = 0; i < headerLines.size(); ++i) {
        const QByteArrayView line = headerLines[i];
        if (line.trimmed().isEmpty())
            break;
        if (line.size() < key.size() || qstrnicmp(line.data(), key.size(), key.data(), key.size()) != 0)
            continue;
        QByteArray value = line.sliced(key.size()).trimmed().toByteArray();
        while (i + 1 < headerLines.size() &&
               (headerLines[i + 1].startsWith(' ') || headerLines[i + 1].startsWith('\t'))) {
            value += ' ';
            value += headerLines[++i].trimmed();
        }
        values << value;
    }
    return values.isEmpty() ? QByteArray() : values.join(", ");
}

QByteArray AllHeaderValues(const TTextLines& headerLines, QByteArrayView key) {
    return AllHeaderValues(headerLines.toViews(), key);
}

QString AddressText(const MailAddress& address) {
    const QString name = address.NameText();
    const QString bare = DisplayText(address.Address);
    if (name.isEmpty())
        return bare;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    const bool quote = std::any_of(name.begin(), name.end(), [](QChar c) { return specials.contains(c); });
    if (!quote)
        return name + QStringLiteral(" <") + bare + u'>';
    QString escaped = name;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + QStringLiteral("\" <") + bare + u'>';
}

QString AddressListText(const QList<MailAddress>& addresses) {
    QStringList texts;
    for (const MailAddress& address : addresses)
        texts << AddressText(address);
    return texts.join(QStringLiteral(", "));
}

QByteArrayList AddressHeader(const QByteArray& name, const QList<MailAddress>& addresses) {
    QByteArrayList items;
    for (const MailAddress& address : addresses) {
        const QByteArray shown = address.NameText().toUtf8();
        if (shown.isEmpty())
            items << address.Address;
        else
            items << Phrase(shown, QByteArrayLiteral("UTF-8")) + " <" + address.Address + '>';
    }
    return FoldedList(name, items);
}

} // namespace mail
