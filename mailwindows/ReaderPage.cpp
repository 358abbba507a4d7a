// Turning a fetched message's HTML part and inline pictures into a page in the Reader folder.
#include "ReaderPage.h"

#include "ReaderFiles.h"
#include "mail/QelMsg.h"

#include <QFileInfo>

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

} // namespace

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
        const bool candidate = !textFormat && extensionOf(item.FileName).toUpper() == u".HTML";
        if (candidate && !prepared.Html) {
            page = item.Data;
            prepared.Html = true;
            continue;
        }
        const QByteArray id = BareContentId(item.ContentId.trimmed());
        if (!candidate && prepared.Html && !id.isEmpty() && page.contains(id)) {
            const QString written = WriteReaderFile(readerFolder, item.FileName, item.Data);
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
