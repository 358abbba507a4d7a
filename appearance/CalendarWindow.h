// SPDX-License-Identifier: GPL-3.0-or-later
// The year calendar: a shaped, frameless month calendar stepped a month or a year at a time.
#pragma once

#include "widgets/OrganicShapeControls.h"
#include "widgets/OrganicShapeForm.h"

#include <QCalendarWidget>
#include <QDate>
#include <functional>

namespace appearance {

// Created when opened and released when closed; reachable meanwhile through Form9, so that a second
// opening finds it. Each showing starts again from today.
class TForm9 : public widgets::TOrganicShapeGlassForm {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
    ~TForm9() override;

    // Today's date; replaced by tests to fix the day.
    std::function<QDate()> Today = [] {
        return QDate::currentDate();
    };

    const QDate& CalendarDate() const { return FCalendarDate; }

    QCalendarWidget* DCCalendar1;
    widgets::TOrganicShapeButton* ExitBut;
    widgets::TOrganicShapeButton* OrganicShapeButton1;
    widgets::TOrganicShapeButton* OrganicShapeButton2;
    widgets::TOrganicShapeButton* OrganicShapeButton3;
    widgets::TOrganicShapeButton* OrganicShapeButton4;

    void PlaceCalDate();
    void ExitButClick();
    void OrganicShapeButton1Click();
    void OrganicShapeButton2Click();
    void OrganicShapeButton3Click();
    void OrganicShapeButton4Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MakeCalendar();
    void ColourTitle();
    void MakeButtons();
    void ShowDate(const QDate& date);

    QDate FCalendarDate;
};

extern TForm9* Form9;

} // namespace appearance
