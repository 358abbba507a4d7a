// SPDX-License-Identifier: GPL-3.0-or-later
// What the spoken notification needs on this system, shown when the user turns it on.
#include "AgentInfoWindow.h"

#include <QDesktopServices>
#include <QVBoxLayout>

namespace appearance {

namespace {
// Adds one plain-text label in the given colour to the layout and returns it, so the caller can
// restyle it further, as the heading's bold underline shows; plain text keeps any angle brackets
// in the words from being read as markup.
QLabel* line(QWidget* parent, const QString& text, const QColor& colour, QVBoxLayout* layout) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    layout->addWidget(label);
    return label;
}
} // namespace

// The one fixed address used both as the link's target and as its visible text.
QUrl TForm18::DownloadPage() {
    return QUrl(QStringLiteral("https://packages.debian.org/stable/speech-dispatcher"));
}

// A modal dialog that is not deleted when closed, so whoever made it decides when it is released.
TForm18::TForm18(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Informations about using the talking character"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(true);
    // The link opens through this replaceable member rather than calling the desktop directly, so
    // the dialog's owner can swap in another opener.
    OpenUrl = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };

    auto* outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("(OPTIONAL)  Talking notification with a speaking character"), this);
    outer->addWidget(GroupBox1);
    auto* layout = new QVBoxLayout(GroupBox1);
    layout->setSpacing(1);

    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    Heading = line(GroupBox1, QStringLiteral("Important note:"), blue, layout);
    QFont bold = Heading->font();
    bold.setBold(true);
    bold.setUnderline(true);
    Heading->setFont(bold);
    line(GroupBox1, QStringLiteral("The talking character speaks through a speech engine: the speech-dispatcher"), blue,
         layout);
    line(GroupBox1, QStringLiteral("service with an espeak-ng voice, or the flite voices built into the flite plugin."),
         blue, layout);
    line(GroupBox1, QStringLiteral("Characters are the .acs files (picture and voice) in the folder MsAgent/Chars."),
         blue, layout);
    line(GroupBox1, QStringLiteral("Without a speech engine the character shows its words but stays silent,"), red,
         layout);
    line(GroupBox1, QStringLiteral("and the notification goes on with the sound and the blinking tray icon."), red,
         layout);
    // This line takes the dialog's own text colour, so only the notes above it stand out in blue
    // and red.
    line(GroupBox1, QStringLiteral("These modules are freely available at:"), palette().color(QPalette::WindowText),
         layout);

    ShellLink1 = new QLabel(GroupBox1);
    ShellLink1->setObjectName(QStringLiteral("ShellLink1"));
    ShellLink1->setTextFormat(Qt::RichText);
    // The address is ours and fixed; nothing from outside reaches this markup.
    ShellLink1->setText(QStringLiteral("<a href=\"%1\" style=\"color:#008000; font-weight:bold;\">%1</a>")
                            .arg(DownloadPage().toString()));
    ShellLink1->setCursor(Qt::PointingHandCursor);
    // The link text handed to the slot is the address from DownloadPage, so OpenUrl always
    // receives that URL.
    connect(ShellLink1, &QLabel::linkActivated, this, [this](const QString& link) { OpenUrl(QUrl(link)); });
    layout->addWidget(ShellLink1);
    // The size is fixed at no less than 397 x 178, and larger only when the labels need more room.
    setFixedSize(sizeHint().expandedTo(QSize(397, 178)));
}

} // namespace appearance
