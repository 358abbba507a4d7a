// The main window headless: labels, the running clock, the transparency on the first tick, shutdown.
#include "mainwindow/MainForm.h"
#include "platform/NetworkProbe.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using namespace mainwindow;

namespace {
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void showsLabelsAndRunsTheClock() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nSecDisplay=0\nTop=30\nLeft=40\n");
        TMainForm form(dir.path() + u'/');
        QCOMPARE(MainForm, &form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Mervo"));
        QCOMPARE(form.pos(), QPoint(40, 30));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 1000);
        for (const char* name : {"IPTime", "TextDNS", "TextMsgCount", "IPDate"})
            QVERIFY2(form.findChild<widgets::TOrganicShapeLabel*>(QLatin1String(name)), name);
        // Placing the skin asks for the machine's address; without one the label shows the loopback address.
        const QString address = platform::GetLocalAddress();
        QCOMPARE(form.TextDNS->text(), address.isEmpty() ? QStringLiteral("127.0.0.1") : address);
        QCOMPARE(form.TextMsgCount->text(), QStringLiteral("0 Msgs"));
        QCOMPARE(form.IPDate->text(), form.DateText);
        QCOMPARE(form.Countdown, form.IntervalTicks - 2);

        const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$"));
        QVERIFY2(clock.match(form.IPTime->text()).hasMatch(), qPrintable(form.IPTime->text()));
        // The seconds move on by themselves: the tick keeps the label current.
        const QString first = form.IPTime->text();
        QTRY_VERIFY_WITH_TIMEOUT(form.IPTime->text() != first, 3000);
        QVERIFY(clock.match(form.IPTime->text()).hasMatch());
        QCOMPARE(form.IPTime->text().section(u':', 0, 1), QTime::currentTime().toString(QStringLiteral("h:mm")));
    }

    void firstTickAppliesStoredTransparency() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nTransparency=40\n");
        TMainForm form(dir.path() + u'/');
        form.show();
        QCOMPARE(form.TransparencyPercent(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(form.TransparencyPercent(), 40, 3000);
    }

    void closingSavesPlaceAndTransparencyOnly() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Mervo.ini"));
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
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), "[Main]\nStartMinimized=1\n");
        TMainForm form(dir.path() + u'/');
        form.show();
        QVERIFY(form.isMinimized());
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
