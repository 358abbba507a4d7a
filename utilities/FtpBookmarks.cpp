// The FTP site bookmark file "ZanFTP.bkm" (one site a line, five fields split by "|") and the connection port rule.
#include "FtpBookmarks.h"

#include "core/TextHelpers.h"

#include <QFile>
#include <QSaveFile>

namespace utilities {

QString BookmarkFile(const QString& appDir) {
    return appDir + QStringLiteral("ZanFTP.bkm");
}

QStringList LoadBookmarkLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.append(QString::fromUtf8(text.mid(start, end - start)));
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++start;
    }
    return lines;
}

bool SaveBookmarkLines(const QString& path, const QStringList& lines, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\r\n");
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

TFtpSite ParseSiteLine(const QString& line) {
    TFtpSite site;
    if (!line.contains(u'|')) {
        site.Name = line;
        return site;
    }
    QString* closed[] = {&site.Name, &site.Host, &site.User, &site.Password};
    int field = 0;
    QString gathered;
    for (const QChar c : line) {
        if (c != u'|') {
            gathered += c;
            continue;
        }
        if (field < 4)
            *closed[field] = gathered;
        ++field;
        gathered.clear();
    }
    site.Port = gathered;
    return site;
}

QString SiteLine(const TFtpSite& typed) {
    const auto orBlank = [](const QString& text) {
        return text.trimmed().isEmpty() ? QStringLiteral(" ") : text;
    };
    const QString port = core::IsNumberText(typed.Port) ? typed.Port : QStringLiteral("21");
    return typed.Name + u'|' + orBlank(typed.Host) + u'|' + orBlank(typed.User) + u'|' + orBlank(typed.Password) +
           u'|' + port;
}

QString SiteFieldProblem(const TFtpSite& typed) {
    for (const QString* field : {&typed.Name, &typed.Host, &typed.User, &typed.Password, &typed.Port})
        if (field->contains(u'|') || field->contains(u'\r') || field->contains(u'\n'))
            return QStringLiteral("A site field cannot hold \"|\" or a line break.\nPlease retry...");
    return {};
}

bool ConnectionPort(const QString& text, quint16& port, QString& message) {
    port = 21;
    if (!core::IsNumberText(text))
        return true;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
        message = QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(text.trimmed());
        return false;
    }
    port = static_cast<quint16>(number);
    return true;
}

} // namespace utilities
