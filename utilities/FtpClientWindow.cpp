// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client window: a local and a remote file list side by side, files copied one at a time between them.
#include "FtpClientWindow.h"
#include "widgets/WindowKeys.h"

#include "FtpFileList.h"
#include "FtpSiteManagerWindow.h"
#include "core/MailSession.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace utilities {

// This points to the window most recently constructed. The destructor clears it only while it
// still points to that window.
TForm19* Form19 = nullptr;

namespace {

QWidget* PaneHeader(QWidget* parent, QLabel* label, QToolButton* up) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    // The stretch factor of 1 lets the label take all spare width, which keeps the up button at
    // the right end.
    row->addWidget(label, 1);
    row->addWidget(up);
    return header;
}

QWidget* Pane(QWidget* parent, QWidget* header, QTreeWidget* list) {
    auto* pane = new QWidget(parent);
    auto* column = new QVBoxLayout(pane);
    // With no margins or spacing, the header sits directly on its list.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(list);
    return pane;
}

} // namespace

TForm19::TForm19(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Window), ftpMain(std::make_shared<ftp::TSimpleFTP>()), FState(mainState),
      FWatcher(new QFutureWatcher<TFtpJobResult>(this)) {
    Form19 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form19"));
    // Closing the window deletes it, which runs the destructor and clears Form19.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ZanFTP"));
    // ShowMessage is a replaceable callable; by default it shows a warning box titled with the
    // window's name.
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("ZanFTP"), text);
    };
    // The order matters: the layout puts the actions on the toolbar and menus, so they must exist
    // first, and the signals need the widgets that the layout creates.
    BuildActions();
    BuildLayout();
    ConnectSignals();
    WireComponent();
    resize(542, 323);
    setMinimumSize(400, 300);
    // The user's home is where the local list starts; "/" is its top.
    ChangeLocalDir(QDir::homePath());
}

TForm19::~TForm19() {
    // A newer window may already have replaced the pointer; it is left untouched in that case.
    if (Form19 == this)
        Form19 = nullptr;
}

void TForm19::BuildActions() {
    const auto make = [this](const char* name, const QString& caption, const QString& hint,
                             QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(QLatin1String(name));
        // An empty hint falls back to the caption. actCDUPLocal has no caption, so it shows only
        // an icon with "Up a directory" as its tooltip.
        action->setToolTip(hint.isEmpty() ? caption : hint);
        return action;
    };
    actConnectToSite =
        make("actConnectToSite", QStringLiteral("Connect"), QStringLiteral("Connect to site"), QStyle::SP_DriveNetIcon);
    actDisconnect = make("actDisconnect", QStringLiteral("Disconnect"), QStringLiteral("Disconnect from site"),
                         QStyle::SP_DialogCloseButton);
    actRefreshRemote = make("actRefreshRemote", QStringLiteral("Refresh"),
                            QStringLiteral("Refresh remote directory listing"), QStyle::SP_BrowserReload);
    actGetFile =
        make("actGetFile", QStringLiteral("&Get File"), QStringLiteral("Download selected file"), QStyle::SP_ArrowDown);
    actPutFile =
        make("actPutFile", QStringLiteral("&Put File"), QStringLiteral("Upload selected file"), QStyle::SP_ArrowUp);
    actCDUPRemote = make("actCDUPRemote", QStringLiteral("Up a directory"), {}, QStyle::SP_FileDialogToParent);
    actRefreshLocal = make("actRefreshLocal", QStringLiteral("&Refresh"), {}, QStyle::SP_BrowserReload);
    actCDUPLocal = make("actCDUPLocal", QString(), QStringLiteral("Up a directory"), QStyle::SP_FileDialogToParent);
    actCancel = make("actCancel", QStringLiteral("Cancel"), QStringLiteral("Stop the running operation"),
                     QStyle::SP_BrowserStop);
    // Every action gets an entry in FWanted here so ApplyEnabled reaches it. actCDUPLocal is the
    // exception: it gets its entry later, when the constructor's ChangeLocalDir refreshes the
    // local list.
    for (QAction* action : {actConnectToSite, actRefreshLocal})
        SetWanted(action, true);
    for (QAction* action : {actDisconnect, actRefreshRemote, actGetFile, actPutFile, actCDUPRemote, actCancel})
        SetWanted(action, false);
}

void TForm19::BuildLayout() {
    MyGradCap = new QLabel(QStringLiteral("ZanFTP"), this);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addActions({actConnectToSite, actDisconnect});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actRefreshRemote);
    ToolBar1->addSeparator();
    ToolBar1->addActions({actGetFile, actPutFile});
    ToolBar1->addSeparator();
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(182);
    ToolBar1->addWidget(ComboBox1);
    ToolButton4 = new QToolButton(this);
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolButton4->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ToolButton4->setToolTip(QStringLiteral("Site management"));
    ToolBar1->addWidget(ToolButton4);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actCancel);

    edtHost = new QLineEdit(this);
    // The login fields start with an anonymous login and the default FTP port.
    edtUser = new QLineEdit(QStringLiteral("anonymous"), this);
    edtPassword = new QLineEdit(QStringLiteral("guest@example.com"), this);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPort = new QLineEdit(QStringLiteral("21"), this);
    // Wide enough for the highest port, "65535", seen whole.
    edtPort->setFixedWidth(qMax(40, edtPort->fontMetrics().horizontalAdvance(QStringLiteral("65535")) +
                                        2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 10));
    auto* pnlTmpEdits = new QWidget(this);
    auto* edits = new QGridLayout(pnlTmpEdits);
    edits->setContentsMargins(4, 0, 4, 0);
    const QList<std::pair<QString, QLineEdit*>> fields = {{QStringLiteral("Site:"), edtHost},
                                                          {QStringLiteral("User:"), edtUser},
                                                          {QStringLiteral("Password:"), edtPassword},
                                                          {QStringLiteral("Port:"), edtPort}};
    // Each label sits in row 0 above its edit in row 1, one column per field.
    for (int i = 0; i < fields.size(); ++i) {
        edits->addWidget(new QLabel(fields[i].first, pnlTmpEdits), 0, i);
        edits->addWidget(fields[i].second, 1, i);
    }

    pnlLocalLbl = new QLabel(this);
    btnCDUPLocal = new QToolButton(this);
    btnCDUPLocal->setDefaultAction(actCDUPLocal);
    lvLocal = MakeFileList(this, QStringLiteral("lvLocal"));
    pnlRemoteLbl = new QLabel(QStringLiteral("/"), this);
    QFont bold = pnlRemoteLbl->font();
    bold.setBold(true);
    pnlRemoteLbl->setFont(bold);
    btnCDUPRemote = new QToolButton(this);
    btnCDUPRemote->setDefaultAction(actCDUPRemote);
    lvRemote = MakeFileList(this, QStringLiteral("lvRemote"));
    // The right-click menu of each list is built from its actions, so its entries are enabled and
    // disabled together with the toolbar.
    lvLocal->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* localSeparator = new QAction(this);
    localSeparator->setSeparator(true);
    lvLocal->addActions({actPutFile, localSeparator, actRefreshLocal});
    lvRemote->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remoteSeparator = new QAction(this);
    remoteSeparator->setSeparator(true);
    lvRemote->addActions({actGetFile, remoteSeparator, actRefreshRemote});

    spltVert = new QSplitter(Qt::Horizontal, this);
    spltVert->addWidget(Pane(spltVert, PaneHeader(this, pnlLocalLbl, btnCDUPLocal), lvLocal));
    spltVert->addWidget(Pane(spltVert, PaneHeader(this, pnlRemoteLbl, btnCDUPRemote), lvRemote));
    spltVert->setSizes({266, 276});
    memStatus = new QPlainTextEdit(this);
    memStatus->setObjectName(QStringLiteral("memStatus"));
    memStatus->setReadOnly(true);
    memStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    spltHorz = new QSplitter(Qt::Vertical, this);
    spltHorz->addWidget(spltVert);
    spltHorz->addWidget(memStatus);
    spltHorz->setStretchFactor(0, 1);
    // The stretch factor of 1 gives extra height on resize to the lists, while the log keeps its
    // size.
    spltHorz->setSizes({200, 38});

    stbMain = new QStatusBar(this);
    stbPanel0 = new QLabel(QStringLiteral("Ready"), stbMain);
    stbPanel0->setFixedWidth(240);
    pbMain = new QProgressBar(stbMain);
    // The bar runs from 0 to 100 because the component's progress reports a percentage.
    pbMain->setRange(0, 100);
    pbMain->setValue(0);
    pbMain->setFixedWidth(200);
    stbMain->addWidget(stbPanel0);
    stbMain->addWidget(pbMain);
    auto* panel2 = new QLabel(stbMain);
    panel2->setFixedWidth(50);
    stbMain->addWidget(panel2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(MyGradCap);
    layout->addWidget(ToolBar1);
    layout->addWidget(pnlTmpEdits);
    layout->addWidget(spltHorz, 1);
    layout->addWidget(stbMain);
}

void TForm19::ConnectSignals() {
    connect(actConnectToSite, &QAction::triggered, this, &TForm19::ConnectToSite);
    // Enter in any connection field runs ConnectToSite, which checks whether connecting is wanted,
    // so it does nothing while connected.
    for (QLineEdit* edit : {edtHost, edtPort, edtUser, edtPassword})
        connect(edit, &QLineEdit::returnPressed, this, &TForm19::ConnectToSite);
    // What the user types is Unicode text, sent as UTF-8.
    for (QLineEdit* edit : {edtUser, edtPassword})
        connect(edit, &QLineEdit::textEdited, this, [this] { FLoginEightBit = false; });
    connect(actDisconnect, &QAction::triggered, this, &TForm19::actDisconnectExecute);
    connect(actRefreshRemote, &QAction::triggered, this, &TForm19::actRefreshRemoteExecute);
    connect(actRefreshLocal, &QAction::triggered, this, &TForm19::actRefreshLocalExecute);
    connect(actGetFile, &QAction::triggered, this, &TForm19::actGetFileExecute);
    connect(actPutFile, &QAction::triggered, this, &TForm19::actPutFileExecute);
    // ".." is passed on as a path like any other and resolved by the remote side.
    connect(actCDUPRemote, &QAction::triggered, this, [this] { ChangeRemoteDir(QStringLiteral("..")); });
    connect(actCDUPLocal, &QAction::triggered, this, &TForm19::actCDUPLocalExecute);
    connect(actCancel, &QAction::triggered, this, [this] { ftpMain->Cancel(); });
    connect(lvRemote, &QTreeWidget::itemActivated, this, &TForm19::lvRemoteDblClick);
    connect(lvLocal, &QTreeWidget::itemActivated, this, &TForm19::lvLocalDblClick);
    connect(lvRemote, &QTreeWidget::itemSelectionChanged, this, &TForm19::lvRemoteSelectItem);
    connect(lvLocal, &QTreeWidget::itemSelectionChanged, this, &TForm19::lvLocalSelectItem);
    // activated also fires when the same site is picked again, so its fields can be reloaded after
    // they have been edited.
    connect(ComboBox1, &QComboBox::activated, this, &TForm19::ComboBox1Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TForm19::ToolButton4Click);
    // A finished job always comes back through JobFinished on this window's thread.
    connect(FWatcher, &QFutureWatcher<TFtpJobResult>::finished, this, &TForm19::JobFinished);
}

void TForm19::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The lists are grown only on the first show; later shows keep the size the user left.
    if (!FSized) {
        FSized = true;
        GrowToShowRows(10);
    }
    // The caption is repainted and the site list reread on every show, so changes to the colours
    // or the site file appear the next time the window shows.
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    RefreshDat();
}

// A first look at a folder should show a useful part of it, whatever the font: the window grows the lists to hold
// that many rows when its starting size would give them fewer.
void TForm19::GrowToShowRows(int rows, int passes) {
    const int rowHeight = lvLocal->topLevelItemCount() > 0
                              ? lvLocal->visualItemRect(lvLocal->topLevelItem(0)).height()
                              : qMax(lvLocal->fontMetrics().height(), lvLocal->iconSize().height()) + 4;
    // Wide names bring a sideways scroll bar that takes a row's room: it is counted before it shows.
    const int sideways = lvLocal->horizontalScrollBar()->isVisible()
                             ? 0
                             : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvLocal);
    // For example, 10 rows of 20 pixels plus a 16-pixel scroll bar against a 150-pixel viewport
    // gives 66, and the window grows by 66.
    const int missing = rows * rowHeight + sideways - lvLocal->viewport()->height();
    if (missing <= 0)
        return;
    resize(width(), height() + missing);
    // The layout shares the new height with the log below, so the lists are measured again once it has.
    if (passes > 1)
        QTimer::singleShot(0, this, [this, rows, passes] { GrowToShowRows(rows, passes - 1); });
}

void TForm19::SetWanted(QAction* action, bool on) {
    FWanted[action] = on;
    ApplyEnabled();
}

void TForm19::ApplyEnabled() {
    for (auto it = FWanted.cbegin(); it != FWanted.cend(); ++it) {
        const bool network = it.key() != actRefreshLocal && it.key() != actCDUPLocal && it.key() != actCancel;
        // Cancel is enabled only while a job runs. The local actions follow only their wanted
        // state. Every other action is also disabled while busy. For example, while busy a wanted
        // actGetFile is disabled but a wanted actRefreshLocal stays enabled.
        it.key()->setEnabled(it.key() == actCancel ? FBusy : it.value() && !(FBusy && network));
    }
}

void TForm19::Log(const QString& line) {
    memStatus->appendPlainText(line);
}

void TForm19::ChangeLocalDir(const QString& path) {
    pnlLocalLbl->setText(path);
    actRefreshLocalExecute();
}

void TForm19::actRefreshLocalExecute() {
    lvLocal->clear();
    // At "/" there is no folder above, so the up command is turned off.
    SetWanted(actCDUPLocal, LocalDir() != u"/");
    // Sorting is off while the list is filled, so items are not re-sorted on each insert;
    // afterwards the list is sorted once by name.
    lvLocal->setSortingEnabled(false);
    for (const ftp::TFtpEntry& entry : LocalEntries(LocalDir()))
        AddEntry(lvLocal, entry);
    lvLocal->setSortingEnabled(true);
    lvLocal->sortByColumn(0, Qt::AscendingOrder);
}

void TForm19::actCDUPLocalExecute() {
    QString path = LocalDir();
    // "/home/user/" loses its trailing slash, then is cut at the last slash to "/home". "/home"
    // has its only slash at index 0, so the result is "/".
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    ChangeLocalDir(slash <= 0 ? QStringLiteral("/") : path.left(slash));
}

void TForm19::lvLocalDblClick() {
    const ftp::TFtpEntry* entry = SelectedEntry(lvLocal);
    if (!entry)
        return;
    // A file is put whether connected or not: not connected, the log says so.
    if (!entry->IsDirectory)
        return actPutFileExecute();
    const QString dir = LocalDir();
    // The join adds a slash only when the folder lacks one, so at "/" no double slash appears.
    ChangeLocalDir((dir.endsWith(u'/') ? dir : dir + u'/') + entry->Name);
}

void TForm19::lvLocalSelectItem() {
    const ftp::TFtpEntry* entry = SelectedEntry(lvLocal);
    // Putting is wanted only for a file, not a folder, and only while connected.
    SetWanted(actPutFile, entry && !entry->IsDirectory && FConnected);
}

void TForm19::lvRemoteSelectItem() {
    const ftp::TFtpEntry* entry = SelectedEntry(lvRemote);
    // Only folders are excluded, so a selected link can be fetched like a file.
    SetWanted(actGetFile, entry && !entry->IsDirectory);
}

void TForm19::RefreshDat() {
    const core::TRecordFile file = LoadBookmarks(BookmarkFile(FState.AppDir));
    FLines = file.Lines();
    // The file's encoding is remembered so that a site picked from an 8-bit file logs in with
    // 8-bit text.
    FLinesEightBit = file.Encoding() == core::TFileEncoding::EightBit;
    ComboBox1->clear();
    // The items follow the file's order, one per line.
    for (const QString& line : FLines)
        ComboBox1->addItem(ParseSiteLine(line).Name);
    if (!FLines.isEmpty())
        ComboBox1->setCurrentIndex(0);
}

void TForm19::ComboBox1Click() {
    for (const QString& line : FLines) {
        const TFtpSite site = ParseSiteLine(line);
        // Lines are matched by the name text, so when two sites share a name the first one wins.
        if (site.Name == ComboBox1->currentText()) {
            edtHost->setText(site.Host);
            edtUser->setText(site.User);
            edtPassword->setText(site.Password);
            edtPort->setText(site.Port);
            // The 8-bit flag follows the file until the user types in the user or password field,
            // which clears it.
            FLoginEightBit = FLinesEightBit;
            // The options file is reread on each pick. A site with no line in it gets the default
            // options that value() returns.
            FSiteOptions = LoadSiteOptions(SiteOptionsFile(FState.AppDir)).value(site.Name);
            return;
        }
    }
}

void TForm19::ToolButton4Click() {
    // While Form20 is set, a second manager is not opened.
    if (Form20)
        return;
    auto* manager = new TForm20(FState, this);
    // When the manager calls RefreshDat, the window reloads the site list so it shows the saved
    // changes.
    manager->RefreshDat = [this] {
        RefreshDat();
    };
    manager->open();
}

} // namespace utilities
