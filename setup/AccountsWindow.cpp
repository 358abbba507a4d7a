// The accounts window: lists the mail accounts of the settings file and adds, modifies and deletes them.
#include "AccountsWindow.h"

#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace setup {

TForm3* Form3 = nullptr;

namespace {

QString accountsSection() {
    return QString::fromLatin1(core::keys::Accounts.data(), qsizetype(core::keys::Accounts.size()));
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QString orIfBlank(const QString& text, const char* replacement) {
    return text.trimmed().isEmpty() ? QString::fromLatin1(replacement) : text;
}

// A blank edit counts as 0; any other text must be a whole number, as the record stores one.
std::int32_t numberOf(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    std::int32_t value = 0;
    if (!core::ParseIniInteger(text.trimmed(), value))
        throw core::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

} // namespace

TForm3::TForm3(core::MainState& mainState, QTimer* timer1, QWidget* parent)
    : QWidget(parent, Qt::Dialog), ListBox1(new QListWidget(this)), IPServerName(makeEdit(this, "IPServerName")),
      IPServerPOP(makeEdit(this, "IPServerPOP")), IPServerSMTP(makeEdit(this, "IPServerSMTP")),
      IPUserName(makeEdit(this, "IPUserName")), IPUserPass(makeEdit(this, "IPUserPass")),
      IPTrueName(makeEdit(this, "IPTrueName")), IPeMail(makeEdit(this, "IPeMail")),
      IPServerPort(makeEdit(this, "IPServerPort")), IPServerTimeOut(makeEdit(this, "IPServerTimeOut")),
      CheckThisOne(new QCheckBox(QStringLiteral("Check this account"), this)),
      Button2(makeButton(this, "Button2", QStringLiteral("Add"))),
      Modify1(makeButton(this, "Modify1", QStringLiteral("Modify"))),
      Button1(makeButton(this, "Button1", QStringLiteral("Delete"))),
      MyGradCap(new QLabel(QStringLiteral("Accounts Setup"), this)), FState(mainState), FTimer1(timer1) {
    Form3 = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Accounts Setup"));
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QStringLiteral("Accounts Setup"), text);
    };
    if (FTimer1)
        FTimer1->stop();

    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    CheckThisOne->setObjectName(QStringLiteral("CheckThisOne"));
    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    IPUserPass->setEchoMode(QLineEdit::Password);
    IPServerPort->setText(QStringLiteral("110"));
    IPServerTimeOut->setText(QStringLiteral("60"));

    auto* fields = new QGridLayout;
    const std::array<std::pair<const char*, QLineEdit*>, 8> rows{{{"Account name.:", IPServerName},
                                                                  {"Server POP.....:", IPServerPOP},
                                                                  {"Server SMTP..:", IPServerSMTP},
                                                                  {"Login name.....:", IPUserName},
                                                                  {"Password........:", IPUserPass},
                                                                  {"User name.......:", IPTrueName},
                                                                  {"Email address..:", IPeMail},
                                                                  {"Port.................:", IPServerPort}}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        fields->addWidget(edit, row++, 1, 1, 2);
    }
    fields->addWidget(new QLabel(QStringLiteral("TimeOut:"), this), row, 0);
    fields->addWidget(IPServerTimeOut, row, 1);
    fields->addWidget(new QLabel(QStringLiteral("seconds."), this), row++, 2);
    fields->addWidget(CheckThisOne, row, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(Modify1);
    buttons->addWidget(Button1);
    auto* body = new QHBoxLayout;
    body->addWidget(ListBox1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    body->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addLayout(body);

    connect(ListBox1, &QListWidget::itemClicked, this, &TForm3::SetMyParams);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Modify1, &QPushButton::clicked, this, &TForm3::ModifyIt);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);

    StartHere();
}

TForm3::~TForm3() {
    if (Form3 == this)
        Form3 = nullptr;
}

std::array<QLineEdit*, 9> TForm3::Edits() const {
    return {IPServerName, IPServerPOP, IPServerSMTP, IPUserName,     IPUserPass,
            IPTrueName,   IPeMail,     IPServerPort, IPServerTimeOut};
}

void TForm3::StartHere() {
    FMode = TMode::Browsing;
    FChanged = false;
    SetEditing(false);
    Reload(0);
}

void TForm3::FormShow() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm3::FillAcct() {
    FRecords = core::FillAccount(FState.Ini().Ini());
    for (const QString& record : std::as_const(FRecords))
        ListBox1->addItem(GrabName(record));
}

QString TForm3::GrabName(const QString& record) {
    return record.section(core::AccountSeparator, 0, 0);
}

void TForm3::TakeField(const QString& record) {
    const core::AccountRecord account = core::TakePara(record);
    IPServerName->setText(account.AccountName);
    IPServerPOP->setText(account.PopServer);
    IPUserName->setText(account.LoginName);
    // A stored password that can't be deciphered is shown blank rather than stopping the window.
    try {
        IPUserPass->setText(core::CryptMe(QStringLiteral("D"), account.CipheredPassword));
    } catch (const core::EConvertError&) {
        IPUserPass->clear();
    }
    IPServerPort->setText(account.PortText);
    IPServerTimeOut->setText(account.TimeOutSec);
    IPServerSMTP->setText(account.SmtpServer);
    IPeMail->setText(account.EMailAddress);
    IPTrueName->setText(account.FullName);
    CheckThisOne->setChecked(account.CheckIt == u"1");
}

// Empties the list and the records, loads them again and shows the record at index (or the first).
void TForm3::Reload(int index) {
    ListBox1->clear();
    FRecords.clear();
    FillAcct();
    if (FRecords.isEmpty()) {
        FSelected = -1;
        return;
    }
    FSelected = index >= 0 && index < FRecords.size() ? index : 0;
    ListBox1->setCurrentRow(FSelected);
    TakeField(FRecords.at(FSelected));
}

void TForm3::NewStart(int index) {
    Reload(index);
}

void TForm3::SetMyParams(QListWidgetItem* item) {
    if (!item || FMode != TMode::Browsing)
        return;
    for (int i = 0; i < FRecords.size(); ++i) {
        if (GrabName(FRecords.at(i)) == item->text()) {
            FSelected = i;
            TakeField(FRecords.at(i));
            return;
        }
    }
}

void TForm3::SaveEdits() {
    const auto edits = Edits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        FSaved.texts[i] = edits[i]->text();
    FSaved.checked = CheckThisOne->isChecked();
}

void TForm3::RestoreEdits() {
    const auto edits = Edits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(FSaved.texts[i]);
    CheckThisOne->setChecked(FSaved.checked);
}

void TForm3::SetEditing(bool editing) {
    for (QLineEdit* edit : Edits())
        edit->setReadOnly(!editing);
    CheckThisOne->setEnabled(editing);
    Button2->setEnabled(!editing);
    Button2->setVisible(!editing);
    Modify1->setText(editing ? QStringLiteral("Cancel") : QStringLiteral("Modify"));
    Button1->setText(editing ? QStringLiteral("Accept") : QStringLiteral("Delete"));
}

void TForm3::BackToBrowsing() {
    RestoreEdits();
    SetEditing(false);
    FMode = TMode::Browsing;
}

void TForm3::Button2Click() {
    SaveEdits();
    for (QLineEdit* edit : Edits())
        edit->clear();
    IPServerPort->setText(QStringLiteral("110"));
    IPServerTimeOut->setText(QStringLiteral("60"));
    SetEditing(true);
    CheckThisOne->setChecked(true);
    FMode = TMode::Adding;
    IPServerName->setFocus();
}

void TForm3::ModifyIt() {
    if (FMode != TMode::Browsing) {
        BackToBrowsing();
        return;
    }
    if (FRecords.isEmpty())
        return;
    SaveEdits();
    SetEditing(true);
    FMode = TMode::Modifying;
    IPServerName->setFocus();
}

void TForm3::Button1Click() {
    try {
        switch (FMode) {
        case TMode::Adding:
            AcceptAdding();
            break;
        case TMode::Modifying:
            AcceptModifying();
            break;
        case TMode::Browsing:
            DeleteSelected();
            break;
        }
    } catch (const core::EConvertError& error) {
        // The accept stops before anything is written; the user corrects the number and accepts again.
        ShowMessage(this, QString::fromStdString(error.what()));
    }
}

// A "|" separates the fields of the stored record, so one typed into a field would split it.
QString TForm3::FieldWithSeparator() const {
    for (QLineEdit* edit : Edits()) {
        if (edit != IPUserPass && edit->text().contains(core::AccountSeparator))
            return edit->objectName();
    }
    return {};
}

QString TForm3::BuildRecord() const {
    core::AccountRecord a;
    a.AccountName = IPServerName->text();
    a.PopServer = orIfBlank(IPServerPOP->text(), "undefined");
    a.LoginName = orIfBlank(IPUserName->text(), "no login name defined");
    const QString password =
        IPUserPass->text().trimmed().isEmpty()
            ? QString::fromLatin1(BlankAccountPassword.data(), qsizetype(BlankAccountPassword.size()))
            : IPUserPass->text();
    const std::int32_t port = numberOf(IPServerPort->text());
    const std::int32_t timeOut = numberOf(IPServerTimeOut->text());
    a.CipheredPassword = core::CryptMe(QStringLiteral("E"), password);
    a.PortText = port == 0 ? QStringLiteral("110") : QString::number(port);
    a.CheckIt = CheckThisOne->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    a.TimeOutSec = timeOut == 0 ? QStringLiteral("30") : QString::number(timeOut);
    a.SmtpServer = orIfBlank(IPServerSMTP->text(), "undefined");
    a.EMailAddress = orIfBlank(IPeMail->text(), "no email address defined");
    a.FullName = orIfBlank(IPTrueName->text(), "No user name defined");
    return core::JoinRecord(a);
}

void TForm3::WriteRecords(const QStringList& records) {
    core::TIniFile ini = FState.Ini().Ini();
    for (int i = 0; i < records.size(); ++i)
        ini.WriteString(accountsSection(), core::keys::AccountKey(i + 1), records.at(i));
}

void TForm3::AcceptAdding() {
    if (IPServerName->text().trimmed().isEmpty()) {
        BackToBrowsing();
        ShowMessage(this, QStringLiteral("You must specify at least a server name"));
        return;
    }
    for (const QString& record : std::as_const(FRecords)) {
        if (GrabName(record) == IPServerName->text()) {
            BackToBrowsing();
            ShowMessage(this, QStringLiteral(" Another entry have the same connection name"));
            return;
        }
    }
    if (!FieldWithSeparator().isEmpty()) {
        ShowMessage(this, QStringLiteral("An account field can't hold the character \"|\"."));
        return;
    }
    const QString record = BuildRecord();
    WriteRecords(FRecords + QStringList{record});
    FChanged = true;
    SetEditing(false);
    FMode = TMode::Browsing;
    Reload(0);
}

void TForm3::AcceptModifying() {
    if (IPServerName->text().trimmed().isEmpty()) {
        BackToBrowsing();
        ShowMessage(this, QStringLiteral("You must specify a server name"));
        return;
    }
    if (FRecords.isEmpty() || FSelected < 0)
        return;
    for (int i = 0; i < FRecords.size(); ++i) {
        if (i != FSelected && GrabName(FRecords.at(i)) == IPServerName->text()) {
            BackToBrowsing();
            ShowMessage(this, QStringLiteral(" You cannot modify it because another entry have to same name"));
            return;
        }
    }
    if (!FieldWithSeparator().isEmpty()) {
        ShowMessage(this, QStringLiteral("An account field can't hold the character \"|\"."));
        return;
    }
    QStringList records = FRecords;
    records[FSelected] = BuildRecord();
    WriteRecords(records);
    FChanged = true;
    SetEditing(false);
    FMode = TMode::Browsing;
    NewStart(FSelected);
}

void TForm3::DeleteSelected() {
    if (FRecords.isEmpty())
        return;
    const QListWidgetItem* line = ListBox1->currentItem();
    const QString name = line ? line->text() : GrabName(FRecords.at(std::max(FSelected, 0)));
    core::TIniFile ini = FState.Ini().Ini();
    for (const QString& key : ini.ReadSection(accountsSection()))
        ini.DeleteKey(accountsSection(), key);
    QStringList kept;
    for (const QString& record : std::as_const(FRecords)) {
        if (GrabName(record) != name)
            kept << record;
    }
    WriteRecords(kept);
    FChanged = true;
    Reload(0);
}

void TForm3::CloseAcct() {
    if (FChanged)
        FState.CheckAccount = true;
    if (FTimer1)
        FTimer1->start();
}

void TForm3::closeEvent(QCloseEvent* event) {
    CloseAcct();
    QWidget::closeEvent(event);
}

} // namespace setup
