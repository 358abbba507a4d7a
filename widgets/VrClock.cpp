// SPDX-License-Identifier: GPL-3.0-or-later
// The LED clock: hours, minutes and seconds in the cells of an LED matrix line, running by itself or set.
#include "VrClock.h"

namespace widgets {

TVrClock::TVrClock(QWidget* parent) : TVrMatrix(8, parent) {
    FTick.setInterval(1000);
    connect(&FTick, &QTimer::timeout, this, [this] {
        if (RealTime)
            SetTime(Now().time());
    });
    SetTime(QTime(0, 0, 0));
}

void TVrClock::SetTime(const QTime& time) {
    FTime = time.isValid() ? QTime(time.hour(), time.minute(), time.second()) : QTime(0, 0, 0);
    // Right-aligned in its eight cells, as a clock without a leading zero for the hour.
    SetText(FTime.toString(QStringLiteral("h:mm:ss")).rightJustified(Cells(), u' '));
}

void TVrClock::SetActive(bool on) {
    if (on && RealTime)
        SetTime(Now().time());
    if (on)
        FTick.start();
    else
        FTick.stop();
}

} // namespace widgets
