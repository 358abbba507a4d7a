// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a fetched message's HTML part and inline pictures into a page in the Reader folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TQelMsg;

namespace mailwindows {

struct PreparedPage {
    // A page was written to the Reader folder as "index.htm".
    bool Html = false;
    // Indexes into the message's attachments that are shown as icons, in order.
    QList<int> Icons;
    // Files that could not be written, for the window to report.
    QStringList Failures;
};

// An HTML page's bytes as UTF-8: by the charset its part named, else its <meta> charset, else UTF-8 when
// valid, else windows-1252.
QByteArray PageAsUtf8(const QByteArray& page, const QByteArray& partCharset);

// The bare id of a Content-ID value: "<id>", ": <id>" and "id" all give "id".
QByteArray BareContentId(const QByteArray& contentId);

// The first ".html" attachment becomes the page (unless textFormat), pictures it names by "cid:" are
// written beside it under their safe file names and the references rewritten to them; a BASE tag is
// pointed at the Reader folder. Every other attachment becomes an icon, but for the HTML form of an
// alternative body when the message is read as text.
PreparedPage PrepareReaderPage(const TQelMsg& msg, const QString& readerFolder, bool textFormat);

} // namespace mailwindows
