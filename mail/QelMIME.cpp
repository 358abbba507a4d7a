// SPDX-License-Identifier: GPL-3.0-or-later
// Header lookup and parameters, addresses, dates, message ids, boundaries and small text functions of mail.
#include "mail/QelMIME.h"

#include "mail/AddressList.h"

#include <QHash>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

// Line breaks count as blanks here, so trimming also drops the CR that ends a line read with CR
// LF.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trims blanks from both ends without copying: the result views the same bytes, and an empty or
// all-blank view gives an empty one.
QByteArrayView TrimmedView(QByteArrayView v) {
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Case-insensitive prefix test; a line shorter than the key never matches, and an empty key
// matches every line.
bool StartsWithNoCase(QByteArrayView line, QByteArrayView key) {
    return line.size() >= key.size() && qstrnicmp(line.data(), key.size(), key.data(), key.size()) == 0;
}

// Decodes "%XY" pairs; a "%" not followed by two hex digits, as in "100%", is kept as it stands.
QByteArray PercentDecoded(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out.append(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// Name views the parsed line and is valid only while that line lives; Value is owned because
// unquoting changes its bytes.
struct RawParameter {
    QByteArrayView Name;
    QByteArray Value;
};

// Splits "type/subtype; a=b; c="d;e"" into its parameters; quoted values lose their quotes and escapes.
QList<RawParameter> SplitParameters(QByteArrayView line) {
    // Parsing starts at the first ";", so the type before it is never taken for a parameter; a
    // line with no ";" gives an empty list.
    QList<RawParameter> result;
    qsizetype i = line.indexOf(';');
    if (i < 0)
        return result;
    const qsizetype n = line.size();
    while (i < n) {
        // Runs of ";" and blanks are skipped, so ";;" yields no empty parameter.
        while (i < n && (line[i] == ';' || IsBlank(line[i])))
            ++i;
        const qsizetype nameStart = i;
        // A name with no "=", as in "; flag;", gives a parameter whose Value stays null.
        while (i < n && line[i] != '=' && line[i] != ';')
            ++i;
        RawParameter p;
        p.Name = TrimmedView(line.sliced(nameStart, i - nameStart));
        if (i < n && line[i] == '=') {
            ++i;
            while (i < n && IsBlank(line[i]))
                ++i;
            // Inside quotes a backslash takes the next byte literally, and a ";" does not end the
            // value.
            if (i < n && line[i] == '"') {
                ++i;
                while (i < n && line[i] != '"') {
                    if (line[i] == '\\' && i + 1 < n)
                        ++i;
                    p.Value.append(line[i++]);
                }
                // Steps over the closing quote; any bytes after it up to the next ";" are
                // discarded.
                ++i; // closing quote
                while (i < n && line[i] != ';')
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && line[i] != ';')
                    ++i;
                p.Value = TrimmedView(line.sliced(valueStart, i - valueStart)).toByteArray();
            }
        }
        // Entries with an empty name, such as "=x", are dropped.
        if (!p.Name.isEmpty())
            result.append(p);
    }
    return result;
}

// "charset'language'percent-encoded" of an extended value.
QByteArray ExtendedValue(QByteArrayView value, QByteArray* charset) {
    // With two apostrophes, "utf-8'en'a%20b" sets charset to "utf-8", drops the language and gives
    // "a b". Without them, the whole value is percent-decoded and charset is left untouched.
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0)
        return PercentDecoded(value);
    if (charset)
        *charset = value.first(first).toByteArray();
    return PercentDecoded(value.sliced(second + 1));
}

// Empty text is rejected, so an empty index or octet never passes as a number.
bool DigitsOnly(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

namespace header {

// Skips leading blank lines, then takes lines up to the next blank one, so only the first header
// block is searched; no lines give an empty block.
QList<QByteArrayView> Block(const QList<QByteArrayView>& lines) {
    qsizetype first = 0;
    while (first < lines.size() && TrimmedView(lines.at(first)).isEmpty())
        ++first;
    qsizetype last = first;
    while (last < lines.size() && !TrimmedView(lines.at(last)).isEmpty())
        ++last;
    return lines.mid(first, last - first);
}

QByteArray Find(const QList<QByteArrayView>& lines, QByteArrayView key) {
    return FindInBlock(Block(lines), key);
}

// Matching is by prefix, so the key must carry its own separator to avoid matching longer field
// names. Only the first matching line counts; continuation lines starting with a blank or tab are
// appended trimmed after one space. The result keeps the key; a miss gives a null array.
QByteArray FindInBlock(const QList<QByteArrayView>& block, QByteArrayView key) {
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (!StartsWithNoCase(block.at(i), key))
            continue;
        QByteArray found = block.at(i).toByteArray();
        if (found.endsWith('\r'))
            found.chop(1);
        for (++i; i < block.size() && (block.at(i).startsWith(' ') || block.at(i).startsWith('\t')); ++i) {
            found.append(' ');
            found.append(TrimmedView(block.at(i)));
        }
        return found;
    }
    return {};
}

// The views refer to the caller's lines, which outlive this call.
QByteArray Find(const QByteArrayList& lines, QByteArrayView key) {
    QList<QByteArrayView> views;
    views.reserve(lines.size());
    for (const QByteArray& line : lines)
        views.append(line);
    return Find(views, key);
}

QByteArray Find(const TTextLines& lines, QByteArrayView key) {
    return Find(lines.toViews(), key);
}

// With key "Content-Type:" and structured set, "Content-Type: text/plain; charset=x" gives
// "text/plain". The key is stripped only when the line starts with it.
QByteArray Value(QByteArrayView foundLine, QByteArrayView key, bool structured) {
    QByteArrayView value = foundLine;
    if (StartsWithNoCase(foundLine, key))
        value = foundLine.sliced(key.size());
    value = TrimmedView(value);
    if (structured) {
        if (const qsizetype semicolon = value.indexOf(';'); semicolon >= 0)
            value = TrimmedView(value.first(semicolon));
    }
    return value.toByteArray();
}

// Numbered sections (name*0, name*1, ...) take precedence over an extended "name*", which takes
// precedence over a plain "name". charset is cleared first, so it stays empty unless an extended
// value sets it.
QByteArray Parameter(QByteArrayView foundLine, QByteArrayView name, QByteArray* charset) {
    if (charset)
        charset->clear();
    QByteArray plain;
    QByteArray extended;
    bool hasExtended = false;
    std::map<int, std::pair<QByteArray, bool>> sections; // index -> (value, percent-encoded)
    for (const RawParameter& p : SplitParameters(foundLine)) {
        // Prefix match; a longer name such as "names" leaves a rest that fits no branch below and
        // is ignored.
        if (!StartsWithNoCase(p.Name, name))
            continue;
        const QByteArrayView rest = p.Name.sliced(name.size());
        if (rest.isEmpty()) {
            // The first plain value wins. A name with no value becomes an empty but non-null
            // array, so it still blocks later duplicates.
            if (plain.isNull())
                plain = p.Value.isNull() ? QByteArray("") : p.Value;
        } else if (rest == "*") {
            // Each further "name*" replaces the previous one, so the last one wins.
            hasExtended = true;
            extended = ExtendedValue(p.Value, charset);
        } else if (rest.startsWith('*')) {
            // A trailing "*" marks a percent-encoded section. emplace keeps the first of duplicate
            // indexes, and at most three digits admit indexes 0 to 999.
            QByteArrayView index = rest.sliced(1);
            const bool encoded = index.endsWith('*');
            if (encoded)
                index.chop(1);
            // More sections than any real name needs are ignored.
            if (DigitsOnly(index) && index.size() <= 3)
                sections.emplace(index.toInt(), std::make_pair(p.Value, encoded));
        }
    }
    // Joining needs section 0 and stops at the first gap: sections 0, 1 and 3 give the text of 0
    // and 1. Only section 0 carries charset'language'; later encoded sections are only
    // percent-decoded.
    if (!sections.empty() && sections.begin()->first == 0) {
        QByteArray joined;
        int expected = 0;
        for (const auto& [index, section] : sections) {
            if (index != expected++)
                break;
            if (!section.second)
                joined.append(section.first);
            else if (index == 0)
                joined.append(ExtendedValue(section.first, charset));
            else
                joined.append(PercentDecoded(section.first));
        }
        return joined;
    }
    if (hasExtended)
        return extended;
    return plain;
}

} // namespace header

QByteArray BareAddress(QByteArrayView address, bool wrap) {
    // Comments go first, from left to right, while a "(" is followed by a ")".
    QByteArray text;
    qsizetype i = 0;
    while (true) {
        const qsizetype open = address.indexOf('(', i);
        // The ")" is searched from i, not from the "(": a ")" that comes first ends the loop and
        // leaves the rest as it is.
        const qsizetype close = address.indexOf(')', i);
        if (open < 0 || close < 0 || close < open)
            break;
        text.append(address.sliced(i, open - i));
        i = close + 1;
    }
    text.append(address.sliced(i));
    text = text.trimmed();
    const qsizetype lt = text.indexOf('<');
    const qsizetype gt = text.indexOf('>');
    if (lt >= 0 && gt >= 0)
        text = gt > lt ? text.mid(lt + 1, gt - lt - 1) : QByteArray();
    return wrap ? '<' + text + '>' : text;
}

// Removes the first "<...>", then prefers a parenthesised comment as the name, so "a@b (Ann)"
// gives "Ann". Every single and double quote is removed, so "\"Ann\" <a@b>" also gives "Ann".
QByteArray DisplayName(QByteArrayView address, bool wrap) {
    QByteArray text = address.toByteArray();
    const qsizetype lt = text.indexOf('<');
    const qsizetype gt = text.indexOf('>');
    if (lt >= 0 && gt > lt)
        text.remove(lt, gt - lt + 1);
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.indexOf(')');
    if (open >= 0 && close >= 0)
        text = close > open ? text.mid(open + 1, close - open - 1) : QByteArray();
    text.replace('"', QByteArrayView()).replace('\'', QByteArrayView());
    text = text.trimmed();
    return wrap ? '"' + text + '"' : text;
}

// Each address is shown as "name" <address>. Encoded words in the name are decoded to bytes
// without applying their charset, and an address with no name uses the address itself as its name.
QByteArray DisplayAddressList(QByteArrayView value) {
    QByteArrayList shown;
    for (const mail::MailAddress& address : mail::ParseAddressList(value)) {
        const QByteArray name = address.Name.isEmpty() ? address.Address : DecodeEncodedWords(address.Name);
        shown.append('"' + name + "\" <" + address.Address + '>');
    }
    return shown.join(", ");
}

// Only the addresses are kept, lower-cased so that comparisons ignore case.
QByteArrayList RecipientList(QByteArrayView value) {
    QByteArrayList result;
    for (const mail::MailAddress& address : mail::ParseAddressList(value))
        result.append(address.Address.toLower());
    return result;
}

// Pads on the left only; a number wider than width is not cut.
QByteArray ZeroPad(qint64 n, int width) {
    QByteArray text = QByteArray::number(n);
    while (text.size() < width)
        text.prepend('0');
    return text;
}

// Seconds are truncated to whole minutes: 19800 gives 330 minutes, which is "+0530", and -12600
// gives "-0330".
QByteArray TimeZoneText(int offsetSeconds) {
    const int minutes = offsetSeconds / 60;
    if (minutes == 0)
        return "+0000";
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return (minutes > 0 ? "+" : "-") + ZeroPad(magnitude / 60, 2) + ZeroPad(magnitude % 60, 2);
}

QByteArray TimeZoneText() {
    return TimeZoneText(QDateTime::currentDateTime().offsetFromUtc());
}

// QDate numbers Monday 1 through Sunday 7; (n + 6) % 7 maps 1 to "Mon" and 7 to "Sun". Names are
// English whatever the locale. The day of month is not padded, while the time fields get two
// digits each.
QByteArray RfcDate(const QDateTime& t) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.date();
    const QTime time = t.time();
    QByteArray text = days[(d.dayOfWeek() + 6) % 7];
    text += ", " + QByteArray::number(d.day()) + ' ' + months[d.month() - 1] + ' ' + QByteArray::number(d.year());
    text += ' ' + ZeroPad(time.hour(), 2) + ':' + ZeroPad(time.minute(), 2) + ':' + ZeroPad(time.second(), 2);
    return text + ' ' + TimeZoneText(t.offsetFromUtc());
}

namespace {
// bounded(k) gives 0 to k-1, so k = last - 'a' + 1 makes last itself reachable: letters run from
// 'a' through last.
QByteArray RandomLetters(int count, char last) {
    QByteArray letters;
    for (int i = 0; i < count; ++i)
        letters.append(static_cast<char>('a' + QRandomGenerator::global()->bounded(last - 'a' + 1)));
    return letters;
}
} // namespace

// The id has the form "<QEL.yyyy.MM.dd." followed by eight letters from a to t, then "@host>".
QByteArray NewMessageId(QByteArrayView host) {
    return "<QEL." + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd.")).toLatin1() + RandomLetters(8, 't') +
           '@' + host.toByteArray() + '>';
}

// Twelve random letters from a to y follow the fixed prefix.
QByteArray NewBoundary() {
    return "--_QEL_bound_" + RandomLetters(12, 'y');
}

namespace {

// The MIME database matches a name against every glob it knows, each call anew (several microseconds, tens
// in a debug build); a message of many parts asks about the same few extensions again and again. Parsing
// runs on worker threads, so the answers are shared under a lock. Extensions come from mail: the table is
// bounded, and a long or late extension is looked up each time instead.
class ExtensionTypes {
public:
    // A hit is served under the shared lock. A miss looks up without any lock, so two threads may
    // both look up one extension and insert the same answer.
    QString TypeOf(const QString& extension) {
        {
            const std::shared_lock lock(FLock);
            if (const auto found = FTypes.constFind(extension); found != FTypes.cend())
                return found.value();
        }
        const QString type = Lookup(extension);
        // Extensions longer than MaxExtension are never cached, and once MaxEntries are stored new
        // ones are looked up each time.
        if (extension.size() <= MaxExtension) {
            const std::unique_lock lock(FLock);
            if (FTypes.size() < MaxEntries)
                FTypes.insert(extension, type);
        }
        return type;
    }

private:
    static constexpr qsizetype MaxExtension = 32;
    static constexpr qsizetype MaxEntries = 1024;

    // The function-local database is built once, on first use, and is then shared by every caller.
    static QString Lookup(const QString& extension) {
        static const QMimeDatabase database;
        // A neutral base name: no glob of the database that is not "*.ext" matches it.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        // Qt's default type stands for "unknown"; it is reported as application/octet-stream.
        if (!type.isValid() || type.isDefault())
            return QStringLiteral("application/octet-stream");
        return type.name();
    }

    std::shared_mutex FLock;
    QHash<QString, QString> FTypes;
};

} // namespace

QString ContentTypeOf(const QString& fileName) {
    // Names come from messages and may hold NUL and other control characters, which make the MIME
    // database of Qt 6.4 read out of bounds; they carry no type, so they are dropped first.
    const auto control = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    };
    QString name = fileName;
    if (std::any_of(name.cbegin(), name.cend(), control))
        name.removeIf(control);
    // Types are registered for extensions, matched without regard to case: the rest of the name does not
    // count, so that two names of one extension never get two types.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == name.size())
        return QStringLiteral("application/octet-stream");
    static ExtensionTypes types;
    // Lower-casing lets "A.PDF" and "b.pdf" share one cache entry.
    return types.TypeOf(name.sliced(dot + 1).toLower());
}

// Returns the n-th word (counting from 1) as a decimal int, so "+OK 12 3456" with n 2 gives 12.
// Only spaces separate words, and n of 1 or less reads the first word. A missing word or one that
// is not a number gives defaultValue.
int WordAsInt(QByteArrayView text, int n, int defaultValue) {
    QByteArrayView rest = TrimmedView(text);
    for (int skipped = 1; skipped < n; ++skipped) {
        const qsizetype blank = rest.indexOf(' ');
        if (blank < 0)
            return defaultValue;
        // The slice starts at the blank itself; the loop below strips it together with any further
        // spaces.
        rest = rest.sliced(blank);
        while (!rest.isEmpty() && rest.front() == ' ')
            rest = rest.sliced(1);
    }
    const qsizetype blank = rest.indexOf(' ');
    const QByteArrayView word = blank < 0 ? rest : rest.first(blank);
    bool ok = false;
    const int value = word.toByteArray().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

// Exactly four dot-separated decimal parts, each at most 255. "1.2.3" fails, and "1.2.3.4.5" fails
// because its last part "4.5" is not digits only.
bool IsDottedIP(QByteArrayView text) {
    const auto octet = [](QByteArrayView part) {
        // Up to five digits are accepted, so a zero-padded part such as "00255" still counts.
        return DigitsOnly(part) && part.size() <= 5 && part.toInt() <= 255;
    };
    QByteArrayView rest = text;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf('.');
        if (dot < 0 || !octet(rest.first(dot)))
            return false;
        rest = rest.sliced(dot + 1);
    }
    return octet(rest);
}
