// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window's part for server certificates: the ones trusted for the shown account, removable, and
// a look at the server's own certificate with the offer to trust it for this account alone.
#pragma once

#include "core/AccountList.h"
#include "core/CertificateTrust.h"
#include "core/MainState.h"

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

template <typename T>
class QFutureWatcher;

namespace setup {

class CertificatePanel : public QWidget {
    Q_OBJECT
public:
    CertificatePanel(core::MainState& mainState, QWidget* parent);
    ~CertificatePanel() override;

    // Writes the account's new list of trusted certificates; the owner saves the file and shows it again.
    std::function<void(int index, const QStringList& entries)> Save;
    std::function<void(QWidget*, const QString&)> ShowMessage;

    QListWidget* TrustedCerts;
    QPushButton* ServerCertificate;
    QPushButton* RemoveCert;
    // The certificate shown with the offer to trust it; open until the user answers.
    QPointer<QDialog> TrustDialog;

    // The account at index of list (none for -1).
    void ShowAccount(const core::AccountList& list, int index);
    void SetEditing(bool editing);
    // A look at the server is on its way.
    bool Busy() const { return FWatcher != nullptr; }

private:
    void LookAtServer();
    void Looked(const core::ServerCertificate& seen);
    void OfferTrust(const core::ServerCertificate& seen);
    void RemoveSelected();
    void UpdateButtons();

    core::MainState& FState;
    QString FRecord;
    QStringList FEntries;
    int FIndex = -1;
    bool FEditing = false;
    QFutureWatcher<core::ServerCertificate>* FWatcher = nullptr;
};

} // namespace setup
