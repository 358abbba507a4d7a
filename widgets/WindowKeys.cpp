// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

namespace widgets {

TWindowKeyFilter::TWindowKeyFilter(QWidget* window, TWindowKeys keys)
    : QObject(window), FWindow(window), FKeys(std::move(keys)) {
    // The filter is parented to the window and watches only key presses that the window itself
    // receives, which is where keys the focused control leaves unhandled arrive.
    window->installEventFilter(this);
}

bool TWindowKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FWindow || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries the keypad modifier, so it is masked off; any other modifier, such as
    // Ctrl+Enter, leaves the key to others.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        if (FKeys.escape)
            FKeys.escape();
        else
            FWindow->close();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // A button without the dialog's default-button logic passes Enter up; it means that button, not "accept".
    if (auto* button = qobject_cast<QAbstractButton*>(FWindow->focusWidget());
        button && !button->isCheckable() && button->isEnabled()) {
        // Checkable buttons are excluded, so Enter never toggles a check box or switch.
        button->click();
        return true;
    }
    // With no enter action, Enter goes on to the window's own handling.
    if (!FKeys.enter)
        return false;
    FKeys.enter();
    return true;
}

void InstallWindowKeys(QWidget* window, TWindowKeys keys) {
    // The window owns and deletes the filter, so the pointer need not be kept.
    new TWindowKeyFilter(window, std::move(keys));
}

} // namespace widgets
