// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: stretched, kept in proportion or centred, with magenta optionally cut out.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace widgets {

// Shows one picture in its bounds. Without Stretch the picture keeps its own size (shrunk to fit when
// ProportionalStretch is on and it is larger than the control); with Stretch it fills the control, in
// proportion when ProportionalStretch is on. Center puts whatever is drawn in the middle instead of the
// top left. With Transparent on, the cut-out colour (magenta) shows what lies behind the control.
class TOrganicShapeImage : public QWidget {
    Q_OBJECT
public:
    explicit TOrganicShapeImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);

    bool Stretch() const { return FStretch; }
    void SetStretch(bool on);
    bool ProportionalStretch() const { return FProportionalStretch; }
    void SetProportionalStretch(bool on);
    bool Center() const { return FCenter; }
    void SetCenter(bool on);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);

    // Where the picture lands in the control with the modes in force.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    QImage FPicture;
    // The picture as painted, magenta already made see-through when Transparent is on.
    QImage FShown;
    bool FStretch = false;
    bool FProportionalStretch = false;
    bool FCenter = false;
    bool FTransparent = false;
};

} // namespace widgets
