// SPDX-License-Identifier: GPL-3.0-or-later
// The "Reader" folder where a message's page and attachments are written to be shown or opened.
#pragma once

#include <QByteArray>
#include <QString>

namespace mailwindows {

// appDir + "Reader/", created with mode 0700 when missing. Empty when it can't be made.
QString EnsureReaderFolder(const QString& appDir);

// A file name for an attachment name from a message: the last path component only, control and
// format characters and "/" or "\" removed; an empty, "." or ".." name becomes "attachment". The result
// always names a file directly inside the folder.
QString SafeAttachmentName(const QString& name);

// Writes data to folder + SafeAttachmentName(name), atomically, mode 0600 (never executable); a link
// of that name is replaced, never followed. Returns the path written, or empty on failure.
QString WriteReaderFile(const QString& folder, const QString& name, const QByteArray& data);

} // namespace mailwindows
