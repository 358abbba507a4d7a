// SPDX-License-Identifier: GPL-3.0-or-later
// platform::ClockSetter: the system clock behind a small interface; systemd-timedated sets it on Linux.
#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace platform {

// Setting is asynchronous (an authorisation dialog may come between): SetTime returns at once and exactly one
// Done follows, with the reason when the clock was not set.
class ClockSetter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The instant is taken in UTC, so that no local time is ambiguous around a daylight-saving change.
    virtual void SetTime(const QDateTime& instant) = 0;

signals:
    void Done(bool ok, const QString& error);
};

// systemd-timedated's SetTime on the given bus; polkit decides whether this user may, and may ask.
class TimedatedClockSetter : public ClockSetter {
    Q_OBJECT
public:
    explicit TimedatedClockSetter(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    void SetTime(const QDateTime& instant) override;

    // The user's words for a refusal by its D-Bus error name.
    static QString ReasonFor(const QString& errorName, const QString& message);

private:
    QDBusConnection FBus;
};

// For tests: remembers what it was asked and answers as told, at once or when the test says.
class FakeClockSetter : public ClockSetter {
    Q_OBJECT
public:
    using ClockSetter::ClockSetter;
    QList<QDateTime> Asked;
    bool Refuse = false;
    void SetTime(const QDateTime& instant) override {
        Asked << instant;
        emit Done(!Refuse, Refuse ? QStringLiteral("not allowed") : QString());
    }
};

} // namespace platform
