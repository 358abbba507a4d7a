// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP site bookmark file "ZanFTP.bkm" (one site a line, five fields split by "|") and the connection port rule.
#include "FtpBookmarks.h"

#include "core/TextHelpers.h"

#include <algorithm>

namespace utilities {

QString BookmarkFile(const QString& appDir) {
    return appDir + QStringLiteral("ZanFTP.bkm");
}

core::TRecordFile LoadBookmarks(const QString& path) {
    core::TRecordFile file;
    file.Load(path);
    return file;
}

bool SaveBookmarks(const QString& path, const core::TRecordFile& file, QString& error) {
    return file.Save(path, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SiteOptionsFile(const QString& appDir) {
    return appDir + QStringLiteral("ZanFTP.opt");
}

QHash<QString, TSiteOptions> LoadSiteOptions(const QString& path) {
    core::TRecordFile file;
    file.Load(path);
    QHash<QString, TSiteOptions> options;
    for (const QString& line : file.Lines()) {
        const QStringList fields = core::RecordFields(line);
        TSiteOptions site;
        QString ignored;
        // Each line must split into exactly four fields that pass the same checks as typed
        // options. Only "1" means passive; any other text means active. A later line for the same
        // name replaces an earlier one, because QHash::insert overwrites. For example,
        // "home|1|300|60" gives passive, 300 bytes and 60 seconds.
        if (fields.size() == 4 && TypedSiteOptions(fields[1] == u"1", fields[2], fields[3], site, ignored))
            options.insert(fields[0], site);
    }
    return options;
}

bool SaveSiteOptions(const QString& path, const QStringList& names, const QHash<QString, TSiteOptions>& options,
                     QString& error) {
    core::TRecordFile file;
    file.Load(path);
    file.Clear();
    for (const QString& name : names) {
        const auto found = options.constFind(name);
        // A name with no entry in the hash gets no line, so such a site falls back to the defaults
        // on the next load.
        if (found == options.cend())
            continue;
        // The multi-argument arg() puts the name in as plain text, so a "%" in a site name cannot
        // be taken for a placeholder. For example, "home" with passive, 300 and 60 gives
        // "home|1|300|60".
        file.Append(QStringLiteral("%1|%2|%3|%4")
                        .arg(name, found->Passive ? QStringLiteral("1") : QStringLiteral("0"))
                        .arg(found->MinSpeedBytes)
                        .arg(found->MinSpeedSeconds));
    }
    return file.Save(path, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool TypedSiteOptions(bool passive, const QString& bytes, const QString& seconds, TSiteOptions& options,
                      QString& message) {
    bool bytesOk = false, secondsOk = false;
    const int speed = bytes.trimmed().toInt(&bytesOk);
    const int time = seconds.trimmed().toInt(&secondsOk);
    // Both texts are trimmed first, so " 300 " is accepted. An empty or non-digit text fails
    // toInt. Bytes of "0" or seconds of "3601" fail the range check.
    if (!bytesOk || !secondsOk || speed < 1 || time < 1 || time > 3600) {
        message = QStringLiteral("The slowest transfer is a number of bytes a second (1 or more) over a number of "
                                 "seconds (1 to 3600).\nPlease retry...");
        return false;
    }
    // The braces fill the fields in declaration order: Passive, MinSpeedBytes, MinSpeedSeconds.
    options = {passive, speed, time};
    return true;
}

TFtpSite ParseSiteLine(const QString& line) {
    TFtpSite site;
    const QStringList fields = core::RecordFields(line);
    site.Name = fields.first();
    if (fields.size() == 1)
        return site;
    QString* closed[] = {&site.Host, &site.User, &site.Password};
    // For "a|h|u|p|21" the loop runs i=1..3 and fills host, user and password, and the port is
    // "21". For "a|h|21" only the host is filled and the port is "21". For "a|h|u|p|x|21" the "x"
    // is dropped.
    for (qsizetype i = 1; i < std::min<qsizetype>(4, fields.size() - 1); ++i)
        *closed[i - 1] = fields[i];
    site.Port = fields.last();
    return site;
}

QString SiteLine(const TFtpSite& typed) {
    const auto orBlank = [](const QString& text) {
        // Text made only of spaces also becomes one space. Any other text is kept as typed,
        // untrimmed.
        return text.trimmed().isEmpty() ? QStringLiteral(" ") : text;
    };
    // A blank or non-numeric port such as "abc" is written as "21", so every saved line ends in a
    // number text.
    const QString port = core::IsNumberText(typed.Port) ? typed.Port : QStringLiteral("21");
    return typed.Name + u'|' + orBlank(typed.Host) + u'|' + orBlank(typed.User) + u'|' + orBlank(typed.Password) +
           u'|' + port;
}

QString SiteFieldProblem(const TFtpSite& typed, core::TFileEncoding encoding) {
    // The fields are checked in this order and the first problem found is the one returned.
    for (const QString* field : {&typed.Name, &typed.Host, &typed.User, &typed.Password, &typed.Port}) {
        if (field->contains(u'|') || field->contains(u'\r') || field->contains(u'\n'))
            return QStringLiteral("A site field cannot hold \"|\" or a line break.\nPlease retry...");
        // Written any other way, the file's older sites would change their bytes, or this one would lose its own.
        if (!core::Encodable(*field, encoding))
            return QStringLiteral("The site file holds 8-bit text: \"%1\" has a character it cannot hold.\n"
                                  "Please retry...")
                .arg(*field);
    }
    return {};
}

bool ConnectionPort(const QString& text, quint16& port, QString& message) {
    // The port is set first so that every early true return hands back the default 21.
    port = 21;
    if (!core::IsNumberText(text))
        return true;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
        message = QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(text.trimmed());
        return false;
    }
    // After the 1..65535 check the number always fits the 16-bit port.
    port = static_cast<quint16>(number);
    return true;
}

} // namespace utilities
