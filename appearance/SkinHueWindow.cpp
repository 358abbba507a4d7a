// SPDX-License-Identifier: GPL-3.0-or-later
// The hue window: turns the skin's hue and dims its red, green and blue, live, and stores them in the skin.
#include "SkinHueWindow.h"
#include "widgets/WindowKeys.h"

#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QShowEvent>

namespace appearance {

TForm7* Form7 = nullptr;

namespace {

// The title written upwards along the hue slider.
class TurnedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.translate(0, height());
        painter.rotate(-90);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
    }
};

// Rows of the sliders: a track of 211 rows puts every whole ten degrees and every percent on a row of
// its own.
constexpr int kSliderTop = 28;
constexpr int kSliderHeight = 221;

const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);

void colourText(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TForm7::TForm7(core::MainState& mainState, QTimer* timer1, widgets::TOrganicShapeGlassForm& skinned,
               skin::SkinFolder skin, QWidget* parent)
    : TForm7(
          mainState, timer1, skinned, [skin = std::move(skin)] { return skin; }, parent) {}

TForm7::TForm7(core::MainState& mainState, QTimer* timer1, widgets::TOrganicShapeGlassForm& skinned, SkinInForce skin,
               QWidget* parent)
    : QWidget(parent, Qt::Dialog), MyGradCap(new QLabel(QStringLiteral("Skin colors and hue"), this)),
      VrLabel1(new TurnedLabel(QStringLiteral("Adjust Skin Hue for Color change"), this)),
      VrScale1(new widgets::TVrScale(this)), FState(mainState), FTimer1(timer1), FSkinned(&skinned),
      FSkin(std::move(skin)) {
    Form7 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Skin colors and hue"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(274, 281);
    WriteKeys = [](const skin::SkinFolder& folder, const skin::CoordKeys& keys, QString* error) {
        return skin::StoreCoordKeys(folder, skin::coord::Main, keys, error);
    };
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Skin colors and hue"), text);
    };

    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    MyGradCap->setGeometry(0, 0, width(), 20);
    VrLabel1->setObjectName(QStringLiteral("VrLabel1"));
    VrLabel1->setGeometry(8, kSliderTop, 18, kSliderHeight);
    VrScale1->setObjectName(QStringLiteral("VrScale1"));
    VrScale1->setGeometry(28, kSliderTop, 40, kSliderHeight);
    VrScale1->SetRange(0, 360);
    VrScale1->SetTicks(12);
    VrSlider1 = MakeSlider("VrSlider1", 72, 360, kGreen, kLime);
    VrSlider1->setPageStep(30);
    VrSlider2 = MakeSlider("VrSlider2", 134, 100, QColor(128, 0, 0), QColor(255, 0, 0));
    VrSlider3 = MakeSlider("VrSlider3", 184, 100, kGreen, kLime);
    VrSlider4 = MakeSlider("VrSlider4", 234, 100, QColor(0, 0, 128), QColor(0, 0, 255));

    StoreNote = new QLabel(StoreProblem(FSkin()), this);
    StoreNote->setObjectName(QStringLiteral("StoreNote"));
    StoreNote->setWordWrap(true);
    StoreNote->setGeometry(8, kSliderTop + kSliderHeight + 2, width() - 16, height() - kSliderTop - kSliderHeight - 4);
    StoreNote->setVisible(!StoreNote->text().isEmpty());

    connect(VrSlider1, &QAbstractSlider::valueChanged, this, &TForm7::ChangeLa);
    connect(VrSlider2, &QAbstractSlider::valueChanged, this, &TForm7::VrSlider2Change);
    connect(VrSlider3, &QAbstractSlider::valueChanged, this, &TForm7::VrSlider3Change);
    connect(VrSlider4, &QAbstractSlider::valueChanged, this, &TForm7::VrSlider4Change);
}

TForm7::~TForm7() {
    if (Form7 == this)
        Form7 = nullptr;
}

widgets::TVrSlider* TForm7::MakeSlider(const char* name, int left, int maximum, const QColor& low, const QColor& high) {
    auto* slider = new widgets::TVrSlider(this);
    slider->setObjectName(QLatin1String(name));
    slider->setGeometry(left, kSliderTop, 26, kSliderHeight);
    slider->setRange(0, maximum);
    slider->SetPalette1(low, high);
    return slider;
}

QString TForm7::StoreProblem(const skin::SkinFolder& skin) {
    if (skin.IsInMemory())
        return QStringLiteral("This skin is built into Mervo: its colours apply now but cannot be stored.");
    const QFileInfo file(skin.CoordFilePath());
    // The user's copy of an installed skin's file may wait for its folder: the nearest folder that exists
    // is the one written.
    QFileInfo folder(file.path());
    while (!folder.exists() && folder.filePath() != folder.path())
        folder = QFileInfo(folder.path());
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("This skin's folder cannot be written: its colours apply now but cannot be stored.");
    return {};
}

void TForm7::SkinPlaced() {
    StoreNote->setText(StoreProblem(FSkin()));
    StoreNote->setVisible(!StoreNote->text().isEmpty());
    AdjFirst();
}

void TForm7::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        AdjFirst();
}

void TForm7::AdjFirst() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    VrSlider1->SetPalette1(FState.LowColour(), FState.HighColour());
    colourText(VrLabel1, FState.HighColour());
    VrScale1->SetColor(FState.HighColour());
    if (!FSkinned)
        return;
    // Showing the values in force is no change: nothing is applied back.
    const QSignalBlocker block1(VrSlider1), block2(VrSlider2), block3(VrSlider3), block4(VrSlider4);
    bool number = false;
    const int hue = FState.SkinHue.Text.trimmed().toInt(&number);
    VrSlider1->setValue(number ? hue : FSkinned->SkinHue());
    VrSlider2->setValue(FSkinned->SkinRedIntensity());
    VrSlider3->setValue(FSkinned->SkinGreenIntensity());
    VrSlider4->setValue(FSkinned->SkinBlueIntensity());
}

void TForm7::ChangeLa(int position) {
    FState.SkinHue.Text = QString::number(position);
    if (FSkinned)
        FSkinned->SetSkinHue(position);
}

void TForm7::VrSlider2Change(int position) {
    if (FSkinned)
        FSkinned->SetSkinRedIntensity(position);
}

void TForm7::VrSlider3Change(int position) {
    if (FSkinned)
        FSkinned->SetSkinGreenIntensity(position);
}

void TForm7::VrSlider4Change(int position) {
    if (FSkinned)
        FSkinned->SetSkinBlueIntensity(position);
}

void TForm7::closeEvent(QCloseEvent* event) {
    ShutForm7();
    QWidget::closeEvent(event);
}

// The check tick is held while the file is replaced; a tick that something else had stopped stays
// stopped, so that closing this window never starts a check another window holds back.
void TForm7::ShutForm7() {
    if (FShut || !FSkinned)
        return;
    FShut = true;
    // The skin in force now, not the one of the opening: a skin put on meanwhile wears these colours.
    const skin::SkinFolder inForce = FSkin();
    if (inForce.IsInMemory())
        return;
    // Values the skin's file already gives need no writing: a shipped skin looked at and closed is left
    // untouched.
    const skin::SkinColours inFile = skin::ReadSkinColours(inForce.Coord());
    if (inFile.Hue == FSkinned->SkinHue() && inFile.Red == FSkinned->SkinRedIntensity() &&
        inFile.Green == FSkinned->SkinGreenIntensity() && inFile.Blue == FSkinned->SkinBlueIntensity())
        return;
    const bool ticking = FTimer1 && FTimer1->isActive();
    if (FTimer1)
        FTimer1->stop();
    const skin::CoordKeys keys{
        {skin::coord::SkinHue, QString::number(FSkinned->SkinHue())},
        {skin::coord::SkinRedIntensity, QString::number(FSkinned->SkinRedIntensity())},
        {skin::coord::SkinGreenIntensity, QString::number(FSkinned->SkinGreenIntensity())},
        {skin::coord::SkinBlueIntensity, QString::number(FSkinned->SkinBlueIntensity())},
    };
    const QString path = inForce.CoordFilePath();
    QString error;
    const bool written = WriteKeys(inForce, keys, &error);
    if (ticking && FTimer1)
        FTimer1->start();
    if (!written)
        ShowMessage(this, QStringLiteral("The skin colours could not be stored in %1: %2").arg(path, error));
}

} // namespace appearance
