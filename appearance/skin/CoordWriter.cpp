// SPDX-License-Identifier: GPL-3.0-or-later
// Writes keys back into a skin's "coord.ini", byte for byte keeping every line it does not set.
#include "CoordWriter.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace skin {

namespace {

// Names are ASCII in every skin; values and comments may be 8-bit, and they are never decoded here.
QByteArray lowered(const QByteArray& bytes) {
    return bytes.trimmed().toLower();
}

std::optional<QByteArray> sectionOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return lowered(trimmed.mid(1, close - 1));
}

std::optional<QByteArray> keyOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return std::nullopt;
    const qsizetype eq = trimmed.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return lowered(trimmed.left(eq));
}

QByteArray entry(const QPair<QString, QString>& key) {
    return key.first.toLatin1() + '=' + key.second.toLatin1();
}

struct Lines {
    QList<QByteArray> list;
    QByteArray eol = "\n";
    bool endsWithEol = true;
};

Lines split(const QByteArray& text) {
    Lines lines;
    if (text.contains("\r\n"))
        lines.eol = "\r\n";
    lines.endsWithEol = text.isEmpty() || text.endsWith('\n');
    lines.list = text.split('\n');
    if (lines.endsWithEol)
        lines.list.removeLast();
    for (QByteArray& line : lines.list) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The first line of the first section called `name`, and the line after its last entry; nothing when
// the text has no such section.
std::optional<QPair<qsizetype, qsizetype>> findSection(const QList<QByteArray>& lines, const QByteArray& name) {
    qsizetype start = -1;
    qsizetype after = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto section = sectionOf(lines.at(i));
        if (section && start >= 0)
            break;
        if (section && *section == name)
            start = after = i + 1;
        else if (start >= 0 && !lines.at(i).trimmed().isEmpty())
            after = i + 1;
    }
    if (start < 0)
        return std::nullopt;
    return qMakePair(start, after);
}

} // namespace

QByteArray SetCoordKeys(const QByteArray& text, const QString& section, const CoordKeys& keys) {
    Lines lines = split(text);
    auto bounds = findSection(lines.list, section.toLatin1().toLower());
    if (!bounds) {
        if (!lines.list.isEmpty() && !lines.list.constLast().trimmed().isEmpty())
            lines.list.append(QByteArray());
        lines.list.append('[' + section.toLatin1() + ']');
        bounds = qMakePair(lines.list.size(), lines.list.size());
    }
    auto [start, after] = *bounds;
    for (const auto& key : keys) {
        const QByteArray name = key.first.toLatin1().toLower();
        bool found = false;
        for (qsizetype i = start; i < after && !found; ++i) {
            if (keyOf(lines.list.at(i)) == name) {
                lines.list[i] = entry(key);
                found = true;
            }
        }
        if (!found)
            lines.list.insert(after++, entry(key));
    }
    QByteArray out = lines.list.join(lines.eol);
    if (lines.endsWithEol)
        out += lines.eol;
    return out;
}

bool WriteCoordKeys(const QString& path, const QString& section, const CoordKeys& keys, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray text;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return fail(current.errorString());
        text = current.readAll();
        current.close();
    }
    return WriteCoordText(path, SetCoordKeys(text, section, keys), error);
}

bool WriteCoordText(const QString& path, const QByteArray& out, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A refused write must not be committed: commit would put the short file in place of the good one.
    if (file.write(out) != out.size() || !file.flush()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace skin
