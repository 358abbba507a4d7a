// SPDX-License-Identifier: GPL-3.0-or-later
// Remote folder entries: the listing parsers (MLSD facts and Unix "ls -l" lines) and the size text of the lists.
#include "FtpListing.h"

#include <QStringDecoder>
#include <QTimeZone>
#include <array>

namespace ftp {

namespace {

// A word's span in the line, Start included and End not, so the word can be cut out with mid and
// the text after it can be found from End.
struct Token {
    qsizetype Start;
    qsizetype End;
};

// Blanks and tabs in any run count as one separator, and splitting stops after limit words, so the
// text past the last word stays whole in the line; "drwx 2 a b 4096 Jan 02 2023 my file" with
// limit 9 ends at the token "my".
QList<Token> Tokens(const QByteArray& line, qsizetype limit) {
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < line.size() && tokens.size() < limit) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        tokens.append({start, i});
    }
    return tokens;
}

// Returns 1 to 12 for an English month abbreviation in any case ("JAN" gives 1), 0 for any other
// text, which tells the caller the token is not the date.
int MonthOf(const QByteArray& text) {
    static const std::array<const char*, 12> names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    const QByteArray lower = text.toLower();
    for (int i = 0; i < 12; ++i)
        if (lower == names[static_cast<size_t>(i)])
            return i + 1;
    return 0;
}

// An empty text counts as not digits, so an empty day or size token is refused.
bool AllDigits(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "2023" or "13:45" after month and day; the time form means the most recent such date not after tomorrow.
QDateTime DateOf(int month, int day, const QByteArray& yearOrTime, const QDateTime& now) {
    // The year form gives midnight UTC; an impossible date such as Feb 30 gives an invalid value,
    // and the caller then tries the next position.
    if (AllDigits(yearOrTime)) {
        const QDate date(yearOrTime.toInt(), month, day);
        return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    const QTime time = QTime::fromString(QString::fromLatin1(yearOrTime), QStringLiteral("H:mm"));
    if (!time.isValid())
        return {};
    QDate date(now.date().year(), month, day);
    // A date after tomorrow is taken from the year before: with now 2024-01-10, "Dec 31 13:45"
    // would be 2024-12-31, later than 2024-01-11, so it becomes 2023-12-31.
    if (date.isValid() && date > now.date().addDays(1))
        date = QDate(now.date().year() - 1, month, day);
    return date.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

} // namespace

bool ParseUnixListLine(const QByteArray& line, const QDateTime& now, TFtpEntry& entry) {
    // Six words at least: mode, size, month, day, year or time, and the name's first word.
    const QList<Token> tokens = Tokens(line, 9);
    if (tokens.size() < 6)
        return false;
    const QByteArray mode = line.mid(tokens[0].Start, tokens[0].End - tokens[0].Start);
    // Ten mode characters with a known type letter first; "total 12" fails here.
    if (mode.size() < 10 || QByteArrayLiteral("-dlbcps").indexOf(mode[0]) < 0)
        return false;
    // The owner and group are not always both there: the date is found by its month, the size stands before it.
    for (qsizetype m = 2; m + 2 < tokens.size(); ++m) {
        const auto text = [&](qsizetype i) {
            return line.mid(tokens[i].Start, tokens[i].End - tokens[i].Start);
        };
        const int month = MonthOf(text(m));
        const QByteArray day = text(m + 1);
        if (month == 0 || !AllDigits(day) || !AllDigits(text(m - 1)))
            continue;
        const QDateTime when = DateOf(month, day.toInt(), text(m + 2), now);
        if (!when.isValid())
            continue;
        // The name is the rest of the line after one blank, so that blanks inside it are kept.
        QByteArray name = line.mid(tokens[m + 2].End + 1);
        // A line that ends right after the year or time has no name and is refused.
        if (name.isEmpty())
            return false;
        entry.IsLink = mode[0] == 'l';
        if (entry.IsLink) {
            const qsizetype arrow = name.indexOf(" -> ");
            // The name is cut at its first " -> "; a position of 0 leaves it whole.
            if (arrow > 0)
                name.truncate(arrow);
        }
        entry.Name = NameOfBytes(name, entry.RawName);
        entry.IsDirectory = mode[0] == 'd';
        bool ok = false;
        entry.Size = text(m - 1).toLongLong(&ok);
        // A size too large for qint64 fails the conversion and is shown as 0.
        if (!ok || entry.Size < 0)
            entry.Size = 0;
        entry.LastWrite = when;
        return true;
    }
    return false;
}

bool ParseMlsdLine(const QByteArray& line, TFtpEntry& entry) {
    // Only the first blank splits, so the name may hold blanks, semicolons and equals signs.
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0 || blank + 1 >= line.size())
        return false;
    // Cleared first, so no field of an earlier line survives in a reused entry.
    entry = TFtpEntry();
    entry.Name = NameOfBytes(line.mid(blank + 1), entry.RawName);
    QByteArray type;
    for (const QByteArray& fact : line.left(blank).split(';')) {
        const qsizetype equals = fact.indexOf('=');
        // A fact without "=" or with an empty key, such as the empty one after a trailing ";", is
        // skipped.
        if (equals <= 0)
            continue;
        const QByteArray key = fact.left(equals).toLower();
        const QByteArray value = fact.mid(equals + 1);
        if (key == "type")
            type = value.toLower();
        else if (key == "size" && AllDigits(value))
            entry.Size = value.toLongLong();
        else if (key == "modify")
            entry.LastWrite =
                QDateTime::fromString(QString::fromLatin1(value.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    }
    // The folder itself and its parent are not entries; a line without a type fact is refused too.
    if (type.isEmpty() || type == "cdir" || type == "pdir")
        return false;
    if (entry.LastWrite.isValid())
        entry.LastWrite.setTimeSpec(Qt::UTC);
    entry.IsDirectory = type == "dir";
    entry.IsLink = type.contains("slink");
    return true;
}

QString NameOfBytes(const QByteArray& bytes, QByteArray& raw) {
    // Stateless, so hasError reports this name's bytes only; Latin-1 maps every byte to one
    // character, and the bytes kept in raw let the exact name be sent back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        raw.clear();
        return text;
    }
    raw = bytes;
    return QString::fromLatin1(bytes);
}

QList<TFtpEntry> ParseListing(const QByteArray& listing, bool mlsd, const QDateTime& now, qsizetype maxEntries,
                              bool* cut) {
    QList<TFtpEntry> entries;
    if (cut)
        *cut = false;
    qsizetype start = 0;
    // CR, LF and CRLF each end one line: "a\r\nb" gives "a" and "b"; a lone extra CR makes an
    // empty line that parses to nothing.
    while (start < listing.size()) {
        qsizetype end = start;
        while (end < listing.size() && listing[end] != '\r' && listing[end] != '\n')
            ++end;
        const QByteArray line = listing.mid(start, end - start);
        TFtpEntry entry;
        if (mlsd ? ParseMlsdLine(line, entry) : ParseUnixListLine(line, now, entry)) {
            // The limit is checked only when one more entry has parsed, so cut is true only when a
            // further entry exists; a negative maxEntries keeps all, 0 keeps none.
            if (maxEntries >= 0 && entries.size() >= maxEntries) {
                if (cut)
                    *cut = true;
                break;
            }
            entries.append(entry);
        }
        start = end + 1;
        if (end + 1 < listing.size() && listing[end] == '\r' && listing[end + 1] == '\n')
            ++start;
    }
    return entries;
}

QString FormatFileSize(qint64 size) {
    if (size < 1024)
        return QStringLiteral("%1 bytes").arg(size);
    // Binary units with two decimals: 1536 gives "1.50KB", and 1048575 rounds to "1024.00KB".
    if (size < 1024 * 1024)
        return QStringLiteral("%1KB").arg(static_cast<double>(size) / 1024.0, 0, 'f', 2);
    if (size < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1MB").arg(static_cast<double>(size) / 1024.0 / 1024.0, 0, 'f', 2);
    return QStringLiteral("%1GB").arg(static_cast<double>(size) / 1024.0 / 1024.0 / 1024.0, 0, 'f', 2);
}

bool IsUnsafeRemoteName(const QString& name) {
    return name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
           name.contains(QChar(0));
}

} // namespace ftp
