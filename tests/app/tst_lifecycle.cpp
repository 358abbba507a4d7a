// SPDX-License-Identifier: GPL-3.0-or-later
// How Mervo ends: not when its last visible window closes (it lives in the tray), and always through EndMervo.
#include "MainFormFakes.h"
#include "app/Openers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace mainwindow;

namespace {
struct Rig {
    QTemporaryDir dir;
    Doubles doubles;
    std::unique_ptr<TMainForm> form;

    Rig() {
        QDir(dir.path()).mkpath(QStringLiteral("Sounds"));
        QDir(dir.path()).mkpath(QStringLiteral("MsAgent/Chars"));
        form = std::make_unique<TMainForm>(dir.path() + u'/', doubles.services());
        app::GiveOpeners(*form);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("main window not exposed");
    }
    QByteArray ini() const {
        QFile file(dir.filePath(QStringLiteral("Mervo.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QWidget* shownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Runs the application's own loop, as the program does, with the given steps queued in it; then ends it with 7
// unless something ended it first (a quit gives 0).
int runApplication(std::function<void()> steps) {
    QTimer::singleShot(0, qApp, [steps] {
        steps();
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(7); });
    });
    return QApplication::exec();
}
} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void closingTheLastWindowKeepsMervo_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("accounts") << "Accountssetup1"
                                  << "Accounts Setup";
        QTest::newRow("main setup") << "MainSetUp1"
                                    << "Mervo Main Setup";
        QTest::newRow("read mails") << "Readmails1"
                                    << "Read mails content";
    }
    void closingTheLastWindowKeepsMervo() {
        QFETCH(QString, item);
        QFETCH(QString, title);
        Rig rig;
        // Hidden to the tray (offscreen has no tray, where "Hide Mervo" would minimize instead).
        rig.form->hide();
        clickMenuItem(rig.form->PopupMenu1, rig.form->findChild<QAction*>(item));
        QTRY_VERIFY(shownWindow(title));
        QPointer<QWidget> window = shownWindow(title);
        QCOMPARE(runApplication([window] { window->close(); }), 7);
        QVERIFY(!window);
    }

    void endingTheApplicationRunsEndMervo_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("main window shown") << false;
        QTest::newRow("main window hidden") << true;
    }
    // As at the session's end: the application's loop ends without "Exit".
    void endingTheApplicationRunsEndMervo() {
        QFETCH(bool, hidden);
        Rig rig;
        rig.form->TransparencyValue = 30;
        rig.form->setVisible(!hidden);
        QCOMPARE(runApplication([] { QCoreApplication::exit(7); }), 7);
        QVERIFY(!rig.form->Timer1->isActive());
        QVERIFY(rig.ini().contains("TransParency=30"));
    }
};

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
