// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window: a line server this machine may run, and a client that talks through any such server.
#include "ChatWindow.h"
#include "widgets/WindowKeys.h"

#include "widgets/CaptionStrip.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPainter>

namespace utilities {

// Set by the constructor and cleared by the destructor only while it still points at this window,
// so a newer window's entry is never wiped by an older one going away.
TForm11* Form11 = nullptr;

namespace {
const QString kNotActive = QStringLiteral("Not active...");
const QString kNotConnected = QStringLiteral("Not connected");
const QString kFarewell = QStringLiteral("*** The chat server was switched off.");

// Takes the addresses in the order Qt lists them and returns the first IPv4 one that is not
// loopback; a machine with only loopback or IPv6 addresses gets 127.0.0.1.
QString FirstLocalAddress() {
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

// A port typed by the user: 1..65535, or 0 when it is none.
quint16 TypedPort(const QString& text) {
    // Trimmed and read as a decimal number: " 8088 " gives 8088, while "0", "70000" and "abc" all
    // give 0, which every caller treats as no usable port.
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

// Only WindowText changes in a copy of the label's own palette, so the label's other colours stay
// as they were.
void Tint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

TForm11::TForm11(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FState(mainState) {
    Form11 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form11"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Chat with friends"));
    // Kept as replaceable functions so the shown address and the warnings can be swapped without
    // touching the code that uses them.
    LocalAddress = FirstLocalAddress;
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Chat with friends"), text);
    };

    MyGradCap = new QLabel(QStringLiteral("Chat with friends"), this);
    EditNick = new QLineEdit(QStringLiteral("Nick name"), this);
    EditHost = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    EditPort = new QLineEdit(QStringLiteral("8088"), this);
    VrClock1 = new widgets::TVrClock(this);
    VrClock1->RealTime = true;
    VrClock1->setFixedSize(120, 24);
    Button1 = new widgets::TVrShadowButton(QStringLiteral("Connect"), this);
    Button2 = new widgets::TVrShadowButton(QStringLiteral("Disconnect"), this);
    VrBorder1 = new QFrame(this);
    VrBorder1->setFrameShape(QFrame::Box);
    VrBorder1->setFrameShadow(QFrame::Raised);
    // A newline after each letter stacks the word vertically in the narrow first column of the
    // server box.
    VrLabel1 = new QLabel(QStringLiteral("S\ne\nr\nv\ne\nr"), VrBorder1);
    VrLabel1->setAlignment(Qt::AlignCenter);
    // ShowUsers always writes exactly two characters to this display.
    VrNum1 = new widgets::TVrMatrix(2, VrBorder1);
    VrNum1->setFixedSize(40, 28);
    VrSwitch1 = new widgets::TVrSwitch(VrBorder1);
    OnLabel = new QLabel(QStringLiteral("On"), VrBorder1);
    OffLabel = new QLabel(QStringLiteral("Off"), VrBorder1);
    auto* usersLabel = new QLabel(QStringLiteral("Users\non Server"), VrBorder1);
    usersLabel->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(kNotActive, this);
    Label1->setAlignment(Qt::AlignCenter);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    // Lines beyond kConversationLines push the oldest out of the conversation.
    Memo1->setMaximumBlockCount(kConversationLines);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(169);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setFixedHeight(41);
    // The filter sees Memo2's key presses before Memo2 does, so Enter can send the line instead of
    // breaking it.
    Memo2->installEventFilter(this);
    lblState = new QLabel(kNotConnected, this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    // Both are children of the window and are deleted with it, which is why the destructor
    // disconnects them first.
    ChatServer = new netutils::TChatServer(this);
    Client = new netutils::TChatClient(this);

    auto* server = new QGridLayout(VrBorder1);
    server->setContentsMargins(4, 4, 4, 4);
    server->addWidget(VrLabel1, 0, 0, 2, 1);
    server->addWidget(VrNum1, 0, 1);
    server->addWidget(usersLabel, 1, 1);
    server->addWidget(OnLabel, 0, 2, Qt::AlignBottom | Qt::AlignHCenter);
    server->addWidget(VrSwitch1, 1, 2, Qt::AlignHCenter);
    server->addWidget(OffLabel, 2, 2, Qt::AlignTop | Qt::AlignHCenter);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(MyGradCap, 0, 0, 1, 5);
    layout->addWidget(new QLabel(QStringLiteral("Nick..:"), this), 1, 0);
    layout->addWidget(EditNick, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Host..:"), this), 2, 0);
    layout->addWidget(EditHost, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Port..:"), this), 3, 0);
    layout->addWidget(EditPort, 3, 1);
    layout->addWidget(VrClock1, 1, 2, Qt::AlignCenter);
    layout->addWidget(Button1, 2, 2);
    layout->addWidget(Button2, 3, 2);
    layout->addWidget(VrBorder1, 1, 3, 3, 2);
    layout->addWidget(Label1, 4, 0, 1, 5);
    layout->addWidget(Memo1, 5, 0, 1, 5);
    layout->addWidget(Memo2, 6, 0, 1, 5);
    layout->addWidget(lblState, 7, 0, 1, 5);

    connect(VrSwitch1, &QAbstractButton::toggled, this, &TForm11::VrSwitch1Change);
    connect(Button1, &QAbstractButton::clicked, this, &TForm11::Button1Click);
    connect(Button2, &QAbstractButton::clicked, this, &TForm11::Button2Click);
    connect(ChatServer, &netutils::TChatServer::UsersChanged, this, &TForm11::ShowUsers);
    connect(Client, &netutils::TChatClient::Connected, this, &TForm11::Joined);
    // Clearing FConnecting lets Connect be pressed again after a failed attempt.
    connect(Client, &netutils::TChatClient::Failed, this, [this](const QString& text) {
        FConnecting = false;
        lblState->setText(kNotConnected);
        ShowMessage(this, text);
    });
    // Every received line goes straight into the conversation, with no window code in between.
    connect(Client, &netutils::TChatClient::LineReceived, Memo1, &QPlainTextEdit::appendPlainText);
    // Left unlocks the fields; FPeer still names the server that was asked last, so the message
    // says where the connection was lost.
    connect(Client, &netutils::TChatClient::Lost, this, [this](const QString& why) {
        Left();
        lblState->setText(QStringLiteral("Disconnected from %1: %2").arg(FPeer, why));
    });
    // The users display shows " 0" before any server has reported.
    ShowUsers(0);
    // The window is at least 445x306 and never smaller than its layout needs.
    setFixedSize(QSize(445, 306).expandedTo(sizeHint()));
}

TForm11::~TForm11() {
    // The server and client are children: they go after this part of the window, and what they report on the
    // way out must not reach it.
    ChatServer->disconnect(this);
    Client->disconnect(this);
    Client->disconnect(Memo1);
    if (Form11 == this)
        Form11 = nullptr;
}

// Runs on every show, so colours changed in the main state since the last show are picked up.
void TForm11::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm11::FormShow() {
    const QColor low = FState.LowColour();
    const QColor high = FState.HighColour();
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, low, high);
    // The clock is taken as a matrix so it gets its colours in the same loop as the users display.
    for (widgets::TVrMatrix* led : {static_cast<widgets::TVrMatrix*>(VrClock1), VrNum1})
        led->SetColours(low, high);
    for (widgets::TVrShadowButton* button : {Button1, Button2})
        button->SetOutlineColor(high);
    VrSwitch1->SetColours(low, high);
    Tint(VrLabel1, high);
    ShowSwitchSide();
    VrClock1->SetActive(true);
}

void TForm11::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::ButtonText));
    painter.fillRect(rect(), fill);
}

void TForm11::ShowSwitchSide() {
    // The side the switch points to is lit in the High colour and the other side in the Low
    // colour.
    Tint(OnLabel, VrSwitch1->isChecked() ? FState.HighColour() : FState.LowColour());
    Tint(OffLabel, VrSwitch1->isChecked() ? FState.LowColour() : FState.HighColour());
}

void TForm11::ShowUsers(int users) {
    // Clamped to 0..99 and padded to two characters: 7 shows " 7", 150 shows "99", -3 shows " 0".
    VrNum1->SetText(QString::number(qBound(0, users, 99)).rightJustified(2, u' '));
}

void TForm11::VrSwitch1Change(bool on) {
    if (!on) {
        // The users are told why they were cut off, and so is the one who switched the server off.
        const int users = ChatServer->Users();
        ChatServer->Stop(kFarewell);
        if (users > 0)
            lblState->setText(
                QStringLiteral("Your chat server is off: %1 connected user(s) were told and disconnected.").arg(users));
        Label1->setText(kNotActive);
        ShowSwitchSide();
        return;
    }
    // The server listens on the port that it shows, and only on one a user could type.
    const quint16 port = TypedPort(EditPort->text());
    // The message tells a bad typed port apart from a server that would not start, using the port
    // already parsed.
    if (!ChatServer->Start(port, ListenAddress)) {
        ShowMessage(this, port == 0 ? QStringLiteral("The port must be a number from 1 to 65535.")
                                    : QStringLiteral("The chat server could not start: ") + ChatServer->ErrorText());
        // Unchecking with signals blocked keeps this method from running again for the off
        // position and calling Stop.
        QSignalBlocker quiet(VrSwitch1);
        VrSwitch1->setChecked(false);
        return;
    }
    const QString address = LocalAddress();
    // Shows the address others should use with the port as typed, trimmed.
    Label1->setText(address + u':' + EditPort->text().trimmed());
    // While not connected the host field is pointed at this machine's own server, so Connect
    // reaches it; while connected the fields are locked and keep the server in use.
    if (!FConnected)
        EditHost->setText(address);
    ShowSwitchSide();
}

// Ignored while connected or while an attempt is pending, so repeated clicks start one connection
// at most.
void TForm11::Button1Click() {
    if (FConnected || FConnecting)
        return;
    const quint16 port = TypedPort(EditPort->text());
    if (port == 0)
        return ShowMessage(this, QStringLiteral("The port must be a number from 1 to 65535."));
    FConnecting = true;
    // FPeer uses the parsed port, so " 08088" is shown as ":8088".
    FPeer = EditHost->text().trimmed() + u':' + QString::number(port);
    lblState->setText(QStringLiteral("Connecting to %1...").arg(FPeer));
    Client->ConnectTo(EditHost->text(), port);
}

// The greeting with the nick is sent first, then the nick, host and port fields are locked for as
// long as the connection lasts.
void TForm11::Joined() {
    FConnecting = false;
    Client->SendLine(QStringLiteral("Welcome To: ") + EditNick->text());
    FConnected = true;
    SetEditsReadOnly(true);
    lblState->setText(QStringLiteral("Connected to %1 as %2").arg(FPeer, EditNick->text()));
}

void TForm11::Button2Click() {
    if (!FConnected)
        return;
    Client->Disconnect();
    Left();
    lblState->setText(kNotConnected);
}

// Shared by Disconnect and a lost connection: both mark the client as not connected and unlock the
// fields.
void TForm11::Left() {
    FConnected = false;
    SetEditsReadOnly(false);
}

void TForm11::SetEditsReadOnly(bool readOnly) {
    for (QLineEdit* edit : {EditNick, EditHost, EditPort})
        edit->setReadOnly(readOnly);
}

// Only Return and Enter in Memo2 are looked at; returning true swallows the key, and every other
// key and widget goes on as usual.
bool TForm11::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Memo2KeyPress())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm11::Memo2KeyPress() {
    const QString text = Memo2->toPlainText();
    // An empty box takes the line break as usual.
    if (text.isEmpty())
        return false;
    // Only the text up to the first line break is sent, prefixed with the nick: with nick "Nick
    // name" and text "hello" the server gets "Nick name: hello".
    const QString line = text.section(u'\n', 0, 0);
    // Not sent is not lost: the line stays for Enter once connected, and the user is told why it stayed.
    if (!FConnected || !Client->SendLine(EditNick->text() + QStringLiteral(": ") + line)) {
        lblState->setText(QStringLiteral("Not connected: your line was not sent and is kept. Connect, then press "
                                         "Enter to send it."));
        // True even when nothing was sent, so Enter does not add a line break to the kept text.
        return true;
    }
    // The box is emptied only after SendLine reports success.
    Memo2->clear();
    return true;
}

// Leaves the server if connected, stops this machine's server with the farewell, and resets the
// switch with signals blocked so VrSwitch1Change does not call Stop a second time.
void TForm11::closeEvent(QCloseEvent* event) {
    Button2Click();
    ShowUsers(0);
    VrClock1->SetActive(false);
    Label1->setText(kNotActive);
    ChatServer->Stop(kFarewell);
    {
        QSignalBlocker quiet(VrSwitch1);
        VrSwitch1->setChecked(false);
    }
    // Both boxes are emptied before the window is closed and, with WA_DeleteOnClose, deleted.
    Memo1->clear();
    Memo2->clear();
    QWidget::closeEvent(event);
}

} // namespace utilities
