// SPDX-License-Identifier: GPL-3.0-or-later
// The dial-up line on Linux: NetworkManager connection profiles activated and deactivated over D-Bus.
#pragma once

#include "Dialer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

namespace platform {

// Phonebook entries are the names (ids) of NetworkManager's connection profiles that can dial; Dial activates the
// profile named by Service and waits, at most TimeOut seconds, for it to be activated or to fail;
// HangUp deactivates the connection this dialer activated and no other.
class NetworkManagerDialer : public Dialer {
    Q_OBJECT
public:
    explicit NetworkManagerDialer(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    QStringList PhonebookEntries() override;
    void Dial() override;
    void HangUp() override;
    bool Dialling() const override { return FDialling; }
    bool LineUp() const override { return FUp; }

    // The active connection this dialer made, or empty.
    QString ActiveConnection() const { return FActive; }

private slots:
    void OnStateChanged(uint state, uint reason);

private:
    QDBusMessage Ask(const QString& path, const QString& iface, const QString& method, const QVariantList& args = {});
    // Profile paths with their names, in the order NetworkManager lists them.
    QList<std::pair<QString, QString>> Profiles();
    void Watch(const QString& active);
    void Unwatch();
    void Activated(const QString& active);
    void TakeState(uint state, uint reason);
    void Failed(const QString& text);
    void Deactivate(const QString& active, bool report);

    QDBusConnection FBus;
    QTimer FTimeout;
    QString FActive;
    QString FWatched;
    bool FDialling = false;
    bool FUp = false;
    // Replies to an attempt that was given up belong to no attempt.
    quint64 FAttempt = 0;
};

} // namespace platform
