// SPDX-License-Identifier: GPL-3.0-or-later
// A drag with a held mouse button, for widget tests (header only: the support library stays widget-free).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace testsupport {

// Press at `from`, one move to `to` with the button held, release there. The move is sent as an event:
// QTest::mouseMove gives a plain widget no held button.
inline void mouseDrag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(widget, button, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, button, {});
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, button, {}, to);
}

} // namespace testsupport
