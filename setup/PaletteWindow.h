// SPDX-License-Identifier: GPL-3.0-or-later
// The colour palette window: the Low and High colours of every LED display, slider, caption and outlined button.
#pragma once

#include "core/Colour.h"
#include "widgets/VrMatrix.h"
#include "widgets/VrShadowButton.h"

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>

namespace setup {

// The scheme number ("1" .. "7") and the pair.
struct PaletteChoice {
    QString Scheme;
    core::TColor Low = 0;
    core::TColor High = 0;
};

// Shown modally over the main setup window, which gives it the pair it is editing and takes back what
// "Accept" hands over; nothing is stored here. The sample (VrMatrix1's pair) is the working state.
class TForm21 : public QDialog {
    Q_OBJECT
public:
    TForm21(const PaletteChoice& start, bool desktopColours, QWidget* parent = nullptr);
    ~TForm21() override;

    // The colour dialog; an invalid colour is a cancelled one. The desktop's by default.
    std::function<QColor(QWidget*, const QColor&)> ChooseColour;

    QLabel* MyGradCap;
    QLabel* Panel1;
    QGroupBox* GroupBox1;
    // RadioButton1 .. RadioButton7 at 0 .. 6.
    std::array<QRadioButton*, 7> RadioButtons;
    // Shape1 .. Shape12 at 0 .. 11: Low and High of each preset.
    std::array<QFrame*, 12> Shapes;
    QFrame* Shape13;
    QFrame* Shape14;
    QPushButton* Button3;
    QPushButton* Button4;
    widgets::TVrMatrix* VrMatrix1;
    widgets::TVrShadowButton* VrShadowButton1;
    QPushButton* Button1;
    QPushButton* Button2;

    QColor Shape13Colour() const { return FUserLow; }
    QColor Shape14Colour() const { return FUserHigh; }

signals:
    // "Accept": the scheme number of the chosen button and the sample's pair.
    void Accepted(const QString& scheme, core::TColor low, core::TColor high);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void RadioButtonClick(int scheme);
    void Button3Click();
    void Button4Click();
    void Button1Click();
    void Button2Click();

    void MakeSchemes();
    void MakeSample();
    void ShowSample(const QColor& low, const QColor& high);
    // 1 .. 7.
    int ChosenScheme() const;

    PaletteChoice FStart;
    bool FDesktopColours;
    QColor FUserLow;
    QColor FUserHigh;
    bool FShown = false;
};

// The open palette window, or nothing.
extern TForm21* Form21;

} // namespace setup
