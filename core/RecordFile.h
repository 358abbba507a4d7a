// SPDX-License-Identifier: GPL-3.0-or-later
// Small text files of this program and of older versions of it: the bytes-to-text rule they share, and a file of
// "|"-separated records in which only the lines a user changed are written anew.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace core {

enum class TFileEncoding { Utf8, EightBit };

// UTF-8 when the bytes are valid UTF-8; else 8-bit text, each byte its own character (ISO 8859-1), so that the
// text written back in the same encoding gives the same bytes.
QString TextOfBytes(QByteArrayView bytes, TFileEncoding* found = nullptr);
// Whether every character of the text has bytes in the encoding (8-bit holds U+0000..U+00FF only).
bool Encodable(const QString& text, TFileEncoding encoding);
QByteArray BytesOfText(const QString& text, TFileEncoding encoding);

// A line of "|"-separated fields split at every "|"; a line without one is one field.
QStringList RecordFields(const QString& line);

// The lines of a file, each remembered as the bytes it was read from: a line nobody changed is written back byte
// for byte, a changed or new one in the file's own encoding (UTF-8 for a new file), each followed by CR LF. A
// file that other versions wrote in an 8-bit charset thus keeps its text and stays 8-bit.
class TRecordFile {
public:
    // Reads the file; CR, LF and CR LF each end a line. Absent or unreadable: no lines, false.
    bool Load(const QString& path);
    void SetBytes(const QByteArray& bytes);

    qsizetype Count() const { return FLines.size(); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    QString Line(qsizetype index) const { return FLines.at(index).Text; }
    QStringList Lines() const;
    TFileEncoding Encoding() const { return FEncoding; }
    // Whether the text can be written into this file as it is.
    bool CanStore(const QString& text) const { return Encodable(text, FEncoding); }

    // A line set to the text it already has stays untouched.
    void SetLine(qsizetype index, const QString& text);
    void Append(const QString& text);
    // Appends a line of another file as it is there, its bytes unchanged when it was untouched.
    void AppendCopy(const TRecordFile& from, qsizetype index);
    void RemoveAt(qsizetype index);
    // Drops every line; the encoding stays.
    void Clear();

    QByteArray Bytes() const;
    // Replaces the file at once with the given permissions (none: the default ones); with no line, deletes it.
    // False with the reason when it could not be done; the old file stays as it was then.
    bool Save(const QString& path, QString& error, QFileDevice::Permissions permissions = {}) const;

private:
    struct TLine {
        QString Text;
        // The bytes read, without their line end; empty once the line is changed.
        QByteArray Raw;
        bool Touched = false;
    };
    QList<TLine> FLines;
    TFileEncoding FEncoding = TFileEncoding::Utf8;
};

} // namespace core
