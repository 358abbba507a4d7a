// SPDX-License-Identifier: GPL-3.0-or-later
// The NetworkManager dialer against python3-dbusmock's NetworkManager on a private bus: entries, dials, hang-up.
#include "core/DialUp.h"
#include "platform/NetworkManagerDialer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using platform::NetworkManagerDialer;
using SettingsMap = QMap<QString, QVariantMap>;

namespace {
const QString NM = QStringLiteral("org.freedesktop.NetworkManager");
const QString NMPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");
// Stock restores the mock's default ActivateConnection; cleanup puts it back after tests that
// replace it.
const QString Stock = QStringLiteral("ret = self.activate_connection(self, args[0], args[1], args[2])");
// Returns an active connection that stays "activating" until the test moves it.
const QString Pending = QStringLiteral("self.n = getattr(self, 'n', 0) + 1; ret = dbus.ObjectPath(self."
                                       "AddActiveConnection([], args[0], args[2], 'pending%d' % self.n, "
                                       "dbus.UInt32(1)))");
// Refusing makes ActivateConnection answer with a D-Bus error whose message is the text the dialer
// must report.
const QString Refusing = QStringLiteral("raise dbus.exceptions.DBusException('no carrier', "
                                        "name='org.freedesktop.NetworkManager.Device.NotActivated')");
} // namespace

// The tests talk to the mock on a private bus connection named "nm", whose address the mock writes
// to a file, and each dialer is given this same connection.
class TestNetworkManagerDialer : public QObject {
    Q_OBJECT
    QDBusConnection bus{QString()};

    // A blocking call to the NetworkManager service on the private bus; the reply or error message
    // is returned for the caller to check.
    QDBusMessage call(const QString& path, const QString& iface, const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(NM, path, iface, method);
        m.setArguments(args);
        return bus.call(m);
    }
    // Replaces the mock's ActivateConnection with the given Python code, taking three object paths
    // ("ooo") and returning one ("o").
    void setActivate(const QString& code) {
        const QDBusMessage r =
            call(NMPath, Mock, QStringLiteral("AddMethod"),
                 {NM, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"), code});
        QVERIFY2(r.type() == QDBusMessage::ReplyMessage, qPrintable(r.errorMessage()));
    }
    // Reads the ActiveConnections property; an error comes back as one "<error: ...>" entry, so a
    // comparison fails with the message shown instead of seeing an empty list.
    QStringList activeConnections() {
        const QDBusMessage r = call(NMPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {NM, QStringLiteral("ActiveConnections")});
        QStringList paths;
        if (r.type() != QDBusMessage::ReplyMessage)
            return {QStringLiteral("<error: ") + r.errorMessage() + u'>'};
        // Properties.Get wraps the value in a variant that holds a D-Bus array, demarshalled here
        // into object paths.
        const auto list = qdbus_cast<QList<QDBusObjectPath>>(
            r.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
        for (const QDBusObjectPath& p : list)
            paths << p.path();
        return paths;
    }
    // Adds a profile with only an id and a type, returning its object path, or an empty string if
    // the mock refuses.
    QString addProfile(const QString& id, const QString& type) {
        SettingsMap settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
        const QDBusMessage r = call(NMPath + QStringLiteral("/Settings"), NM + QStringLiteral(".Settings"),
                                    QStringLiteral("AddConnection"), {QVariant::fromValue(settings)});
        return r.type() == QDBusMessage::ReplyMessage ? r.arguments().value(0).value<QDBusObjectPath>().path()
                                                      : QString();
    }

private slots:
    void initTestCase() {
        // The map type must be registered before a SettingsMap is sent, or it can't be marshalled;
        // MERVO_NM_MOCK_DIR names the folder holding the mock's bus address.
        qDBusRegisterMetaType<SettingsMap>();
        QFile address(qEnvironmentVariable("MERVO_NM_MOCK_DIR") + QStringLiteral("/address"));
        QVERIFY2(address.open(QIODevice::ReadOnly), "the mock NetworkManager did not start (no bus address)");
        bus = QDBusConnection::connectToBus(QString::fromUtf8(address.readAll().trimmed()), QStringLiteral("nm"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        // One Ethernet device, then five profiles of different types, of which only some are
        // expected as phonebook entries.
        const QDBusMessage device = call(QStringLiteral("/org/freedesktop"), Mock, QStringLiteral("AddEthernetDevice"),
                                         {QStringLiteral("mock_Ethernet1"), QStringLiteral("eth0"), 30});
        QVERIFY2(device.type() == QDBusMessage::ReplyMessage, qPrintable(device.errorMessage()));
        QVERIFY(!addProfile(QStringLiteral("Office LAN"), QStringLiteral("802-3-ethernet")).isEmpty());
        QVERIFY(!addProfile(QStringLiteral("Mobile Dial-up"), QStringLiteral("gsm")).isEmpty());
        QVERIFY(!addProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe")).isEmpty());
        QVERIFY(!addProfile(QStringLiteral("Guest Wi-Fi"), QStringLiteral("802-11-wireless")).isEmpty());
        QVERIFY(!addProfile(QStringLiteral("Work VPN"), QStringLiteral("vpn")).isEmpty());
    }
    void cleanupTestCase() {
        // The member is reset before disconnecting, so no connection object still refers to the
        // closed bus.
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("nm"));
    }
    void cleanup() {
        // After every test, activation is set back to the default and each active connection is
        // deactivated; QTRY_VERIFY polls until the mock lists none.
        setActivate(Stock);
        for (const QString& active : activeConnections())
            call(NMPath, NM, QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(active))});
        QTRY_VERIFY(activeConnections().isEmpty());
    }

    void entriesAreTheProfiles() {
        NetworkManagerDialer dialer(bus);
        QStringList entries = dialer.PhonebookEntries();
        entries.sort();
        // Only profiles that make a line of their own: no wired or wireless network.
        QCOMPARE(entries, (QStringList{"Home DSL", "Mobile Dial-up", "Work VPN"}));
        // SetService keeps only names from the entry list: a wired profile's name and an unknown
        // name both leave Service empty.
        dialer.SetService(QStringLiteral("Mobile Dial-up"));
        QCOMPARE(dialer.Service(), QStringLiteral("Mobile Dial-up"));
        dialer.SetService(QStringLiteral("Office LAN"));
        QCOMPARE(dialer.Service(), QString());
        dialer.SetService(QStringLiteral("Old modem"));
        QCOMPARE(dialer.Service(), QString());
    }

    // Against the default mock, Dialling is true right after Dial, and once Connected arrives it
    // is false and no error has been reported.
    void dialThatSucceedsAndHangUp() {
        NetworkManagerDialer dialer(bus);
        QSignalSpy status(&dialer, &NetworkManagerDialer::StatusChange);
        QSignalSpy connected(&dialer, &NetworkManagerDialer::Connected);
        QSignalSpy errors(&dialer, &NetworkManagerDialer::RasError);
        QSignalSpy disconnected(&dialer, &NetworkManagerDialer::Disconnected);
        dialer.SetService(QStringLiteral("Mobile Dial-up"));
        dialer.Dial();
        QVERIFY(dialer.Dialling());
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(!dialer.Dialling());
        QCOMPARE(errors.size(), 0);
        // Only the first and last status texts are checked; those between them may vary.
        QCOMPARE(status.first().first().toString(), QStringLiteral("Initializing..."));
        QCOMPARE(status.last().first().toString(), QStringLiteral("Connected"));
        const QString active = dialer.ActiveConnection();
        QCOMPARE(activeConnections(), QStringList{active});
        // The active connection's Id ties it to the chosen profile.
        const QDBusMessage id = call(active, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                     {NM + QStringLiteral(".Connection.Active"), QStringLiteral("Id")});
        QCOMPARE(id.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Mobile Dial-up"));
        dialer.HangUp();
        QTRY_COMPARE(disconnected.size(), 1);
        QTRY_VERIFY(activeConnections().isEmpty());
    }

    // ActivateConnection fails, so the D-Bus error's message reaches RasError unchanged and
    // nothing is left active.
    void dialRefusedAtOnce() {
        setActivate(Refusing);
        NetworkManagerDialer dialer(bus);
        QSignalSpy errors(&dialer, &NetworkManagerDialer::RasError);
        QSignalSpy connected(&dialer, &NetworkManagerDialer::Connected);
        dialer.SetService(QStringLiteral("Home DSL"));
        dialer.Dial();
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("no carrier"));
        QCOMPARE(connected.size(), 0);
        QVERIFY(!dialer.Dialling());
        QVERIFY(activeConnections().isEmpty());
    }

    void dialThatFailsOnTheWay() {
        // Pending leaves the connection activating, and the test then sends its StateChanged
        // itself.
        setActivate(Pending);
        NetworkManagerDialer dialer(bus);
        QSignalSpy status(&dialer, &NetworkManagerDialer::StatusChange);
        QSignalSpy errors(&dialer, &NetworkManagerDialer::RasError);
        dialer.SetService(QStringLiteral("Mobile Dial-up"));
        dialer.Dial();
        // ActiveConnection is set only once the activation's reply has arrived, so the test waits
        // for it before using the path.
        QTRY_VERIFY(!dialer.ActiveConnection().isEmpty());
        QTRY_COMPARE(status.last().first().toString(), QStringLiteral("Dialing..."));
        const QString active = dialer.ActiveConnection();
        // The mock's EmitSignal sends StateChanged from that object with two unsigned values; the
        // error text the dialer must make of this pair follows.
        const QDBusMessage sent = call(active, Mock, QStringLiteral("EmitSignal"),
                                       {NM + QStringLiteral(".Connection.Active"), QStringLiteral("StateChanged"),
                                        QStringLiteral("uu"), QVariantList{4u, 9u}});
        QVERIFY2(sent.type() == QDBusMessage::ReplyMessage, qPrintable(sent.errorMessage()));
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("The connection failed: no secrets (password) were given"));
        QVERIFY(!dialer.Dialling());
        // After a failure on the way, the dialer clears the path.
        QCOMPARE(dialer.ActiveConnection(), QString());
    }

    // TimeOut is in seconds, as the expected text shows; the activation never leaves the pending
    // state, so the dialer must report the time-out and also take the connection down.
    void dialThatTimesOutIsAnErrorAndIsTakenDown() {
        setActivate(Pending);
        NetworkManagerDialer dialer(bus);
        dialer.TimeOut = 1;
        QSignalSpy errors(&dialer, &NetworkManagerDialer::RasError);
        dialer.SetService(QStringLiteral("Home DSL"));
        dialer.Dial();
        QTRY_VERIFY(!dialer.ActiveConnection().isEmpty());
        const QString active = dialer.ActiveConnection();
        QVERIFY(activeConnections().contains(active));
        // Waits up to 5 seconds, well above the 1-second time-out.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("The connection did not come up within 1 seconds"));
        QTRY_VERIFY(!activeConnections().contains(active));
    }

    // The dial-up cycle over the real dialer: the automatic dial comes up and is hung up after the check.
    void automaticDialThenHangUpAfterTheCheck() {
        // core::DialUp is driven over the real dialer, with Timer2 set to 5 ms so the QTRY waits
        // are not held up by its usual interval.
        NetworkManagerDialer dialer(bus);
        core::MainState state;
        state.POPRasEntry = QStringLiteral("Mobile Dial-up");
        state.POPRasDis = true;
        state.IntervalTicks = 300;
        core::DialUp dial(state, dialer);
        dial.Timer2->setInterval(5);
        QStringList ipDate;
        QStringList textDns;
        connect(&dial, &core::DialUp::IPDateChanged, this, [&](const QString& t) { ipDate << t; });
        connect(&dial, &core::DialUp::TextDNSChanged, this, [&](const QString& t) { textDns << t; });
        QSignalSpy connected(&dialer, &NetworkManagerDialer::Connected);
        dial.StartAutomaticDial();
        QTRY_COMPARE(connected.size(), 1);
        // The first IPDateChanged text is the entry name followed by ":Try 1".
        QCOMPARE(ipDate.value(0), QStringLiteral("Mobile Dial-up:Try 1"));
        QCOMPARE(textDns.last(), QStringLiteral("Connected"));
        // ZanSelfConnect is set after a dial the DialUp made itself, and it is cleared once
        // AfterCheck has hung up.
        QVERIFY(state.ZanSelfConnect);
        QCOMPARE(activeConnections().size(), 1);
        state.InAsyncNow = false; // the probe saw the address
        dial.AfterCheck();
        QTRY_VERIFY(activeConnections().isEmpty());
        QVERIFY(!state.ZanSelfConnect);
    }

    // With POPRasRetry 2 and Refusing, the first error leaves a retry pending while still in
    // async; after the second error the dialing ends with Countdown 0 and DialAttempts 3.
    void refusedDialsAreRetriedThenGivenUp() {
        setActivate(Refusing);
        NetworkManagerDialer dialer(bus);
        core::MainState state;
        state.POPRasEntry = QStringLiteral("Home DSL");
        state.POPRasRetry = 2;
        state.IntervalTicks = 300;
        core::DialUp dial(state, dialer);
        dial.Timer2->setInterval(5);
        QSignalSpy errors(&dialer, &NetworkManagerDialer::RasError);
        dial.StartAutomaticDial();
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY(state.RetryPending && state.InAsyncNow);
        // TickWhileDialling returns true here and starts the next dial.
        QVERIFY(dial.TickWhileDialling());
        QTRY_COMPARE(errors.size(), 2);
        QVERIFY(!state.InAsyncNow);
        QCOMPARE(state.Countdown, 0);
        QCOMPARE(state.DialAttempts, 3);
    }

    void hangUpLeavesOtherConnectionsAlone() {
        // A profile is activated directly on the mock, not through the dialer, so the dialer has
        // no active connection of its own.
        const QString profile = NMPath + QStringLiteral("/Settings/0");
        const QDBusMessage other = call(NMPath, NM, QStringLiteral("ActivateConnection"),
                                        {QVariant::fromValue(QDBusObjectPath(profile)),
                                         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
        QVERIFY2(other.type() == QDBusMessage::ReplyMessage, qPrintable(other.errorMessage()));
        NetworkManagerDialer dialer(bus);
        QSignalSpy disconnected(&dialer, &NetworkManagerDialer::Disconnected);
        // HangUp on a dialer that dialed nothing must leave the other connection active and emit
        // no Disconnected.
        dialer.HangUp();
        // A call on the same bus is answered only after whatever the hang-up sent before it.
        QCOMPARE(activeConnections().size(), 1);
        // Processing events lets any queued signal arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(disconnected.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerDialer)
#include "tst_networkmanagerdialer.moc"
