// SPDX-License-Identifier: GPL-3.0-or-later
// Links to Mervo as desktop entries: in the desktop, documents, applications menu or autostart folder.
#include "Shortcuts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace core {

namespace {

// The string-value escapes of a desktop entry, applied last.
QString escapeValue(const QString& text) {
    // Backslash, newline, tab and carriage return become two-character escapes and everything else
    // is copied, so a tab inside a name is written as backslash-t.
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString UserAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LinkFolderPath(TLinkFolder folder) {
    // Both menu choices map to one applications folder; a value outside the enum gives an empty
    // path, which CreateLink reports as a failure.
    switch (folder) {
    case TLinkFolder::Desktop:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case TLinkFolder::MyDocuments:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case TLinkFolder::SystemMenu:
    case TLinkFolder::ProgramsMenu:
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    case TLinkFolder::Startup:
        return UserAutostartFolder();
    }
    return {};
}

// Example: /opt/my app/$x becomes "/opt/my app/\$x" with its quotes, and 50% becomes 50%%.
QString ExecArgument(const QString& path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        // A lone "%" would start a field code that the launcher replaces.
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    return quoted;
}

QString DesktopEntryText(const QString& name, const QString& program, const QString& workingDir,
                         const QString& extraLines) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(name) + u'\n';
    text += QStringLiteral("Comment=Desktop mail checker\n");
    // Exec is quoted first and string-escaped after, so each backslash doubles twice: /a\b becomes
    // "/a\\b" and then "/a\\\\b" in the file.
    text += QStringLiteral("Exec=") + escapeValue(ExecArgument(program)) + u'\n';
    if (!workingDir.isEmpty())
        text += QStringLiteral("Path=") + escapeValue(workingDir) + u'\n';
    text += QStringLiteral("Icon=internet-mail\nTerminal=false\nCategories=Network;Email;\n");
    // extraLines are appended verbatim, so each must already end with a newline.
    text += extraLines;
    return text;
}

bool CreateLink(TLinkFolder folder, const QString& name, const QString& program, const QString& workingDir,
                QString* error, QString* createdPath) {
    const QString dir = LinkFolderPath(folder);
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // An empty location, where none is known for that folder, is refused before any file is
    // touched.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return fail(QStringLiteral("The folder \"%1\" could not be created.").arg(dir));
    const QString path = dir + u'/' + name + QStringLiteral(".desktop");
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier link at that path intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(DesktopEntryText(name, program, workingDir).toUtf8());
    if (!file.commit())
        return fail(file.errorString());
    // Mode 0755, set after the rename so that it applies to the final file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (createdPath)
        *createdPath = path;
    return true;
}

} // namespace core
