// SPDX-License-Identifier: GPL-3.0-or-later
// The tick scale set beside a vertical slider as a reading aid: evenly spaced marks on both sides and figures.
#pragma once

#include <QColor>
#include <QWidget>

namespace widgets {

// `Ticks` divides the range into that many equal steps, so Ticks + 1 marks run from the minimum at the
// bottom to the maximum at the top, on the left and the right edge; the top one (the peak) is drawn
// longer. The figures of the minimum, the middle and the maximum sit between the two rows of marks.
// Marks and figures take one colour. Inset keeps the marks level with a slider's track of the same height.
class TVrScale : public QWidget {
    Q_OBJECT
public:
    explicit TVrScale(QWidget* parent = nullptr);

    int Ticks() const { return FTicks; }
    // At least one step.
    void SetTicks(int ticks);
    int Minimum() const { return FMin; }
    int Maximum() const { return FMax; }
    void SetRange(int minimum, int maximum);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& colour);
    int Inset() const { return FInset; }
    void SetInset(int pixels);

    // The row of mark `index`, 0 being the minimum at the bottom.
    int MarkY(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FTicks = 10;
    int FMin = 0;
    int FMax = 100;
    QColor FColor{0, 255, 0};
    int FInset = 5;
};

} // namespace widgets
