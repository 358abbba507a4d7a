// SPDX-License-Identifier: GPL-3.0-or-later
// The mail viewer: a fetched message's header fields, its text or HTML page, and its attachments.
#include "MailViewerWindow.h"
#include "widgets/WindowKeys.h"

#include "ReaderFiles.h"
#include "core/MainState.h"
#include "mail/QelMsg.h"
#include "widgets/CaptionStrip.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace mailwindows {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// ctHtml1 is made a child of Panel1 in the list below: members are built in their declared order,
// and Panel1 is declared before ctHtml1, so it already exists.
TForm5::TForm5(QWidget* parent)
    : QWidget(parent, Qt::Window), Label1(makeLabel(this, "Label1", QStringLiteral("To:"))),
      Label2(makeLabel(this, "Label2", QStringLiteral("From:"))),
      Label3(makeLabel(this, "Label3", QStringLiteral("Date:"))),
      Label4(makeLabel(this, "Label4", QStringLiteral("Subject:"))),
      Label5(makeLabel(this, "Label5", QStringLiteral(" "))), Label6(makeLabel(this, "Label6", QStringLiteral(" "))),
      Label7(makeLabel(this, "Label7", QStringLiteral(" "))), Label8(makeLabel(this, "Label8", QStringLiteral(" "))),
      Memo1(new QPlainTextEdit(this)), Panel1(new QFrame(this)), ctHtml1(new THtmlView(Panel1)),
      AttachmentsGroup(makeLabel(this, "AttachmentsGroup", QString())), GXOutlookbar1(new QListWidget(this)),
      PopupMenu1(new QMenu(this)), MyGradCap(makeLabel(this, "MyGradCap", QStringLiteral("Mail"))) {
    setWindowTitle(QStringLiteral("Mail"));
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form5"));
    resize(552, 385);
    // Below this the header labels and the bar no longer fit.
    setMinimumSize(250, 250);
    // Defaults are set here so that each hook can be called from the first click on.
    OpenUrl = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    AskSaveName = [](QWidget* owner, const QString& proposed) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Save file as"), proposed);
    };
    ShowError = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Mail"), text);
    };

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ctHtml1->setObjectName(QStringLiteral("ctHtml1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(ctHtml1);

    GXOutlookbar1->setObjectName(QStringLiteral("GXOutlookbar1"));
    // Icon mode flowing top to bottom without wrapping gives a single column of attachment icons
    // in the fixed-width bar.
    GXOutlookbar1->setViewMode(QListView::IconMode);
    GXOutlookbar1->setFlow(QListView::TopToBottom);
    GXOutlookbar1->setMovement(QListView::Static);
    GXOutlookbar1->setWrapping(false);
    GXOutlookbar1->setIconSize(QSize(32, 32));
    GXOutlookbar1->setFixedWidth(86);
    GXOutlookbar1->setToolTip(QStringLiteral("dbl.click for options"));
    GXOutlookbar1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Openfile1 = PopupMenu1->addAction(QStringLiteral("Open file"), this, &TForm5::Openfile1Click);
    Openfile1->setObjectName(QStringLiteral("Openfile1"));
    Savefileas1 = PopupMenu1->addAction(QStringLiteral("Save file as"), this, &TForm5::Savefileas1Click);
    Savefileas1->setObjectName(QStringLiteral("Savefileas1"));
    PopupMenu1->addSeparator();
    // "Exit" only closes the menu.
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));

    auto* fields = new QGridLayout;
    // Pairs each caption label with the label that shows its value, one grid row per pair.
    const std::array<std::pair<QLabel*, QLabel*>, 4> rows{
        {{Label1, Label5}, {Label2, Label6}, {Label3, Label7}, {Label4, Label8}}};
    int row = 0;
    for (const auto& [name, value] : rows) {
        name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Plain text, so a subject or address holding HTML tags is shown as written rather than
        // rendered.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addWidget(name, row, 0);
        fields->addWidget(value, row++, 1);
    }
    fields->setColumnStretch(1, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(Memo1, 1);
    // The memo and the page panel share the space below the fields; SetTextMode and SetPageMode
    // show one and hide the other.
    left->addWidget(Panel1, 1);
    auto* bar = new QVBoxLayout;
    bar->addWidget(AttachmentsGroup);
    bar->addWidget(GXOutlookbar1, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(bar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addLayout(body, 1);

    connect(GXOutlookbar1, &QListWidget::itemDoubleClicked, this, &TForm5::ShowPopup);
    // The viewer starts in text mode, with the page panel hidden and its view cleared.
    SetTextMode();
}

void TForm5::PaintCaption(const core::MainState& state) {
    widgets::PaintCaptionStrip(MyGradCap, state.Win98Grad, state.LowColour(), state.HighColour());
}

void TForm5::ClearBar() {
    GXOutlookbar1->clear();
    AttachmentsGroup->clear();
    // The caption stays hidden until AddGroup gives it text.
    AttachmentsGroup->hide();
}

void TForm5::AddGroup(const QString& caption) {
    AttachmentsGroup->setText(caption);
    AttachmentsGroup->show();
}

void TForm5::AddIcon(const QString& caption) {
    // The icon and the type's name come from the shared MIME database, by the name alone: the content
    // of a received file says nothing trustworthy about what opens it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(caption, QMimeDatabase::MatchExtension);
    // Tries the type's own theme icon, then its generic one, then the plain file icon: for
    // "report.pdf" a missing PDF icon falls back to the generic one, and a name with no known
    // extension to the file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    auto* item = new QListWidgetItem(icon, caption, GXOutlookbar1);
    item->setToolTip(type.comment());
    // SelectedAttachment finds the file again by this name.
    item->setData(Qt::UserRole, caption);
}

void TForm5::SetFields(const QString& to, const QString& from, const QString& date, const QString& subject,
                       const QString& text) {
    Label5->setText(to);
    Label6->setText(from);
    Label7->setText(date);
    Label8->setText(subject);
    Memo1->setPlainText(text);
}

void TForm5::SetTextMode() {
    FPageMode = false;
    Panel1->setEnabled(false);
    Panel1->hide();
    ctHtml1->setEnabled(false);
    // Clearing drops the last page and its cached pictures, so a text message shown next keeps
    // nothing of an earlier page.
    ctHtml1->Clear();
    Memo1->setEnabled(true);
    Memo1->show();
}

void TForm5::SetPageMode() {
    // Only the mode is set here; the page itself is loaded in TakeTheHtm when the window is shown.
    FPageMode = true;
    Memo1->setEnabled(false);
    Memo1->hide();
    Panel1->setEnabled(true);
    Panel1->show();
    ctHtml1->setEnabled(true);
}

void TForm5::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show, such as a restore from the taskbar, keeps the window where the user left
    // it; the page is still reloaded on every show.
    if (!event->spontaneous())
        widgets::CentreOnOwner(this, parentWidget());
    TakeTheHtm();
}

void TForm5::TakeTheHtm() {
    if (!FPageMode)
        return;
    const QString reader = EnsureReaderFolder(AppDir);
    // The view must know the Reader folder before ShowPage, which refuses any page outside it.
    // ShowPage's result is ignored, so a missing index.htm leaves the view empty.
    ctHtml1->SetReaderFolder(reader);
    ctHtml1->ShowPage(reader + QStringLiteral("index.htm"));
    ctHtml1->setFocus();
}

void TForm5::ShowPopup() {
    // Not exec(): the menu must not hold an event loop of its own.
    PopupMenu1->popup(QCursor::pos());
}

const TAttachedFile* TForm5::SelectedAttachment() const {
    const QListWidgetItem* item = GXOutlookbar1->currentItem();
    // Null when no message is set, the bar is empty or no icon is current.
    if (!Message || GXOutlookbar1->count() == 0 || !item)
        return nullptr;
    const QString name = item->data(Qt::UserRole).toString();
    // With two attachments of one name, the first is meant: the caption can't tell them apart.
    for (int i = 0; i < Message->AttachedFiles.Count(); ++i) {
        if (Message->AttachedFiles.Items(i).FileName == name)
            return &Message->AttachedFiles.Items(i);
    }
    return nullptr;
}

void TForm5::Openfile1Click() {
    const TAttachedFile* item = SelectedAttachment();
    if (!item)
        return;
    // The attachment is first written into the Reader folder and that copy is handed to the
    // desktop; an empty path means the write failed.
    const QString path = WriteReaderFile(EnsureReaderFolder(AppDir), item->FileName, item->Data());
    if (path.isEmpty()) {
        ShowError(this, QStringLiteral("Cannot write ") + SafeAttachmentName(item->FileName));
        return;
    }
    OpenUrl(QUrl::fromLocalFile(path));
}

void TForm5::Savefileas1Click() {
    const TAttachedFile* item = SelectedAttachment();
    if (!item)
        return;
    // The dialog starts in the user's home, not wherever the program happened to be started.
    const QString target = AskSaveName(this, QDir::home().filePath(SafeAttachmentName(item->FileName)));
    // An empty name means the user canceled the dialog.
    if (target.isEmpty())
        return;
    try {
        // SaveToFile reports failure by throwing; the text is shown instead of leaving the slot.
        item->SaveToFile(target);
    } catch (const std::exception& e) {
        ShowError(this, QString::fromLocal8Bit(e.what()));
    }
}

void TForm5::closeEvent(QCloseEvent* event) {
    // Clears the viewer on close, so the next message starts from blank fields, an empty bar and
    // text mode.
    CloseMyRead();
    QWidget::closeEvent(event);
}

void TForm5::CloseMyRead() {
    // The menu was opened with popup(), not exec(), so it may still be open when the window
    // closes.
    PopupMenu1->hide();
    ClearBar();
    Memo1->clear();
    for (QLabel* value : {Label5, Label6, Label7, Label8})
        value->setText(QStringLiteral(" "));
    SetTextMode();
}

} // namespace mailwindows
