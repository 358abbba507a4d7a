// SPDX-License-Identifier: GPL-3.0-or-later
// The keys every window answers the same way: Escape leaves it, Enter takes its obvious action.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace widgets {

// What a window does for its two keys. An empty `escape` closes the window; an empty `enter` leaves Enter to the
// control that has the focus.
struct TWindowKeys {
    std::function<void()> escape;
    std::function<void()> enter;
};

// Watches the keys that the window's controls leave unhandled (a line edit passes Escape and Enter up, a
// multi-line editor keeps Enter) and runs the window's answer. A focused button takes Enter as a click, so
// that Enter on "Cancel" never accepts.
class TWindowKeyFilter : public QObject {
    Q_OBJECT

public:
    TWindowKeyFilter(QWidget* window, TWindowKeys keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    TWindowKeys FKeys;
};

// Gives `window` its Escape and Enter; the filter lives as long as the window.
void InstallWindowKeys(QWidget* window, TWindowKeys keys = {});

} // namespace widgets
