// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client window driven by real clicks and keys against the private FTP server of tests/ftp's fixture:
// connect, browse by double-click, get and put byte for byte with progress, failures, cancel, disconnect.
#include "../ftp/FtpPeer.h"
#include "../ftp/ScriptedFtpServer.h"
#include "../setup/WindowKeys.h"
#include "TestSupport.h"
#include "utilities/FtpClientWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

using namespace utilities;
using testsupport::readFile;
using testsupport::writeFile;

// Drives the FTP window with clicks and keys. It runs against the FtpPeer fixture, a server that
// owns User, Password, Home and Port, and against ScriptedFtpServer for crafted listings. The
// members live for the whole run, so files written into local by one test are still there for the
// later ones, and the tests run in declaration order.
class TestFtpClientWindow : public QObject {
    Q_OBJECT
    FtpPeer peer;
    // Becomes state.AppDir, so bookmark and options files are read from and written to this
    // temporary folder.
    QTemporaryDir appDir;
    // The folder shown in the local pane. It is shared by every test in the class, so its contents
    // grow from test to test.
    QTemporaryDir local;
    core::MainState state;
    QStringList messages;

    // ShowMessage is replaced so message boxes are recorded instead of blocking. The window must
    // be exposed before mouse clicks at positions can reach it. Tests hold the result in a
    // QPointer, so they can see when the window deletes itself.
    QPointer<TForm19> open() {
        auto* form = new TForm19(state);
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("the FTP window was not exposed");
        return form;
    }
    // Typing goes through the shared helper used by other window tests.
    static void type(QLineEdit* field, const QString& text) { windowkeys::typeInto(field, text); }
    // Clicks the toolbar button of the action rather than calling trigger(), so a disabled action
    // ignores the click as it would for a user.
    static void trigger(TForm19* form, QAction* action) {
        QWidget* button = form->ToolBar1->widgetForAction(action);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Runs one command to its end.
    static bool waitDone(TForm19* form, const std::function<void()>& command) {
        // The spy is made before the command, so a signal sent while the command is still running
        // is counted. The count check covers the case where wait() returns false because the
        // signal came before waiting began.
        QSignalSpy done(form, &TForm19::OperationDone);
        command();
        return done.wait(20000) || done.count() > 0;
    }
    // The user is always the fixture's user name, even against the scripted server. Only the port
    // and password vary.
    void connectTo(TForm19* form, quint16 port, const QString& password) {
        type(form->edtHost, QStringLiteral("127.0.0.1"));
        type(form->edtUser, peer.User);
        type(form->edtPassword, password);
        type(form->edtPort, QString::number(port));
        // A failed QVERIFY here returns from this helper only, so the calling test goes on and
        // fails at its next check.
        QVERIFY(waitDone(form, [&] { trigger(form, form->actConnectToSite); }));
    }
    static QTreeWidgetItem* row(QTreeWidget* list, const QString& name) {
        // Rows match on the exact name in the first column.
        const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Where the row shows, scrolled into view first.
    static QPoint place(QTreeWidget* list, const QString& name) {
        QTreeWidgetItem* item = row(list, name);
        // (-1, -1) means no such row. Callers test y() to report the missing name.
        if (!item)
            return {-1, -1};
        // A row outside the viewport has a rectangle beyond the visible area, and a click there
        // would miss, so the row is scrolled into view first.
        list->scrollToItem(item);
        return list->visualItemRect(item).center();
    }
    // A double-click that runs an FTP operation, waited for to its end.
    static void doubleClick(TForm19* form, QTreeWidget* list, const QString& name) {
        const QPoint at = place(list, name);
        QVERIFY2(at.y() >= 0, qPrintable(name));
        // The single click makes the row current before the double-click, as a user's click pair
        // would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(waitDone(form, [&] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at); }));
    }
    static void select(QTreeWidget* list, const QString& name) {
        const QPoint at = place(list, name);
        QVERIFY2(at.y() >= 0, qPrintable(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    static QStringList names(QTreeWidget* list) {
        // Names are kept in display order, so comparisons with a list also check sorting.
        QStringList found;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            found << list->topLevelItem(i)->text(0);
        return found;
    }
    static QStringList log(TForm19* form) { return form->memStatus->toPlainText().split(u'\n'); }
    // Each test works in its own folder under the fixture's incoming folder, created on disk
    // directly, so root and pub listings stay as other tests expect.
    QString ownFolder(const char* name) {
        const QString path = peer.Home + QStringLiteral("/incoming/window-") + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase() {
        // A port of 0 means the fixture server was not started.
        QVERIFY2(peer.Port != 0, "the FTP server fixture did not run");
        // The trailing slash is needed because file names are appended directly to AppDir.
        state.AppDir = appDir.path() + u'/';
    }
    void init() { messages.clear(); }
    // Form19 is the window's global pointer. After a test whose window closed itself it is already
    // null.
    void cleanup() { delete Form19; }

    void startsAtHomeNotConnected() {
        QPointer<TForm19> form = open();
        QCOMPARE(form->windowTitle(), QStringLiteral("ZanFTP"));
        QCOMPARE(form->LocalDir(), QDir::homePath());
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/"));
        QCOMPARE(form->stbPanel0->text(), QStringLiteral("Ready"));
        QCOMPARE(form->edtPort->text(), QStringLiteral("21"));
        QVERIFY(form->actConnectToSite->isEnabled());
        for (QAction* off : {form->actDisconnect, form->actRefreshRemote, form->actGetFile, form->actPutFile,
                             form->actCDUPRemote, form->actCancel})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
    }

    void localPaneBrowsesUpToTheTop() {
        // 1536 bytes is 1536 / 1024 = 1.50 KB, and 1023 bytes stays below the 1024-byte step, so
        // it shows in bytes.
        QDir(local.path()).mkpath(QStringLiteral("b folder/inner"));
        writeFile(local.filePath(QStringLiteral("a.txt")), QByteArray(1536, 'a'));
        writeFile(local.filePath(QStringLiteral("B.txt")), "b");
        writeFile(local.filePath(QStringLiteral("c.txt")), QByteArray(1023, 'c'));
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        // Folders come first, then files in case-insensitive order (a, B, c). This exact list
        // holds only because no earlier test has written into local yet.
        QCOMPARE(names(form->lvLocal), QStringList({"b folder", "a.txt", "B.txt", "c.txt"}));
        QCOMPARE(row(form->lvLocal, QStringLiteral("a.txt"))->text(1), QStringLiteral("1.50KB"));
        QCOMPARE(row(form->lvLocal, QStringLiteral("c.txt"))->text(1), QStringLiteral("1023 bytes"));
        QCOMPARE(row(form->lvLocal, QStringLiteral("b folder"))->text(1), QString());
        QVERIFY(!row(form->lvLocal, QStringLiteral("a.txt"))->text(2).isEmpty());
        select(form->lvLocal, QStringLiteral("b folder"));
        // Local browsing is not a network operation, so the new folder is checked right away, with
        // no wait for OperationDone.
        QTest::mouseDClick(form->lvLocal->viewport(), Qt::LeftButton, {},
                           place(form->lvLocal, QStringLiteral("b folder")));
        QCOMPARE(form->LocalDir(), local.path() + QStringLiteral("/b folder"));
        QCOMPARE(names(form->lvLocal), QStringList{"inner"});
        QTest::mouseClick(form->btnCDUPLocal, Qt::LeftButton);
        QCOMPARE(form->LocalDir(), local.path());
        // The loop ends at the root, where going up is switched off.
        while (form->LocalDir() != u"/")
            QTest::mouseClick(form->btnCDUPLocal, Qt::LeftButton);
        QVERIFY(!form->actCDUPLocal->isEnabled());
        // Put needs a connection even for a file.
        select(form->lvLocal, names(form->lvLocal).last());
        QVERIFY(!form->actPutFile->isEnabled());
    }

    void connectBrowseGetAndPut() {
        const QString folder = ownFolder("roundtrip");
        // 2 MiB plus 5 bytes, so the transfer ends in a short final chunk. The status still rounds
        // to "2.00MB", since 2097157 / 1048576 ≈ 2.000005.
        QByteArray content(2 * 1024 * 1024 + 5, Qt::Uninitialized);
        // The byte pattern varies along the file, so a dropped, doubled or shifted block makes the
        // comparison fail.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 7919) >> 3);
        writeFile(local.filePath(QStringLiteral("put.bin")), content);
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        connectTo(form, peer.Port, peer.Password);
        QVERIFY2(log(form).contains(QStringLiteral("230 Login successful.")),
                 qPrintable(form->memStatus->toPlainText()));
        QVERIFY(log(form).contains(QStringLiteral("Connected to 127.0.0.1")));
        QCOMPARE(form->stbPanel0->text(), QStringLiteral("Connected to 127.0.0.1"));
        QVERIFY(!form->actConnectToSite->isEnabled());
        QVERIFY(form->actDisconnect->isEnabled());
        // The fixture's root lists its folders before its file.
        QCOMPARE(names(form->lvRemote), QStringList({"incoming", "pub", "readme.txt"}));

        doubleClick(form, form->lvRemote, QStringLiteral("pub"));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/pub"));
        QVERIFY(form->actCDUPRemote->isEnabled());
        QCOMPARE(names(form->lvRemote),
                 QStringList({"Another folder", "x", "blob.bin", "one-byte.bin", "size-1023.bin", "size-1024.bin"}));
        // These two files sit either side of the 1024-byte step between "bytes" and "KB".
        QCOMPARE(row(form->lvRemote, QStringLiteral("size-1023.bin"))->text(1), QStringLiteral("1023 bytes"));
        QCOMPARE(row(form->lvRemote, QStringLiteral("size-1024.bin"))->text(1), QStringLiteral("1.00KB"));
        doubleClick(form, form->lvRemote, QStringLiteral("x"));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/pub/x"));
        // The remote up button runs a server command, so it is waited for, unlike the local one.
        QVERIFY(waitDone(form, [&] { QTest::mouseClick(form->btnCDUPRemote, Qt::LeftButton); }));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/pub"));

        // Get by double-click on a file, with the bar going to 100 %.
        QList<int> bar;
        connect(form->pbMain, &QProgressBar::valueChanged, this, [&bar](int value) { bar << value; });
        // blob.bin is not in the local folder yet, so the row checked after the get proves the
        // download both created the file and refreshed the list.
        QVERIFY(!row(form->lvLocal, QStringLiteral("blob.bin")));
        doubleClick(form, form->lvRemote, QStringLiteral("blob.bin"));
        // The download is compared byte for byte with the file on the server's disk.
        QCOMPARE(readFile(local.filePath(QStringLiteral("blob.bin"))),
                 readFile(peer.Home + QStringLiteral("/pub/blob.bin")));
        QVERIFY(bar.contains(100));
        QVERIFY(log(form).contains(QStringLiteral("Getting blob.bin")));
        // Done: said with the size, the bar back at rest and the file in the local list.
        const QString got =
            QStringLiteral("Downloaded blob.bin (%1)")
                .arg(ftp::FormatFileSize(QFileInfo(peer.Home + QStringLiteral("/pub/blob.bin")).size()));
        QCOMPARE(form->stbPanel0->text(), got);
        QVERIFY(log(form).contains(got));
        // After a finished transfer the bar returns to 0, even though it passed through 100.
        QCOMPARE(form->pbMain->value(), 0);
        QVERIFY(row(form->lvLocal, QStringLiteral("blob.bin")));

        // Put into a folder of its own on the server.
        QVERIFY(waitDone(form, [&] { form->ChangeRemoteDir(QStringLiteral("/incoming/window-roundtrip")); }));
        // The local folder is re-read, so put.bin can be selected.
        form->ChangeLocalDir(local.path());
        select(form->lvLocal, QStringLiteral("put.bin"));
        QVERIFY(form->actPutFile->isEnabled());
        bar.clear();
        QVERIFY(waitDone(form, [&] { trigger(form, form->actPutFile); }));
        // The upload is read back from the server's disk.
        QCOMPARE(readFile(folder + QStringLiteral("/put.bin")), content);
        QVERIFY(bar.contains(100));
        QVERIFY(log(form).contains(QStringLiteral("Uploading put.bin")));
        QCOMPARE(form->stbPanel0->text(), QStringLiteral("Uploaded put.bin (2.00MB)"));
        QCOMPARE(form->pbMain->value(), 0);
        QVERIFY(row(form->lvRemote, QStringLiteral("put.bin")));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/incoming/window-roundtrip"));
        // Nothing in the round trip raised a message box.
        QCOMPARE(messages, QStringList());

        // Disconnecting clears the remote list, puts the path back to / and turns the server
        // commands off.
        QVERIFY(waitDone(form, [&] { trigger(form, form->actDisconnect); }));
        QVERIFY(log(form).contains(QStringLiteral("Disconnected from 127.0.0.1")));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/"));
        QCOMPARE(form->lvRemote->topLevelItemCount(), 0);
        QVERIFY(form->actConnectToSite->isEnabled());
        QVERIFY(!form->actDisconnect->isEnabled());
        QVERIFY(!form->actRefreshRemote->isEnabled());
        QVERIFY(!form->actCDUPRemote->isEnabled());
        QCOMPARE(form->stbPanel0->text(), QStringLiteral("No connection"));
    }

    void vanishedRemoteFileIsLogged() {
        const QString folder = ownFolder("vanish");
        writeFile(folder + QStringLiteral("/soon-gone.txt"), "here for now");
        writeFile(local.filePath(QStringLiteral("soon-gone.txt")), "the old local copy");
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        connectTo(form, peer.Port, peer.Password);
        QVERIFY(waitDone(form, [&] { form->ChangeRemoteDir(QStringLiteral("/incoming/window-vanish")); }));
        select(form->lvRemote, QStringLiteral("soon-gone.txt"));
        QVERIFY(form->actGetFile->isEnabled());
        // The file is deleted after the listing shows it, so the get reaches the server and meets
        // a 550 reply.
        QFile::remove(folder + QStringLiteral("/soon-gone.txt"));
        QVERIFY(waitDone(form, [&] { trigger(form, form->actGetFile); }));
        const QStringList lines = log(form);
        // The last three log lines are, in order: the attempt, the window's own error naming both
        // paths, and the server's reply.
        QCOMPARE(lines.mid(lines.size() - 3),
                 QStringList({"Getting soon-gone.txt",
                              QStringLiteral("Error getting /incoming/window-vanish/soon-gone.txt to %1/soon-gone.txt: "
                                             "remote file not found")
                                  .arg(local.path()),
                              "550 /incoming/window-vanish/soon-gone.txt is not retrievable."}));
        // A failed download leaves the existing local file as it was.
        QCOMPARE(readFile(local.filePath(QStringLiteral("soon-gone.txt"))), QByteArray("the old local copy"));
    }

    // "server" in the port column stands for the fixture's own port, filled in when the port field
    // is typed.
    void connectFailures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("goodPassword");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unresolvable host") << "no-such-host.invalid"
                                           << "server" << true << "Unable to resolve host name 'no-such-host.invalid'";
        QTest::newRow("wrong password") << "127.0.0.1"
                                        << "server" << false << "Bad password connecting to 127.0.0.1";
        QTest::newRow("letters in the port: 21, where nobody listens")
            << "127.0.0.1"
            << "abc" << true << "Unable to connect to 127.0.0.1 port 21: connection refused";
        QTest::newRow("blank port: 21") << "127.0.0.1"
                                        << "" << true << "Unable to connect to 127.0.0.1 port 21: connection refused";
    }
    void connectFailures() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, goodPassword);
        QPointer<TForm19> form = open();
        type(form->edtHost, host);
        type(form->edtUser, peer.User);
        type(form->edtPassword, goodPassword ? peer.Password : QStringLiteral("wrong"));
        type(form->edtPort, port == u"server" ? QString::number(peer.Port) : port);
        // The bar as an earlier transfer may have left it.
        form->pbMain->setValue(37);
        // Enter in the host field connects as the Connect command does.
        QVERIFY(waitDone(form, [&] { QTest::keyClick(form->edtPassword, Qt::Key_Return); }));
        // The reason for the failure is the last line written to the log.
        QTEST(log(form).last(), "logged");
        QVERIFY(form->actConnectToSite->isEnabled());
        QVERIFY(!form->actDisconnect->isEnabled());
        QCOMPARE(form->lvRemote->topLevelItemCount(), 0);
        QCOMPARE(form->pbMain->value(), 0);
    }

    void startingSizeShowsTenRowsAndAWholePort() {
        // Two-digit numbers make the names sort in numeric order.
        for (int i = 0; i < 15; ++i)
            writeFile(local.filePath(QStringLiteral("row-%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "r");
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        // The list lays its rows out from the event loop, so the count is read once it has.
        const auto wholeRows = [&form] {
            int whole = 0;
            for (int i = 0; i < form->lvLocal->topLevelItemCount(); ++i) {
                // Rows count by height: a row wider than the list scrolls sideways and is still in view.
                const QRect row = form->lvLocal->visualItemRect(form->lvLocal->topLevelItem(i));
                // A row counts only when both its top and bottom lie inside the viewport; the bool
                // adds 0 or 1.
                whole += row.top() >= 0 && row.bottom() < form->lvLocal->viewport()->height();
            }
            return whole;
        };
        // QTRY is used because the rows are laid out from the event loop.
        QTRY_VERIFY2(wholeRows() >= 10, qPrintable(QString::number(wholeRows())));
        type(form->edtPort, QStringLiteral("65535"));
        QTest::keyClick(form->edtPort, Qt::Key_End);
        // With the cursor at the end, the first digit is still in view: nothing scrolled out.
        QCOMPARE(form->edtPort->cursorPositionAt(QPoint(2, form->edtPort->height() / 2)), 0);
    }

    // These are the ports the connection rule refuses. Letters and blanks are missing here because
    // they fall back to 21.
    void portsThatAreNoPortAreRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("signs only") << "+-";
        QTest::newRow("beyond 65535") << "70000";
        QTest::newRow("zero") << "0";
    }
    void portsThatAreNoPortAreRefused() {
        QFETCH(QString, port);
        QPointer<TForm19> form = open();
        type(form->edtHost, QStringLiteral("127.0.0.1"));
        type(form->edtPort, port);
        trigger(form, form->actConnectToSite);
        // Exactly one message is shown, and the connection is never tried: the window is not busy
        // and the log stays empty.
        QCOMPARE(messages, QStringList{QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(port)});
        QVERIFY(!form->Busy());
        QVERIFY(form->memStatus->toPlainText().isEmpty());
    }

    void cancelMidTransferKeepsTheOldFile() {
        const QString folder = ownFolder("cancel");
        // 96 MiB makes the download last long enough to be cancelled partway.
        writeFile(folder + QStringLiteral("/large.bin"), QByteArray(96 * 1024 * 1024, 'L'));
        writeFile(local.filePath(QStringLiteral("large.bin")), "precious");
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        connectTo(form, peer.Port, peer.Password);
        QVERIFY(waitDone(form, [&] { form->ChangeRemoteDir(QStringLiteral("/incoming/window-cancel")); }));
        select(form->lvRemote, QStringLiteral("large.bin"));
        QSignalSpy done(form, &TForm19::OperationDone);
        trigger(form, form->actGetFile);
        // The window is busy as soon as the click returns, before any data has moved.
        QVERIFY(form->Busy());
        // One operation at a time: the network commands are off while it runs, Cancel is on.
        for (QAction* off : {form->actGetFile, form->actDisconnect, form->actRefreshRemote, form->actCDUPRemote})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(form->actCancel->isEnabled());
        // Refreshing the local list stays available during a transfer.
        QVERIFY(form->actRefreshLocal->isEnabled());
        // This waits for some progress, or for the end if the transfer finished first.
        QTRY_VERIFY_WITH_TIMEOUT(form->pbMain->value() > 0 || done.count() > 0, 20000);
        trigger(form, form->actCancel);
        QVERIFY(done.wait(20000) || done.count() > 0);
        QVERIFY2(log(form).contains(QStringLiteral("Transfer of /incoming/window-cancel/large.bin cancelled")),
                 qPrintable(form->memStatus->toPlainText()));
        QCOMPARE(readFile(local.filePath(QStringLiteral("large.bin"))), QByteArray("precious"));
        // Only the old file matches large.bin*, so no partial download is left beside it.
        QCOMPARE(QDir(local.path()).entryList({QStringLiteral("large.bin*")}, QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(form->actGetFile->isEnabled());
        QVERIFY(!form->actCancel->isEnabled());
        QCOMPARE(form->pbMain->value(), 0);
    }

    void namesOutOfTheFolderAreRefused() {
        ScriptedFtpServer::Script script;
        // The listing names two entries that climb out of the current folder, beside one plain
        // file.
        script.Listing = "drwxr-xr-x 2 ftp ftp 4096 Jan 01  2024 ../up\r\n"
                         "-rw-r--r-- 1 ftp ftp   17 Jan 01  2024 ../../escape.txt\r\n"
                         "-rw-r--r-- 1 ftp ftp   17 Jan 01  2024 plain.txt\r\n";
        script.File = "must not be saved";
        ScriptedFtpServer server(script);
        QTemporaryDir inner;
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(inner.path());
        // The scripted server takes passive data connections only.
        form->ftpMain->Passive = true;
        connectTo(form, server.Port(), QStringLiteral("any"));
        QCOMPARE(names(form->lvRemote), QStringList({"../up", "../../escape.txt", "plain.txt"}));
        select(form->lvRemote, QStringLiteral("../../escape.txt"));
        // Even the refused get ends with OperationDone.
        QVERIFY(waitDone(form, [&] { trigger(form, form->actGetFile); }));
        QVERIFY2(log(form).contains(QStringLiteral("Refused the remote name '../../escape.txt': it is not a plain file "
                                                   "name")),
                 qPrintable(form->memStatus->toPlainText()));
        const QPoint at = place(form->lvRemote, QStringLiteral("../up"));
        QTest::mouseClick(form->lvRemote->viewport(), Qt::LeftButton, {}, at);
        // Entering a folder named ../up is refused with a message box before any command is sent,
        // so no operation end is awaited.
        QTest::mouseDClick(form->lvRemote->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(messages, QStringList{"Refused the remote name '../up': it is not a plain folder name"});
        QVERIFY(!form->Busy());
        // The server received neither the RETR nor the CWD for the refused names.
        QVERIFY(!server.Commands().contains("RETR ../../escape.txt"));
        QVERIFY(!server.Commands().contains("CWD /../up"));
        // Nothing was written into the local folder or above it.
        QCOMPARE(QDir(inner.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(!QFile::exists(inner.path() + QStringLiteral("/../../escape.txt")));
    }

    void closingDuringATransferWaitsForIt() {
        const QString folder = ownFolder("close");
        writeFile(folder + QStringLiteral("/closing.bin"), QByteArray(96 * 1024 * 1024, 'C'));
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        connectTo(form, peer.Port, peer.Password);
        QVERIFY(waitDone(form, [&] { form->ChangeRemoteDir(QStringLiteral("/incoming/window-close")); }));
        select(form->lvRemote, QStringLiteral("closing.bin"));
        trigger(form, form->actGetFile);
        // Waiting for progress means the close happens while data is still arriving.
        QTRY_VERIFY_WITH_TIMEOUT(form->pbMain->value() > 0, 20000);
        form->close();
        // The window deletes itself once the transfer has ended, which nulls both the QPointer and
        // Form19.
        QTRY_VERIFY(form.isNull());
        QVERIFY(Form19 == nullptr);
        // The interrupted download leaves no local file.
        QVERIFY(!QFile::exists(local.filePath(QStringLiteral("closing.bin"))));
    }

    // A long download works on the FTP windows' own threads: work on the shared pool (the mail windows') goes on
    // meanwhile, even with a single thread in that pool.
    void longTransferLeavesTheSharedPoolFree() {
        ScriptedFtpServer::Script script;
        script.Listing = "-rw-r--r-- 1 ftp ftp 200 Jan 01  2024 drip.bin\r\n";
        script.File = QByteArray(200, 'd');
        // The slow serving keeps the transfer running while the pool job below is checked, as the
        // Busy check after it expects.
        script.DripMs = 100;
        ScriptedFtpServer server(script);
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        // With one thread in the pool, a transfer that held a pool thread would keep the shared
        // job from running until the transfer ended.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // The guard restores the pool size even when a check fails and returns early.
        const auto restore = qScopeGuard([threads] { QThreadPool::globalInstance()->setMaxThreadCount(threads); });
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        form->ftpMain->Passive = true;
        connectTo(form, server.Port(), QStringLiteral("any"));
        QSignalSpy done(form, &TForm19::OperationDone);
        select(form->lvRemote, QStringLiteral("drip.bin"));
        trigger(form, form->actGetFile);
        // RETR reaching the server shows the transfer is under way before the shared job starts.
        QTRY_VERIFY_WITH_TIMEOUT(server.Commands().contains("RETR drip.bin"), 10000);
        QFuture<int> shared = QtConcurrent::run([] { return 7; });
        QTRY_VERIFY_WITH_TIMEOUT(shared.isFinished(), 10000);
        QCOMPARE(shared.result(), 7);
        QVERIFY(form->Busy());
        // Cancelling ends the slow transfer so the test does not wait for all of it.
        trigger(form, form->actCancel);
        QVERIFY(done.wait(20000) || done.count() > 0);
    }

    // Enter in the connection fields is the Connect command: while connected it does nothing.
    void enterWhileConnectedDoesNothing() {
        QPointer<TForm19> form = open();
        connectTo(form, peer.Port, peer.Password);
        QVERIFY(!form->actConnectToSite->isEnabled());
        const QString before = form->memStatus->toPlainText();
        // Return in each connection field must start nothing while connected, so the log stays
        // unchanged.
        for (QLineEdit* edit : {form->edtHost, form->edtUser, form->edtPassword}) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            QVERIFY2(!form->Busy(), qPrintable(edit->objectName()));
        }
        QCOMPARE(form->memStatus->toPlainText(), before);
        QVERIFY(waitDone(form, [&] { trigger(form, form->actDisconnect); }));
        form->edtPassword->setFocus();
        // Once disconnected, Return in the password field connects again, giving two "Connected"
        // lines in the log.
        QVERIFY(waitDone(form, [&] { QTest::keyClick(form->edtPassword, Qt::Key_Return); }));
        QVERIFY(!form->actConnectToSite->isEnabled());
        QCOMPARE(log(form).count(QStringLiteral("Connected to 127.0.0.1")), 2);
    }

    // Links are entered when they lead to a folder and fetched when the server will not enter them; a name that
    // is not UTF-8 is asked for with the server's own bytes.
    void linksAndEightBitNames() {
        ScriptedFtpServer::Script script;
        script.Listing = "lrwxrwxrwx 1 ftp ftp 3 Jan 01  2024 dirlink -> sub\r\n"
                         "lrwxrwxrwx 1 ftp ftp 1 Jan 01  2024 filelink -> f\r\n"
                         "-rw-r--r-- 1 ftp ftp 9 Jan 01  2024 caf\xe9.txt\r\n"
                         "-rw-r--r-- 1 ftp ftp 9 Jan 01  2024 more1\r\n"
                         "-rw-r--r-- 1 ftp ftp 9 Jan 01  2024 more2\r\n";
        script.File = "nine byte";
        // The server refuses to enter filelink as a folder, so the double-click first tries CWD
        // and then falls back to fetching it as a file.
        script.NoFolder = {"filelink"};
        ScriptedFtpServer server(script);
        QTemporaryDir inner;
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(inner.path());
        form->ftpMain->Passive = true;
        connectTo(form, server.Port(), QStringLiteral("any"));
        doubleClick(form, form->lvRemote, QStringLiteral("filelink"));
        // The fetch follows the refused CWD, so the test waits for both the file and the end of
        // busy state.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy() && QFile::exists(inner.filePath(QStringLiteral("filelink"))), 10000);
        QCOMPARE(readFile(inner.filePath(QStringLiteral("filelink"))), QByteArray("nine byte"));
        QVERIFY(server.Commands().contains("CWD /filelink"));
        QVERIFY(messages.isEmpty());
        select(form->lvRemote, QStringLiteral("caf\u00e9.txt"));
        QVERIFY(waitDone(form, [&] { trigger(form, form->actGetFile); }));
        // The RETR carries the server's original byte for the name, not its UTF-8 form.
        QVERIFY2(server.Commands().contains("RETR caf\xe9.txt"), server.Commands().join('\n').constData());
        QCOMPARE(readFile(inner.filePath(QStringLiteral("caf\u00e9.txt"))), QByteArray("nine byte"));
        doubleClick(form, form->lvRemote, QStringLiteral("dirlink"));
        QCOMPARE(form->pnlRemoteLbl->text(), QStringLiteral("/dirlink"));
        // The component's entry cap, made small here: the status and the log say the listing was cut.
        form->ftpMain->MaxListingEntries = 4;
        QVERIFY(waitDone(form, [&] { trigger(form, form->actRefreshRemote); }));
        // Only four rows are shown, out of the five in the listing.
        QCOMPARE(form->lvRemote->topLevelItemCount(), 4);
        QCOMPARE(form->stbPanel0->text(), QStringLiteral("Listing of /dirlink cut at 4 entries"));
        QVERIFY(log(form).contains(QStringLiteral("Listing of /dirlink cut at 4 entries")));
    }

    // A site from a file older versions wrote in 8-bit logs in with the bytes it was saved with; typed anew, the
    // user name goes out as UTF-8.
    void eightBitSiteLogsInWithItsBytes() {
        ScriptedFtpServer::Script script;
        ScriptedFtpServer server(script);
        // The bookmark file holds two sites. The second has 8-bit bytes in its user and password,
        // and points at the scripted server's port.
        writeFile(state.AppDir + QStringLiteral("ZanFTP.bkm"),
                  "first|h|u|p|21\r\nold|127.0.0.1|j\xfcrgen|m\xf6we|" + QByteArray::number(server.Port()) + "\r\n");
        // The site's options say passive, which is all the scripted server takes.
        writeFile(state.AppDir + QStringLiteral("ZanFTP.opt"), "old|1|300|60\r\n");
        QPointer<TForm19> form = open();
        form->ComboBox1->setFocus();
        // Down selects the second site, which fills the fields; the user name shows as decoded
        // text.
        QTest::keyClick(form->ComboBox1, Qt::Key_Down);
        QCOMPARE(form->edtUser->text(), QStringLiteral("j\u00fcrgen"));
        QVERIFY(waitDone(form, [&] { trigger(form, form->actConnectToSite); }));
        // The saved bytes go out unchanged.
        QVERIFY2(server.Commands().contains("USER j\xfcrgen"), server.Commands().join('\n').constData());
        // EPSV shows the passive setting from the options file was used.
        QVERIFY(server.Commands().contains("EPSV"));
        QVERIFY(form->ftpMain->Passive);
        QVERIFY(waitDone(form, [&] { trigger(form, form->actDisconnect); }));
        // The same name, typed anew, is sent as its two-byte UTF-8 form.
        type(form->edtUser, QStringLiteral("j\u00fcrgen"));
        QVERIFY(waitDone(form, [&] { trigger(form, form->actConnectToSite); }));
        QVERIFY(server.Commands().contains("USER j\xc3\xbcrgen"));
        // The files are removed so later tests in this class start with no saved sites.
        QFile::remove(state.AppDir + QStringLiteral("ZanFTP.bkm"));
        QFile::remove(state.AppDir + QStringLiteral("ZanFTP.opt"));
    }

    void localDoubleClickWhileNotConnectedSaysSo() {
        writeFile(local.filePath(QStringLiteral("put-me.txt")), "x");
        QPointer<TForm19> form = open();
        form->ChangeLocalDir(local.path());
        // A double-click on a local file while not connected still ends with OperationDone; it
        // only writes "Not connected!" to the log.
        doubleClick(form, form->lvLocal, QStringLiteral("put-me.txt"));
        QVERIFY2(log(form).contains(QStringLiteral("Not connected!")), qPrintable(form->memStatus->toPlainText()));
    }
};

// QTEST_MAIN is used because the tests need widgets and a GUI event loop.
QTEST_MAIN(TestFtpClientWindow)
#include "tst_ftpclientwindow.moc"
