// SPDX-License-Identifier: GPL-3.0-or-later
// Ticking the spoken notification in the main setup window shows the modal note about speech engines.
#include "appearance/AgentInfoWindow.h"
#include "platform/FakeDialer.h"
#include "setup/MainSetupWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "WindowKeys.h"

using namespace appearance;

class TestAgentInfo : public QObject {
    Q_OBJECT

private slots:
    // The setup window's own default opens the note modally; its link goes to the speech packages page
    // and to nothing else.
    void tickingTheCharacterShowsTheNoteModally() {
        QTemporaryDir dir;
        qputenv("HOME", dir.path().toUtf8());
        core::MainState state;
        state.AppDir = dir.path() + u'/';
        QTimer timer1;
        platform::FakeDialer dialer;
        auto* setupWindow = new setup::TForm2(state, &timer1, nullptr, &dialer);
        // No sounds or characters in this folder: the window says so, which is not this test's business.
        QStringList messages;
        setupWindow->ShowMessage = [&messages](QWidget*, const QString& text) {
            messages << text;
        };
        setupWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(setupWindow));
        setupWindow->PageControl1->setCurrentIndex(1);

        QString caption;
        bool modal = false;
        QList<QUrl> opened;
        QTimer::singleShot(0, this, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            auto* note = qobject_cast<TForm18*>(shown);
            if (!note) {
                // Some other box: closed so that the test fails on the comparisons instead of hanging.
                if (shown)
                    shown->close();
                return;
            }
            caption = note->windowTitle();
            modal = note->isModal();
            note->OpenUrl = [&opened](const QUrl& url) {
                opened << url;
                return true;
            };
            QTest::mouseClick(note->ShellLink1, Qt::LeftButton, {}, QPoint(4, note->ShellLink1->height() / 2));
            note->close();
        });
        QVERIFY(!setupWindow->CheckBox8->isChecked());
        windowkeys::toggle(setupWindow->CheckBox8);
        QCOMPARE(caption, QStringLiteral("Informations about using the talking character"));
        QVERIFY(modal);
        QCOMPARE(opened, QList<QUrl>{TForm18::DownloadPage()});
        QVERIFY(setupWindow->CheckBox8->isChecked());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        delete setupWindow;
    }
};

QTEST_MAIN(TestAgentInfo)
#include "tst_agentinfo.moc"
