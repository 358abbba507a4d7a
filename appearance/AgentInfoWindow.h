// SPDX-License-Identifier: GPL-3.0-or-later
// What the spoken notification needs on this system, shown when the user turns it on.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace appearance {

// A modal note: the speech engines and the characters the spoken notification uses, and where a user
// gets them. Nothing in it changes a setting.
class TForm18 : public QDialog {
    Q_OBJECT
public:
    explicit TForm18(QWidget* parent = nullptr);

    // Where the download address opens; the desktop's browser unless replaced.
    std::function<bool(const QUrl&)> OpenUrl;

    QGroupBox* GroupBox1;
    QLabel* Heading;
    QLabel* ShellLink1;

    // The page that lists the speech packages.
    static QUrl DownloadPage();
};

} // namespace appearance
