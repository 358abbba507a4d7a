// SPDX-License-Identifier: GPL-3.0-or-later
// The two-position switch: a lever that is either at "Off" or at "On", flipped by a click or the space bar.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace widgets {

// A checkable button drawn as a slot with a lever; checked is "On". The two colours mark the lever's side.
class TVrSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVrSwitch(QWidget* parent = nullptr);

    void SetColours(const QColor& low, const QColor& high);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FLow{0, 128, 128};
    QColor FHigh{0, 255, 255};
};

} // namespace widgets
