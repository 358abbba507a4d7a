// SPDX-License-Identifier: GPL-3.0-or-later
// The trace route window on loopback: the steps of a trace to a host one hop away, refusals and a name that
// does not resolve. (Routes of several hops need network namespaces of their own.)
#include "TraceRouteWindowDriver.h"

#include <QSignalSpy>

using namespace utilities;

// open, type and messages come from TraceRouteWindowDriver. Each test opens its own window;
// cleanup deletes any window that is still open.
class TestTraceRouteWindow : public QObject, TraceRouteWindowDriver {
    Q_OBJECT

    static void trace(TForm23* form) { QTest::mouseClick(form->btnTrace, Qt::LeftButton); }
    // Reads the four column texts of top-level item i; that item must exist.
    static QStringList row(TForm23* form, int i) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << form->lvTrace->topLevelItem(i)->text(c);
        return cells;
    }

private slots:
    // Clears the messages collected by the previous test.
    void init() { messages.clear(); }
    // Deletes whatever window the global Form23 still points at, for tests that end without
    // closing it.
    void cleanup() { delete Form23; }

    void aDottedAddressOneHopAway() {
        QPointer<TForm23> form = open();
        type(form->HostEdit, QStringLiteral("127.0.0.1"));
        QSignalSpy ended(form.data(), &TForm23::TraceEnded);
        trace(form);
        // The trace button is disabled while a trace runs and enabled again once TraceEnded fires.
        QVERIFY(!form->btnTrace->isEnabled());
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(form->StatusBar1->currentMessage(), QStringLiteral("Host reached..."));
        QCOMPARE(form->lblTracing->text(), QStringLiteral("127.0.0.1 resolved to 127.0.0.1"));
        // Loopback is one hop, so one row: hop 1, the address, the reverse name in column 2 and a
        // time in milliseconds in column 3.
        QCOMPARE(form->lvTrace->topLevelItemCount(), 1);
        const QStringList cells = row(form, 0);
        QCOMPARE(cells.at(0), QStringLiteral("1"));
        QCOMPARE(cells.at(1), QStringLiteral("127.0.0.1"));
        QVERIFY(cells.at(3).endsWith(QStringLiteral("ms")));
        QVERIFY(form->btnTrace->isEnabled());
        // The reverse name comes afterwards, from the resolver's thread.
        QTRY_VERIFY(!form->lvTrace->topLevelItem(0)->text(2).isEmpty());
    }

    void badSizesAndTimeOutsAreRefused_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("message");
        // Sizes are accepted from 0 to 65000 bytes and time-outs from 1 to 3600 seconds. An empty
        // time-out is quoted as ''.
        QTest::newRow("size not a number") << "5x"
                                           << "10"
                                           << "'5x' is not a size from 0 to 65000 bytes";
        QTest::newRow("size too big") << "70000"
                                      << "10"
                                      << "'70000' is not a size from 0 to 65000 bytes";
        QTest::newRow("time-out 0") << "56"
                                    << "0"
                                    << "'0' is not a time-out from 1 to 3600 seconds";
        QTest::newRow("time-out empty") << "56"
                                        << ""
                                        << "'' is not a time-out from 1 to 3600 seconds";
    }
    void badSizesAndTimeOutsAreRefused() {
        QFETCH(QString, size);
        QFETCH(QString, timeout);
        QFETCH(QString, message);
        QPointer<TForm23> form = open();
        type(form->HostEdit, QStringLiteral("127.0.0.1"));
        type(form->edtSize, size);
        type(form->edtTimeout, timeout);
        trace(form);
        // Refused settings stop the trace before it starts: one message, no trace, the button
        // still enabled and no rows.
        QCOMPARE(messages, QStringList{message});
        QVERIFY(!form->Tracing());
        QVERIFY(form->btnTrace->isEnabled());
        QCOMPARE(form->lvTrace->topLevelItemCount(), 0);
    }

    void aNameThatDoesNotResolve() {
        QPointer<TForm23> form = open();
        type(form->HostEdit, QStringLiteral("no-such-host.invalid"));
        QSignalSpy ended(form.data(), &TForm23::TraceEnded);
        trace(form);
        QCOMPARE(form->lblTracing->text(), QStringLiteral("Searching..."));
        QCOMPARE(form->StatusBar1->currentMessage(), QStringLiteral("Starting Trace"));
        // Resolver failure can take a long time, hence the 30-second wait for TraceEnded.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(form->StatusBar1->currentMessage(), QStringLiteral("no-such-host.invalid not found, error #11001"));
        // On failure the "Searching..." label is cleared.
        QVERIFY(form->lblTracing->text().isEmpty());
    }

    void closingDuringATraceReleasesTheWindow() {
        QPointer<TForm23> form = open();
        type(form->HostEdit, QStringLiteral("127.0.0.1"));
        trace(form);
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        QTRY_VERIFY(form.isNull());
        // Closing during a trace deletes the window and resets the global Form23 to null.
        QVERIFY(Form23 == nullptr);
    }
};

QTEST_MAIN(TestTraceRouteWindow)
#include "tst_traceroutewindow.moc"
