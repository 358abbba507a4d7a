// The main window: the clock, date, address and message-count labels, driven by a one-second tick.
#include "MainForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

namespace core {

// Set by the constructor and cleared by the destructor only while it still points at this window,
// so an earlier window's destruction never unsets a later one.
TMainForm* MainForm = nullptr;

namespace {
// The window is shown nearly opaque first; the first tick that finds it so applies the stored value.
constexpr int kShowingPercent = 1;

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

TMainForm::TMainForm(const QString& appDir, QWidget* parent)
    : QWidget(parent), IPTime(makeLabel(this, "IPTime")), TextDNS(makeLabel(this, "TextDNS")),
      TextMsgCount(makeLabel(this, "TextMsgCount")), IPDate(makeLabel(this, "IPDate")), Timer1(new QTimer(this)) {
    MainForm = this;
    setWindowTitle(QStringLiteral("Mervo"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {IPTime, IPDate, TextMsgCount, TextDNS})
        layout->addWidget(label);
    resize(240, 160);

    // FormCreate runs once the labels and Timer1 exist, and move then uses the WindowLeft and
    // WindowTop that it leaves.
    FormCreate(appDir);
    move(WindowLeft, WindowTop);
}

TMainForm::~TMainForm() {
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::SetTransparencyPercent(int percent) {
    FTransparencyPercent = percent;
    // Percent becomes opacity: 20 gives 0.8, and 0 is fully opaque.
    setWindowOpacity(1.0 - percent / 100.0);
}

int TMainForm::TransparencyPercent() const {
    return FTransparencyPercent;
}

void TMainForm::PlaceLabels() {
    IPTime->setText(QTime::currentTime().toString(TimeFormat));
    IPDate->setText(QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMM d, yyyy")));
    TextMsgCount->setText(QString::number(LastTotal) + u' ' + MsgTrailer);
    TextDNS->setText(LocalAddress);
    DateText = IPDate->text();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PlaceLabels();
    // Timer1Timer adds one each tick, so two ticks after showing Countdown reaches IntervalTicks.
    Countdown = IntervalTicks - 2;
    SetTransparencyPercent(kShowingPercent);
    Timer1->start();
}

void TMainForm::Timer1Timer() {
    // The first tick after showing finds kShowingPercent and swaps in the stored
    // TransparencyValue.
    if (FTransparencyPercent == kShowingPercent)
        SetTransparencyPercent(TransparencyValue);
    IPTime->setText(QTime::currentTime().toString(TimeFormat));
    ++Countdown;
}

void TMainForm::ApplyMinimized() {
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainForm::EndMervo() {
    // Closing, or any other path into EndMervo, saves the position once only; later calls return
    // here.
    if (FEnded)
        return;
    FEnded = true;
    Timer1->stop();
    // SaveOnExit takes the top coordinate first, then the left.
    SaveOnExit(y(), x());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    EndMervo();
    QWidget::closeEvent(event);
}

} // namespace core
