// SPDX-License-Identifier: GPL-3.0-or-later
// The LED clock: hours, minutes and seconds in the cells of an LED matrix line, running by itself or set.
#pragma once

#include "VrMatrix.h"

#include <QDateTime>
#include <QTime>
#include <QTimer>
#include <functional>

namespace widgets {

class TVrClock : public TVrMatrix {
    Q_OBJECT
public:
    explicit TVrClock(QWidget* parent = nullptr);

    // The time shown; "0:00:00" when nothing is.
    QTime Time() const { return FTime; }
    void SetTime(const QTime& time);

    // Real-time mode: the clock shows Now() and follows it every second while Active.
    bool RealTime = false;
    bool Active() const { return FTick.isActive(); }
    void SetActive(bool on);
    // The machine's local time unless replaced.
    std::function<QDateTime()> Now = [] {
        return QDateTime::currentDateTime();
    };

private:
    QTime FTime{0, 0, 0};
    QTimer FTick;
};

} // namespace widgets
