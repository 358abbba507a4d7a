// SPDX-License-Identifier: GPL-3.0-or-later
// A label that opens its link in the desktop's browser or mail program, and only links that are safe to open.
#include "ShellLink.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QRegularExpression>

namespace widgets {

namespace {

bool isMailAddress(const QString& address) {
    // One address and nothing else: no second recipient, no header fields, no blanks.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*$)"));
    return pattern.match(address).hasMatch();
}

QUrl webUrl(const QString& text) {
    // Strict parsing, an http or https scheme and a non-empty host are all required. Any other
    // text gives an empty URL, which the label treats as "not a link".
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    return url;
}

} // namespace

TShellLink::TShellLink(QWidget* parent) : QLabel(parent) {
    // OpenUrl can be replaced; by default it hands the URL to QDesktopServices.
    OpenUrl = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    // Plain text keeps the caption from being read as rich text or markup.
    setTextFormat(Qt::PlainText);
    ShowAs(false, false);
}

QUrl TShellLink::OpenableUrl(const QString& link) {
    const QString text = link.trimmed();
    // The prefix is matched case-insensitively and its 7 characters are stripped; the URL is
    // rebuilt with a lowercase "mailto:".
    if (text.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        const QString address = text.mid(7);
        return isMailAddress(address) ? QUrl(QStringLiteral("mailto:") + address) : QUrl();
    }
    if (text.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return webUrl(QStringLiteral("http://") + text);
    return webUrl(text);
}

void TShellLink::SetLink(const QString& link) {
    // FLink keeps the text as given, and FTarget holds what may be opened; an empty FTarget means
    // not a link.
    FLink = link;
    FTarget = OpenableUrl(link);
    ShowAs(!FTarget.isEmpty(), false);
}

void TShellLink::ShowAs(bool link, bool hover) {
    QFont shown = font();
    shown.setBold(link);
    shown.setUnderline(link);
    setFont(shown);
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The tooltip shows the URL that will actually open, not the raw link text.
    setToolTip(link ? FTarget.toString() : QString());
    if (!hover) {
        // Back to the colours of the window around it.
        setPalette(QPalette());
        return;
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::yellow);
    setPalette(colours);
}

void TShellLink::enterEvent(QEnterEvent* event) {
    // Only a link turns yellow on hover; plain text keeps the window's colours.
    ShowAs(!FTarget.isEmpty(), !FTarget.isEmpty());
    QLabel::enterEvent(event);
}

void TShellLink::leaveEvent(QEvent* event) {
    ShowAs(!FTarget.isEmpty(), false);
    QLabel::leaveEvent(event);
}

void TShellLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // The URL opens only on a left release inside the label, and only when the link is openable.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !FTarget.isEmpty())
        OpenUrl(FTarget);
}

} // namespace widgets
