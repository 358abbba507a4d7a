// SPDX-License-Identifier: GPL-3.0-or-later
// The clock window: the time of an RFC 868 server beside the system clock, and the system clock set to it.
#include "ClockSyncWindow.h"
#include "widgets/WindowKeys.h"

#include "netutils/HostPort.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace utilities {

// Set by the constructor and cleared by the destructor only while it still points at this window.
TForm6* Form6 = nullptr;

namespace {
const QString kStartText = QStringLiteral("Click <Get Time> to begin...");

// A centred, bold title for the clock beneath it.
QLabel* ledTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
} // namespace

TForm6::TForm6(core::MainState& mainState, std::unique_ptr<platform::ClockSetter> setter, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FState(mainState), FSetter(std::move(setter)) {
    Form6 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form6"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Synchronize System clock"));
    // A missing setter is replaced here, so FSetter is never null after construction.
    if (!FSetter)
        FSetter = std::make_unique<platform::TimedatedClockSetter>();
    // The timer sits behind a shared_ptr because the lambda is const and start() is not; it starts
    // on the first call, which returns 0, and later calls give the milliseconds since then.
    Monotonic = [started = std::make_shared<QElapsedTimer>()] {
        if (!started->isValid())
            started->start();
        return started->elapsed();
    };
    // Connected before anything can call SetTime, so no Done report is missed.
    connect(FSetter.get(), &platform::ClockSetter::Done, this, &TForm6::ClockSet);

    MyGradCap = new QLabel(QStringLiteral("Synchronize System clock"), this);
    VrMatrix1 = new widgets::TVrMatrix(34, this);
    VrMatrix1->setFixedHeight(26);
    VrMatrix1->SetText(kStartText);
    lblStatus = new QLabel(kStartText, this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edtServer = new QLineEdit(this);
    edtServer->setObjectName(QStringLiteral("edtServer"));
    edtServer->setToolTip(QStringLiteral("Time server (RFC 868): a host name, or HOST:PORT"));
    VrLabel1 = ledTitle(QStringLiteral("System Time"), this);
    VrClock1 = new widgets::TVrClock(this);
    VrClock1->RealTime = true;
    VrLabel2 = ledTitle(QStringLiteral("Local Internet Time"), this);
    VrClock2 = new widgets::TVrClock(this);
    for (widgets::TVrClock* clock : {VrClock1, VrClock2})
        clock->setFixedHeight(40);
    VrShadowButton1 = new widgets::TVrShadowButton(QStringLiteral("Get Internet Date and Time"), this);
    SetButton = new widgets::TVrShadowButton(QStringLiteral("Synchronize System Clock"), this);
    SetButton->setEnabled(false);
    WSTimeClient1 = new netutils::TWSTimeClient(this);
    // "HOST" or "HOST:PORT", for a time server that does not answer on the standard port.
    const QString server = FState.Ini().Text(core::keys::TimeServer, core::Reader::ClockWindow);
    // The stored text goes to the client as it stands, while the field shows it trimmed.
    UseServer(server);
    edtServer->setText(server.trimmed());
    WSTimeClient1->Proto = QStringLiteral("tcp");
    VrTimer1 = new QTimer(this);
    // Once a reply has come, the second clock is redrawn every 1000 ms.
    VrTimer1->setInterval(1000);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(MyGradCap);
    auto* body = new QGridLayout;
    body->setContentsMargins(8, 2, 8, 0);
    body->addWidget(VrMatrix1, 0, 0, 1, 2);
    body->addWidget(lblStatus, 4, 0, 1, 2);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(new QLabel(QStringLiteral("Time server:"), this));
    serverRow->addWidget(edtServer, 1);
    body->addLayout(serverRow, 5, 0, 1, 2);
    body->addWidget(VrLabel1, 1, 0);
    body->addWidget(VrLabel2, 1, 1);
    body->addWidget(VrClock1, 2, 0);
    body->addWidget(VrClock2, 2, 1);
    body->addWidget(VrShadowButton1, 3, 0);
    body->addWidget(SetButton, 3, 1);
    layout->addLayout(body);
    // The two actions stay next to each other for the keyboard; the server field comes after them.
    setTabOrder(VrShadowButton1, SetButton);
    setTabOrder(SetButton, edtServer);

    connect(VrShadowButton1, &QAbstractButton::clicked, this, &TForm6::VrShadowButton1Click);
    connect(SetButton, &QAbstractButton::clicked, this, &TForm6::SetMyClock);
    connect(WSTimeClient1, &netutils::TWSTimeClient::OnTime, this, &TForm6::ShowReply);
    connect(WSTimeClient1, &netutils::TWSTimeClient::OnError, this, &TForm6::MyError);
    connect(VrTimer1, &QTimer::timeout, this, &TForm6::AdjustClock2);
    connect(edtServer, &QLineEdit::editingFinished, this, &TForm6::edtServerChanged);
    setFixedSize(QSize(395, 151).expandedTo(sizeHint()));
}

// Disconnecting keeps the focus loss of the server field, as the children are deleted, from
// reaching edtServerChanged.
TForm6::~TForm6() {
    if (Form6 == this)
        Form6 = nullptr;
    // The server field loses its focus as the window's children go, after this part of the window is gone.
    disconnect(edtServer, nullptr, this, nullptr);
}

void TForm6::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    StartShot();
}

// Runs on every show: colours are reread from the main state, and Synchronize stays off until a
// new reply comes.
void TForm6::StartShot() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    for (widgets::TVrMatrix* led :
         {VrMatrix1, static_cast<widgets::TVrMatrix*>(VrClock1), static_cast<widgets::TVrMatrix*>(VrClock2)})
        led->SetColours(FState.LowColour(), FState.HighColour());
    VrShadowButton1->SetOutlineColor(FState.HighColour());
    SetButton->SetOutlineColor(FState.HighColour());
    SetButton->setEnabled(false);
    VrMatrix1->SetScrolling(true);
    VrClock1->SetActive(true);
}

void TForm6::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::ButtonText));
    painter.fillRect(rect(), fill);
}

// The start text stops scrolling while the request is out; Say sets scrolling again for the answer
// or error.
void TForm6::VrShadowButton1Click() {
    VrMatrix1->SetScrolling(false);
    WSTimeClient1->GetTime();
}

void TForm6::ShowReply(const QDateTime& universal) {
    const QLocale locale;
    // Formatted as a moment in UTC: a bare time of day would take the local zone's name into a long format.
    const QDateTime utc = universal.toUTC();
    Say(locale.toString(utc.date(), QLocale::ShortFormat) + u' ' +
        locale.toString(utc, locale.timeFormat(QLocale::LongFormat)) + QStringLiteral(" Greenwich Time"));
    // FFetched and FFetchedAt are stored together; InternetTime needs both.
    FFetched = universal;
    FFetchedAt = Monotonic();
    // The second clock is set at once instead of waiting a second for the first tick of the timer.
    VrClock2->SetTime(InternetTime().toLocalTime().time());
    VrTimer1->start();
    SetButton->setEnabled(true);
}

void TForm6::UseServer(const QString& server) {
    // Port 37 is set before the split, so it stays unless the split yields a port; if the split
    // fails, the whole trimmed text becomes the host.
    WSTimeClient1->Port = 37;
    if (!netutils::SplitHostPort(server, WSTimeClient1->Addr, WSTimeClient1->Port))
        WSTimeClient1->Addr = server.trimmed();
}

// editingFinished comes on Enter and on focus loss, so untouched text and an empty field are
// ignored.
void TForm6::edtServerChanged() {
    const QString server = edtServer->text().trimmed();
    if (!edtServer->isModified() || server.isEmpty())
        return;
    // Clearing the modified flag keeps a later focus loss without edits from saving the same
    // server again.
    edtServer->setModified(false);
    UseServer(server);
    // If the settings file cannot be written, the new server is still used for this session.
    if (!FState.Ini().SetText(core::keys::TimeServer, server))
        Say(QStringLiteral("The time server could not be kept in the settings file"));
}

void TForm6::Say(const QString& text) {
    VrMatrix1->SetText(text);
    VrMatrix1->setToolTip(text);
    lblStatus->setText(text);
    // A line longer than the display goes by; a short one stands still where it can be read.
    VrMatrix1->SetScrolling(text.size() > VrMatrix1->Cells());
}

void TForm6::MyError(const QString& text) {
    Say(QStringLiteral("An error is occured... (") + text + u')');
}

QDateTime TForm6::InternetTime() const {
    if (!FFetched.isValid())
        return {};
    return FFetched.addMSecs(Monotonic() - FFetchedAt);
}

void TForm6::AdjustClock2() {
    VrClock2->SetTime(InternetTime().toLocalTime().time());
}

// Ignored while a request is open or before any time has been fetched.
void TForm6::SetMyClock() {
    if (FSetting || !FFetched.isValid())
        return;
    // One request at a time: the authorisation dialog may keep it open for a while.
    FSetting = true;
    SetButton->setEnabled(false);
    FSetter->SetTime(InternetTime());
}

void TForm6::ClockSet(bool ok, const QString& error) {
    FSetting = false;
    // After success the fetched time keeps running, so the clock can be set again without a new
    // request.
    if (ok) {
        SetButton->setEnabled(true);
        Say(QStringLiteral("System clock set successfully"));
        return;
    }
    // After a failure the fetched time is dropped, so Get Time must be pressed before another
    // attempt.
    BackToWaiting();
    Say(QStringLiteral("Error when setting system time") +
        (error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
}

// Stops the second clock, clears the fetched time and turns Synchronize off.
void TForm6::BackToWaiting() {
    VrTimer1->stop();
    FFetched = QDateTime();
    VrClock2->SetActive(false);
    VrClock2->SetTime(QTime(0, 0, 0));
    SetButton->setEnabled(false);
}

// Aborts any request still out and puts the LED line and status back to the start text for the
// next show.
void TForm6::ShutMe() {
    VrMatrix1->SetScrolling(false);
    VrClock1->SetActive(false);
    WSTimeClient1->Abort();
    BackToWaiting();
    VrMatrix1->SetText(kStartText);
    lblStatus->setText(kStartText);
}

void TForm6::closeEvent(QCloseEvent* event) {
    ShutMe();
    QWidget::closeEvent(event);
}

} // namespace utilities
