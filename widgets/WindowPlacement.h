// SPDX-License-Identifier: GPL-3.0-or-later
// Where a secondary window appears: over the window that opened it, so that the eye need not search.
#pragma once

#include <QWidget>

namespace widgets {

// Centres `window` on the top-level window of `owner`; nothing when there is no owner.
inline void CentreOnOwner(QWidget* window, const QWidget* owner) {
    if (!owner)
        return;
    const QWidget* top = owner->window();
    const QPoint centre = top->frameGeometry().center();
    window->move(centre - QPoint(window->frameGeometry().width() / 2, window->frameGeometry().height() / 2));
}

} // namespace widgets
