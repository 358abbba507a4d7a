// SPDX-License-Identifier: GPL-3.0-or-later
// The trace route window against real routers: the namespaces of trace-netns-up.sh, with two routers before
// the target, a silent third hop and a router that reports an address unreachable. Driven by clicks and keys.
#include "TraceRouteWindowDriver.h"
#include "TraceTopology.h"

#include <QSignalSpy>

using namespace utilities;

class TestTraceRouteWindowNetns : public QObject, TraceRouteWindowDriver {
    Q_OBJECT
    TraceTopology net;

    // Types the host and a time-out in seconds, and clicks Trace.
    static void trace(TForm23* form, const QString& host, const QString& seconds) {
        type(form->HostEdit, host);
        type(form->edtTimeout, seconds);
        QTest::mouseClick(form->btnTrace, Qt::LeftButton);
    }
    static QStringList column(TForm23* form, int c) {
        QStringList cells;
        for (int i = 0; i < form->lvTrace->topLevelItemCount(); ++i)
            cells << form->lvTrace->topLevelItem(i)->text(c);
        return cells;
    }

private slots:
    void initTestCase() {
        net = TraceTopology::FromEnvironment();
        QVERIFY2(net.Complete(), kNoTraceTopology);
    }
    void cleanup() {
        delete Form23;
        QCOMPARE(messages, QStringList());
    }

    void traces_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("maxHops");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("status");
        const QStringList all{net.Hop1, net.Hop2, net.Target};
        QTest::newRow("by address") << net.Target << 64 << all << net.Target + " resolved to " + net.Target
                                    << "Host reached...";
        QTest::newRow("by name") << net.TargetName << 64 << all << net.TargetName + " resolved to " + net.Target
                                 << "Host reached...";
        QTest::newRow("out of hops") << net.Target << 2 << QStringList{net.Hop1, net.Hop2}
                                     << net.Target + " resolved to " + net.Target
                                     << "Maximum number of hops reached (2)";
        QTest::newRow("silent third hop") << net.Silent << 64 << QStringList{net.Hop1, net.Hop2} << ""
                                          << "Cannot Trace host (" + net.Silent + ") : Request timed out";
        QTest::newRow("unreachable") << net.Unreachable << 64 << QStringList{net.Hop1} << ""
                                     << "Cannot Trace host (" + net.Unreachable + ") : Destination host unreachable";
    }
    void traces() {
        QFETCH(QString, host);
        QFETCH(int, maxHops);
        QFETCH(QStringList, addresses);
        QFETCH(QString, progress);
        QFETCH(QString, status);
        QPointer<TForm23> form = open();
        form->Trace->MaxHops = maxHops;
        QSignalSpy ended(form.data(), &TForm23::TraceEnded);
        trace(form, host, QStringLiteral("1"));
        QVERIFY(!form->btnTrace->isEnabled());
        // A click on the disabled button starts nothing.
        QTest::mouseClick(form->btnTrace, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(column(form, 1), addresses);
        QStringList hops;
        for (int hop = 1; hop <= addresses.size(); ++hop)
            hops << QString::number(hop);
        QCOMPARE(column(form, 0), hops);
        for (const QString& time : column(form, 3))
            QVERIFY2(time.endsWith(QStringLiteral("ms")) && time.chopped(2).toInt() >= 0, qPrintable(time));
        QCOMPARE(form->lblTracing->text(), progress);
        QCOMPARE(form->StatusBar1->currentMessage(), status);
        QVERIFY(form->btnTrace->isEnabled());
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    // The names come from the resolver afterwards; r1 has one, r2 none.
    void hostNames() {
        QPointer<TForm23> form = open();
        QSignalSpy ended(form.data(), &TForm23::TraceEnded);
        trace(form, net.Target, QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QTRY_COMPARE(column(form, 2), (QStringList{net.Hop1Name, QString(), net.TargetName}));
    }

    // Cancel while the silent hop is awaited: the trace ends as cancelled, not timed out; the rows stay.
    void cancelDuringTheSilentHop() {
        QPointer<TForm23> form = open();
        QSignalSpy ended(form.data(), &TForm23::TraceEnded);
        trace(form, net.Silent, QStringLiteral("2"));
        QTRY_COMPARE(form->lvTrace->topLevelItemCount(), 2);
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
        QCOMPARE(form->StatusBar1->currentMessage(), QStringLiteral("Trace Cancelled"));
        QCOMPARE(column(form, 1), (QStringList{net.Hop1, net.Hop2}));
        QVERIFY(form->lblTracing->text().isEmpty());
        QVERIFY(form->btnTrace->isEnabled());
    }

    // Close while a probe is out releases the window; the probe's time-out then finds nothing to call.
    void closeDuringTheSilentHop() {
        QPointer<TForm23> form = open();
        trace(form, net.Silent, QStringLiteral("1"));
        QTRY_COMPARE(form->lvTrace->topLevelItemCount(), 2);
        QVERIFY(form->Tracing());
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form23 == nullptr);
        QTest::qWait(1500);
    }
};

QTEST_MAIN(TestTraceRouteWindowNetns)
#include "tst_traceroutewindow_netns.moc"
