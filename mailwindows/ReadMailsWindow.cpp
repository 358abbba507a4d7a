// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails window: every checked account's messages in one grid, read, deleted, replied to.
#include "ReadMailsWindow.h"
#include "widgets/WindowKeys.h"

#include "MailViewerWindow.h"
#include "ReaderFiles.h"
#include "ReaderPage.h"
#include "SendMessageWindow.h"
#include "core/MainState.h"
#include "mail/AddressList.h"
#include "mail/DisplayText.h"
#include "mail/QelMIME.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <array>

namespace mailwindows {

// The one open read-mails window. It is set in the constructor and cleared both by ComeBack and by
// the destructor, so the opener's IsOpen can rely on it.
TForm4* Form4 = nullptr;

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Not auto-default, so focusing a button does not make it the one that Enter presses.
    button->setAutoDefault(false);
    return button;
}

// The people of every "To:" line, names decoded, quoted only where a name needs it.
QString RecipientsAsWritten(const TQelMsg& msg) {
    // Only a null result falls back to the envelope's SendTo. A value that is present but empty is
    // parsed as it is.
    const QByteArray to = mail::AllHeaderValues(msg.Headers, "TO:");
    return mail::AddressListText(mail::ParseAddressList(to.isNull() ? msg.SendTo : to));
}

} // namespace

// Builds the widgets, lays them out, wires the buttons and starts with every command off. The
// commands come on only once BringIt's delayed FollowConnection has taken the main window's
// connection state.
TForm4::TForm4(core::MainState& mainState, std::function<void()> restoreMenu, QWidget* parent)
    : QWidget(parent, Qt::Window), Label1(new QLabel(QStringLiteral("Disconnected..."), this)),
      StringGrid1(new QTableWidget(this)), VrNum1(new QLCDNumber(3, this)),
      Label2(new QLabel(QStringLiteral("Messages"), this)), VrLevelBar1(new QProgressBar(this)),
      Button1(makeButton(this, "Button1", QStringLiteral("Read Msg."))),
      Button2(makeButton(this, "Button2", QStringLiteral("Check Mails"))),
      Button3(makeButton(this, "Button3", QStringLiteral("Reply"))),
      Button4(makeButton(this, "Button4", QStringLiteral("Delete Msg."))),
      Button5(makeButton(this, "Button5", QStringLiteral("Send Mail"))), Memo1(new QPlainTextEdit(this)),
      MyGradCap(new QLabel(QStringLiteral("Read mails content"), this)), FMain(mainState),
      FRestoreMenu(std::move(restoreMenu)) {
    // Set before the rest of the setup, so the opener's IsOpen already sees this window.
    Form4 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form4"));
    // The window deletes itself once closed. This is why ComeBack and the destructor clear Form4,
    // so that no one reaches a deleted window through it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Read mails content"));
    resize(520, 306);
    // Both dialogs are public members, so a caller can replace them after construction; the window
    // only calls them through these members.
    ShowError = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Read mails content"), text);
    };
    Confirm = [](QWidget* owner, const QString& question) {
        // No is the default answer, so Enter alone never confirms a delete on the server.
        return QMessageBox::question(owner, QStringLiteral("Read mails content"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    VrNum1->setObjectName(QStringLiteral("VrNum1"));
    VrNum1->setSegmentStyle(QLCDNumber::Flat);
    VrLevelBar1->setObjectName(QStringLiteral("VrLevelBar1"));
    // The range matches the clamp in RetrieveProgress, which never sets the bar outside 0 to 100.
    VrLevelBar1->setRange(0, 100);
    VrLevelBar1->setValue(0);
    VrLevelBar1->setTextVisible(false);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    Memo1->setEnabled(false);
    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    Label1->setFrameShape(QFrame::Panel);
    Label1->setFrameShadow(QFrame::Sunken);
    Label1->setTextFormat(Qt::PlainText);
    // A listing's status can name several failing accounts: it wraps instead of widening the window.
    Label1->setWordWrap(true);

    auto* counter = new QVBoxLayout;
    counter->addWidget(VrNum1);
    counter->addWidget(Label2);
    auto* top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addLayout(counter);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addLayout(top);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(VrLevelBar1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm4::Button5Click);
    // Activating a cell goes through the same checks as the Read button (StringGrid1DblClick).
    connect(StringGrid1, &QTableWidget::cellActivated, this, &TForm4::StringGrid1DblClick);

    // Nothing may be used until FollowConnection has seen whether the main window is online.
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        button->setEnabled(false);
    StartIt();
}

TForm4::~TForm4() {
    // A running session captures this window in its callbacks, so it is canceled and awaited
    // before any member is destroyed.
    StopWorker();
    // Cleared only if it still points here: ComeBack may already have cleared it, and a newer
    // window may own the pointer by then.
    if (Form4 == this)
        Form4 = nullptr;
}

TForm5* TForm4::Form5() const {
    return FForm5;
}

TForm8* TForm4::Form8() const {
    return FForm8;
}

// Makes the viewer window and sets up the grid. The grid has five visible columns and a hidden
// sixth that holds each message's number on its server.
void TForm4::StartIt() {
    FForm5 = new TForm5(this);
    FForm5->AppDir = FMain.AppDir;
    FForm5->setWindowModality(Qt::ApplicationModal);
    StringGrid1->setColumnCount(kColumns);
    // The sixth header is empty because that column is hidden.
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("From"), QStringLiteral("Date"),
                                            QStringLiteral("Size (bytes)"), QStringLiteral("Subject"), QString()});
    // The short columns are sized by FitColumns; the subject takes what is left.
    QHeaderView* header = StringGrid1->horizontalHeader();
    // Columns 0 to 4 become Interactive, then column 4 (Subject) is switched to Stretch.
    // FitColumns sizes columns 0 to 3, and the subject takes the rest of the width.
    for (int column = 0; column < kNumberColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    StringGrid1->setColumnHidden(kNumberColumn, true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(17);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No horizontal scroll bar: the stretched subject column takes up whatever width the short
    // columns leave.
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setWordWrap(false);
    // The grid starts with its single blank row.
    ResetGrid();
}

void TForm4::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show that the program asked for repaints the colours and restarts the connection
    // check; a spontaneous one from the window system does not.
    if (!event->spontaneous())
        BringIt();
}

void TForm4::BringIt() {
    widgets::PaintCaptionStrip(MyGradCap, FMain.Win98Grad, FMain.LowColour(), FMain.HighColour());
    QPalette lit = VrNum1->palette();
    lit.setColor(QPalette::WindowText, core::ToQColor(FMain.SkinHue.FontColor));
    lit.setColor(QPalette::Highlight, core::ToQColor(FMain.SkinHue.FontColor));
    VrNum1->setPalette(lit);
    Label2->setPalette(lit);
    VrLevelBar1->setPalette(lit);
    // Forgetting the known state makes the next FollowConnection apply the main window's state
    // even if it equals the old one.
    FOnlineKnown = false;
    // After ShowDelayMs the state is taken once, then again every ConnectionPollMs. The timer is
    // made on the first show and only restarted on later shows.
    QTimer::singleShot(ShowDelayMs, this, [this] {
        FollowConnection();
        // The probe runs every other second of the main tick: the state read here may be the one from before
        // the first probe, or go stale later.
        if (!FConnectionPoll) {
            FConnectionPoll = new QTimer(this);
            connect(FConnectionPoll, &QTimer::timeout, this, &TForm4::FollowConnection);
        }
        FConnectionPoll->start(ConnectionPollMs);
    });
}

void TForm4::FollowConnection() {
    // A running session keeps its buttons as they are; the state is taken once it has ended.
    if (Busy() || (FOnlineKnown && FOnline == FMain.IsConnected))
        return;
    FOnlineKnown = true;
    FOnline = FMain.IsConnected;
    UpdateButtons();
    Label1->setText(FOnline ? QStringLiteral("Press [Check Mails] to begin...")
                            : QStringLiteral("Not connected to Internet..."));
}

void TForm4::GrabAccount() {
    // Cleared first, so the flag holds no earlier value while the settings are read again.
    TextFormatFlag = false;
    const core::Settings ini = FMain.Ini();
    TextFormatFlag = ini.Flag(core::keys::TextFormat, core::Reader::ReadMailsWindow);
    // The raw account texts are kept and parsed with TakePara each time they are needed.
    AccountRecords = core::FillAccount(ini.Ini());
}

std::optional<core::AccountRecord> TForm4::CheckedRecord(const QString& account) const {
    // Only an account with CheckIt "1" is found, and the first such record wins. For an unchecked
    // or unknown name the result is empty, and reading or deleting then does nothing.
    for (const QString& text : AccountRecords) {
        const core::AccountRecord record = core::TakePara(text);
        if (record.CheckIt == u"1" && record.AccountName == account)
            return record;
    }
    return std::nullopt;
}

QString TForm4::Cell(int row, int column) const {
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    // A cell with no item reads as an empty string.
    return item ? item->text() : QString();
}

void TForm4::SetCell(int row, int column, const QString& text) {
    // Each call makes a new item, and setItem replaces any earlier one together with the data
    // roles it carried. Reply data and number roles must therefore be set after this call for
    // their cell.
    auto* item = new QTableWidgetItem(text);
    // A column kept narrow may cut its text: the whole of it is one pointing away.
    item->setToolTip(text);
    StringGrid1->setItem(row, column, item);
}

void TForm4::ResetGrid() {
    // One row of single spaces rather than no rows: a blank trimmed Cell(0, 0) is how
    // UpdateButtons and GrabHeaders tell that nothing is listed.
    StringGrid1->setRowCount(1);
    for (int column = 0; column < kColumns; ++column)
        SetCell(0, column, QStringLiteral(" "));
    // Nothing is chosen before a listing: the blank row is no message.
    StringGrid1->clearSelection();
    // With no current cell, currentRow is -1, so Reply, Read and Delete refuse until a listing
    // selects a row.
    StringGrid1->setCurrentCell(-1, -1);
}

void TForm4::UpdateButtons() {
    // Offline or busy turns all five commands off, including Check Mails and Send Mail.
    if (!FOnline || Busy()) {
        for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
            button->setEnabled(false);
        return;
    }
    Button2->setEnabled(true);
    Button5->setEnabled(true);
    // Read, Reply and Delete need a first row that is not blank. A failing account's row counts
    // here, and SelectedMessage then refuses it for its empty number.
    const bool listed = !Cell(0, 0).trimmed().isEmpty();
    for (QPushButton* button : {Button1, Button3, Button4})
        button->setEnabled(listed);
}

PopEvents TForm4::Events() {
    // Called on the worker: everything reaches the widgets through this window's event queue. The
    // window outlives the worker (StopWorker), so `this` is valid while these run.
    PopEvents events;
    // Each callback only posts a lambda to this window's event queue with its arguments copied, so
    // the widgets are changed on the GUI thread alone.
    events.Status = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { Label1->setText(text); }, Qt::QueuedConnection);
    };
    events.BeforeRetrieve = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                Label2->setText(QStringLiteral("Percent completed"));
                VrNum1->display(0);
                VrLevelBar1->setValue(0);
            },
            Qt::QueuedConnection);
    };
    // The LED shows the number as reported; the clamp keeps the bar within its 0 to 100 range.
    events.RetrieveProgress = [this](int percent) {
        QMetaObject::invokeMethod(
            this,
            [this, percent] {
                VrNum1->display(percent);
                VrLevelBar1->setValue(std::clamp(percent, 0, 100));
            },
            Qt::QueuedConnection);
    };
    // The LED gets back the listing's count, read from FListedCount when the queued lambda runs on
    // this thread.
    events.AfterRetrieve = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                Label2->setText(QStringLiteral("Messages"));
                VrNum1->display(FListedCount);
                VrLevelBar1->setValue(0);
            },
            Qt::QueuedConnection);
    };
    return events;
}

void TForm4::RunOnWorker(std::function<void()> work, std::function<void()> done) {
    // A cancel left over from an earlier session must not stop the new one.
    FCancel.Reset();
    // Busy() is true as soon as the watcher exists, so the UpdateButtons call right after this
    // turns every command off.
    FWatcher = new QFutureWatcher<void>(this);
    UpdateButtons();
    // The watcher and future are cleared before done runs, because done may start another session
    // through Refresh and GrabHeaders. That call needs Busy() to be false and a free FWatcher.
    connect(FWatcher, &QFutureWatcherBase::finished, this, [this, done = std::move(done)] {
        FWatcher->deleteLater();
        FWatcher = nullptr;
        FFuture = {};
        UpdateButtons();
        done();
    });
    // The work starts before the watcher is given its future; Busy() is already true from the line
    // that made the watcher.
    FFuture = QtConcurrent::run(std::move(work));
    FWatcher->setFuture(FFuture);
}

void TForm4::StopWorker() {
    if (!FWatcher)
        return;
    // The window is going: the session is told to stop, and its end is awaited so that nothing on the
    // worker reaches a window that is no more. A canceled wait ends at once.
    FWatcher->disconnect(this);
    FCancel.Cancel();
    // Blocks the GUI thread until the worker function has returned.
    FFuture.waitForFinished();
    FWatcher->deleteLater();
    FWatcher = nullptr;
}

void TForm4::ReportError(const SessionError& error) {
    // A session that succeeded shows nothing.
    if (error.Occurred())
        ShowError(this, error.Text);
}

void TForm4::Button2Click() {
    // A second click during a session does nothing.
    if (Busy())
        return;
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        button->setEnabled(false);
    // A full listing: settings are read again and every checked account is listed.
    GrabHeaders(true, QString());
}

void TForm4::GrabHeaders(bool reload, const QString& account) {
    if (reload) {
        AccountRecords.clear();
        GrabAccount();
    }
    // With no accounts at all, nothing runs. The grid keeps what it had, and the listing is
    // finished at once (buttons, columns, selection).
    if (AccountRecords.isEmpty()) {
        FinishListing();
        return;
    }
    // When one account is listed again, its new rows go below the rows of the others. For example,
    // with 3 rows left after removal, firstRow is 3. If only the blank row is left, they start at
    // 0 and replace it.
    int firstRow = 0;
    if (!account.isEmpty() && !Cell(0, 0).trimmed().isEmpty())
        firstRow = StringGrid1->rowCount();
    if (account.isEmpty())
        ResetGrid();
    QList<core::MailAccount> taken;
    for (const QString& text : std::as_const(AccountRecords)) {
        const core::AccountRecord record = core::TakePara(text);
        // A full listing takes the checked accounts. A single account is taken by its name alone.
        if ((account.isEmpty() && record.CheckIt == u"1") || (!account.isEmpty() && record.AccountName == account))
            taken.append(core::MailAccountOf(record, FMain.Ini()));
    }
    // Shared between the two lambdas: the worker fills it, and done reads it only after the
    // watcher reports finished, so they never touch it at the same time.
    auto outcome = std::make_shared<ListOutcome>();
    // Events() is built here on the GUI thread and copied into the worker. FCancel is captured
    // through this, so StopWorker can stop the listing.
    RunOnWorker([this, taken, outcome, events = Events()] { *outcome = ListAccounts(taken, events, FCancel); },
                [this, outcome, firstRow, oneAccount = !account.isEmpty()] {
                    AppendListings(*outcome, firstRow, oneAccount);
                    ReportError(outcome->Error);
                    FinishListing();
                });
}

void TForm4::AppendListings(const ListOutcome& outcome, int firstRow, bool oneAccount) {
    // b is the next row to write; the grid grows one row at a time as rows are written.
    int b = firstRow;
    int total = 0;
    int listed = 0;
    QStringList failures;
    QStringList capped;
    for (const AccountListing& listing : outcome.Accounts) {
        if (!listing.Failure.isEmpty()) {
            // A failing account must not look like an empty one: it gets a row saying why, with no message
            // number, so that it can be neither read nor deleted.
            failures.append(listing.AccountName + QStringLiteral(": ") + listing.Failure);
            StringGrid1->setRowCount(b + 1);
            SetCell(b, 0, listing.AccountName);
            SetCell(b, 1, QStringLiteral("(not listed)"));
            for (int column : {2, 3})
                SetCell(b, column, QString());
            SetCell(b, 4, listing.Failure);
            // An empty number makes SelectedMessage's toInt fail, so Read and Delete refuse this
            // row.
            SetCell(b, kNumberColumn, QString());
            ++b;
            continue;
        }
        // total adds each account's message count from the server, while listed counts only the
        // rows shown. The two differ when a listing is capped, and NotListed then says why.
        total += listing.MessageCount;
        listed += int(listing.Messages.size());
        if (!listing.NotListed.isEmpty())
            capped.append(listing.AccountName + QStringLiteral(": ") + listing.NotListed);
        for (const ListedMessage& message : listing.Messages) {
            StringGrid1->setRowCount(b + 1);
            SetCell(b, 0, listing.AccountName);
            SetCell(b, 1, message.From);
            // Set after SetCell for column 1, since SetCell replaces that cell's item and its
            // roles.
            SetReplyData(b, message);
            SetReplyData(b, message);
            SetCell(b, 2, message.Date);
            SetCell(b, 3, message.Size);
            SetCell(b, 4, message.Subject);
            SetCell(b, kNumberColumn, QString::number(message.Key.Number));
            // The number cell's item is the one SetCell just made; its roles are what ListedAt
            // gives to a read or delete.
            QTableWidgetItem* number = StringGrid1->item(b, kNumberColumn);
            number->setData(kUidlRole, message.Key.UIDL);
            number->setData(kMessageIdRole, message.Key.MessageId);
            number->setData(kSizeRole, message.Key.Size);
            ++b;
        }
    }
    // After one account was listed again (a delete), the rows of the others are still there and count.
    if (oneAccount)
        total += firstRow;
    FListedCount = total;
    VrNum1->display(total);
    // An account that failed may still hold mail: the count the main window knows is not lowered for it.
    if (total != FMain.LastTotal && (failures.isEmpty() || total > FMain.LastTotal))
        FMain.LastTotal = total;
    // For example, "1 message listed" or "3 messages listed", followed by the capped and failing
    // accounts, each with its reason.
    FListingStatus = QString::number(listed) +
                     (listed == 1 ? QStringLiteral(" message listed") : QStringLiteral(" messages listed"));
    if (!capped.isEmpty())
        FListingStatus += QStringLiteral("; ") + capped.join(QStringLiteral("; "));
    if (!failures.isEmpty())
        FListingStatus += QStringLiteral("; not listed: ") + failures.join(QStringLiteral("; "));
    // A session that broke off is shown by its error; the count of a half listing would mislead.
    if (outcome.Error.Occurred())
        FListingStatus.clear();
}

void TForm4::FinishListing() {
    UpdateButtons();
    FitColumns();
    if (!FListingStatus.isEmpty())
        Label1->setText(FListingStatus);
    // The first row is selected even when it is the blank one; Reply, Read and Delete then refuse
    // it by their own checks.
    StringGrid1->setCurrentCell(0, 0);
    StringGrid1->selectRow(0);
}

std::optional<std::pair<QString, int>> TForm4::SelectedMessage() const {
    // Reading and deleting wait while a reply is being written: it may still include this message.
    const int row = StringGrid1->currentRow();
    if (FForm8 || Busy() || row < 0)
        return std::nullopt;
    bool ok = false;
    // The hidden number column is the only source of the number. Blank and failure rows fail toInt
    // here.
    const int number = Cell(row, kNumberColumn).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::make_pair(Cell(row, 0), number);
}

// Finds the row by account and number rather than by position, since rows may shift between a
// selection and a session. With no match, the key carries only the number, with empty UIDL and id
// and a size of 0.
TListedMessage TForm4::ListedAt(const QString& account, int number) const {
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        const QTableWidgetItem* item = StringGrid1->item(row, kNumberColumn);
        if (item && Cell(row, 0) == account && item->text().trimmed().toInt() == number)
            return {number, item->data(kUidlRole).toString(), item->data(kSizeRole).toLongLong(),
                    item->data(kMessageIdRole).toByteArray()};
    }
    return {number, {}, 0, {}};
}

void TForm4::Button1Click() {
    const auto selected = SelectedMessage();
    if (!selected)
        return;
    const auto& [account, number] = *selected;
    Label1->setText(QStringLiteral("Retrieve message #") + QString::number(number) + QStringLiteral(" from server ") +
                    account);
    GetThisMsg(account, number);
}

void TForm4::StringGrid1DblClick() {
    const int row = StringGrid1->currentRow();
    // Only while Read is enabled, so activation does nothing offline, during a session, or before
    // a listing.
    if (row >= 0 && !Cell(row, kNumberColumn).trimmed().isEmpty() && Button1->isEnabled())
        Button1Click();
}

void TForm4::GetThisMsg(const QString& account, int number) {
    // Cleared first, so a call that returns early leaves FetchOK false.
    FFetchOK = false;
    const std::optional<core::AccountRecord> record = CheckedRecord(account);
    if (!record || Busy())
        return;
    // The target is fixed now: with a send window open, the message goes to its include instead of
    // the viewer, even if that window closes during the session.
    const bool forSendWindow = !FForm8.isNull();
    if (!forSendWindow) {
        // The viewer's attachment bar is emptied only for a read meant for the viewer.
        FForm5->ClearBar();
        FForm5->AddGroup(QStringLiteral("Attachments"));
    }
    auto outcome = std::make_shared<FetchOutcome>();
    // ListedAt and MailAccountOf run here on the GUI thread, and the worker gets their results. It
    // is also given this window's thread.
    RunOnWorker([this, outcome, listed = ListedAt(account, number), pop = core::MailAccountOf(*record, FMain.Ini()),
                 events = Events(), gui = thread()] { *outcome = FetchMessage(pop, listed, events, FCancel, gui); },
                [this, outcome, forSendWindow, account] {
                    ReportError(outcome->Error);
                    // While a reply is written its message is known by its row's number: the rows stay.
                    if (outcome->Gone && !forSendWindow)
                        Refresh(account);
                    if (outcome->Gone)
                        ShowError(this, forSendWindow ? MessageGoneText() : MessageGoneRefusal());
                    FFetchOK = outcome->FetchOK;
                    if (FFetchOK) {
                        // The viewer holds a raw pointer into FQelMsg2. It stays valid only until
                        // the next successful fetch replaces the message.
                        FQelMsg2 = std::move(outcome->Message);
                        FForm5->Message = FQelMsg2.get();
                    }
                    if (forSendWindow) {
                        QStringList lines;
                        if (FFetchOK)
                            lines = DisplayText(FQelMsg2->Text.join('\n'), FQelMsg2->TextCharSet).split(u'\n');
                        // Checked again: the send window may have closed during the session, and
                        // the guarded pointer is null then.
                        if (FForm8)
                            FForm8->IncludeFinished(FFetchOK, lines);
                        // A message for the send window never reaches the viewer.
                        return;
                    }
                    if (FFetchOK) {
                        // The session is over, the listing still holds: the status says what it showed.
                        if (!FListingStatus.isEmpty())
                            Label1->setText(FListingStatus);
                        FillViewer();
                    }
                });
}

void TForm4::FillViewer() {
    const TQelMsg& msg = *FQelMsg2;
    FForm5->SetFields(RecipientsAsWritten(msg), msg.FromText(), QString::fromLatin1(msg.Date), msg.SubjectText(),
                      DisplayText(msg.Text.join('\n'), msg.TextCharSet));
    if (msg.AttachedFiles.Count() > 0) {
        // An empty path means the reader folder could not be made, and no attachment is written.
        const QString reader = EnsureReaderFolder(FMain.AppDir);
        if (reader.isEmpty()) {
            ShowError(this, QStringLiteral("Cannot make the folder ") + FMain.ReaderDir());
        } else {
            const PreparedPage page = PrepareReaderPage(msg, reader, TextFormatFlag);
            // Icons holds indexes into AttachedFiles, and each index adds one icon named after
            // that file.
            for (const int index : page.Icons)
                FForm5->AddIcon(msg.AttachedFiles.Items(index).FileName);
            if (!page.Failures.isEmpty())
                ShowError(this, QStringLiteral("Cannot write ") + page.Failures.join(QStringLiteral(", ")));
            if (page.Html)
                FForm5->SetPageMode();
        }
    }
    FForm5->PaintCaption(FMain);
    if (OnViewerMade)
        OnViewerMade(*FForm5);
    // Modal without a loop of its own: this window waits, the program does not.
    FForm5->show();
}

void TForm4::Button4Click() {
    const auto selected = SelectedMessage();
    if (!selected)
        return;
    const auto& [account, number] = *selected;
    // The subject is read from the current row, which SelectedMessage has just accepted.
    const QString subject = Cell(StringGrid1->currentRow(), 4).trimmed();
    if (!Confirm(this,
                 QStringLiteral("Delete the message \"%1\" of the account %2 from the server? It can't be undone.")
                     .arg(subject, account)))
        return;
    Label1->setText(QStringLiteral("Delete message #") + QString::number(number) + QStringLiteral(" from server ") +
                    account);
    DelThisMsg(account, number);
}

void TForm4::DelThisMsg(const QString& account, int number) {
    const std::optional<core::AccountRecord> record = CheckedRecord(account);
    if (!record || Busy())
        return;
    auto outcome = std::make_shared<DeleteOutcome>();
    RunOnWorker([this, outcome, listed = ListedAt(account, number), pop = core::MailAccountOf(*record, FMain.Ini()),
                 events = Events()] { *outcome = DeleteMessage(pop, listed, events, FCancel); },
                [this, outcome, account] {
                    ReportError(outcome->Error);
                    // The account's rows are listed again only when the outcome says they changed;
                    // otherwise the grid stays as it is.
                    if (outcome->RowsChanged)
                        Refresh(account);
                    if (outcome->Gone)
                        ShowError(this, MessageGoneRefusal());
                });
}

void TForm4::Refresh(const QString& account) {
    // Removal comes first, because GrabHeaders works out firstRow from the rows that are left.
    RemoveAccountRows(account);
    GrabHeaders(false, account);
}

void TForm4::RemoveAccountRows(const QString& account) {
    // Rows go whole, so that what a row keeps besides its texts (what a reply needs) stays with it.
    for (int row = StringGrid1->rowCount() - 1; row >= 0; --row) {
        if (Cell(row, 0) == account || Cell(row, 0).trimmed().isEmpty())
            StringGrid1->removeRow(row);
    }
    // If every row went, the blank row comes back, so row 0 always exists.
    if (StringGrid1->rowCount() == 0)
        ResetGrid();
}

void TForm4::closeEvent(QCloseEvent* event) {
    // A message being written is not thrown away without asking; kept, this window stays too.
    if (FForm8 && !FForm8->close()) {
        event->ignore();
        return;
    }
    // The session ends before ComeBack resets the grid and the account list that the session's
    // done handler would use.
    StopWorker();
    ComeBack();
    QWidget::closeEvent(event);
}

void TForm4::ComeBack() {
    // Runs once; FClosed is set before any work.
    if (FClosed)
        return;
    FClosed = true;
    // The menu may open a new window at once; this one is on its way out.
    if (Form4 == this)
        Form4 = nullptr;
    // Also when a send window was still open: otherwise the main window would never check mail again.
    if (FRestoreMenu)
        FRestoreMenu();
    ResetGrid();
    Memo1->clear();
    FListedCount = 0;
    VrNum1->display(0);
    AccountRecords.clear();
    TextFormatFlag = false;
    // Closes the viewer too, if it still exists; the guarded pointer is null once it has been
    // deleted.
    if (FForm5)
        FForm5->close();
}

} // namespace mailwindows
