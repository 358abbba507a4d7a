// SPDX-License-Identifier: GPL-3.0-or-later
// Real key and mouse input for the window tests: replacing an edit's text, toggling a check or radio box.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace windowkeys {

// Focuses the field, selects everything, erases it and types the text, as a user would.
inline void typeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        // A key of no ASCII letter comes as its text alone, as an input method gives it.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A click on the box itself: the widget's centre may lie outside the box and its caption.
inline void toggle(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace windowkeys
