// SPDX-License-Identifier: GPL-3.0-or-later
// The colour palette window: the Low and High colours of every LED display, slider, caption and outlined button.
#include "PaletteWindow.h"

#include "widgets/CaptionStrip.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QShowEvent>

namespace setup {

// Set when a window is built and cleared by its destructor, so it is non-null exactly while a
// palette window exists; callers use it to find the open one.
TForm21* Form21 = nullptr;

namespace {

// One fixed scheme: its radio caption (turned into a QString through QLatin1String in MakeSchemes)
// and the Low and High pair it gives the sample.
struct Preset {
    const char* Caption;
    QColor Low;
    QColor High;
};

// The six fixed schemes, numbered from 1.
const std::array<Preset, 6> kPresets{{
    {"Green", QColor(0, 128, 0), QColor(0, 255, 0)},
    {"Red", QColor(128, 0, 0), QColor(255, 0, 0)},
    {"Blue", QColor(0, 0, 128), QColor(0, 0, 255)},
    {"Cyan (default)", QColor(0, 128, 128), QColor(0, 255, 255)},
    {"Purple", QColor(128, 0, 128), QColor(255, 0, 255)},
    {"Yellow", QColor(128, 128, 0), QColor(255, 255, 0)},
}};

// Row i of the group box starts at 18 + 19*i, so the seventh radio ("User defined", i = 6) sits at
// 132 and the user swatches one row lower.
constexpr int kRowTop = 18;
constexpr int kRowPitch = 19;

// The frame paints its background from the palette's Window role only because auto-fill is on;
// paint() below relies on that and changes just the colour.
QFrame* swatch(QWidget* parent, const QString& name, QRect bounds, const QColor& colour) {
    auto* shape = new QFrame(parent);
    shape->setObjectName(name);
    shape->setFrameShape(QFrame::Box);
    shape->setGeometry(bounds);
    shape->setAutoFillBackground(true);
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, colour);
    shape->setPalette(palette);
    return shape;
}

void paint(QFrame* shape, const QColor& colour) {
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, colour);
    shape->setPalette(palette);
}

} // namespace

// The dialog deletes itself when closed (WA_DeleteOnClose), which runs the destructor and clears
// Form21. The default ChooseColour uses QColorDialog::getColor, which returns an invalid colour on
// cancel, the case Button3Click and Button4Click test for.
TForm21::TForm21(const PaletteChoice& start, bool desktopColours, QWidget* parent)
    : QDialog(parent), MyGradCap(new QLabel(QStringLiteral("Mervo components palette"), this)),
      Panel1(new QLabel(QStringLiteral("Choose here the color palette for all led displsy style in Mervo"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("Color palette "), this)), FStart(start), FDesktopColours(desktopColours) {
    Form21 = this;
    setObjectName(QStringLiteral("Form21"));
    setWindowTitle(QStringLiteral("Mervo components palette"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(325, 240);
    ChooseColour = [](QWidget* owner, const QColor& current) {
        return QColorDialog::getColor(current, owner);
    };

    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    MyGradCap->setGeometry(0, 0, width(), 20);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 20, width(), 26);
    Panel1->setWordWrap(true);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    // A grey band with white text; without auto-fill on Panel1 the Window colour would not be
    // drawn.
    QPalette grey = Panel1->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(grey);
    QFont small = Panel1->font();
    small.setPixelSize(10);
    Panel1->setFont(small);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(4, 50, 188, 186);

    // The radios must exist before the sample, but none is checked here: checking one runs
    // RadioButtonClick, which paints VrMatrix1, so that waits until FormShow.
    MakeSchemes();
    MakeSample();
}

// Only clears the global when it still names this window, so deleting an older window cannot wipe
// a newer one's entry.
TForm21::~TForm21() {
    if (Form21 == this)
        Form21 = nullptr;
}

void TForm21::MakeSchemes() {
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        const QString caption = i < 6 ? QLatin1String(kPresets[i].Caption) : QStringLiteral("User defined");
        auto* radio = new QRadioButton(caption, GroupBox1);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        radio->setGeometry(8, kRowTop + i * kRowPitch, i < 6 ? 106 : 170, 18);
        // Group ids 1 .. 7 equal the scheme numbers, so idToggled can hand its id straight to
        // RadioButtonClick.
        group->addButton(radio, i + 1);
        RadioButtons[i] = radio;
        if (i < 6) {
            const int top = kRowTop + i * kRowPitch + 2;
            Shapes[2 * i] =
                swatch(GroupBox1, QStringLiteral("Shape%1").arg(2 * i + 1), {116, top, 30, 15}, kPresets[i].Low);
            Shapes[2 * i + 1] =
                swatch(GroupBox1, QStringLiteral("Shape%1").arg(2 * i + 2), {150, top, 30, 15}, kPresets[i].High);
        }
    }
    // 18 + 7*19 + 2 = 153, just below the seventh radio, which ends at 132 + 18 = 150.
    const int userTop = kRowTop + 7 * kRowPitch + 2;
    Shape13 = swatch(GroupBox1, QStringLiteral("Shape13"), {26, userTop, 60, 15}, core::ToQColor(FStart.Low));
    Button3 = new QPushButton(QStringLiteral("..."), GroupBox1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(88, userTop - 2, 20, 19);
    Shape14 = swatch(GroupBox1, QStringLiteral("Shape14"), {112, userTop, 60, 15}, core::ToQColor(FStart.High));
    Button4 = new QPushButton(QStringLiteral("..."), GroupBox1);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(164, userTop - 2, 20, 19);
    // Only a button that becomes selected changes the sample; the one losing its mark does nothing.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            RadioButtonClick(id);
    });
    connect(Button3, &QPushButton::clicked, this, &TForm21::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm21::Button4Click);
}

void TForm21::MakeSample() {
    // The sample's pair is the working state: Button1Click reads the colours back from VrMatrix1
    // rather than from FUserLow, FUserHigh or the table.
    VrMatrix1 = new widgets::TVrMatrix(12, this, QSize(5, 7));
    VrMatrix1->setObjectName(QStringLiteral("VrMatrix1"));
    VrMatrix1->setGeometry(198, 58, 123, 22);
    VrMatrix1->SetText(QStringLiteral("Example Text"));
    VrShadowButton1 = new widgets::TVrShadowButton(QStringLiteral("Exemple Button"), this);
    VrShadowButton1->setObjectName(QStringLiteral("VrShadowButton1"));
    VrShadowButton1->setGeometry(198, 92, 123, 30);
    Button1 = new QPushButton(QStringLiteral("Accept"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(210, 176, 100, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(210, 207, 100, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm21::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm21::Button2Click);
}

// FormShow runs once, on the first show asked for by the program; later shows, such as after a
// restore, keep the user's edits.
void TForm21::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

// The user swatches start from the pair in force, whichever scheme it came from, and so does the sample.
void TForm21::FormShow() {
    const QColor low = core::ToQColor(FStart.Low);
    const QColor high = core::ToQColor(FStart.High);
    widgets::PaintCaptionStrip(MyGradCap, FDesktopColours, low, high);
    bool number = false;
    const int scheme = FStart.Scheme.trimmed().toInt(&number);
    // Example: " 4 " gives RadioButtons[3] (Cyan); "7", "0", "" or "abc" give index 6, "User
    // defined". Checking fires RadioButtonClick before FUserLow and FUserHigh are set, and
    // ShowSample below then overwrites whatever it showed.
    RadioButtons[number && scheme >= 1 && scheme <= 6 ? scheme - 1 : 6]->setChecked(true);
    FUserLow = low;
    FUserHigh = high;
    paint(Shape13, low);
    paint(Shape14, high);
    ShowSample(low, high);
}

void TForm21::ShowSample(const QColor& low, const QColor& high) {
    VrMatrix1->SetColours(low, high);
    VrShadowButton1->SetOutlineColor(high);
}

// Falls back to 7 when no radio is checked, which only holds before the first show.
int TForm21::ChosenScheme() const {
    for (int i = 0; i < 7; ++i) {
        if (RadioButtons[i]->isChecked())
            return i + 1;
    }
    return 7;
}

// Picking a preset leaves FUserLow and FUserHigh alone, so going back to "User defined" brings the
// user's pair back into the sample.
void TForm21::RadioButtonClick(int scheme) {
    if (scheme >= 1 && scheme <= 6)
        ShowSample(kPresets[scheme - 1].Low, kPresets[scheme - 1].High);
    else
        ShowSample(FUserLow, FUserHigh);
}

// A cancelled dialog changes nothing. The new Low always goes to Shape13, but it reaches the
// sample only while "User defined" is chosen; the sample keeps its own High.
void TForm21::Button3Click() {
    const QColor chosen = ChooseColour(this, FUserLow);
    if (!chosen.isValid())
        return;
    FUserLow = chosen;
    paint(Shape13, chosen);
    if (ChosenScheme() == 7)
        ShowSample(FUserLow, VrMatrix1->LedsHigh());
}

void TForm21::Button4Click() {
    const QColor chosen = ChooseColour(this, FUserHigh);
    if (!chosen.isValid())
        return;
    FUserHigh = chosen;
    paint(Shape14, chosen);
    if (ChosenScheme() == 7)
        ShowSample(VrMatrix1->LedsLow(), FUserHigh);
}

// Emitted before accept(), so receivers get the pair while the window still exists; accept() then
// closes it and, with WA_DeleteOnClose, deletes it. If the starting scheme was kept without a
// click, the pair handed over is still the starting pair, even when it differs from that preset.
void TForm21::Button1Click() {
    emit Accepted(QString::number(ChosenScheme()), core::FromQColor(VrMatrix1->LedsLow()),
                  core::FromQColor(VrMatrix1->LedsHigh()));
    accept();
}

// Emits nothing, so the caller keeps the pair it passed in.
void TForm21::Button2Click() {
    reject();
}

} // namespace setup
