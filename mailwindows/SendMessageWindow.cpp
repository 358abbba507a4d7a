// SPDX-License-Identifier: GPL-3.0-or-later
// The send window: a message written to one or more recipients and sent through an account's server.
#include "SendMessageWindow.h"
#include "widgets/WindowKeys.h"

#include "core/MainState.h"
#include "widgets/CaptionStrip.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mailwindows {

namespace {

// The object name lets the button be looked up by that name; auto-default is turned off so that a
// focused button does not also become the window's default button.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The range 0 to 100 matches the percentages that Events clamps before it sets either bar.
QProgressBar* makeBar(QWidget* parent, const char* name) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

} // namespace

// Every child widget is made in the initializer list, in the order the header declares the
// members, so each pointer is valid before the body runs; the body then sets the replaceable
// dialog hooks, hides the unused controls, lays out the window and connects the buttons.
TForm8::TForm8(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Window),
      VrMatrix1(new QLabel(QStringLiteral("Click <Include received text> to include it at end of the message."), this)),
      ComboBox1(new QComboBox(this)), Edit1(makeEdit(this, "Edit1")), Edit2(makeEdit(this, "Edit2")),
      Edit3(makeEdit(this, "Edit3")), Edit4(makeEdit(this, "Edit4")), Edit5(makeEdit(this, "Edit5")),
      Memo1(new QPlainTextEdit(this)), ComboBox2(new QComboBox(this)),
      Button1(makeButton(this, "Button1", QStringLiteral("Add"))),
      Button2(makeButton(this, "Button2", QStringLiteral("Clear"))),
      Button3(makeButton(this, "Button3", QStringLiteral("Send Message"))),
      Button4(makeButton(this, "Button4", QStringLiteral("Cancel Message"))),
      Button5(makeButton(this, "Button5", QStringLiteral("Include Received Text"))),
      VrLevelBar1(makeBar(this, "VrLevelBar1")), VrLevelBar2(makeBar(this, "VrLevelBar2")),
      Label10(new QLabel(QStringLiteral("Message encoding"), this)), ComboBox3(new QComboBox(this)),
      AcctUse(makeEdit(this, "AcctUse")), AcctMsg(makeEdit(this, "AcctMsg")),
      MyGradCap(new QLabel(QStringLiteral("Send a message"), this)), FMain(mainState) {
    setObjectName(QStringLiteral("Form8"));
    // The window is deleted once it closes, so closeEvent and the destructor both have to stop a
    // running send first: the worker holds `this`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Send a message"));
    widgets::InstallWindowKeys(this);
    resize(556, 414);
    // Returns an empty path when the dialog is cancelled, and Button1Click then adds nothing.
    AskAttachment = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Attach a file"), QDir::homePath());
    };
    ShowError = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Send a message"), text);
    };
    // No is the default answer, so the box does not discard the message unless Yes is chosen.
    Confirm = [](QWidget* owner, const QString& question) {
        return QMessageBox::question(owner, QStringLiteral("Send a message"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    VrMatrix1->setObjectName(QStringLiteral("VrMatrix1"));
    // Plain text, so that "<Include received text>" and any server reply that holds angle brackets
    // are shown as written rather than read as tags.
    VrMatrix1->setTextFormat(Qt::PlainText);
    // A server's error can be long; it is shown whole, never cut at the window's edge.
    VrMatrix1->setWordWrap(true);
    VrMatrix1->setFrameShape(QFrame::Panel);
    VrMatrix1->setFrameShadow(QFrame::Sunken);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    // Index 0, "8Bit", is the one GetAcct and CloseMySend select; Button3Click sends with teBase64
    // only when the current text is exactly "Base64", and with te8Bit otherwise.
    ComboBox3->addItems({QStringLiteral("8Bit"), QStringLiteral("Base64")});
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->hide();
    ComboBox3->hide();
    Memo1->setObjectName(QStringLiteral("Memo1"));
    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    // This field is rebuilt from the name and address each time LookIntoIt picks an account.
    Edit3->setReadOnly(true);
    // These two fields hold data, not input: AcctUse names the account GetAcct selects and
    // IncludeReceived uses, and AcctMsg holds the number of the message to fetch again.
    for (QLineEdit* hidden : {AcctUse, AcctMsg}) {
        hidden->hide();
        hidden->setEnabled(false);
    }
    // Cancel is enabled only while a send runs, as SetSending sets it.
    Button4->setEnabled(false);

    auto* fields = new QGridLayout;
    // Each pair is a caption and its field; the loop below puts them on consecutive grid rows
    // starting at 0.
    const std::array<std::pair<const char*, QWidget*>, 6> rows{{{"Account:", ComboBox1},
                                                                {"Name....:", Edit1},
                                                                {"From......:", Edit2},
                                                                {"Reply to.:", Edit3},
                                                                {"To.........:", Edit4},
                                                                {"Subject..:", Edit5}}};
    int row = 0;
    for (const auto& [caption, field] : rows) {
        fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        fields->addWidget(field, row++, 1);
    }
    auto* files = new QHBoxLayout;
    files->addWidget(new QLabel(QStringLiteral("Attached Files"), this));
    files->addWidget(ComboBox2, 1);
    files->addWidget(Button1);
    files->addWidget(Button2);
    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel(QStringLiteral("Encode progress"), this), 0, 0);
    bars->addWidget(VrLevelBar1, 0, 1);
    bars->addWidget(new QLabel(QStringLiteral("Send progress"), this), 1, 0);
    bars->addWidget(VrLevelBar2, 1, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(Label10);
    commands->addWidget(ComboBox3);
    commands->addStretch(1);
    commands->addWidget(Button5);
    commands->addWidget(Button3);
    commands->addWidget(Button4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addWidget(VrMatrix1);
    layout->addLayout(fields);
    layout->addWidget(Memo1, 1);
    layout->addLayout(files);
    layout->addLayout(bars);
    layout->addLayout(commands);

    // activated fires only on the user's choice, not on setCurrentIndex, so GetAcct calls
    // LookIntoIt itself after it selects an account.
    connect(ComboBox1, &QComboBox::activated, this, &TForm8::ChangeThePara);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm8::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm8::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm8::Button5Click);
}

// If a send is still running, the finished signal is cut from this window first so that SendDone
// never runs on a window being destroyed; then the worker is told to cancel and is waited for,
// because it uses `this` and FCancel.
TForm8::~TForm8() {
    if (FWatcher) {
        FWatcher->disconnect(this);
        FCancel.Cancel();
        FFuture.waitForFinished();
    }
}

// Show events that come from the window system, such as a restore, are skipped, so centring and
// loading happen only when the window is shown by the program.
void TForm8::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    widgets::CentreOnOwner(this, parentWidget());
    // The account list loads only while the combo box is empty, and CloseMySend empties it.
    if (ComboBox1->count() == 0)
        GetAcct();
    // The preset recipients, subject and quoted body become the baseline, so closing an untouched
    // reply asks nothing.
    AtRest();
    // A reply has its recipient and subject: what is left to write is the body.
    if (!AcctUse->text().trimmed().isEmpty()) {
        Memo1->setFocus(Qt::OtherFocusReason);
        Memo1->moveCursor(QTextCursor::End);
    }
}

// Paints the caption strip and bar colours, then fills the combo box from the account records and
// selects the first record whose trimmed name equals AcctUse, or index 0 when none does. For
// example, with records A, B, C and AcctUse "B ", the choice is 1.
void TForm8::GetAcct() {
    widgets::PaintCaptionStrip(MyGradCap, FMain.Win98Grad, FMain.LowColour(), FMain.HighColour());
    for (QProgressBar* bar : {VrLevelBar1, VrLevelBar2}) {
        QPalette lit = bar->palette();
        lit.setColor(QPalette::Highlight, core::ToQColor(FMain.SkinHue.FontColor));
        bar->setPalette(lit);
    }
    AccountRecords = core::FillAccount(FMain.Ini().Ini());
    int chosen = 0;
    bool found = false;
    for (const QString& text : std::as_const(AccountRecords)) {
        const core::AccountRecord record = core::TakePara(text);
        if (!found && record.AccountName.trimmed() == AcctUse->text().trimmed()) {
            chosen = ComboBox1->count();
            found = true;
        }
        ComboBox1->addItem(record.AccountName);
    }
    ComboBox3->setCurrentIndex(0);
    if (ComboBox1->count() > 0) {
        ComboBox1->setCurrentIndex(chosen);
        LookIntoIt(ComboBox1->currentText());
    }
}

// Reached only through the user's choice in the account combo box.
void TForm8::ChangeThePara() {
    LookIntoIt(ComboBox1->currentText());
}

// A record matches when its first section equals the name exactly, with no trimming. When nothing
// matches, FAccount and the sender fields keep their previous values. For the name "Ann" and
// address "a@x", Edit3 becomes "<Ann> a@x".
void TForm8::LookIntoIt(const QString& name) {
    for (const QString& text : std::as_const(AccountRecords)) {
        if (text.section(core::AccountSeparator, 0, 0) != name)
            continue;
        FAccount = core::TakePara(text);
        Edit1->setText(FAccount.FullName);
        Edit2->setText(FAccount.EMailAddress);
        Edit3->setText(u'<' + Edit1->text() + QStringLiteral("> ") + Edit2->text());
        return;
    }
}

// Adds the chosen path even if it is already listed, then shows the first entry.
void TForm8::Button1Click() {
    const QString path = AskAttachment(this);
    if (path.isEmpty())
        return;
    ComboBox2->addItem(path);
    ComboBox2->setCurrentIndex(0);
}

// Removes every attachment. The files themselves are untouched.
void TForm8::Button2Click() {
    ComboBox2->clear();
}

// Does nothing with no fetch hook, during a send, or while a fetch is already waiting. The button
// stays disabled afterwards, since nothing here turns it back on.
void TForm8::Button5Click() {
    if (!IncludeReceived || Busy() || FIncluding)
        return;
    VrMatrix1->setText(QStringLiteral("Click <Send message> to finish."));
    Button5->setEnabled(false);
    // The message is fetched again; sending waits for it, so that the text can't arrive in a message sent.
    FIncluding = true;
    Button3->setEnabled(false);
    // A non-numeric message number reaches the hook as 0, since toInt returns 0 on failure.
    IncludeReceived(AcctUse->text(), AcctMsg->text().trimmed().toInt());
}

// Send is enabled again unless a send is running. A failed fetch leaves the body and the disabled
// include button as they are.
void TForm8::IncludeFinished(bool fetched, const QStringList& lines) {
    FIncluding = false;
    Button3->setEnabled(!Busy());
    if (!fetched)
        return;
    // Taken before the quote is added: when nothing had been changed, the quoted text joins the
    // baseline, so closing straight away asks nothing.
    const bool kept = Written() == FAtRest;
    Memo1->appendPlainText(QStringLiteral(" "));
    Memo1->appendPlainText(QStringLiteral("===== Received message content ===="));
    for (const QString& line : lines)
        Memo1->appendPlainText(line);
    if (kept)
        AtRest();
    // The answer is written under the quote.
    Memo1->appendPlainText(QString());
    Memo1->setFocus(Qt::OtherFocusReason);
    Memo1->moveCursor(QTextCursor::End);
}

// Locks the account, attachment and send controls while sending, and enables Cancel only then. The
// text fields stay editable.
void TForm8::SetSending(bool sending) {
    for (QWidget* control : std::initializer_list<QWidget*>{Button1, Button2, Button3, ComboBox1, ComboBox2, ComboBox3})
        control->setEnabled(!sending);
    // Once used, "Include Received Text" stays off.
    if (sending)
        Button5->setEnabled(false);
    Button4->setEnabled(sending);
}

// Each callback runs on the worker and posts its widget change to this window's thread as a queued
// call, because widgets may be touched only from the thread that owns them. The percentages are
// clamped to 0 to 100 before the bars are set.
SendEvents TForm8::Events() {
    // Called on the worker; the window waits for the worker before it goes, so `this` outlives these.
    auto post = [this](std::function<void()> show) {
        QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection);
    };
    SendEvents events;
    events.EncodeStart = [this, post](const QString& fileName, qint64 bytes) {
        post([this, fileName, bytes] {
            VrLevelBar1->setValue(0);
            VrMatrix1->setText(QStringLiteral("Encoding ") + fileName + QStringLiteral(" of ") +
                               QString::number(bytes) + QStringLiteral(" bytes"));
        });
    };
    events.EncodeProgress = [this, post](int percent) {
        post([this, percent] { VrLevelBar1->setValue(std::clamp(percent, 0, 100)); });
    };
    events.BeforeSend = [this, post] {
        post([this] { VrLevelBar2->setValue(0); });
    };
    events.SendProgress = [this, post](int percent) {
        post([this, percent] { VrLevelBar2->setValue(std::clamp(percent, 0, 100)); });
    };
    // SendDone replaces this status once the worker has finished.
    events.AfterSend = [this, post](const QString& replyText) {
        post([this, replyText] {
            VrMatrix1->setText(QStringLiteral("Message sended...") + replyText);
            VrLevelBar1->setValue(0);
            VrLevelBar2->setValue(0);
        });
    };
    events.Error = [this, post](const QString& msg) {
        post([this, msg] { VrMatrix1->setText(QStringLiteral("Error ") + msg + QStringLiteral(" as occured")); });
    };
    return events;
}

// Refuses to start during a send or while included text is awaited. Builds the request from the
// fields as UTF-8. The body is split on '\n', so "a\nb" gives two lines and an empty body gives
// one empty line.
void TForm8::Button3Click() {
    if (Busy() || FIncluding)
        return;
    VrMatrix1->setText(QStringLiteral("Sending...please wait..."));
    SendRequest request;
    request.Account = core::MailAccountOf(FAccount, FMain.Ini());
    request.Encoding = ComboBox3->currentText() == u"Base64" ? teBase64 : te8Bit;
    request.UserName = Edit1->text().toUtf8();
    request.From = Edit2->text().toUtf8();
    request.SendTo = Edit4->text().toUtf8();
    request.Subject = Edit5->text().toUtf8();
    request.InReplyTo = InReplyTo;
    request.References = References;
    const QString body = Memo1->toPlainText();
    for (const QString& line : body.split(u'\n'))
        request.Text << line.toUtf8();
    for (int i = 0; i < ComboBox2->count(); ++i)
        request.AttachmentPaths << ComboBox2->itemText(i);

    // The cancel flag is reset before the worker starts, so an earlier Cancel does not stop this
    // send.
    SetSending(true);
    FCancel.Reset();
    // Shared by the worker, which writes it, and the finished handler, which reads it, so it lives
    // as long as either needs it.
    auto outcome = std::make_shared<SendOutcome>();
    FWatcher = new QFutureWatcher<void>(this);
    // The handler clears FWatcher before SendDone runs, so Busy() is already false when
    // SetSending(false) and the guards in Button3Click are next checked. It is connected before
    // setFuture, so a send that finishes quickly still reports.
    connect(FWatcher, &QFutureWatcherBase::finished, this, [this, outcome] {
        FWatcher->deleteLater();
        FWatcher = nullptr;
        FFuture = {};
        SendDone(*outcome);
    });
    FFuture = QtConcurrent::run(
        [this, request, outcome, events = Events()] { *outcome = SendMail(request, events, FCancel); });
    FWatcher->setFuture(FFuture);
}

// Chooses one status line. An error is shown in the status line and in a box. A completed send
// clears the recipient, subject, body and attachments, but not the account, name or sender. A
// cancel gets its own note. Any other outcome that was not refused reports the reply, or "no
// answer". The authentication note is then added on its own line in every case.
void TForm8::SendDone(const SendOutcome& outcome) {
    SetSending(false);
    if (outcome.Error.Occurred()) {
        VrMatrix1->setText(QStringLiteral("Error ") + outcome.Error.Text + QStringLiteral(" as occured"));
        ShowError(this, outcome.Error.Text);
    } else if (outcome.Sent) {
        VrMatrix1->setText(QStringLiteral("Reply from SMTP: ") + outcome.ReplyText);
        // The message is gone: what was written is cleared, so that a second click can't send it twice.
        for (QLineEdit* edit : {Edit4, Edit5})
            edit->clear();
        Memo1->clear();
        ComboBox2->clear();
        AtRest();
    } else if (outcome.Canceled && !outcome.Refused) {
        VrMatrix1->setText(QStringLiteral("Message canceled."));
    } else if (!outcome.Refused) {
        // Nothing told why: the failure is still not left looking like a send in progress.
        const QString why = outcome.ReplyText.trimmed().isEmpty() ? QStringLiteral("no answer from the server")
                                                                  : outcome.ReplyText.trimmed();
        VrMatrix1->setText(QStringLiteral("Error ") + why + QStringLiteral(" as occured"));
    }
    // A refused step has already put its error in the status line; it stays there.
    if (!outcome.AuthNote.isEmpty())
        VrMatrix1->setText(VrMatrix1->text() + u'\n' + outcome.AuthNote);
}

// Only raises the flag: the window stays busy until the worker returns and SendDone runs.
void TForm8::Button4Click() {
    FCancel.Cancel();
}

// The parts are joined with NUL, so that To "a" with Subject "bc" differs from To "ab" with
// Subject "c". The body is trimmed, so added whitespace alone does not count as a change. Name,
// sender and account are not part of it.
QString TForm8::Written() const {
    QStringList files;
    for (int i = 0; i < ComboBox2->count(); ++i)
        files << ComboBox2->itemText(i);
    return QStringList{Edit4->text(), Edit5->text(), Memo1->toPlainText().trimmed(), files.join(u'\n')}.join(QChar(0));
}

void TForm8::closeEvent(QCloseEvent* event) {
    // Closing is refused only when the text differs from the last baseline and the user does not
    // answer Yes.
    if (Written() != FAtRest && !Confirm(this, QStringLiteral("Discard the message you have written?"))) {
        event->ignore();
        return;
    }
    // Same stop as the destructor, which blocks until the worker returns; FWatcher is then cleared
    // so that the destructor does not wait a second time.
    if (FWatcher) {
        FWatcher->disconnect(this);
        FCancel.Cancel();
        FFuture.waitForFinished();
        FWatcher->deleteLater();
        FWatcher = nullptr;
    }
    CloseMySend();
    QWidget::closeEvent(event);
}

// Returns every field, the account records, the encoding choice and the Cancel button to their
// unfilled state.
void TForm8::CloseMySend() {
    AcctUse->clear();
    AcctMsg->clear();
    ComboBox1->clear();
    ComboBox2->clear();
    AccountRecords.clear();
    Memo1->clear();
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5})
        edit->clear();
    Label10->hide();
    ComboBox3->hide();
    ComboBox3->setCurrentIndex(0);
    Button4->setEnabled(false);
}

} // namespace mailwindows
