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
    QTest::keyClicks(edit, text);
}

// A click on the box itself: the widget's centre may lie outside the box and its caption.
inline void toggle(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace windowkeys
