// SPDX-License-Identifier: GPL-3.0-or-later
// The outlined button of the secondary windows: a flat face, a line in the High colour and a shadow under it.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace widgets {

// Clicked with the mouse or, when it has the focus, with the space bar, as any push button.
class TVrShadowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVrShadowButton(const QString& caption, QWidget* parent = nullptr);

    QColor OutlineColor() const { return FOutline; }
    void SetOutlineColor(const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor FOutline{0, 255, 255};
    bool FHover = false;
};

} // namespace widgets
