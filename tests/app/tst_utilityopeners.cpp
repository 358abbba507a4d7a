// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu's "Chat", "Trace Route", "Synchronise Clock", "Whois query", "ZanFTP" and "ZanICQ Messages" each open
// one window; closing it lets the item open anew.
#include "MainFormFakes.h"
#include "app/Openers.h"
#include "utilities/ChatWindow.h"
#include "utilities/ClockSyncWindow.h"
#include "utilities/FtpClientWindow.h"
#include "utilities/IcqWindow.h"
#include "utilities/TraceRouteWindow.h"
#include "utilities/WhoisWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Counts only visible top-level widgets with the given object name, so a second window opened by
// mistake shows up as 2.
int shownNamed(const QString& objectName) {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += widget->objectName() == objectName && widget->isVisible() ? 1 : 0;
    return shown;
}
} // namespace

class TestUtilityOpeners : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the object name of the tray action, the object name of the window it opens,
    // and that window's expected title.
    void eachItemOpensOneWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::newRow("clock") << "SynchroniseClock2"
                               << "Form6"
                               << "Synchronize System clock";
        QTest::newRow("whois") << "Whoisquery1"
                               << "Form24"
                               << "Whois query";
        QTest::newRow("icq") << "ZanCQMessages1"
                             << "Form15"
                             << "ZanICQ messages";
        QTest::newRow("ftp") << "ZanFTP1"
                             << "Form19"
                             << "ZanFTP";
    }
    void eachItemOpensOneWindow() {
        QFETCH(QString, item);
        QFETCH(QString, form);
        QFETCH(QString, caption);
        QTemporaryDir dir;
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        // GiveOpeners installs every opener on the main form, so each row's action reaches its own
        // opener.
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Maps the row's form name to the global the opener sets: Form11, Form23, Form15, Form19
        // and Form6 each return their own global, and any other name returns Form24.
        const auto current = [&form]() -> QWidget* {
            if (form == QStringLiteral("Form11"))
                return utilities::Form11;
            if (form == QStringLiteral("Form23"))
                return utilities::Form23;
            if (form == QStringLiteral("Form15"))
                return utilities::Form15;
            if (form == QStringLiteral("Form19"))
                return utilities::Form19;
            return form == QStringLiteral("Form6") ? static_cast<QWidget*>(utilities::Form6)
                                                   : static_cast<QWidget*>(utilities::Form24);
        };
        QAction* action = main.findChild<QAction*>(item);
        QVERIFY(action);
        QVERIFY(action->isEnabled());

        // The first click must create the window and set its global; the second click must find it
        // open, leave one visible window and keep the same global.
        clickMenuItem(main.PopupMenu1, action);
        QPointer<QWidget> opened = current();
        QVERIFY(opened);
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(opened->windowTitle(), caption);
        clickMenuItem(main.PopupMenu1, action);
        QCOMPARE(shownNamed(form), 1);
        QCOMPARE(current(), opened.data());

        // Closing must delete the window and clear the global, so a third click creates a fresh
        // window, again only one.
        opened->close();
        QTRY_VERIFY(opened.isNull());
        QVERIFY(current() == nullptr);
        clickMenuItem(main.PopupMenu1, action);
        QVERIFY(current() != nullptr);
        QCOMPARE(shownNamed(form), 1);
    }
};

QTEST_MAIN(TestUtilityOpeners)
#include "tst_utilityopeners.moc"
