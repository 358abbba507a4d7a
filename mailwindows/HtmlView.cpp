// SPDX-License-Identifier: GPL-3.0-or-later
// The view that shows an HTML mail: local pictures from the Reader folder only, links opened outside.
#include "HtmlView.h"

#include "mail/DisplayText.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

namespace mailwindows {

THtmlView::THtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    FOpener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlView::LinkClicked);
}

void THtmlView::SetReaderFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    FReaderFolder = canonical.isEmpty() ? QString() : canonical + u'/';
}

void THtmlView::Clear() {
    // A new document drops the resource cache, so that a picture of the same name in the next
    // message is read again rather than shown from the last one.
    setDocument(new QTextDocument(this));
}

bool THtmlView::ShowPage(const QString& pageFile) {
    Clear();
    const QString path = InsideReader(QUrl::fromLocalFile(pageFile));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Pages are written as UTF-8; a page from elsewhere that is not falls back as all received text does.
    const QString html = DisplayText(bytes);
    document()->setBaseUrl(QUrl::fromLocalFile(FReaderFolder));
    setHtml(html);
    return true;
}

QString THtmlView::InsideReader(const QUrl& name) const {
    if (FReaderFolder.isEmpty())
        return {};
    QString path;
    if (name.isLocalFile())
        path = name.toLocalFile();
    else if (name.scheme().isEmpty() && !name.path().isEmpty())
        path = name.path().startsWith(u'/') ? name.path() : FReaderFolder + name.path();
    else
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(FReaderFolder) || !QFileInfo(canonical).isFile())
        return {};
    return canonical;
}

QVariant THtmlView::loadResource(int type, const QUrl& name) {
    const QString path = InsideReader(name.isRelative() ? document()->baseUrl().resolved(name) : name);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (type == QTextDocument::ImageResource)
        return bytes;
    return QString::fromUtf8(bytes);
}

void THtmlView::LinkClicked(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        FOpener(url);
}

} // namespace mailwindows
