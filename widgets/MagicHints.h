// SPDX-License-Identifier: GPL-3.0-or-later
// TMagicHints: the styled hint box of the main window (round rectangle, ellipse, balloon or plain box).
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace widgets {

enum class THintType { haComics, haEllipse, haBalloon, haNormal };

class TMagicHints : public QWidget {
    Q_OBJECT
public:
    explicit TMagicHints(QWidget* parent = nullptr);

    THintType HintType = THintType::haComics;
    QColor Color = QColor(255, 255, 225);
    // Percent, 0 opaque.
    int Transparency = 30;
    int Roundness = 15;
    int ShadowOffset = 2;
    int HidePause = 60000;
    // A picture tiled under the text, from the skin; none by default.
    QPixmap Wallpaper;

    // Shows `text` beside the point `anchor` (screen coordinates), the arrow pointing at it. Lines are
    // separated by CR, LF or both; the CR CR of the main window's hint gives one line break.
    void ShowHint(const QString& text, const QPoint& anchor);
    void HideHint();
    QString Text() const { return FText; }
    // The outline of the box and its arrow, in widget coordinates.
    QPainterPath Shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Layout(const QPoint& anchor);

    QString FText;
    QRect FBox;
    QRect FTextRect;
    QPoint FTip;
    QTimer FHideTimer;
};

} // namespace widgets
