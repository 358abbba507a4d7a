// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu item "Calendar" opens the one calendar, and its close button releases it.
#include "MainFormFakes.h"
#include "app/Openers.h"
#include "appearance/CalendarWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;

class TestCalendarOpener : public QObject {
    Q_OBJECT

private slots:
    void menuOpensOneCalendarAndCloseReleasesIt() {
        QTemporaryDir dir;
        Doubles doubles;
        mainwindow::TMainForm main(dir.path() + u'/', doubles.services());
        app::GiveOpeners(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        clickMenuItem(main.PopupMenu1, main.YearCalendar1);
        QPointer<TForm9> form = Form9;
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QCOMPARE(form->CalendarDate(), QDate::currentDate());

        // A second opening finds the calendar open and leaves it as it is: a year on, where a fresh showing
        // would put it back on today.
        QTest::mouseClick(form->OrganicShapeButton4, Qt::LeftButton, {}, QPoint(26, 6));
        const QDate stepped = QDate::currentDate().addYears(1);
        QCOMPARE(form->CalendarDate(), stepped);
        clickMenuItem(main.PopupMenu1, main.YearCalendar1);
        QCOMPARE(windowsShown<TForm9>(), 1);
        QCOMPARE(Form9, form.data());
        QCOMPARE(form->CalendarDate(), stepped);

        QTest::mouseClick(form->ExitBut, Qt::LeftButton, {}, form->ExitBut->rect().center());
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form9 == nullptr);
        QVERIFY(main.isVisible());

        // Once closed, the item opens a fresh one.
        clickMenuItem(main.PopupMenu1, main.YearCalendar1);
        QVERIFY(Form9);
        QCOMPARE(windowsShown<TForm9>(), 1);
        QCOMPARE(Form9->CalendarDate(), QDate::currentDate());
    }
};

QTEST_MAIN(TestCalendarOpener)
#include "tst_calendaropener.moc"
