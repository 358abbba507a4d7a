// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the trace route window and typing into it as a user does, for the window's test programs.
#pragma once

#include "utilities/TraceRouteWindow.h"

#include <QPointer>
#include <QTest>

class TraceRouteWindowDriver {
protected:
    core::MainState state;
    QStringList messages; // the texts of the message boxes the window showed

    QPointer<utilities::TForm23> open() {
        auto* form = new utilities::TForm23(state);
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the trace window was not exposed");
        return form;
    }
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};
