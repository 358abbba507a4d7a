// SPDX-License-Identifier: GPL-3.0-or-later
// A label that opens its link in the desktop's browser or mail program, and only links that are safe to open.
#pragma once

#include <QLabel>
#include <QUrl>
#include <functional>

namespace widgets {

// Shown bold and underlined, yellow while the pointer is over it, when its link can be opened; any other
// link (a local file, a script, a program) leaves it a plain label that opens nothing on a click, since
// the text comes from a downloaded skin.
class TShellLink : public QLabel {
    Q_OBJECT
public:
    explicit TShellLink(QWidget* parent = nullptr);

    const QString& Link() const { return FLink; }
    void SetLink(const QString& link);
    // The address a click opens; empty when the link is not one that may be opened.
    const QUrl& Target() const { return FTarget; }

    // How the address is opened; the desktop's handler unless replaced.
    std::function<bool(const QUrl&)> OpenUrl;

    // http and https addresses (a bare "www." host taken as http) and mailto with one plain address;
    // an empty address for anything else.
    static QUrl OpenableUrl(const QString& link);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowAs(bool link, bool hover);

    QString FLink;
    QUrl FTarget;
};

} // namespace widgets
