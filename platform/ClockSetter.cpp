// SPDX-License-Identifier: GPL-3.0-or-later
// platform::ClockSetter: the system clock behind a small interface; systemd-timedated sets it on Linux.
#include "ClockSetter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
} // namespace

TimedatedClockSetter::TimedatedClockSetter(const QDBusConnection& bus, QObject* parent)
    : ClockSetter(parent), FBus(bus) {}

QString TimedatedClockSetter::ReasonFor(const QString& errorName, const QString& message) {
    if (errorName == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied") ||
        errorName == QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return QStringLiteral("this user is not allowed to set the system clock");
    if (errorName == QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"))
        return QStringLiteral("the system keeps its clock by network time synchronisation (NTP); turn that off "
                              "to set the clock by hand");
    if (errorName == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QStringLiteral("org.freedesktop.DBus.Error.NoServer"))
        return QStringLiteral("the clock service systemd-timedated is not available");
    return message.isEmpty() ? errorName : message;
}

void TimedatedClockSetter::SetTime(const QDateTime& instant) {
    if (!FBus.isConnected()) {
        // Queued, so that Done never comes before the caller has returned from SetTime.
        QMetaObject::invokeMethod(
            this, [this] { emit Done(false, QStringLiteral("the system bus is not available")); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SetTime"));
    // Microseconds since the epoch, absolute, and polkit may ask the user for a password.
    call << qint64(instant.toMSecsSinceEpoch()) * 1000 << false << true;
    call.setInteractiveAuthorizationAllowed(true);
    // An authorisation dialog can take the user a while.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, 120000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError())
            emit Done(false, ReasonFor(reply.error().name(), reply.error().message()));
        else
            emit Done(true, QString());
    });
}

} // namespace platform
