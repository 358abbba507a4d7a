// SPDX-License-Identifier: GPL-3.0-or-later
// Small text files of this program and of older versions of it: the bytes-to-text rule they share, and a file of
// "|"-separated records in which only the lines a user changed are written anew.
#include "RecordFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace core {

QString TextOfBytes(QByteArrayView bytes, TFileEncoding* found) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool valid = !utf8.hasError();
    if (!valid)
        text = QString::fromLatin1(bytes);
    if (found)
        *found = valid ? TFileEncoding::Utf8 : TFileEncoding::EightBit;
    return text;
}

bool Encodable(const QString& text, TFileEncoding encoding) {
    if (encoding == TFileEncoding::Utf8)
        return true;
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QByteArray BytesOfText(const QString& text, TFileEncoding encoding) {
    return encoding == TFileEncoding::Utf8 ? text.toUtf8() : text.toLatin1();
}

QStringList RecordFields(const QString& line) {
    return line.split(u'|');
}

bool TRecordFile::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetBytes({});
        return false;
    }
    SetBytes(file.readAll());
    return true;
}

void TRecordFile::SetBytes(const QByteArray& bytes) {
    FLines.clear();
    // The whole file decides: one line that is not UTF-8 makes every line 8-bit text.
    TextOfBytes(bytes, &FEncoding);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        TLine line;
        line.Raw = bytes.mid(start, end - start);
        line.Text = FEncoding == TFileEncoding::Utf8 ? QString::fromUtf8(line.Raw) : QString::fromLatin1(line.Raw);
        FLines.append(line);
        start = end + 1;
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++start;
    }
}

QStringList TRecordFile::Lines() const {
    QStringList lines;
    lines.reserve(FLines.size());
    for (const TLine& line : FLines)
        lines.append(line.Text);
    return lines;
}

void TRecordFile::SetLine(qsizetype index, const QString& text) {
    TLine& line = FLines[index];
    if (line.Text == text)
        return;
    line = {text, {}, true};
}

void TRecordFile::Append(const QString& text) {
    FLines.append({text, {}, true});
}

void TRecordFile::AppendCopy(const TRecordFile& from, qsizetype index) {
    TLine line = from.FLines.at(index);
    // Bytes of another encoding would mix two in one file: such a line is written anew in this one.
    if (from.FEncoding != FEncoding)
        line = {line.Text, {}, true};
    FLines.append(line);
}

void TRecordFile::RemoveAt(qsizetype index) {
    FLines.removeAt(index);
}

void TRecordFile::Clear() {
    FLines.clear();
}

QByteArray TRecordFile::Bytes() const {
    QByteArray bytes;
    for (const TLine& line : FLines)
        bytes += (line.Touched ? BytesOfText(line.Text, FEncoding) : line.Raw) + "\r\n";
    return bytes;
}

bool TRecordFile::Save(const QString& path, QString& error, QFileDevice::Permissions permissions) const {
    if (FLines.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            error = QStringLiteral("it could not be deleted");
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (permissions)
        file.setPermissions(permissions);
    const QByteArray bytes = Bytes();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace core
