// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window: lists the mail accounts of the settings file and adds, modifies and deletes them.
#include "AccountsWindow.h"
#include "widgets/WindowKeys.h"

#include "CertificatePanel.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace setup {

// Set by the constructor, and cleared by the destructor only while it still points at that window,
// so deleting an earlier window cannot wipe a later window's pointer.
TForm3* Form3 = nullptr;

namespace {

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// With auto-default off, a focused button never becomes the default button that Enter presses;
// Enter is handled by the window keys instead.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds the widgets in the initializer list, then sets defaults, lays them out, wires buttons and
// keys, and ends in StartHere. A null timer1 is allowed: the tick is then neither stopped here nor
// restarted on close.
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
      MyGradCap(new QLabel(QStringLiteral("Accounts Setup"), this)),
      Certificates(new CertificatePanel(mainState, this)), FState(mainState), FTimer1(timer1) {
    Form3 = this;
    // With WA_DeleteOnClose, closing runs closeEvent and then deletes the window, whose destructor
    // clears Form3.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Accounts Setup"));
    // Both default answers are message boxes titled like the window. Confirm's default button is
    // No, so Enter or Escape on the question keeps the account.
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QStringLiteral("Accounts Setup"), text);
    };
    Confirm = [](QWidget* owner, const QString& question) {
        return QMessageBox::question(owner, QStringLiteral("Accounts Setup"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    // The tick is stopped here and started again in CloseAcct, so it stands still for as long as
    // the accounts are being edited.
    if (FTimer1)
        FTimer1->stop();

    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    CheckThisOne->setObjectName(QStringLiteral("CheckThisOne"));
    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    IPUserPass->setEchoMode(QLineEdit::Password);
    // Port 110 and 60 seconds are the same defaults that Button2Click puts back for a new account;
    // 110 is the standard POP3 port.
    IPServerPort->setText(QStringLiteral("110"));
    IPServerTimeOut->setText(QStringLiteral("60"));

    auto* fields = new QGridLayout;
    // Eight caption and edit pairs give one grid row each, and every edit spans columns 1 and 2.
    const std::array<std::pair<const char*, QLineEdit*>, 8> rows{{{"Account name.:", IPServerName},
                                                                  {"Server POP.....:", IPServerPOP},
                                                                  {"Server SMTP..:", IPServerSMTP},
                                                                  {"Login name.....:", IPUserName},
                                                                  {"Password........:", IPUserPass},
                                                                  {"User name.......:", IPTrueName},
                                                                  {"Email address..:", IPeMail},
                                                                  {"Port.................:", IPServerPort}}};
    // The loop leaves row at 8: that row holds the time-out edit with its "seconds." label in
    // column 2, and row 9 holds the check box across all three columns.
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
    // The account list sits on the left; the fields, the buttons and the certificate panel are
    // stacked on the right, all under the caption strip.
    auto* body = new QHBoxLayout;
    body->addWidget(ListBox1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    right->addWidget(Certificates);
    body->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addLayout(body);

    // The current line, however it moved (click or keys), is the record shown and the one "Delete" takes.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm3::SetMyParams);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Modify1, &QPushButton::clicked, this, &TForm3::ModifyIt);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    // The panel's messages go through this window's ShowMessage, so replacing ShowMessage also
    // answers them.
    Certificates->ShowMessage = [this](QWidget*, const QString& text) {
        ShowMessage(this, text);
    };
    // A trust change is saved like any other edit, on a copy, so FList keeps its old records if
    // the file cannot be written. On success, the panel is shown again from the saved list.
    Certificates->Save = [this](int index, const QStringList& entries) {
        core::AccountList list = FList;
        list.SetTrusted(index, entries);
        if (SaveList(list))
            Certificates->ShowAccount(FList, index);
    };

    // Escape and Enter act on the edit under way; with none, Escape closes.
    widgets::InstallWindowKeys(this, {[this] {
                                          if (FMode == TMode::Browsing)
                                              close();
                                          else
                                              BackToBrowsing();
                                      },
                                      [this] {
                                          // Enter only ever accepts: while browsing, Button1 means
                                          // Delete, and Enter never presses it.
                                          if (FMode != TMode::Browsing)
                                              Button1Click();
                                      }});
    // Starts in browsing mode with the records loaded and the first one shown.
    StartHere();
}

TForm3::~TForm3() {
    if (Form3 == this)
        Form3 = nullptr;
}

// The nine edits always come in this order, and SaveEdits and RestoreEdits index FSaved.texts by
// the same order.
std::array<QLineEdit*, 9> TForm3::Edits() const {
    return {IPServerName, IPServerPOP, IPServerSMTP, IPUserName,     IPUserPass,
            IPTrueName,   IPeMail,     IPServerPort, IPServerTimeOut};
}

// The mode and edits are set to browsing before the first Reload, so SetMyParams accepts row
// changes from the start.
void TForm3::StartHere() {
    FMode = TMode::Browsing;
    FChanged = false;
    SetEditing(false);
    Reload(0);
}

// The caption strip is repainted from the main state's colours each time the window is shown.
void TForm3::FormShow() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// Appends to the list box without clearing it. Reload clears it first, so list lines and FList
// records match index for index.
void TForm3::FillAcct() {
    FList = core::AccountList::Load(FState.Ini());
    for (const QString& record : FList.Records())
        ListBox1->addItem(core::AccountList::NameOf(record));
}

// Fills every edit and the check box from record `index` and points the certificate panel at the
// same record; `index` must be valid in FList.
void TForm3::TakeField(int index) {
    const core::AccountFields f = FList.FieldsOf(index);
    IPServerName->setText(f.AccountName);
    IPServerPOP->setText(f.PopServer);
    IPUserName->setText(f.LoginName);
    IPUserPass->setText(f.Password);
    IPServerPort->setText(f.PortText);
    IPServerTimeOut->setText(f.TimeOutSec);
    IPServerSMTP->setText(f.SmtpServer);
    IPeMail->setText(f.EMailAddress);
    IPTrueName->setText(f.FullName);
    CheckThisOne->setChecked(f.CheckIt);
    Certificates->ShowAccount(FList, index);
}

// Empties the list and the records, loads them again and shows the record at index (or the first).
void TForm3::Reload(int index) {
    // Blocks currentRowChanged so that clearing and refilling the list do not run SetMyParams on a
    // half-built list; TakeField below shows the chosen record instead.
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    FillAcct();
    // With no records, nothing is selected, the edits keep their text and the panel shows no
    // account.
    if (FList.Count() == 0) {
        FSelected = -1;
        Certificates->ShowAccount(FList, -1);
        return;
    }
    // An index out of range falls back to the first record: with three records, Reload(5) shows
    // record 0 and Reload(2) shows record 2.
    FSelected = index >= 0 && index < FList.Count() ? index : 0;
    ListBox1->setCurrentRow(FSelected);
    TakeField(FSelected);
}

void TForm3::NewStart(int index) {
    Reload(index);
}

// Rows outside FList, such as the -1 that a cleared list sends, are ignored, and so are row
// changes while editing.
void TForm3::SetMyParams(int row) {
    if (row < 0 || row >= FList.Count() || FMode != TMode::Browsing)
        return;
    FSelected = row;
    TakeField(row);
}

// Keeps what the edits showed before Add or Modify, so that Cancel, Escape or a refusal can put it
// back.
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

// While browsing, the edits are read-only and the check box is disabled. While editing, Add is
// hidden, and Modify and Delete become Cancel and Accept.
void TForm3::SetEditing(bool editing) {
    for (QLineEdit* edit : Edits())
        edit->setReadOnly(!editing);
    // Another line chosen while editing would show another record under the edits being typed.
    ListBox1->setEnabled(!editing);
    CheckThisOne->setEnabled(editing);
    Button2->setEnabled(!editing);
    Button2->setVisible(!editing);
    Modify1->setText(editing ? QStringLiteral("Cancel") : QStringLiteral("Modify"));
    Button1->setText(editing ? QStringLiteral("Accept") : QStringLiteral("Delete"));
    Certificates->SetEditing(editing);
}

// Puts back the texts saved when editing began; nothing is written to the settings file.
void TForm3::BackToBrowsing() {
    RestoreEdits();
    SetEditing(false);
    FMode = TMode::Browsing;
}

// The shown record's texts are saved first so that Cancel can restore them. Then every edit is
// emptied and a new account gets the defaults, marked for checking.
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

// Modify1 reads Cancel while editing, so a press then abandons the edit. With no records, there is
// nothing to modify.
void TForm3::ModifyIt() {
    if (FMode != TMode::Browsing) {
        BackToBrowsing();
        return;
    }
    if (FList.Count() == 0)
        return;
    SaveEdits();
    SetEditing(true);
    FMode = TMode::Modifying;
    IPServerName->setFocus();
}

// One button with three actions chosen by mode: Accept while adding or modifying, and Delete while
// browsing.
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

// Gathers the edits exactly as typed, without trimming or converting; judging them is left to
// FList.Check.
core::AccountFields TForm3::Collect() const {
    core::AccountFields f;
    f.AccountName = IPServerName->text();
    f.PopServer = IPServerPOP->text();
    f.SmtpServer = IPServerSMTP->text();
    f.LoginName = IPUserName->text();
    f.Password = IPUserPass->text();
    f.FullName = IPTrueName->text();
    f.EMailAddress = IPeMail->text();
    f.PortText = IPServerPort->text();
    f.TimeOutSec = IPServerTimeOut->text();
    f.CheckIt = CheckThisOne->isChecked();
    return f;
}

// Returns true when the accept must stop; the message text depends on whether the record was being
// added.
bool TForm3::Refused(core::AccountRefusal refusal, bool adding) {
    if (refusal == core::AccountRefusal::None)
        return false;
    if (refusal != core::AccountRefusal::Separator)
        BackToBrowsing();
    ShowMessage(this, core::AccountList::RefusalText(refusal, adding));
    return true;
}

// The list is written before it is taken, so a failed write leaves FList and the list box as they
// were and keeps the edit open. FChanged makes CloseAcct ask the main state to check the accounts.
bool TForm3::SaveList(const core::AccountList& list) {
    const core::Settings ini = FState.Ini();
    if (!list.Save(ini)) {
        ShowMessage(this, QStringLiteral("The settings file ") + ini.Ini().FileName() +
                              QStringLiteral(" could not be written."));
        return false;
    }
    FList = list;
    FChanged = true;
    return true;
}

// Leaves editing and reloads from the settings file, so the list box shows the saved records with
// record `index` selected.
void TForm3::Accepted(int index) {
    SetEditing(false);
    FMode = TMode::Browsing;
    NewStart(index);
    // "Delete" is where "Accept" was: a second press of the same key must not delete the account.
    ListBox1->setFocus();
}

// Check is given -1 here, where modifying gives the edited record's index. The append is made on a
// copy and kept only if SaveList succeeds; record 0 is shown afterwards.
void TForm3::AcceptAdding() {
    const core::AccountFields fields = Collect();
    if (Refused(FList.Check(fields, -1), true))
        return;
    core::AccountList list = FList;
    list.Append(core::AccountList::BuildRecord(fields));
    if (SaveList(list))
        Accepted(0);
}

// A blank or all-space account name is refused before Check is asked, and the window returns to
// browsing with the old texts.
void TForm3::AcceptModifying() {
    const core::AccountFields fields = Collect();
    if (fields.AccountName.trimmed().isEmpty()) {
        Refused(core::AccountRefusal::BlankName, false);
        return;
    }
    // With no record selected, the accept does nothing and editing stays open.
    if (FList.Count() == 0 || FSelected < 0)
        return;
    if (Refused(FList.Check(fields, FSelected), false))
        return;
    core::AccountList list = FList;
    list.Replace(FSelected, core::AccountList::BuildRecord(fields));
    if (SaveList(list))
        Accepted(FSelected);
}

void TForm3::DeleteSelected() {
    if (FList.Count() == 0 || FSelected < 0)
        return;
    // The name is read before the question, so the dialog names the account that will be removed.
    // After a successful write, the list reloads and shows record 0.
    const QString name = core::AccountList::NameOf(FList.Records().at(FSelected));
    if (!Confirm(this, QStringLiteral("Delete the account \"%1\"?").arg(name)))
        return;
    core::AccountList list = FList;
    list.Remove(FSelected);
    if (SaveList(list))
        Reload(0);
}

// Runs on every close, whether anything was saved or not: the tick always restarts, and
// CheckAccount is set only if a save in this window succeeded.
void TForm3::CloseAcct() {
    if (FChanged)
        FState.CheckAccount = true;
    if (FTimer1)
        FTimer1->start();
}

// CloseAcct runs before the base handler; with WA_DeleteOnClose, the window is deleted after this.
void TForm3::closeEvent(QCloseEvent* event) {
    CloseAcct();
    QWidget::closeEvent(event);
}

} // namespace setup
