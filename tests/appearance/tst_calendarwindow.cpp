// SPDX-License-Identifier: GPL-3.0-or-later
// The year calendar under real clicks on its buttons, with today fixed.
#include "appearance/CalendarWindow.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QTest>

using namespace appearance;

namespace {
// A shown calendar whose today is the given date.
std::unique_ptr<TForm9> shownOn(const QDate& today) {
    auto form = std::make_unique<TForm9>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->Today = [today] {
        return today;
    };
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("calendar not exposed");
    return form;
}

widgets::TOrganicShapeButton* button(TForm9& form, QChar digit) {
    return form.findChild<widgets::TOrganicShapeButton*>(QStringLiteral("OrganicShapeButton") + digit);
}
QAbstractItemView* daysView(TForm9& form) {
    return form.DCCalendar1->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
}

// The cell of the shown month's day; a day from 14 to 22 is never also shown for a neighbouring month.
QModelIndex indexOf(TForm9& form, int day) {
    QAbstractItemModel* model = daysView(form)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->data(index).toString() == QString::number(day))
                return index;
        }
    }
    return {};
}

// Where the cell lies in the window's coordinates.
QRect cellOf(TForm9& form, int day) {
    QAbstractItemView* view = daysView(form);
    return view->visualRect(indexOf(form, day)).translated(view->viewport()->mapTo(&form, QPoint(0, 0)));
}

// The style shades a selection slightly; a few steps per channel still tell maroon from any other colour here.
bool near(const QColor& actual, const QColor& expected) {
    return std::abs(actual.red() - expected.red()) <= 8 && std::abs(actual.green() - expected.green()) <= 8 &&
           std::abs(actual.blue() - expected.blue()) <= 8;
}

// The text colour the calendar paints a cell in.
QColor foregroundOf(const QModelIndex& index) {
    const QVariant value = index.data(Qt::ForegroundRole);
    return value.canConvert<QBrush>() ? value.value<QBrush>().color() : value.value<QColor>();
}
} // namespace

class TestCalendarWindow : public QObject {
    Q_OBJECT

private slots:
    // clicks: the buttons pressed in turn, by number (1 year back, 2 month back, 3 month forward, 4 year forward).
    void buttonsStepTheDate_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31 March back, leap year") << QDate(2024, 3, 31) << "2" << QDate(2024, 2, 29);
        QTest::newRow("31 March back, common year") << QDate(2023, 3, 31) << "2" << QDate(2023, 2, 28);
        QTest::newRow("31 March forward, leap year") << QDate(2024, 3, 31) << "3" << QDate(2024, 4, 30);
        QTest::newRow("31 March forward, common year") << QDate(2023, 3, 31) << "3" << QDate(2023, 4, 30);
        QTest::newRow("29 February + 1 year") << QDate(2024, 2, 29) << "4" << QDate(2025, 2, 28);
        QTest::newRow("29 February + 4 single years") << QDate(2024, 2, 29) << "4444" << QDate(2028, 2, 28);
        QTest::newRow("29 February - 1 year") << QDate(2024, 2, 29) << "1" << QDate(2023, 2, 28);
        QTest::newRow("15 January - 1 month") << QDate(2024, 1, 15) << "2" << QDate(2023, 12, 15);
        QTest::newRow("15 December + 1 month") << QDate(2023, 12, 15) << "3" << QDate(2024, 1, 15);
        QTest::newRow("there and back") << QDate(2024, 5, 10) << "1342" << QDate(2024, 5, 10);
    }
    void buttonsStepTheDate() {
        QFETCH(QDate, today);
        QFETCH(QString, clicks);
        QFETCH(QDate, expected);
        auto form = shownOn(today);
        QCOMPARE(form->CalendarDate(), today);
        for (QChar digit : clicks) {
            auto* pressed = button(*form, digit);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
        }
        QCOMPARE(form->CalendarDate(), expected);
        QCOMPARE(form->DCCalendar1->selectedDate(), expected);
        QCOMPARE(form->DCCalendar1->yearShown(), expected.year());
        QCOMPARE(form->DCCalendar1->monthShown(), expected.month());
    }

    void eachShowingStartsFromToday() {
        auto form = shownOn(QDate(2024, 6, 15));
        QTest::mouseClick(button(*form, u'4'), Qt::LeftButton, {}, QPoint(26, 6));
        QCOMPARE(form->CalendarDate(), QDate(2025, 6, 15));
        form->hide();
        form->show();
        QCOMPARE(form->CalendarDate(), QDate(2024, 6, 15));
        QCOMPARE(form->DCCalendar1->monthShown(), 6);
    }

    void framelessAndShapedAtItsOwnSize() {
        auto form = shownOn(QDate(2024, 6, 15));
        QCOMPARE(form->size(), QSize(229, 171));
        QCOMPARE(form->windowTitle(), QStringLiteral("Year Calendar"));
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form->DCCalendar1->geometry(), QRect(5, 16, 217, 136));
        QVERIFY(!form->mask().contains(QPoint(0, 0)));
        QVERIFY(!form->mask().contains(QPoint(228, 170)));
        QVERIFY(form->mask().contains(QPoint(114, 85)));
    }

    // A day picked in the calendar is the date the buttons step from.
    void aPickedDayIsTheCalendarDate() {
        auto form = shownOn(QDate(2024, 3, 13));
        QWidget* viewport = daysView(*form)->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(form.get(), cellOf(*form, 20).center()));
        QCOMPARE(form->CalendarDate(), QDate(2024, 3, 20));
        QTest::mouseClick(button(*form, u'3'), Qt::LeftButton, {}, QPoint(26, 6));
        QCOMPARE(form->CalendarDate(), QDate(2024, 4, 20));
    }

    // Title on olive, the selected day on maroon, today in red, the neighbouring months' days in olive and
    // weekends like any other day.
    void coloursOfTheCalendar() {
        const QColor olive(0x80, 0x80, 0x00);
        auto form = shownOn(QDate(2024, 3, 13));
        const QImage shot = form->grab().toImage();
        QCOMPARE(shot.pixelColor(10, 20), olive);
        const QColor selected = shot.pixelColor(cellOf(*form, 13).topLeft() + QPoint(1, 1));
        QVERIFY2(near(selected, QColor(0x80, 0x00, 0x00)), qPrintable(selected.name()));
        QWidget* viewport = daysView(*form)->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(form.get(), cellOf(*form, 20).center()));
        QCOMPARE(foregroundOf(indexOf(*form, 13)), QColor(Qt::red));
        // 1 March 2024 is a Friday, so the first row starts in February whichever day the week starts on.
        QCOMPARE(foregroundOf(daysView(*form)->model()->index(1, 0)), olive);
        QCOMPARE(foregroundOf(indexOf(*form, 17)), foregroundOf(indexOf(*form, 18)));
    }

    void dragsFromItsFace() {
        auto form = shownOn(QDate(2024, 3, 13));
        form->move(100, 100);
        QTest::mousePress(form.get(), Qt::LeftButton, {}, QPoint(120, 7));
        QTest::mouseMove(form.get(), QPoint(150, 27));
        QTest::mouseRelease(form.get(), Qt::LeftButton, {}, QPoint(150, 27));
        QCOMPARE(form->pos(), QPoint(130, 120));
    }

    void closeButtonClosesAndReleases() {
        auto* form = new TForm9;
        QPointer<TForm9> watched(form);
        QCOMPARE(Form9, form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->ExitBut, Qt::LeftButton, {}, form->ExitBut->rect().center());
        QTRY_VERIFY(watched.isNull());
        QVERIFY(Form9 == nullptr);
    }
};

QTEST_MAIN(TestCalendarWindow)
#include "tst_calendarwindow.moc"
