// SPDX-License-Identifier: GPL-3.0-or-later
// The year calendar: a shaped, frameless month calendar stepped a month or a year at a time.
#include "CalendarWindow.h"
#include "widgets/WindowKeys.h"

#include "CalendarFaces.h"

#include <QShowEvent>
#include <QTextCharFormat>
#include <QToolButton>

namespace appearance {

TForm9* Form9 = nullptr;

namespace {
const QColor kInfoBk(0xFF, 0xFF, 0xE1);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kOlive(0x80, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
} // namespace

TForm9::TForm9(QWidget* parent) : widgets::TOrganicShapeGlassForm(parent, Qt::Window) {
    Form9 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Year Calendar"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The face is drawn at its own pixel size: the outline must match it whatever the font size.
    SetPicture(CalendarFace(QSize(229, 171), kInfoBk, kMaroon, kOlive));
    MakeCalendar();
    MakeButtons();
}

TForm9::~TForm9() {
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::MakeCalendar() {
    DCCalendar1 = new QCalendarWidget(this);
    DCCalendar1->setObjectName(QStringLiteral("DCCalendar1"));
    DCCalendar1->setGeometry(5, 16, 217, 136);
    QFont font = DCCalendar1->font();
    font.setPixelSize(10);
    DCCalendar1->setFont(font);
    DCCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    DCCalendar1->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    DCCalendar1->setGridVisible(false);
    QPalette palette = DCCalendar1->palette();
    palette.setColor(QPalette::Base, kInfoBk);
    palette.setColor(QPalette::AlternateBase, kInfoBk);
    palette.setColor(QPalette::Window, kInfoBk);
    palette.setColor(QPalette::Highlight, kMaroon);
    palette.setColor(QPalette::HighlightedText, kInfoBk);
    // The calendar paints the days of the neighbouring months in the disabled text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, kOlive);
    DCCalendar1->setPalette(palette);
    // Red is kept for today alone.
    QTextCharFormat weekend = DCCalendar1->weekdayTextFormat(Qt::Monday);
    DCCalendar1->setWeekdayTextFormat(Qt::Saturday, weekend);
    DCCalendar1->setWeekdayTextFormat(Qt::Sunday, weekend);
    connect(DCCalendar1, &QCalendarWidget::selectionChanged, this,
            [this] { FCalendarDate = DCCalendar1->selectedDate(); });
    ColourTitle();
}

// The title bar is drawn in the highlight colours; its own arrows and menus would move the page without the
// calendar date, so the five buttons stay the only way to step.
void TForm9::ColourTitle() {
    auto* title = DCCalendar1->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    if (!title)
        return;
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::Highlight, kOlive);
    titlePalette.setColor(QPalette::HighlightedText, kInfoBk);
    title->setPalette(titlePalette);
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        if (auto* arrow = title->findChild<QWidget*>(QLatin1String(name)))
            arrow->hide();
    }
    for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
        if (auto* part = title->findChild<QWidget*>(QLatin1String(name)))
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void TForm9::MakeButtons() {
    const auto make = [this](const char* name, QRect bounds, ButtonSign sign, void (TForm9::*handler)()) {
        auto* button = new widgets::TOrganicShapeButton(this);
        button->setObjectName(QLatin1String(name));
        button->move(bounds.topLeft());
        button->SetFace(ButtonFace(bounds.size(), sign, ButtonLook::Normal));
        button->SetPressedFace(ButtonFace(bounds.size(), sign, ButtonLook::Pressed));
        button->SetOverFace(ButtonFace(bounds.size(), sign, ButtonLook::Over));
        connect(button, &widgets::TOrganicShapeButton::Click, this, handler);
        return button;
    };
    ExitBut = make("ExitBut", {212, 2, 12, 11}, ButtonSign::Close, &TForm9::ExitButClick);
    OrganicShapeButton1 =
        make("OrganicShapeButton1", {6, 157, 52, 12}, ButtonSign::YearBack, &TForm9::OrganicShapeButton1Click);
    OrganicShapeButton2 =
        make("OrganicShapeButton2", {59, 157, 52, 12}, ButtonSign::MonthBack, &TForm9::OrganicShapeButton2Click);
    OrganicShapeButton3 =
        make("OrganicShapeButton3", {118, 157, 52, 12}, ButtonSign::MonthForward, &TForm9::OrganicShapeButton3Click);
    OrganicShapeButton4 =
        make("OrganicShapeButton4", {171, 157, 52, 12}, ButtonSign::YearForward, &TForm9::OrganicShapeButton4Click);
}

void TForm9::showEvent(QShowEvent* event) {
    widgets::TOrganicShapeGlassForm::showEvent(event);
    if (!event->spontaneous())
        PlaceCalDate();
}

void TForm9::PlaceCalDate() {
    const QDate today = Today();
    QTextCharFormat marked = DCCalendar1->dateTextFormat(today);
    marked.setForeground(kRed);
    DCCalendar1->setDateTextFormat(today, marked);
    ShowDate(today);
}

// QDate fits the day to the new month or year exactly as the calendar must: the last day of a shorter
// month, and 28 February for a 29 February in a common year.
void TForm9::OrganicShapeButton1Click() {
    ShowDate(FCalendarDate.addYears(-1));
}

void TForm9::OrganicShapeButton2Click() {
    ShowDate(FCalendarDate.addMonths(-1));
}

void TForm9::OrganicShapeButton3Click() {
    ShowDate(FCalendarDate.addMonths(1));
}

void TForm9::OrganicShapeButton4Click() {
    ShowDate(FCalendarDate.addYears(1));
}

void TForm9::ExitButClick() {
    close();
}

void TForm9::ShowDate(const QDate& date) {
    FCalendarDate = date;
    DCCalendar1->setSelectedDate(date);
    DCCalendar1->setCurrentPage(date.year(), date.month());
}

} // namespace appearance
