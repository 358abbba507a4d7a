// SPDX-License-Identifier: GPL-3.0-or-later
// The "Reader" folder where a message's page and attachments are written to be shown or opened.
#include "ReaderFiles.h"

#include "mail/DisplayText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mailwindows {

namespace {
constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString EnsureReaderFolder(const QString& appDir) {
    const QString folder = appDir + QStringLiteral("Reader/");
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            return {};
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

QString SafeAttachmentName(const QString& name) {
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    const QString visible = WithoutFormatCharacters(base);
    QString clean;
    clean.reserve(visible.size());
    for (const QChar c : visible) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    }
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == u"." || clean == u"..")
        return QStringLiteral("attachment");
    return clean;
}

QString WriteReaderFile(const QString& folder, const QString& name, const QByteArray& data) {
    const QString path = folder + SafeAttachmentName(name);
    // The save file would write through a link to its target; a name is a file of ours or nothing.
    const QFileInfo existing(path);
    if (existing.isSymLink() && !QFile::remove(path))
        return {};
    if (existing.exists() && !existing.isSymLink() && !existing.isFile())
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(kOwnerReadWrite);
    if (file.write(data) != data.size() || !file.commit())
        return {};
    QFile::setPermissions(path, kOwnerReadWrite);
    return path;
}

} // namespace mailwindows
