// SPDX-License-Identifier: GPL-3.0-or-later
// The dial-up line on Linux: NetworkManager connection profiles activated and deactivated over D-Bus.
#include "NetworkManagerDialer.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace platform {

namespace {

// The service name doubles as the interface name of the manager object's methods, as used in Dial
// and Deactivate.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
// The kinds of profile that make a line of their own when activated: a mobile modem, PPP over Ethernet, a
// phone over Bluetooth, a VPN. A wired or wireless network is not something to dial.
const QStringList kDialableTypes{QStringLiteral("gsm"), QStringLiteral("cdma"), QStringLiteral("pppoe"),
                                 QStringLiteral("bluetooth"), QStringLiteral("vpn")};
// A blocking question to NetworkManager must not hold the window for long when it does not answer.
constexpr int kCallTimeoutMs = 3000;

// These are the values of an active connection's State property and StateChanged signal. TakeState
// acts on the last four and ignores any other.
enum ActiveState : uint {
    StateUnknown = 0,
    StateActivating = 1,
    StateActivated = 2,
    StateDeactivating = 3,
    StateDeactivated = 4
};

using SettingsMap = QMap<QString, QVariantMap>;

QString reasonText(uint reason) {
    static const char* const texts[] = {"unknown reason",
                                        "no reason given",
                                        "disconnected by the user",
                                        "the device was disconnected",
                                        "the service was stopped",
                                        "the IP configuration was not valid",
                                        "the connection attempt timed out",
                                        "the service did not start in time",
                                        "the service failed to start",
                                        "no secrets (password) were given",
                                        "the login failed",
                                        "the connection was removed",
                                        "a connection it depends on failed",
                                        "the device could not be set up",
                                        "the device was removed"};
    // The table is indexed by the reason number that comes with StateChanged. A number past its
    // end is shown as "reason N".
    return reason < std::size(texts) ? QString::fromLatin1(texts[reason]) : QStringLiteral("reason %1").arg(reason);
}

} // namespace

NetworkManagerDialer::NetworkManagerDialer(const QDBusConnection& bus, QObject* parent) : Dialer(parent), FBus(bus) {
    // The registration lets QDBusReply unpack the nested dictionaries that GetSettings returns.
    qDBusRegisterMetaType<SettingsMap>();
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this, [this] {
        if (!FDialling)
            return;
        // The path is copied because Failed clears FActive. It is still empty when
        // ActivateConnection has not answered; then Dial's reply handler takes down what comes up
        // late.
        const QString active = FActive;
        Failed(QStringLiteral("The connection did not come up within %1 seconds").arg(TimeOut));
        // Left running, the activation could still come up later with nobody to hang it up.
        if (!active.isEmpty())
            Deactivate(active, false);
    });
}

QDBusMessage NetworkManagerDialer::Ask(const QString& path, const QString& iface, const QString& method,
                                       const QVariantList& args) {
    // Plain messages rather than interface objects: no introspection round trip before each question.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, iface, method);
    call.setArguments(args);
    // This blocks the caller for up to kCallTimeoutMs. On a time-out or an error the reply is an
    // error message, which the callers' QDBusReply reports as invalid.
    return FBus.call(call, QDBus::Block, kCallTimeoutMs);
}

QList<std::pair<QString, QString>> NetworkManagerDialer::Profiles() {
    // Returns pairs of object path and profile id in ListConnections order. Profiles that cannot
    // be read, have no id or are not of a dialable type are skipped, and the list is empty when
    // NetworkManager does not answer. Each call asks once per profile.
    QList<std::pair<QString, QString>> profiles;
    const QDBusReply<QList<QDBusObjectPath>> paths =
        Ask(kSettingsPath, kSettingsIface, QStringLiteral("ListConnections"));
    if (!paths.isValid())
        return profiles;
    for (const QDBusObjectPath& path : paths.value()) {
        const QDBusReply<SettingsMap> reply = Ask(path.path(), kConnectionIface, QStringLiteral("GetSettings"));
        if (!reply.isValid())
            continue;
        const QVariantMap connection = reply.value().value(QStringLiteral("connection"));
        const QString id = connection.value(QStringLiteral("id")).toString();
        if (!id.isEmpty() && kDialableTypes.contains(connection.value(QStringLiteral("type")).toString()))
            profiles.append({path.path(), id});
    }
    return profiles;
}

QStringList NetworkManagerDialer::PhonebookEntries() {
    QStringList names;
    // Duplicate ids appear twice here, and Dial takes the first profile with the id.
    for (const auto& profile : Profiles())
        names << profile.second;
    return names;
}

void NetworkManagerDialer::Dial() {
    // A Dial while one runs, or with no Service, is ignored and emits nothing.
    if (FDialling || Service().isEmpty())
        return;
    QString profile;
    for (const auto& [path, id] : Profiles()) {
        if (id == Service()) {
            profile = path;
            break;
        }
    }
    // The flag is set before the lookup is checked, so that a missing profile still ends this
    // attempt with one RasError through Failed.
    FDialling = true;
    FUp = false;
    // Replies compare this number to recognise answers to an older attempt. HangUp bumps it too.
    const quint64 attempt = ++FAttempt;
    if (profile.isEmpty()) {
        Failed(QStringLiteral("The connection \"%1\" does not exist").arg(Service()));
        return;
    }
    emit StatusChange(QStringLiteral("Initializing..."));
    // The timer covers both the ActivateConnection call and the activation afterwards. The call
    // itself also gives up after TimeOut seconds.
    FTimeout.start(TimeOut * 1000);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kService, QStringLiteral("ActivateConnection"));
    // The two "/" paths leave the choice of device and specific object to NetworkManager.
    call << QVariant::fromValue(QDBusObjectPath(profile)) << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, TimeOut * 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // This catches a reply to an attempt that the time-out already ended or that a newer Dial
        // replaced.
        if (attempt != FAttempt || !FDialling) {
            // An attempt given up on time-out: what it brought up late is taken down again.
            if (reply.isValid())
                Deactivate(reply.value().path(), false);
            return;
        }
        if (reply.isError()) {
            // The error's message is preferred, and its name is used when the message is empty.
            Failed(reply.error().message().isEmpty() ? reply.error().name() : reply.error().message());
            return;
        }
        Activated(reply.value().path());
    });
}

void NetworkManagerDialer::Activated(const QString& active) {
    // Once FActive is known, HangUp and the time-out can take this activation down.
    FActive = active;
    Watch(active);
    // The state may have moved before the signal was connected: read it once now.
    const QDBusReply<QDBusVariant> state =
        Ask(active, kPropertiesIface, QStringLiteral("Get"), {kActiveIface, QStringLiteral("State")});
    // Without an answer the state is taken as activating, so the attempt waits for a signal or the
    // timer. Reason 0 is passed because none is known.
    TakeState(state.isValid() ? state.value().variant().toUInt() : uint(StateActivating), 0);
}

void NetworkManagerDialer::Watch(const QString& active) {
    // Only one active connection is watched at a time, so the earlier subscription is dropped
    // first.
    Unwatch();
    FWatched = active;
    // The signal carries two uints: the new state and the reason. QDBusConnection::connect takes
    // the slot by its normalised signature.
    FBus.connect(kService, active, kActiveIface, QStringLiteral("StateChanged"), this,
                 SLOT(OnStateChanged(uint, uint)));
}

void NetworkManagerDialer::Unwatch() {
    if (FWatched.isEmpty())
        return;
    FBus.disconnect(kService, FWatched, kActiveIface, QStringLiteral("StateChanged"), this,
                    SLOT(OnStateChanged(uint, uint)));
    FWatched.clear();
}

void NetworkManagerDialer::OnStateChanged(uint state, uint reason) {
    TakeState(state, reason);
}

void NetworkManagerDialer::TakeState(uint state, uint reason) {
    // Activating and Activated matter only while dialling. Clearing FDialling makes Connected come
    // only once per attempt. Deactivated ends a running dial as a failure, or a line that is up
    // with Disconnected.
    switch (state) {
    case StateActivating:
        if (FDialling)
            emit StatusChange(QStringLiteral("Dialing..."));
        break;
    case StateActivated:
        if (FDialling) {
            FDialling = false;
            FUp = true;
            FTimeout.stop();
            emit StatusChange(QStringLiteral("Connected"));
            emit Connected();
        }
        break;
    case StateDeactivating:
        emit StatusChange(QStringLiteral("Disconnecting..."));
        break;
    case StateDeactivated:
        if (FDialling) {
            Failed(QStringLiteral("The connection failed: ") + reasonText(reason));
        } else if (FUp) {
            FUp = false;
            Unwatch();
            FActive.clear();
            emit Disconnected(QStringLiteral("Disconnected"));
        }
        break;
    default:
        break;
    }
}

void NetworkManagerDialer::Failed(const QString& text) {
    // Clears every piece of attempt state so that exactly one RasError ends the attempt. Callers
    // that still need the active path copy it before calling.
    FDialling = false;
    FUp = false;
    FTimeout.stop();
    Unwatch();
    FActive.clear();
    emit RasError(text);
}

void NetworkManagerDialer::Deactivate(const QString& active, bool report) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kService, QStringLiteral("DeactivateConnection"));
    call << QVariant::fromValue(QDBusObjectPath(active));
    // With report true, which only HangUp passes, Disconnected follows when the call ends, whether
    // it succeeded or not. The time-out paths pass false because RasError has already ended those
    // attempts.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, report](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Gone either way: deactivated now, or no longer there to deactivate.
        if (report)
            emit Disconnected(QStringLiteral("Disconnected"));
    });
}

void NetworkManagerDialer::HangUp() {
    // Does nothing while no activation is known, including while ActivateConnection's reply is
    // still pending.
    if (FActive.isEmpty())
        return;
    const QString active = FActive;
    FDialling = false;
    FUp = false;
    FTimeout.stop();
    ++FAttempt;
    // Unwatching before deactivating keeps the Deactivated state change from emitting a second
    // Disconnected. The one Disconnected comes from Deactivate's reply.
    Unwatch();
    FActive.clear();
    Deactivate(active, true);
}

} // namespace platform
