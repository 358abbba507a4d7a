// SPDX-License-Identifier: GPL-3.0-or-later
// Setting the clock through timedated on a private bus: the call it receives, its refusals, and no service.
#include "platform/ClockSetter.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace platform;

namespace {
// Name and object path of timedated, here served by a mock on a private bus.
const QString Timedate = QStringLiteral("org.freedesktop.timedate1");
const QString TimedatePath = QStringLiteral("/org/freedesktop/timedate1");
// Control interface of the mock, reached on the same object as the timedated methods.
const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");
} // namespace

class TestClockSetter : public QObject {
    Q_OBJECT
    QDBusConnection bus{QString()};

    // Sends a mock-control call and blocks for its answer, which may be an error message rather
    // than a reply.
    QDBusMessage mockCall(const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(Timedate, TimedatePath, Mock, method);
        m.setArguments(args);
        return bus.call(m);
    }
    // Redefines SetTime on the mock with signature xbb (a 64-bit integer and two booleans) and no
    // result, running the given Python code as its body; empty code makes the call simply succeed.
    void setSetTime(const QString& code) {
        const QDBusMessage r = mockCall(QStringLiteral("AddMethod"),
                                        {Timedate, QStringLiteral("SetTime"), QStringLiteral("xbb"), QString(), code});
        QVERIFY2(r.type() == QDBusMessage::ReplyMessage, qPrintable(r.errorMessage()));
    }
    // The arguments of each SetTime the mock received, in order.
    QList<QVariantList> setTimeCalls() {
        // The mock answers with an array of (timestamp, arguments) structures, one per received
        // SetTime; each timestamp is read and dropped.
        const QDBusMessage r = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("SetTime")});
        QList<QVariantList> calls;
        // An error reply gives an empty list, which the callers' count checks then report.
        if (r.type() != QDBusMessage::ReplyMessage)
            return calls;
        const QDBusArgument list = r.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 stamp = 0;
            QVariantList args;
            list.beginStructure();
            list >> stamp >> args;
            list.endStructure();
            calls << args;
        }
        list.endArray();
        return calls;
    }

private slots:
    // The mock writes its bus address to a file in the directory named by
    // MERVO_TIMEDATED_MOCK_DIR; the connection is registered under the name td.
    void initTestCase() {
        QFile address(qEnvironmentVariable("MERVO_TIMEDATED_MOCK_DIR") + QStringLiteral("/address"));
        QVERIFY2(address.open(QIODevice::ReadOnly), "the mock timedated did not start (no bus address)");
        bus = QDBusConnection::connectToBus(QString::fromUtf8(address.readAll().trimmed()), QStringLiteral("td"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    }
    // Runs before each test: clears the recorded calls and restores a succeeding SetTime, since
    // refusalsSayWhy replaces it with one that raises.
    void init() {
        QVERIFY(mockCall(QStringLiteral("ClearCalls"), {}).type() == QDBusMessage::ReplyMessage);
        setSetTime(QString());
    }

    // The instant goes as microseconds of UTC, absolute, with polkit allowed to ask.
    void setsTheInstantInUtcMicroseconds() {
        TimedatedClockSetter setter(bus);
        // Done carries success first and a reason second, and arrives through the event loop,
        // hence QTRY_COMPARE.
        QSignalSpy done(&setter, &ClockSetter::Done);
        const QDateTime instant(QDate(2022, 10, 23), QTime(18, 1, 56), Qt::UTC);
        // The instant is handed over in Paris time; the call must still carry the same absolute
        // instant.
        setter.SetTime(instant.toTimeZone(QTimeZone("Europe/Paris")));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), true);
        const QList<QVariantList> calls = setTimeCalls();
        QCOMPARE(calls.size(), 1);
        // Milliseconds since the epoch times 1000 gives the microseconds sent; the first boolean
        // (relative) must be false and the second (interactive) true.
        QCOMPARE(calls.at(0).value(0).toLongLong(), instant.toMSecsSinceEpoch() * 1000);
        QCOMPARE(calls.at(0).value(1).toBool(), false);
        QCOMPARE(calls.at(0).value(2).toBool(), true);
    }

    void refusalsSayWhy_data() {
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("polkit said no") << "org.freedesktop.DBus.Error.AccessDenied"
                                        << "this user is not allowed to set the system clock";
        QTest::newRow("needs a dialog") << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
                                        << "this user is not allowed to set the system clock";
        QTest::newRow("NTP on") << "org.freedesktop.timedate1.AutomaticTimeSyncEnabled"
                                << "the system keeps its clock by network time synchronisation (NTP); turn that "
                                   "off to set the clock by hand";
        QTest::newRow("anything else") << "org.example.Odd"
                                       << "odd failure";
    }
    void refusalsSayWhy() {
        QFETCH(QString, errorName);
        QFETCH(QString, reason);
        // The mock raises a D-Bus error with the row's name and the message odd failure; known
        // names map to fixed reasons, and any other name lets the message through.
        setSetTime(QStringLiteral("raise dbus.exceptions.DBusException('odd failure', name='%1')").arg(errorName));
        TimedatedClockSetter setter(bus);
        QSignalSpy done(&setter, &ClockSetter::Done);
        setter.SetTime(QDateTime::currentDateTimeUtc());
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(done.at(0).at(1).toString(), reason);
    }

    // No bus at all, and the words for a bus without timedated.
    void noServiceIsAFailure() {
        QDBusConnection other =
            QDBusConnection::connectToBus(bus.name().isEmpty() ? QString() : QString(), QStringLiteral("none"));
        // other is made from an empty bus address, so the setter has no timedated to reach.
        TimedatedClockSetter unconnected(other);
        QSignalSpy none(&unconnected, &ClockSetter::Done);
        unconnected.SetTime(QDateTime::currentDateTimeUtc());
        // Done is not emitted inside SetTime even when it fails at once; it comes later from the
        // event loop.
        QCOMPARE(none.count(), 0);
        QTRY_COMPARE(none.count(), 1);
        QCOMPARE(none.at(0).at(1).toString(), QStringLiteral("the system bus is not available"));

        // ReasonFor can be called without a setter, here for a bus on which timedated is not
        // registered.
        QCOMPARE(TimedatedClockSetter::ReasonFor(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), {}),
                 QStringLiteral("the clock service systemd-timedated is not available"));
    }
};

QTEST_MAIN(TestClockSetter)
#include "tst_clocksetter.moc"
