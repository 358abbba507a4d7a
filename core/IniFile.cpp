// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: a classic INI text read and written key by key, with nothing cached between calls.
#include "IniFile.h"

#include "RecordFile.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <optional>

namespace core {

namespace {

// Writes from worker threads and windows go through one lock so that a read-modify-write of the file
// is never interleaved with another within the process.
QMutex& fileLock() {
    // A function-local static, built on first use. QMutex is not recursive, so a method that holds
    // the lock must never call another that takes it; ReadInteger and WriteInteger go through
    // ReadString and WriteString and take no lock of their own.
    static QMutex lock;
    return lock;
}

// The file as lines without their endings, plus whether it used CRLF, so that a save writes back
// the same line ending.
struct IniText {
    QStringList lines;
    bool crlf = false;
};

IniText load(const QString& fileName) {
    IniText text;
    QFile file(fileName);
    // A missing or unreadable file gives no lines: reads then return their defaults and a write
    // creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return text;
    const QByteArray bytes = file.readAll();
    // Files written by older versions may hold 8-bit text.
    const QString decoded = TextOfBytes(bytes);
    // One CRLF anywhere makes the whole file be saved with CRLF.
    text.crlf = decoded.contains(u"\r\n");
    text.lines = decoded.split(u'\n');
    // A final newline leaves an empty last piece after split; dropping it keeps save from adding a
    // blank line each time. The CRs left by CRLF endings are chopped below.
    if (!text.lines.isEmpty() && text.lines.constLast().isEmpty())
        text.lines.removeLast();
    for (QString& line : text.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return text;
}

bool save(const QString& fileName, const IniText& text) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString eol = text.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString all;
    for (const QString& line : text.lines)
        all += line + eol;
    const QByteArray bytes = all.toUtf8();
    // The bytes sit in the device's buffer until commit, and commit renames even when writing them out
    // failed (a full disk, a size limit): flushed here, a refused write leaves the old file in place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    return QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Only a line whose trimmed text starts with '[' and holds a ']' is a header; text after the ']'
// is ignored, so "[ IPPop ] ; x" names IPPop.
std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Lines [first, end) are the body of the first section named `section`; first < 0 when there is none.
struct SectionRange {
    qsizetype header = -1;
    qsizetype first = -1;
    qsizetype end = -1;
};

// The first header matching without regard to case opens the range, and the next header of any
// name closes it. For "[A]","x=1","[B]" and section "a" this gives header 0, first 1, end 2. A
// later section of the same name is never looked at.
SectionRange findSection(const QStringList& lines, const QString& section) {
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines.at(i));
        if (!name)
            continue;
        if (range.first >= 0) {
            range.end = i;
            return range;
        }
        if (name->compare(section, Qt::CaseInsensitive) == 0) {
            range.header = i;
            range.first = i + 1;
        }
    }
    if (range.first >= 0)
        range.end = lines.size();
    return range;
}

struct KeyLine {
    qsizetype index = -1;
    QString value;
};

// The first line in the range whose text before '=' matches the key, trimmed and without regard to
// case, gives its index and trimmed value. A comment holding '=' is skipped, and an empty range
// (first < 0) finds nothing.
KeyLine findKey(const QStringList& lines, const SectionRange& range, const QString& key) {
    for (qsizetype i = range.first; range.first >= 0 && i < range.end; ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || isComment(line.trimmed()))
            continue;
        if (QStringView(line).left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return {i, line.mid(eq + 1).trimmed()};
    }
    return {};
}

} // namespace

// "$1F" and "0x1f" both give 31, and "-5" gives -5; a bare "$" fails, since nothing is left to
// convert.
std::optional<std::int64_t> ReadSettingsNumber(const QString& text) {
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(u'$'))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(u"0x", Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool ParseIniInteger(const QString& text, std::int32_t& value) {
    const auto parsed = ReadSettingsNumber(text.trimmed());
    // Out-of-range numbers fail rather than wrap: "$FFFFFFFF" reads as 4294967295, which is above
    // INT32_MAX, so ReadInteger falls back to its default.
    if (!parsed || *parsed < INT32_MIN || *parsed > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(*parsed);
    return true;
}

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    QMutexLocker locker(&fileLock());
    const IniText text = load(FFileName);
    const KeyLine found = findKey(text.lines, findSection(text.lines, section), key);
    return found.index >= 0 ? found.value : defaultValue;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
    std::int32_t value = defaultValue;
    // An absent key reads as an empty string, which fails to parse and so also gives the default.
    if (!ParseIniInteger(ReadString(section, key, QString()), value))
        return defaultValue;
    return value;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    QMutexLocker locker(&fileLock());
    const IniText text = load(FFileName);
    return findKey(text.lines, findSection(text.lines, section), key).index >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QMutexLocker locker(&fileLock());
    const IniText text = load(FFileName);
    const SectionRange range = findSection(text.lines, section);
    QStringList keys;
    // Keys come in file order, duplicates included; lines without '=' and comments are left out.
    for (qsizetype i = range.first; range.first >= 0 && i < range.end; ++i) {
        const QString& line = text.lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && !isComment(line.trimmed()))
            keys << line.left(eq).trimmed();
    }
    return keys;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QMutexLocker locker(&fileLock());
    IniText text = load(FFileName);
    SectionRange range = findSection(text.lines, section);
    // A new section goes at the end, after a blank line unless the file is empty or already ends
    // with one. Its range is then empty and sits after the header, so the key is appended below
    // it.
    if (range.first < 0) {
        if (!text.lines.isEmpty() && !text.lines.constLast().trimmed().isEmpty())
            text.lines << QString();
        text.lines << QStringLiteral("[%1]").arg(section);
        range = {text.lines.size() - 1, text.lines.size(), text.lines.size()};
    }
    const KeyLine found = findKey(text.lines, range, key);
    if (found.index >= 0) {
        // The spelling already in the file stays; only the value changes.
        const QString& line = text.lines.at(found.index);
        text.lines[found.index] = line.left(line.indexOf(u'=')) + u'=' + value;
    } else {
        // A new key goes after the last non-blank line of the body, so blank lines before the next
        // header stay as the separator. With "[A]","x=1","","[B]" the key lands at index 2, above
        // the blank line.
        qsizetype insertAt = range.end;
        while (insertAt > range.first && text.lines.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
        text.lines.insert(insertAt, key + u'=' + value);
    }
    return save(FFileName, text);
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
    QMutexLocker locker(&fileLock());
    IniText text = load(FFileName);
    const KeyLine found = findKey(text.lines, findSection(text.lines, section), key);
    // A key that is not there needs no save and counts as success. Only the first matching line is
    // removed, so a duplicate further down then becomes the one read.
    if (found.index < 0)
        return true;
    text.lines.removeAt(found.index);
    return save(FFileName, text);
}

} // namespace core
