// SPDX-License-Identifier: GPL-3.0-or-later
// The view that shows an HTML mail: local pictures from the Reader folder only, links opened outside.
#pragma once

#include <QTextBrowser>
#include <functional>

namespace mailwindows {

// A mail page is untrusted: it may name any file or address as a picture or a link. This view loads
// resources only from files inside the Reader folder (checked on the canonical path, so "..", absolute
// paths and links pointing out are refused), never from the network, and runs nothing. A click on an
// http, https or mailto link is handed to the desktop; every other link is ignored.
class THtmlView : public QTextBrowser {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit THtmlView(QWidget* parent = nullptr);

    void SetReaderFolder(const QString& folder);
    // Shows the page file (inside the Reader folder) afresh: nothing of an earlier page is reused.
    bool ShowPage(const QString& pageFile);
    void Clear();

    // Replaces the desktop opener, so that tests can see which links would leave the program.
    void SetLinkOpener(LinkOpener opener) { FOpener = std::move(opener); }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void LinkClicked(const QUrl& url);
    QString InsideReader(const QUrl& name) const;

    QString FReaderFolder;
    LinkOpener FOpener;
};

} // namespace mailwindows
