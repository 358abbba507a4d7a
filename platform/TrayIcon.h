// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon with an icon list that it can cycle through on its own timer.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;

namespace platform {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    // A tray host is there to show the icon; without one the main window must keep a taskbar entry.
    static bool IsAvailable();
    // The two 16 x 16 pictures the blinking alternates: a closed envelope, and the same one lit up.
    static QList<QIcon> DrawMailIcons();
    // The closed envelope greyed, with a red bar across: the last check could not count every account.
    static QIcon DrawFailedIcon();

    void SetIcons(const QList<QIcon>& icons);
    // Cycling shows the next icon of the list every CycleInterval ms; switching it off shows the first.
    void SetCycleIcons(bool on);
    bool CycleIcons() const { return FCycle.isActive(); }
    int CurrentIndex() const { return FIndex; }
    QIcon CurrentIcon() const { return FTray.icon(); }

    void SetHint(const QString& hint) { FTray.setToolTip(hint); }
    void SetMenu(QMenu* menu) { FTray.setContextMenu(menu); }
    void Show() { FTray.show(); }
    QSystemTrayIcon& Icon() { return FTray; }

    int CycleInterval = 500;

signals:
    // A click or a double click on the icon (not the context menu's click).
    void Activated();

private:
    void ShowIndex(int index);

    QSystemTrayIcon FTray;
    QTimer FCycle;
    QList<QIcon> FIcons;
    int FIndex = 0;
};

} // namespace platform
