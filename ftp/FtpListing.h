// SPDX-License-Identifier: GPL-3.0-or-later
// Remote folder entries: the listing parsers (MLSD facts and Unix "ls -l" lines) and the size text of the lists.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ftp {

// One entry of a remote folder, as the window shows it.
struct TFtpEntry {
    QString Name;
    // The name's bytes as the server sent them, when they are not UTF-8 (Name then shows them as 8-bit text).
    QByteArray RawName;
    bool IsDirectory = false;
    bool IsLink = false;
    qint64 Size = 0;
    // Invalid when the server did not tell.
    QDateTime LastWrite;
};

// One line of an MLSD reply ("type=file;size=12;modify=20240101120000; name"). False for a line that is not one.
bool ParseMlsdLine(const QByteArray& line, TFtpEntry& entry);
// One Unix "ls -l" line: the year form ("Jan 02  2023") and the time form ("Jan 02 13:45", in the last year
// before now), links ("name -> target" keeps the name), names with blanks. False for anything else ("total 12").
bool ParseUnixListLine(const QByteArray& line, const QDateTime& now, TFtpEntry& entry);
// A whole listing, any line end; lines that parse to nothing are skipped. At most maxEntries are kept; cut
// tells whether more were there.
QList<TFtpEntry> ParseListing(const QByteArray& listing, bool mlsd, const QDateTime& now, qsizetype maxEntries = -1,
                              bool* cut = nullptr);
// A name's text: UTF-8 when valid, else 8-bit; raw is set to the bytes in the second case only.
QString NameOfBytes(const QByteArray& bytes, QByteArray& raw);

// "512 bytes", "1.50KB", "5.00GB": below 1024 in bytes, then KB, MB and GB with two decimals.
QString FormatFileSize(qint64 size);

// A name a server gave that is not a plain name in one folder ("/", "\", NUL, ".", ".."), so no file may be
// written or asked for under it.
bool IsUnsafeRemoteName(const QString& name);

} // namespace ftp
