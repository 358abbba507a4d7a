// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window's part for server certificates.
#include "CertificatePanel.h"

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace setup {

namespace {

// With auto-default off, a focused button, such as Trust in the dialog, is not pressed by Enter.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// "host:port=hex" as the list shows it.
QString EntryText(const QString& entry) {
    // An entry without '=' is shown unchanged. Otherwise, the hex after the first '=' is turned
    // back into bytes and formatted by FingerprintText after the host:port part.
    const qsizetype eq = entry.indexOf(u'=');
    if (eq < 0)
        return entry;
    return entry.left(eq) + QStringLiteral("  SHA-256 ") +
           core::FingerprintText(QByteArray::fromHex(entry.mid(eq + 1).toLatin1()));
}

} // namespace

// UpdateButtons is run once here to set the buttons before any account is shown; ShowAccount is
// what gives the panel an account.
CertificatePanel::CertificatePanel(core::MainState& mainState, QWidget* parent)
    : QWidget(parent), TrustedCerts(new QListWidget(this)),
      ServerCertificate(makeButton(this, "ServerCertificate", QStringLiteral("Server certificate..."))),
      RemoveCert(makeButton(this, "RemoveCert", QStringLiteral("Remove"))), FState(mainState) {
    setObjectName(QStringLiteral("CertificatePanel"));
    TrustedCerts->setObjectName(QStringLiteral("TrustedCerts"));
    TrustedCerts->setMaximumHeight(60);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ServerCertificate);
    buttons->addWidget(RemoveCert);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Certificates trusted for this account:"), this));
    layout->addWidget(TrustedCerts);
    layout->addLayout(buttons);
    connect(ServerCertificate, &QPushButton::clicked, this, &CertificatePanel::LookAtServer);
    connect(RemoveCert, &QPushButton::clicked, this, &CertificatePanel::RemoveSelected);
    // Remove follows the list's current row: it is enabled only while a line is current.
    connect(TrustedCerts, &QListWidget::currentRowChanged, this, &CertificatePanel::UpdateButtons);
    UpdateButtons();
}

CertificatePanel::~CertificatePanel() {
    // The look ends within the account's time-out; the window waits rather than leave it a dangling panel.
    if (FWatcher) {
        // Disconnecting first keeps the finished handler from running on a panel that is being
        // destroyed.
        FWatcher->disconnect(this);
        FWatcher->waitForFinished();
    }
}

void CertificatePanel::ShowAccount(const core::AccountList& list, int index) {
    // An index out of range shows no account. FEntries keeps the entries in the list's order, so a
    // list row is also an index into FEntries.
    FIndex = index >= 0 && index < list.Count() ? index : -1;
    FRecord = FIndex >= 0 ? list.Records().at(FIndex) : QString();
    FEntries = FIndex >= 0 ? list.Trusted(FIndex) : QStringList();
    TrustedCerts->clear();
    for (const QString& entry : std::as_const(FEntries))
        TrustedCerts->addItem(EntryText(entry));
    UpdateButtons();
}

void CertificatePanel::SetEditing(bool editing) {
    FEditing = editing;
    UpdateButtons();
}

void CertificatePanel::UpdateButtons() {
    // Nothing is usable without an account or while the accounts window is editing; asking the
    // server also depends on Busy().
    const bool usable = FIndex >= 0 && !FEditing;
    ServerCertificate->setEnabled(usable && !Busy());
    RemoveCert->setEnabled(usable && TrustedCerts->currentRow() >= 0);
    TrustedCerts->setEnabled(usable);
}

void CertificatePanel::LookAtServer() {
    if (FIndex < 0 || Busy())
        return;
    // The account is built here on the GUI thread and copied into the task, so the worker thread
    // reads nothing of the panel.
    const core::MailAccount account = core::MailAccountOf(core::TakePara(FRecord), FState.Ini());
    FWatcher = new QFutureWatcher<core::ServerCertificate>(this);
    // finished arrives on the panel's thread. The watcher is released and the buttons are updated
    // before Looked runs, so they are current while the trust dialog is open.
    connect(FWatcher, &QFutureWatcherBase::finished, this, [this] {
        const core::ServerCertificate seen = FWatcher->result();
        FWatcher->deleteLater();
        FWatcher = nullptr;
        UpdateButtons();
        Looked(seen);
    });
    FWatcher->setFuture(QtConcurrent::run([account] { return core::FetchPopCertificate(account); }));
    // Called after the future is set, so the buttons reflect the look that has just started.
    UpdateButtons();
}

void CertificatePanel::Looked(const core::ServerCertificate& seen) {
    // There are three outcomes: the certificate is already trusted, nothing was received (the
    // error is shown), or a refused certificate is offered for trust.
    if (seen.Trusted) {
        ShowMessage(this, QStringLiteral("The certificate of %1 is trusted already.").arg(seen.HostPort));
    } else if (seen.Certificate.isNull()) {
        ShowMessage(this, QStringLiteral("No certificate could be had from %1: %2").arg(seen.HostPort, seen.Error));
    } else {
        OfferTrust(seen);
    }
}

// Never silent: the user sees what the server showed and why it was refused, and says yes for this
// account, this host and this port alone.
void CertificatePanel::OfferTrust(const core::ServerCertificate& seen) {
    // open() returns at once and makes the dialog modal to its window; the dialog deletes itself
    // when closed.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("TrustDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Server certificate of %1").arg(seen.HostPort));
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("CertificateText"));
    text->setReadOnly(true);
    text->setPlainText(QStringLiteral("The certificate of %1 was refused: %2\n\n%3")
                           .arg(seen.HostPort, seen.Error, core::CertificateText(seen.Certificate)));
    auto* trust = makeButton(dialog, "TrustButton", QStringLiteral("Trust this certificate for this account"));
    auto* cancel = makeButton(dialog, "CancelTrust", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(trust);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addLayout(buttons);
    dialog->resize(560, 260);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(trust, &QPushButton::clicked, dialog, &QDialog::accept);
    // The index, host:port and digest are captured now. If another account is shown by the time
    // Trust is pressed, or no Save is set, nothing is saved.
    const int index = FIndex;
    const QString hostPort = seen.HostPort;
    const QByteArray sha256 = seen.Certificate.digest(QCryptographicHash::Sha256);
    connect(dialog, &QDialog::accepted, this, [this, index, hostPort, sha256] {
        if (index != FIndex || !Save)
            return;
        // One certificate per host and port: a new one replaces the old.
        QStringList entries = FEntries;
        // Matching is on the lower-cased host:port followed by '=', so an entry for host:995 is
        // replaced while one for host:9950 is kept.
        entries.removeIf([&hostPort](const QString& entry) { return entry.startsWith(hostPort.toLower() + u'='); });
        // The host is everything before the last colon and the port everything after it, so a:995
        // gives host a and port 995.
        const qsizetype colon = hostPort.lastIndexOf(u':');
        entries << core::TrustEntry(hostPort.left(colon), hostPort.mid(colon + 1), sha256);
        Save(index, entries);
    });
    TrustDialog = dialog;
    dialog->open();
}

void CertificatePanel::RemoveSelected() {
    // The current row indexes FEntries directly. In the accounts window, Save writes the file and
    // shows the account again.
    const int row = TrustedCerts->currentRow();
    if (FIndex < 0 || row < 0 || row >= FEntries.size() || !Save)
        return;
    QStringList entries = FEntries;
    entries.removeAt(row);
    Save(FIndex, entries);
}

} // namespace setup
