// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying a folder of the files the program left in it.
#include "Effacer.h"

#include <QFile>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace core {

void Effacer(const QString& pattern) {
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? pattern.left(slash + 1) : QStringLiteral("./");
    QString mask = pattern.mid(slash + 1);
    if (mask == u"*.*")
        mask = QStringLiteral("*");
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(mask));

    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(folder).toStdString(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // symlink_status looks at the entry itself, so a link to a file elsewhere is never followed.
        std::error_code statusError;
        if (!std::filesystem::is_regular_file(it->symlink_status(statusError)) || statusError)
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (match.match(name).hasMatch()) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

} // namespace core
