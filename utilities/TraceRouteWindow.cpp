// SPDX-License-Identifier: GPL-3.0-or-later
// The trace route window: one ICMP echo a hop, the time-to-live growing until the host itself answers.
#include "TraceRouteWindow.h"
#include "widgets/WindowKeys.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHostInfo>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>

namespace utilities {

// Set by the constructor and cleared by the destructor only while it still points to this window,
// so a newer window's pointer survives an older window's destruction.
TForm23* Form23 = nullptr;

namespace {
// A whole number in the field, or nothing.
std::optional<int> Number(const QLineEdit* field) {
    // The text is trimmed first: " 56 " gives 56, while "" or "abc" give nothing.
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
} // namespace

TForm23::TForm23(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FState(mainState) {
    Form23 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form23"));
    // The window deletes itself on close, so closeEvent always runs before the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Trace route"));
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Trace route"), text);
    };

    HostEdit = new QLineEdit(QStringLiteral("www.debian.org"), this);
    HostEdit->setFixedWidth(254);
    edtSize = new QLineEdit(QStringLiteral("56"), this);
    edtTimeout = new QLineEdit(QStringLiteral("10"), this);
    for (QLineEdit* small : {edtSize, edtTimeout})
        small->setFixedWidth(50);
    btnTrace = new QPushButton(QStringLiteral("Trace"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    lblTracing = new QLabel(this);
    lblTracing->setFixedWidth(285);
    lblTracing->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblTracing->setAutoFillBackground(true);
    lblTracing->setStyleSheet(QStringLiteral("QLabel { background: gray; color: white; }"));
    lvTrace = new QTreeWidget(this);
    lvTrace->setRootIsDecorated(false);
    lvTrace->setHeaderLabels({QStringLiteral("Hop"), QStringLiteral("IP Address"), QStringLiteral("Hostname"),
                              QStringLiteral("Time       ")});
    for (int column = 0; const int width : {39, 100, 165, 57})
        lvTrace->setColumnWidth(column++, width);
    lvTrace->setFrameShape(QFrame::NoFrame);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // These starting values are overwritten by btnTraceClick from the edit fields before each
    // trace starts.
    Trace = new netutils::TTraceRoute(this);
    Trace->Size = 56;
    Trace->Timeout = 4000;

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(new QLabel(QStringLiteral("Host :"), this), 0, 0);
    layout->addWidget(HostEdit, 0, 1, 1, 3);
    layout->addWidget(btnTrace, 0, 4);
    layout->addWidget(new QLabel(QStringLiteral("Size :"), this), 1, 0);
    layout->addWidget(edtSize, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("bytes"), this), 1, 2);
    layout->addWidget(CancelButton, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Timeout :"), this), 2, 0);
    layout->addWidget(edtTimeout, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("seconds"), this), 2, 2);
    layout->addWidget(btnClose, 2, 4);
    layout->addWidget(lblTracing, 3, 0, 1, 4);
    layout->addWidget(lvTrace, 4, 0, 1, 5);
    layout->addWidget(StatusBar1, 5, 0, 1, 5);

    connect(btnTrace, &QPushButton::clicked, this, &TForm23::btnTraceClick);
    connect(HostEdit, &QLineEdit::returnPressed, this, &TForm23::btnTraceClick);
    connect(CancelButton, &QPushButton::clicked, this, &TForm23::CancelButtonClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(Trace, &netutils::TTraceRoute::HopAnswered, this,
            [this](int hop, const QHostAddress& from, int roundTripMs) { AddRow(hop, from, roundTripMs); });
    connect(Trace, &netutils::TTraceRoute::Ended, this, &TForm23::TraceFinished);
    // The size is at least 361 by 298, or more if the layout needs it.
    setFixedSize(QSize(361, 298).expandedTo(sizeHint()));
}

TForm23::~TForm23() {
    // A lookup still pending is aborted, so its callback does not reach a destroyed window.
    if (FLookupId >= 0)
        QHostInfo::abortHostLookup(FLookupId);
    if (Form23 == this)
        Form23 = nullptr;
}

void TForm23::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the top 93 pixels, behind the input rows, get the Button-to-Mid gradient.
    QLinearGradient fill(0, 0, 0, 93);
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::Mid));
    painter.fillRect(QRect(0, 0, width(), 93), fill);
}

void TForm23::btnTraceClick() {
    // Guards against a second trace while one runs; the Return key in HostEdit reaches this as
    // well as the button.
    if (FRunning)
        return;
    FCancel = false;
    lvTrace->clear();
    const std::optional<int> size = Number(edtSize);
    const std::optional<int> seconds = Number(edtTimeout);
    using netutils::TTraceRoute;
    if (!size || *size < 0 || *size > TTraceRoute::MaxSize)
        return ShowMessage(
            this,
            QStringLiteral("'%1' is not a size from 0 to %2 bytes").arg(edtSize->text()).arg(TTraceRoute::MaxSize));
    // The time-out field is in seconds and bounded by the trace's limit in milliseconds. For
    // example, 10 passes if MaxTimeoutMs is at least 10000, and it becomes Timeout = 10000.
    if (!seconds || *seconds < 1 || *seconds > TTraceRoute::MaxTimeoutMs / 1000)
        return ShowMessage(this, QStringLiteral("'%1' is not a time-out from 1 to %2 seconds")
                                     .arg(edtTimeout->text())
                                     .arg(TTraceRoute::MaxTimeoutMs / 1000));
    Trace->Size = *size;
    Trace->Timeout = *seconds * 1000;
    HostEdit->selectAll();
    HostEdit->setFocus();
    FRunning = true;
    btnTrace->setEnabled(false);
    lblTracing->setText(QStringLiteral("Searching..."));
    StatusBar1->showMessage(QStringLiteral("Starting Trace"));
    // The lookup runs on Qt's own threads; a dotted address comes back without asking anyone.
    FLookupId = QHostInfo::lookupHost(HostEdit->text().trimmed(), this, [this](const QHostInfo& info) {
        // The id is cleared first, since a finished lookup can no longer be aborted.
        FLookupId = -1;
        // The first IPv4 address wins. With none, the address stays empty and
        // LookupSocketDnsLookupDone reports the host as not found.
        QString address;
        for (const QHostAddress& candidate : info.addresses())
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                address = candidate.toString();
                break;
            }
        // The resolver's failures in the numbers of the socket library: 11001 not found, 11002 try again.
        LookupSocketDnsLookupDone(
            address, info.error() == QHostInfo::HostNotFound || info.error() == QHostInfo::NoError ? 11001 : 11002);
    });
}

void TForm23::LookupSocketDnsLookupDone(const QString& address, int error) {
    // A cancel during the lookup ends the run without calling End, so the status bar and the
    // progress line keep their text, but TraceEnded is still emitted.
    if (FCancel) {
        // A cancel during the lookup leaves the lines as they were.
        FCancel = false;
        FRunning = false;
        btnTrace->setEnabled(true);
        emit TraceEnded();
        return;
    }
    if (address.isEmpty())
        return End(HostEdit->text().trimmed() + QStringLiteral(" not found, error #") + QString::number(error), true);
    // The size and time-out were checked before the lookup, so only the address can be refused here.
    if (!Trace->Start(address))
        return End(QStringLiteral("Unknown Host '") + address + u'\'', true);
    // From here the trace's HopAnswered and Ended signals drive the window; nothing else is
    // started.
    lblTracing->setText(HostEdit->text().trimmed() + QStringLiteral(" resolved to ") + address);
    StatusBar1->showMessage(QStringLiteral("Tracing route to ") + address);
}

void TForm23::TraceFinished(netutils::TTraceRoute::Outcome outcome, const QString& status) {
    using Outcome = netutils::TTraceRoute::Outcome;
    // The progress line stays only when the trace went as far as it could.
    End(status, outcome != Outcome::HostReached && outcome != Outcome::MaxHopsReached);
}

void TForm23::AddRow(int hop, const QHostAddress& from, int roundTripMs) {
    // The hostname column starts empty and is filled later by the reverse lookup below.
    auto* row = new QTreeWidgetItem(lvTrace, {QString::number(hop), from.toString(), QString(),
                                              QString::number(roundTripMs) + QStringLiteral("ms")});
    lvTrace->scrollToItem(row);
    // The name comes when the resolver has it; an address without one keeps an empty cell.
    QHostInfo::lookupHost(from.toString(), lvTrace, [this, hop, address = from.toString()](const QHostInfo& info) {
        const QString name = info.hostName();
        if (info.error() != QHostInfo::NoError || name == address)
            return;
        // Rows are matched by hop number and address text rather than by pointer. A Trace click
        // clears the tree, so an answer arriving late only fills a row that still shows the same
        // hop and address. The name is cut to 255 characters.
        for (int i = 0; i < lvTrace->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvTrace->topLevelItem(i);
            if (item->text(0) == QString::number(hop) && item->text(1) == address)
                item->setText(2, name.left(255));
        }
    });
}

void TForm23::CancelButtonClick() {
    // Cancelling does nothing unless a trace or its lookup is running.
    if (!FRunning)
        return;
    // While the name is looked up the flag waits for the lookup's end; while probing the trace sees it.
    FCancel = true;
    Trace->Cancel();
}

// Every path that ends a trace through this function re-enables Trace, clears both flags and emits
// TraceEnded once.
void TForm23::End(const QString& status, bool clearProgress) {
    FRunning = false;
    FCancel = false;
    btnTrace->setEnabled(true);
    if (clearProgress)
        lblTracing->clear();
    StatusBar1->showMessage(status);
    emit TraceEnded();
}

void TForm23::closeEvent(QCloseEvent* event) {
    // Closing stops the probe and any lookup. It does not emit TraceEnded, and the window is then
    // deleted.
    Trace->Stop();
    if (FLookupId >= 0) {
        QHostInfo::abortHostLookup(FLookupId);
        FLookupId = -1;
    }
    FRunning = false;
    QWidget::closeEvent(event);
}

} // namespace utilities
