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
// A whole listing, any line end; lines that parse to nothing are skipped.
QList<TFtpEntry> ParseListing(const QByteArray& listing, bool mlsd, const QDateTime& now);

// "512 bytes", "1.50KB", "5.00GB": below 1024 in bytes, then KB, MB and GB with two decimals.
QString FormatFileSize(qint64 size);

// A name a server gave that is not a plain name in one folder ("/", "\", NUL, ".", ".."), so no file may be
// written or asked for under it.
bool IsUnsafeRemoteName(const QString& name);

} // namespace ftp
