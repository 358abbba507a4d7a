// SPDX-License-Identifier: GPL-3.0-or-later
// The main window headless: labels, the running clock, the transparency on the first tick, shutdown.
#include "MainFormFakes.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using namespace mainwindow;
using testsupport::readFile;
using testsupport::writeFile;

// Each test builds its own TMainForm over a temporary folder whose Mervo.ini is written first, so
// every setting the window reads at construction or on its first tick comes from that file.
class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void showsLabelsAndRunsTheClock_data() {
        QTest::addColumn<QString>("probed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an address") << "192.168.7.7"
                                    << "192.168.7.7";
        // Without one the label shows the loopback address.
        QTest::newRow("no address") << ""
                                    << "127.0.0.1";
        // A single space is treated like the empty string: the label falls back to the loopback
        // address, as it does for the row above.
        QTest::newRow("blank") << " "
                               << "127.0.0.1";
    }
    void showsLabelsAndRunsTheClock() {
        QFETCH(QString, probed);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        // Left gives the x and Top gives the y of the window's place, so Top=30 and Left=40 come
        // back as QPoint(40, 30) below.
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nSecDisplay=0\nTop=30\nLeft=40\n");
        MainServices services;
        // Only the address probe is replaced; every other service is left as MainServices holds it
        // by default.
        auto probe = std::make_unique<FakeProbe>();
        probe->address = probed;
        services.Probe = std::move(probe);
        TMainForm form(dir.path() + u'/', std::move(services));
        // Constructing the window also sets the global MainForm pointer to it, which other parts
        // of the program reach the window through.
        QCOMPARE(MainForm, &form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Mervo"));
        QCOMPARE(form.pos(), QPoint(40, 30));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 1000);
        for (const char* name : {"IPTime", "TextDNS", "TextMsgCount", "IPDate"})
            QVERIFY2(form.findChild<widgets::TOrganicShapeLabel*>(QLatin1String(name)), name);
        // Placing the skin asks the probe for the machine's address.
        QCOMPARE(form.TextDNS->text(), shown);
        // No account yet: a count of 0 would read as an empty mailbox.
        QCOMPARE(form.TextMsgCount->text(), QStringLiteral("No account yet"));
        QCOMPARE(form.IPDate->text(), form.DateText);
        // Right after the window is shown, the check countdown stands two ticks short of the full
        // interval.
        QCOMPARE(form.Countdown, form.IntervalTicks - 2);

        const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$"));
        QVERIFY2(clock.match(form.IPTime->text()).hasMatch(), qPrintable(form.IPTime->text()));
        // The seconds move on by themselves: the tick keeps the label current.
        const QString first = form.IPTime->text();
        // The timer fires every 1000 ms, so within the 3 s allowed at least one tick must have
        // rewritten the seconds.
        QTRY_VERIFY_WITH_TIMEOUT(form.IPTime->text() != first, 3000);
        QVERIFY(clock.match(form.IPTime->text()).hasMatch());
        QCOMPARE(form.IPTime->text().section(u':', 0, 1), QTime::currentTime().toString(QStringLiteral("h:mm")));
    }

    void firstTickAppliesStoredTransparency() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nTransparency=40\n");
        TMainForm form(dir.path() + u'/');
        form.show();
        // Before the first tick the window is at 1 percent whatever the file says; the stored
        // value of 40 is applied only once the timer has fired.
        QCOMPARE(form.TransparencyPercent(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(form.TransparencyPercent(), 40, 3000);
    }

    void closingSavesPlaceAndTransparencyOnly() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Mervo.ini"));
        // A close writes Top and Left from the window's new place, so move(55, 66) gives Top=66
        // and Left=55. It adds TransParency to [Main] and leaves Skin and the whole [IPPop]
        // section as they were. The timer is also stopped.
        writeFile(ini, "[Main]\nSkin=Default\nTop=0\nLeft=0\n[IPPop]\nPopTimer=9\n");
        TMainForm form(dir.path() + u'/');
        form.show();
        form.move(55, 66);
        form.TransparencyValue = 20;
        form.close();
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(readFile(ini), QByteArray("[Main]\nSkin=Default\nTop=66\nLeft=55\nTransParency=20\n"
                                           "[IPPop]\nPopTimer=9\n"));
    }

    void startMinimized() {
        QTemporaryDir dir;
        // With StartMinimized=1, the first show() leaves the window minimized, not in its normal
        // state.
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nStartMinimized=1\n");
        TMainForm form(dir.path() + u'/');
        form.show();
        QVERIFY(form.isMinimized());
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
