// SPDX-License-Identifier: GPL-3.0-or-later
// platform::Dialer: the dial-up line behind a small interface (phonebook entries, dial, hang up, status events).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

// A dial is asynchronous: Dial() returns at once, and the attempt ends with exactly one of Connected or
// RasError (a time-out is an error too), with StatusChange texts on the way.
class Dialer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The names of the dial-up entries, read afresh from the system on every call.
    virtual QStringList PhonebookEntries() = 0;

    QString Service() const { return FService; }
    // A name is taken only when it is an entry and no dial runs; otherwise Service becomes empty.
    void SetService(const QString& name) {
        FService = !Dialling() && PhonebookEntries().contains(name) ? name : QString();
    }

    // Seconds a dial may take before it counts as failed.
    int TimeOut = 90;

    // Dials Service.
    virtual void Dial() = 0;
    // Hangs up the connection this dialer made; Disconnected follows.
    virtual void HangUp() = 0;
    virtual bool Dialling() const = 0;
    // The line this dialer made is up (it may still have no address).
    virtual bool LineUp() const = 0;

signals:
    void StatusChange(const QString& RASStatusStr);
    void RasError(const QString& RASStatusStr);
    void Connected();
    void Disconnected(const QString& RASStatusStr);

private:
    QString FService;
};

} // namespace platform
