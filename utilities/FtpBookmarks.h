// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP site bookmark file "ZanFTP.bkm" (one site a line, five fields split by "|") and the connection port rule.
#pragma once

#include "core/RecordFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace utilities {

struct TFtpSite {
    QString Name;
    QString Host;
    QString User;
    QString Password;
    QString Port;
};

// AppDir (ending with "/") + "ZanFTP.bkm".
QString BookmarkFile(const QString& appDir);
// The file's lines, any line end, UTF-8 or 8-bit text; none when it is missing.
core::TRecordFile LoadBookmarks(const QString& path);
// Writes the lines the user changed anew and the others as they were, each with CR LF, atomically, readable by
// the user alone (the file holds passwords); with no line left the file is deleted. False with the reason when
// it could not be done; the old file stays as it was then.
bool SaveBookmarks(const QString& path, const core::TRecordFile& file, QString& error);

// What a site needs besides the five fields of its line: kept in "ZanFTP.opt" beside the site file, one line a
// site, name "|" passive (0 or 1) "|" slowest bytes a second "|" over how many seconds, so that the site file
// itself stays as other versions read it.
struct TSiteOptions {
    // Passive data connections, for a computer behind NAT; active by default.
    bool Passive = false;
    // A transfer slower than this for that long is ended.
    int MinSpeedBytes = 300;
    int MinSpeedSeconds = 60;
};
QString SiteOptionsFile(const QString& appDir);
// The options by site name; none when the file is missing. Lines that are not options are skipped.
QHash<QString, TSiteOptions> LoadSiteOptions(const QString& path);
// One line for each of the names that has options, in their order; with none the file is deleted.
bool SaveSiteOptions(const QString& path, const QStringList& names, const QHash<QString, TSiteOptions>& options,
                     QString& error);
// The options from the manager's fields: false with a message for a speed or time that is not a number in range.
bool TypedSiteOptions(bool passive, const QString& bytes, const QString& seconds, TSiteOptions& options,
                      QString& message);

// Fields 1 to 4 are closed by "|"; whatever follows the last "|" is the port; closed fields past the fourth are
// dropped. A line without "|" is a site named by the whole line with empty fields.
TFtpSite ParseSiteLine(const QString& line);
// The line for the fields as typed: a blank host, user or password is written as " ", a port that is not a
// number as "21".
QString SiteLine(const TFtpSite& typed);
// Why the fields cannot make one line of the file ("|", CR or LF in one, or a character an 8-bit file cannot
// hold), or empty.
QString SiteFieldProblem(const TFtpSite& typed, core::TFileEncoding encoding = core::TFileEncoding::Utf8);

// The port to connect to from the port edit: 21 for a blank or non-numeric text; false with a message for a
// number text outside 1..65535 or one made of signs only.
bool ConnectionPort(const QString& text, quint16& port, QString& message);

} // namespace utilities
