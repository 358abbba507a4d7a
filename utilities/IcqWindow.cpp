// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ messages window: log-in switch, status, contacts with their presence, messages and web addresses.
#include "IcqWindow.h"
#include "widgets/WindowKeys.h"

#include "IcqContacts.h"
#include "core/Accounts.h"
#include "core/SetupOptions.h"
#include "widgets/CaptionStrip.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>

namespace utilities {

// Set by the constructor and cleared by the destructor only while it still points at that window.
TForm15* Form15 = nullptr;

namespace {
const QString kCaption = QStringLiteral("ZanICQ messages");

// Only WindowText changes; the label's other colours stay.
void Tint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QString NotAnInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
} // namespace

// Qt::Dialog keeps the window top-level even with a parent.
TForm15::TForm15(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FState(mainState) {
    Form15 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form15"));
    // Closing deletes the window, which is why closeEvent saves the contacts and the last status.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, kCaption, text);
    };

    MyGradCap = new QLabel(kCaption, this);
    VrBlotter1 = new QFrame(this);
    VrBlotter1->setFrameShape(QFrame::Panel);
    VrBlotter1->setFrameShadow(QFrame::Raised);
    Memo2 = new QPlainTextEdit(VrBlotter1);
    Memo2->setReadOnly(true);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setFixedHeight(70);
    ImageComboBox1 = new QComboBox(VrBlotter1);
    ImageComboBox1->setIconSize(QSize(57, 32));
    // Selector index i is status-table index i, so index 0 is off line.
    for (int i = 0; i < IcqStatusCount; ++i)
        ImageComboBox1->addItem(QIcon(IcqStatusPicture(i)), QString());
    VrSwitch1 = new widgets::TVrSwitch(VrBlotter1);
    OnLabel = new QLabel(QStringLiteral("On Line"), VrBlotter1);
    OffLabel = new QLabel(QStringLiteral("Off"), VrBlotter1);
    // Built with one row; ResetGrid sets the grid's starting contents.
    StringGrid1 = new QTableWidget(1, 4, this);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    Button1 = new QPushButton(QStringLiteral("Add"), this);
    Button2 = new QPushButton(QStringLiteral("Modify"), this);
    Button3 = new QPushButton(QStringLiteral("Delete"), this);
    VrClock1 = new widgets::TVrClock(this);
    VrClock1->RealTime = true;
    VrClock1->setFixedSize(120, 24);
    VrShadowButton1 = new widgets::TVrShadowButton(QStringLiteral("Retreive infos"), this);
    VrShadowButton2 = new widgets::TVrShadowButton(QStringLiteral("Retreive ext. infos"), this);
    VrShadowButton3 = new widgets::TVrShadowButton(QStringLiteral("Search people"), this);
    VrShadowButton4 = new widgets::TVrShadowButton(QStringLiteral("Send message"), this);
    VrShadowButton5 = new widgets::TVrShadowButton(QStringLiteral("Send URL"), this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(QStringLiteral("http://"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setFixedHeight(54);
    Memo3 = new QTextEdit(this);
    Memo3->setReadOnly(true);
    Memo3->setAcceptRichText(false);
    ICQConnection1 = new im::TICQConnection(this);

    auto* top = new QGridLayout(VrBlotter1);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(Memo2, 0, 0, 3, 1);
    top->addWidget(ImageComboBox1, 0, 1, 3, 1, Qt::AlignVCenter);
    top->addWidget(OnLabel, 0, 2, Qt::AlignHCenter);
    top->addWidget(VrSwitch1, 1, 2, Qt::AlignHCenter);
    top->addWidget(OffLabel, 2, 2, Qt::AlignHCenter);
    top->setColumnStretch(0, 1);

    auto* buttons = new QVBoxLayout;
    for (QWidget* button : {static_cast<QWidget*>(VrClock1), static_cast<QWidget*>(VrShadowButton1),
                            static_cast<QWidget*>(VrShadowButton2), static_cast<QWidget*>(VrShadowButton3),
                            static_cast<QWidget*>(VrShadowButton4), static_cast<QWidget*>(VrShadowButton5)})
        buttons->addWidget(button);
    auto* contactButtons = new QHBoxLayout;
    for (QPushButton* button : {Button1, Button2, Button3})
        contactButtons->addWidget(button);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(MyGradCap, 0, 0, 1, 3);
    layout->addWidget(VrBlotter1, 1, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Contacts List"), this), 2, 0);
    layout->addWidget(StringGrid1, 3, 0, 2, 1);
    layout->addLayout(contactButtons, 5, 0);
    layout->addLayout(buttons, 3, 1, 3, 1);
    layout->addWidget(Memo3, 3, 2, 3, 1);
    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("< UIN >"), this));
    target->addWidget(Edit1);
    target->addWidget(new QLabel(QStringLiteral("< URL >"), this));
    target->addWidget(Edit2, 1);
    layout->addLayout(target, 6, 0, 1, 3);
    layout->addWidget(Memo1, 7, 0, 1, 3);
    layout->setColumnStretch(2, 1);

    // FormCreate: the grid's header and widths.
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("UIN"), QStringLiteral("Name"), QStringLiteral("Status"), QString()});
    StringGrid1->setColumnWidth(0, 70);
    StringGrid1->setColumnWidth(1, 130);
    StringGrid1->setColumnWidth(2, 105);
    // The three sized columns plus 24 pixels for the unnamed fourth one.
    StringGrid1->setMinimumWidth(70 + 130 + 105 + 24);
    ResetGrid();

    connect(VrSwitch1, &QAbstractButton::toggled, this, &TForm15::VrSwitch1Change);
    // currentIndexChanged also fires on changes made in code, which is why SetSelector blocks it.
    connect(ImageComboBox1, &QComboBox::currentIndexChanged, this, &TForm15::ImageComboBox1Change);
    // One click on a contact is enough to write to it.
    const auto takeNumber = [this](int row) {
        if (QTableWidgetItem* item = StringGrid1->item(row, 0))
            Edit1->setText(item->text().trimmed());
    };
    connect(StringGrid1, &QTableWidget::cellClicked, this, takeNumber);
    // Both kinds of click copy the number, so a double click behaves like a single one.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, takeNumber);
    connect(Button1, &QPushButton::clicked, this, [this] { EditContact(false); });
    connect(Button2, &QPushButton::clicked, this, [this] { EditContact(true); });
    connect(Button3, &QPushButton::clicked, this, &TForm15::DeleteClick);
    connect(VrShadowButton1, &QAbstractButton::clicked, this, [this] {
        // 0 is never a contact number, so it serves as "no target"; the message has already been
        // shown.
        if (const quint32 uin = CommandTarget())
            ICQConnection1->SendUserInfoRequest(uin);
    });
    connect(VrShadowButton2, &QAbstractButton::clicked, this, [this] {
        if (const quint32 uin = CommandTarget())
            ICQConnection1->SendUserExtInfoRequest(uin);
    });
    connect(VrShadowButton3, &QAbstractButton::clicked, this, &TForm15::SearchClick);
    connect(VrShadowButton4, &QAbstractButton::clicked, this, &TForm15::SendMessageClick);
    connect(VrShadowButton5, &QAbstractButton::clicked, this, &TForm15::SendUrlClick);
    ConnectEvents();
    // At least 514x360, grown to the layout's size hint when that is larger.
    setFixedSize(QSize(514, 360).expandedTo(sizeHint()));
}

TForm15::~TForm15() {
    // The component goes after this part of the window; what it reports on the way out must not reach it.
    ICQConnection1->disconnect(this);
    if (Form15 == this)
        Form15 = nullptr;
}

void TForm15::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after being minimised is no new opening.
    if (!FShown) {
        FShown = true;
        // FShown is never reset and the window is deleted on close, so each window loads its
        // settings and contacts once.
        FormShow();
    }
}

void TForm15::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // From the Button colour at the top to the ButtonText colour at the bottom.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::ButtonText));
    painter.fillRect(rect(), fill);
}

QString TForm15::ContactFile() const {
    // No separator is inserted, so AppDir must end with one.
    return FState.AppDir + QString::fromLatin1(IcqContactFileName);
}

void TForm15::FormShow() {
    // Off line, without signals, so no status change is sent while the window opens.
    SetSelector(0);
    const QColor low = FState.LowColour();
    const QColor high = FState.HighColour();
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, low, high);
    for (widgets::TVrShadowButton* button :
         {VrShadowButton1, VrShadowButton2, VrShadowButton3, VrShadowButton4, VrShadowButton5})
        button->SetOutlineColor(high);
    VrClock1->SetColours(low, high);
    VrSwitch1->SetColours(low, high);
    QPalette bevel = VrBlotter1->palette();
    bevel.setColor(QPalette::Light, high);
    bevel.setColor(QPalette::Dark, low);
    VrBlotter1->setPalette(bevel);
    ShowSwitchSide();

    core::Settings ini = FState.Ini();
    using core::Reader;
    namespace keys = core::keys;
    // Kept as text; SwitchOn checks them at each log-in, so a bad value shows only then.
    FUin = ini.Text(keys::CQUIN, Reader::IcqWindow);
    FServer = ini.Text(keys::CQServer, Reader::IcqWindow);
    FPort = ini.Text(keys::CQServerPort, Reader::IcqWindow);
    // No built-in password: only one the user stored counts, and the word the setup window stores for a blank
    // one is no password either.
    FPassword.clear();
    if (ini.Ini().ValueExists(keys::CQPassword.Section(), keys::CQPassword.Name())) {
        try {
            FPassword = core::CryptMe(QStringLiteral("D"), ini.Text(keys::CQPassword, Reader::IcqWindow));
        } catch (const core::EConvertError&) {
            FPassword.clear();
        }
        if (FPassword == QString::fromLatin1(core::BlankIcqPassword.data(), qsizetype(core::BlankIcqPassword.size())))
            FPassword.clear();
    }
    // Clamped into 0..7; closeEvent writes it back.
    FStatusIndex = qBound(0, ini.Integer(keys::LastStatus, Reader::IcqWindow), IcqStatusCount - 1);

    VrClock1->SetActive(true);
    Memo2->setPlainText(QStringLiteral("Log window"));
    Memo3->clear();
    AddHistory(QStringLiteral("Messages sent, received..."), 0);
    // Kept so that closeEvent can write the contacts back around the file's other lines.
    FContactFile = LoadContactFile(ContactFile());
    // Lines are numbered from 1 in the log; blank lines are kept without a word.
    for (qsizetype i = 0; i < FContactFile.Count(); ++i) {
        if (const auto contact = ContactOfLine(FContactFile.Line(i)))
            AddContact(contact->Number, contact->Name);
        else if (!FContactFile.Line(i).trimmed().isEmpty())
            Log(QStringLiteral("Line %1 of %2 holds no contact number; it is kept as it is")
                    .arg(i + 1)
                    .arg(QString::fromLatin1(IcqContactFileName)));
    }
    if (ContactRows() > 0)
        StringGrid1->selectRow(0);
    // Going on line is the first thing to do here.
    VrSwitch1->setFocus();
}

void TForm15::ShowSwitchSide() {
    // The highlight colour marks the side the switch is on: on gives OnLabel the high colour and
    // OffLabel the low one.
    Tint(OnLabel, VrSwitch1->isChecked() ? FState.HighColour() : FState.LowColour());
    Tint(OffLabel, VrSwitch1->isChecked() ? FState.LowColour() : FState.HighColour());
}

// toggled is emitted only when the state changes, so SetSwitch(false) on a switch already off does
// not run SwitchOff.
void TForm15::SetSwitch(bool on) {
    // Through the handler, as a click on the switch would.
    VrSwitch1->setChecked(on);
}

void TForm15::SetSelector(int index) {
    // Keeps ImageComboBox1Change from running, so showing a status sends nothing to the server.
    QSignalBlocker quiet(ImageComboBox1);
    ImageComboBox1->setCurrentIndex(index);
}

void TForm15::VrSwitch1Change(bool on) {
    if (on)
        SwitchOn();
    else
        SwitchOff();
}

void TForm15::SwitchOn() {
    quint32 uin = 0;
    bool portOk = false;
    // Blanks are trimmed first: " 5190 " passes, while "0", "70000" or "abc" are refused.
    const uint port = FPort.trimmed().toUInt(&portOk);
    QString problem;
    // Checked in this order and only the first problem is shown.
    if (!IsContactNumber(FUin, &uin))
        problem = NotAnInteger(FUin);
    else if (!portOk || port == 0 || port > 65535)
        problem = NotAnInteger(FPort);
    else if (FServer.trimmed().isEmpty())
        problem = QStringLiteral("No ICQ server is set: give it in the main setup window, page ZanICQ.");
    else if (FPassword.isEmpty())
        problem = QStringLiteral("No ICQ password is set: give it in the main setup window, page ZanICQ.");
    if (!problem.isEmpty()) {
        {
            // Flipped back without signals, so SwitchOff does not run and no "OffLine" line is
            // logged for a log-in that never began.
            QSignalBlocker quiet(VrSwitch1);
            VrSwitch1->setChecked(false);
        }
        ShowMessage(this, problem);
        return;
    }
    // Entry 0 is off line; an off-line index remembered from before logs in with entry 1 instead.
    if (FStatusIndex == 0)
        FStatusIndex = 1;
    ShowSwitchSide();
    // Every connection setting is in place before SetActive starts the session.
    ICQConnection1->ICQServerType = im::ist_inet;
    ICQConnection1->ServerName = FServer.trimmed();
    ICQConnection1->ServerPort = quint16(port);
    ICQConnection1->UIN = uin;
    ICQConnection1->Password = FPassword;
    ICQConnection1->SetStatus(IcqStatusAt(FStatusIndex).Code);
    if (!ICQConnection1->SetActive(true)) {
        // A session that cannot start is a failed log-in, said as such.
        LoginFailed();
    }
}

void TForm15::SwitchOff() {
    ShowSwitchSide();
    // Reached by the user's toggle and by SetSwitch(false) from LoginFailed, ServerNotFound,
    // SessionEnded and choosing entry 0.
    ICQConnection1->SetActive(false);
    Log(QStringLiteral("You are now OffLine..."));
    ClearStatusCells();
    SetSelector(0);
}

void TForm15::ImageComboBox1Change(int index) {
    // With no session, any choice snaps back to off line.
    if (!ICQConnection1->Active()) {
        SetSelector(0);
        return;
    }
    if (index == 0) {
        // Off line goes through the switch, so SwitchOff does the log and the cleanup.
        SetSwitch(false);
        return;
    }
    // Remembered so that a later log-in and closeEvent use it.
    FStatusIndex = index;
    ICQConnection1->SendStatusChange(IcqStatusAt(index).Code);
    Log(QString::fromLatin1(IcqStatusAt(index).ChangeMessage));
}

void TForm15::LoginSuccess() {
    // The selector shows the status only now; until the log-in succeeds it stays at off line.
    SetSelector(FStatusIndex);
    Log(QString::fromLatin1(IcqStatusAt(FStatusIndex).LoginMessage));
}

void TForm15::LoginFailed() {
    SetSelector(0);
    Log(QStringLiteral("Login failed..."));
    // Why, so that the user knows whether to fix the password, the server or wait.
    if (!ICQConnection1->LastError().isEmpty())
        Log(ICQConnection1->LastError());
    // SwitchOff runs only if the switch was on; the call below ends the session in either case.
    SetSwitch(false);
    ICQConnection1->SetActive(false);
}

void TForm15::ServerNotFound() {
    // The name as SwitchOn set it, trimmed.
    Log(QStringLiteral("Server <") + ICQConnection1->ServerName + QStringLiteral("> not found..."));
    SetSwitch(false);
    SetSelector(0);
    ICQConnection1->SetActive(false);
}

void TForm15::SessionEnded(const QString& reason) {
    Log(QStringLiteral("Connection lost: ") + reason);
    // Through the switch, so SwitchOff logs "You are now OffLine..." after the reason.
    SetSwitch(false);
}

void TForm15::Log(const QString& text) {
    Memo2->appendPlainText(text);
}

void TForm15::closeEvent(QCloseEvent* event) {
    // Saved before anything is cleared; the next FormShow reads it back.
    FState.Ini().SetInteger(core::keys::LastStatus, FStatusIndex);
    Edit1->clear();
    Edit2->clear();
    Memo1->clear();
    Memo2->clear();
    Memo3->clear();
    QList<IcqContact> contacts;
    // Number and name are taken from the grid cells as shown; the blank row is not counted by
    // ContactRows.
    for (int row = 0; row < ContactRows(); ++row)
        contacts.append({StringGrid1->item(row, 0)->text(), StringGrid1->item(row, 1)->text()});
    // On failure the user is told, but the window still closes.
    if (!SaveContactFile(ContactFile(), ContactFileFor(FContactFile, contacts)))
        ShowMessage(this, QStringLiteral("The contact list could not be saved in ") + ContactFile());
    ResetGrid();
    ICQConnection1->Contact_List.clear();
    VrClock1->SetActive(false);
    {
        // Without signals, so SwitchOff does not log into the Memo2 just cleared; the session is
        // ended directly below.
        QSignalBlocker quiet(VrSwitch1);
        VrSwitch1->setChecked(false);
    }
    ICQConnection1->SetActive(false);
    QWidget::closeEvent(event);
}

} // namespace utilities
