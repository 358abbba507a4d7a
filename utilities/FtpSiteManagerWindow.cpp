// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP site manager: adds, changes and deletes the sites of "ZanFTP.bkm", written when it closes.
#include "FtpSiteManagerWindow.h"

#include "widgets/CaptionStrip.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

namespace utilities {

// Set by the constructor, and cleared by the destructor only while it still points to that dialog.
TForm20* Form20 = nullptr;

TForm20::TForm20(core::MainState& mainState, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FState(mainState) {
    Form20 = this;
    setObjectName(QStringLiteral("Form20"));
    // The dialog is deleted when it closes, which ends the instance that Form20 refers to.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("FTP site management"));
    setModal(true);
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QStringLiteral("FTP site management"), text);
    };
    MyGradCap = new QLabel(QStringLiteral("FTP site management"), this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    // Someone looking over the shoulder must not read the password; the user may check what was typed.
    Edit4->setEchoMode(QLineEdit::Password);
    chkShowPassword = new QCheckBox(QStringLiteral("Show"), this);
    chkShowPassword->setObjectName(QStringLiteral("chkShowPassword"));
    // The toggle only switches the echo mode; the typed text is left alone.
    connect(chkShowPassword, &QCheckBox::toggled, Edit4,
            [this](bool shown) { Edit4->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    Edit5 = new QLineEdit(this);
    Edit5->setFixedWidth(74);
    CheckBox1 = new QCheckBox(QStringLiteral("Passive mode (behind NAT)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit6 = new QLineEdit(this);
    Edit6->setObjectName(QStringLiteral("Edit6"));
    Edit6->setFixedWidth(74);
    Edit7 = new QLineEdit(this);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->setFixedWidth(40);
    Button1 = new QPushButton(QStringLiteral("Add"), this);
    Button2 = new QPushButton(QStringLiteral("Modify"), this);
    Button3 = new QPushButton(QStringLiteral("Delete"), this);
    // The buttons are not the dialog's default: Enter in an edit must not add a site twice.
    for (QPushButton* button : {Button1, Button2, Button3})
        button->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Site name......:"), Edit1);
    fields->addRow(QStringLiteral("Host address.:"), Edit2);
    fields->addRow(QStringLiteral("User name....:"), Edit3);
    auto* password = new QHBoxLayout;
    password->addWidget(Edit4, 1);
    password->addWidget(chkShowPassword);
    fields->addRow(QStringLiteral("Password......:"), password);
    fields->addRow(QStringLiteral("Port...............:"), Edit5);
    fields->addRow(QStringLiteral("Data..............:"), CheckBox1);
    auto* speed = new QHBoxLayout;
    speed->addWidget(Edit6);
    speed->addWidget(new QLabel(QStringLiteral("bytes/s over"), this));
    speed->addWidget(Edit7);
    speed->addWidget(new QLabel(QStringLiteral("s"), this), 1);
    fields->addRow(QStringLiteral("Slowest...........:"), speed);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(ListBox1, 2);
    body->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MyGradCap);
    layout->addLayout(body);

    // Both signals are used, so clicking the row that is already current still reloads the edits
    // and drops any typed changes.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm20::ListBox1Click);
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm20::ListBox1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm20::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm20::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm20::Button3Click);
    // The size is at least 444 by 192, grown to the layout's hint: a hint of 500 by 180 gives 500
    // by 192.
    setFixedSize(QSize(444, 192).expandedTo(sizeHint()));
}

// Form20 is cleared only while it still refers to this dialog, so a newer dialog that took Form20
// over keeps it.
TForm20::~TForm20() {
    if (Form20 == this)
        Form20 = nullptr;
}

void TForm20::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Fills the whole dialog, under its child widgets, with a gradient from the Button colour at the
// top to the ButtonText colour at the bottom.
void TForm20::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::ButtonText));
    painter.fillRect(rect(), fill);
}

// Each showing rereads both files from AppDir and starts unmodified.
void TForm20::FormShow() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    ListBox1->clear();
    FModified = false;
    FFile = LoadBookmarks(BookmarkFile(FState.AppDir));
    FOptions = LoadSiteOptions(SiteOptionsFile(FState.AppDir));
    // Shows the options stored for no site until the list fills the edits.
    ShowOptions({});
    if (!FFile.IsEmpty())
        FillTheList();
}

void TForm20::FillTheList() {
    // The signals are blocked so that setCurrentRow does not call ListBox1Click; it is called once
    // below instead. When there are no lines, no row is current and ListBox1Click returns at once.
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    for (const QString& line : FFile.Lines())
        ListBox1->addItem(ParseSiteLine(line).Name);
    ListBox1->setCurrentRow(0);
    ListBox1Click();
}

void TForm20::ListBox1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    // The first line whose parsed name equals the row's text is shown; a later line with the same
    // name is never reached.
    for (const QString& line : FFile.Lines()) {
        if (ParseSiteLine(line).Name == item->text()) {
            ListPara(line);
            return;
        }
    }
}

void TForm20::ListPara(const QString& line) {
    const TFtpSite site = ParseSiteLine(line);
    Edit1->setText(site.Name);
    Edit2->setText(site.Host);
    Edit3->setText(site.User);
    Edit4->setText(site.Password);
    Edit5->setText(site.Port);
    ShowOptions(site.Name);
}

void TForm20::ShowOptions(const QString& name) {
    // A name with no stored options gets default-constructed options.
    const TSiteOptions options = FOptions.value(name);
    CheckBox1->setChecked(options.Passive);
    Edit6->setText(QString::number(options.MinSpeedBytes));
    Edit7->setText(QString::number(options.MinSpeedSeconds));
}

bool TForm20::KeepOptions(const QString& replaced) {
    TSiteOptions options;
    QString message;
    if (!TypedSiteOptions(CheckBox1->isChecked(), Edit6->text(), Edit7->text(), options, message)) {
        ShowMessage(this, message);
        return false;
    }
    // The options move from the replaced name to the text in Edit1; Add passes an empty name.
    FOptions.remove(replaced);
    FOptions.insert(Edit1->text(), options);
    return true;
}

TFtpSite TForm20::Typed() const {
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text()};
}

// The duplicate-name test runs first, then the blank-name test, then the field check against the
// file's encoding; the first failure shows its message and stops. Both name tests use the trimmed
// name.
bool TForm20::NameAccepted(int skip) {
    const QString name = Edit1->text().trimmed();
    for (int row = 0; row < ListBox1->count(); ++row) {
        if (row != skip && ListBox1->item(row)->text() == name) {
            ShowMessage(this, QStringLiteral("Another site have the same name\nPlease choose another name"));
            return false;
        }
    }
    if (name.isEmpty()) {
        ShowMessage(this,
                    QStringLiteral("You must include a site name") + QChar(15) + QStringLiteral("Please retry..."));
        return false;
    }
    const QString problem = SiteFieldProblem(Typed(), FFile.Encoding());
    if (!problem.isEmpty()) {
        ShowMessage(this, problem);
        return false;
    }
    return true;
}

void TForm20::Button1Click() {
    // Options are stored only after the name passes, so a refused name leaves FOptions untouched.
    if (!NameAccepted(-1) || !KeepOptions({}))
        return;
    // The new line goes at the end of FFile and the new row at the end of ListBox1, so row i and
    // line i stay the same site.
    FFile.Append(SiteLine(Typed()));
    const QSignalBlocker quiet(ListBox1);
    ListBox1->addItem(Edit1->text());
    FModified = true;
}

void TForm20::Button2Click() {
    const int row = ListBox1->currentRow();
    // The tests run left to right: a row out of range stops before any message, and
    // NameAccepted(row) lets a site keep its own name.
    if (ListBox1->count() == 0 || row < 0 || row >= FFile.Count() || !NameAccepted(row) ||
        !KeepOptions(ListBox1->item(row)->text()))
        return;
    // The line and the row text are replaced at the same index, so both stay in step.
    FFile.SetLine(row, SiteLine(Typed()));
    ListBox1->item(row)->setText(Edit1->text());
    FModified = true;
}

void TForm20::Button3Click() {
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= FFile.Count())
        return;
    FModified = true;
    FOptions.remove(ListBox1->item(row)->text());
    // With two or more lines, the line is removed and the list rebuilt, which selects row 0 and
    // shows it; with only one line left, everything is cleared instead.
    if (FFile.Count() >= 2) {
        FFile.RemoveAt(row);
        ClearEdits();
        FillTheList();
        return;
    }
    FFile.Clear();
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    ClearEdits();
}

void TForm20::ClearEdits() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5})
        edit->clear();
    ShowOptions({});
}

// Every way of closing goes through done, so accept, reject and the close button all run FormClose
// before the dialog ends.
void TForm20::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TForm20::FormClose() {
    // The files are written only when something changed. The options are saved for the names in
    // list order, and the client window is asked to reload after both writes, even when one of
    // them failed.
    if (FModified) {
        const QString path = BookmarkFile(FState.AppDir);
        QString error;
        if (!SaveBookmarks(path, FFile, error))
            ShowMessage(this, QStringLiteral("Cannot write %1: %2").arg(path, error));
        QStringList names;
        for (int row = 0; row < ListBox1->count(); ++row)
            names << ListBox1->item(row)->text();
        const QString options = SiteOptionsFile(FState.AppDir);
        if (!SaveSiteOptions(options, names, FOptions, error))
            ShowMessage(this, QStringLiteral("Cannot write %1: %2").arg(options, error));
        if (RefreshDat)
            RefreshDat();
    }
    // Everything is emptied afterwards, so the next showing starts again from the files.
    FModified = false;
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    FFile.Clear();
    FOptions.clear();
    ClearEdits();
}

} // namespace utilities
