// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a fetched message's HTML part and inline pictures into a page in the Reader folder.
#include "ReaderPage.h"

#include "ReaderFiles.h"
#include "mail/DisplayText.h"
#include "mail/QelMsg.h"

#include <QFileInfo>
#include <cctype>

namespace mailwindows {

namespace {

const QString kPageName = QStringLiteral("index.htm");

QString extensionOf(const QString& name) {
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// The tag through its first ">" (or the end of the text) becomes a BASE naming the Reader folder, so that
// relative references resolve there and nowhere else.
void PointBaseAtReader(QByteArray& page, const QString& readerFolder) {
    const qsizetype at = page.toUpper().indexOf("<BASE");
    if (at < 0)
        return;
    const qsizetype close = page.indexOf('>', at);
    const QByteArray tag = close < 0 ? page.mid(at) : page.mid(at, close - at + 1);
    const QByteArray base = "<BASE href=\"file://" + readerFolder.toUtf8() + "\">";
    page.replace(tag, base);
}

// The charset a page names for itself in a <meta> tag near its start; empty when it names none.
QByteArray MetaCharset(const QByteArray& page) {
    const QByteArray head = page.left(4096).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at);
        at += 5;
        const qsizetype key = tag.indexOf("charset");
        if (key < 0)
            continue;
        qsizetype i = key + 7;
        while (i < tag.size() && (tag.at(i) == ' ' || tag.at(i) == '=' || tag.at(i) == '"' || tag.at(i) == '\''))
            ++i;
        qsizetype j = i;
        while (j < tag.size() && (std::isalnum(static_cast<unsigned char>(tag.at(j))) || tag.at(j) == '-' ||
                                  tag.at(j) == '_' || tag.at(j) == '.' || tag.at(j) == ':'))
            ++j;
        if (j > i)
            return tag.mid(i, j - i);
    }
    return {};
}

} // namespace

// The page as UTF-8: decoded by the charset its part named, else the one its <meta> names, else UTF-8 when
// the bytes are valid UTF-8, else windows-1252.
QByteArray PageAsUtf8(const QByteArray& page, const QByteArray& partCharset) {
    const QByteArray charset = partCharset.trimmed().isEmpty() ? MetaCharset(page) : partCharset.trimmed();
    return DisplayText(page, charset).toUtf8();
}

QByteArray BareContentId(const QByteArray& contentId) {
    QByteArray id = contentId;
    const qsizetype open = id.indexOf('<');
    if (open >= 0)
        id = id.mid(open + 1);
    id = id.trimmed();
    if (id.startsWith(':'))
        id = id.mid(1).trimmed();
    const qsizetype close = id.indexOf('>');
    if (close >= 0)
        id = id.left(close);
    return id;
}

PreparedPage PrepareReaderPage(const TQelMsg& msg, const QString& readerFolder, bool textFormat) {
    PreparedPage prepared;
    QByteArray page;
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i) {
        const TAttachedFile& item = msg.AttachedFiles.Items(i);
        // Read as text, the HTML form of the body is the same message again: nothing to open or save.
        if (textFormat && item.AlternativeBody)
            continue;
        const bool candidate = !textFormat && extensionOf(item.FileName).toUpper() == u".HTML";
        if (candidate && !prepared.Html) {
            // Converted once here, so that the view reads every page alike whatever charset it came in.
            page = PageAsUtf8(item.Data(), item.Charset);
            prepared.Html = true;
            continue;
        }
        const QByteArray id = BareContentId(item.ContentId.trimmed());
        if (!candidate && prepared.Html && !id.isEmpty() && page.contains(id)) {
            const QString written = WriteReaderFile(readerFolder, item.FileName, item.Data());
            if (written.isEmpty()) {
                prepared.Failures << SafeAttachmentName(item.FileName);
                prepared.Icons << i;
                continue;
            }
            page.replace("cid:" + id, QFileInfo(written).fileName().toUtf8());
            continue;
        }
        prepared.Icons << i;
    }
    if (prepared.Html) {
        PointBaseAtReader(page, readerFolder);
        if (WriteReaderFile(readerFolder, kPageName, page).isEmpty()) {
            prepared.Failures << kPageName;
            prepared.Html = false;
        }
    }
    return prepared;
}

} // namespace mailwindows
