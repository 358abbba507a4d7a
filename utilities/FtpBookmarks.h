// The FTP site bookmark file "ZanFTP.bkm" (one site a line, five fields split by "|") and the connection port rule.
#pragma once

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
// The lines of the file, any line end; none when it is missing.
QStringList LoadBookmarkLines(const QString& path);
// Writes each line with CR LF, atomically, readable by the user alone (the file holds passwords); false with the
// reason when it could not be written. The old file stays as it was then.
bool SaveBookmarkLines(const QString& path, const QStringList& lines, QString& error);

// Fields 1 to 4 are closed by "|"; whatever follows the last "|" is the port; closed fields past the fourth are
// dropped. A line without "|" is a site named by the whole line with empty fields.
TFtpSite ParseSiteLine(const QString& line);
// The line for the fields as typed: a blank host, user or password is written as " ", a port that is not a
// number as "21".
QString SiteLine(const TFtpSite& typed);
// Why the fields cannot make one line of the file ("|", CR or LF in one), or empty.
QString SiteFieldProblem(const TFtpSite& typed);

// The port to connect to from the port edit: 21 for a blank or non-numeric text; false with a message for a
// number text outside 1..65535 or one made of signs only.
bool ConnectionPort(const QString& text, quint16& port, QString& message);

} // namespace utilities
