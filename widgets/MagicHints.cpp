// SPDX-License-Identifier: GPL-3.0-or-later
// TMagicHints: the styled hint box of the main window (round rectangle, ellipse, balloon or plain box).
#include "MagicHints.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

namespace widgets {

namespace {
// Pixels between the box edge and the text.
constexpr int kPadding = 8;
// Height of the arrow that points to the anchor; it also sets the base width of the arrow.
constexpr int kArrow = 12;
// Text wider than this many pixels wraps onto the next line.
constexpr int kMaxTextWidth = 420;
} // namespace

TMagicHints::TMagicHints(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("MagicHints1"));
    // Only the painted shape and its shadow show; the rest of the window is transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    FHideTimer.setSingleShot(true);
    connect(&FHideTimer, &QTimer::timeout, this, &TMagicHints::HideHint);
}

void TMagicHints::ShowHint(const QString& text, const QPoint& anchor) {
    // The "\r\r" alternative comes before "\r", so a double CR becomes one line break, not two.
    static const QRegularExpression breaks(QStringLiteral("\r\r|\r\n|\r|\n"));
    FText = text;
    FText.replace(breaks, QStringLiteral("\n"));
    while (FText.endsWith(u'\n'))
        FText.chop(1);
    Layout(anchor);
    // Transparency is clamped to 0–100 and turned into opacity; for example, 25 gives 0.75.
    setWindowOpacity(1.0 - std::clamp(Transparency, 0, 100) / 100.0);
    show();
    raise();
    update();
    // The timer is restarted on each show, so every hint stays for the full HidePause.
    FHideTimer.start(HidePause);
}

void TMagicHints::HideHint() {
    FHideTimer.stop();
    hide();
}

void TMagicHints::Layout(const QPoint& anchor) {
    const QFontMetrics fm(font());
    QRect text = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::AlignLeft | Qt::TextWordWrap, FText);
    // An ellipse needs room around the text for its curved sides.
    const int grow = HintType == THintType::haEllipse ? text.height() / 2 + kPadding : 0;
    const QSize box(text.width() + 2 * kPadding + 2 * grow, text.height() + 2 * kPadding + grow);
    // The window holds the box, the arrow above or below it, and the shadow offset, plus one
    // pixel.
    const QSize total(box.width() + ShadowOffset + 1, box.height() + kArrow + ShadowOffset + 1);

    // The box sits below and to the right of the anchor unless the screen edge is in the way.
    QRect screen(0, 0, 1 << 16, 1 << 16);
    if (const QScreen* s = QGuiApplication::screenAt(anchor))
        screen = s->availableGeometry();
    const bool below = anchor.y() + total.height() <= screen.bottom();
    QPoint topLeft(
        std::clamp(anchor.x() - kArrow, screen.left(), std::max(screen.left(), screen.right() - total.width())),
        below ? anchor.y() : anchor.y() - total.height());
    // Below the anchor, the box starts kArrow pixels down to leave room for the arrow over it;
    // above, it starts at the top.
    FBox = QRect(QPoint(0, below ? kArrow : 0), box);
    FTextRect = QRect(FBox.left() + kPadding + grow, FBox.top() + kPadding + grow / 2, text.width(), text.height());
    FTip = anchor - topLeft;
    // The tip is kept in window coordinates, on the window's top or bottom row.
    FTip.setY(below ? 0 : total.height() - 1);
    setFixedSize(total);
    move(topLeft);
}

QPainterPath TMagicHints::Shape() const {
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it draws crisp.
    const QRectF box = QRectF(FBox).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (HintType) {
    case THintType::haComics:
    case THintType::haBalloon:
        path.addRoundedRect(box, Roundness, Roundness);
        break;
    case THintType::haEllipse:
        path.addEllipse(box);
        break;
    case THintType::haNormal:
        path.addRect(box);
        break;
    }
    if (HintType != THintType::haNormal) {
        // The arrow: from the box's edge nearest the anchor to the anchor itself.
        const bool up = FTip.y() < FBox.top();
        // On an ellipse, the arrow's base moves a quarter of the height inward, so it starts
        // inside the curve rather than at its flattest point.
        const double edge = up ? box.top() + (HintType == THintType::haEllipse ? box.height() / 4 : 0)
                               : box.bottom() - (HintType == THintType::haEllipse ? box.height() / 4 : 0);
        // The base is kept clear of the rounded corners; a balloon's base is half as wide as the
        // others.
        const double x = std::clamp(double(FTip.x()), box.left() + Roundness, box.right() - Roundness - kArrow);
        QPainterPath arrow;
        arrow.moveTo(x, edge);
        arrow.lineTo(FTip.x(), FTip.y());
        arrow.lineTo(x + (HintType == THintType::haBalloon ? kArrow / 2.0 : kArrow), edge);
        arrow.closeSubpath();
        // The union gives one outline around box and arrow together, with no line drawn between
        // them.
        path = path.united(arrow);
    }
    return path;
}

void TMagicHints::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Shape();
    p.setPen(Qt::NoPen);
    // The shadow is drawn first, offset and in translucent black, so the hint covers it except at
    // its lower right.
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawPath(shape.translated(ShadowOffset, ShadowOffset));
    p.setBrush(Wallpaper.isNull() ? QBrush(Color) : QBrush(Wallpaper));
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(shape);
    p.setPen(Qt::black);
    // The text is drawn with the same wrap flags and width it was measured with in Layout, so the
    // lines break in the same places.
    p.drawText(FTextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FText);
}

} // namespace widgets
