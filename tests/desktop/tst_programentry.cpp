// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' entries as a user meets them: mervo without a usable display, mervo started twice for one
// settings folder (offscreen: the window coming forward is the desktop test's business), mervo-cli's help.
#include "FakeServer.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
// Outcome of a finished process: on a time-out, code stays -1 and both outputs are empty.
struct Run {
    int code = -1;
    QByteArray out, err;
};

// Runs the program with env and waits up to timeoutMs, killing it and returning the empty Run on a
// time-out; an abnormal end gives 128 plus exitCode, which can't equal the small codes the tests
// expect.
Run runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             int timeoutMs = 30000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waiting after the kill reaps the child before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode(),
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// A display number with no X server behind it.
QString deadDisplay() {
    // Tries :97 and upward for a number with neither an X socket nor a lock file, and returns an
    // empty string if every number up to 399 is taken.
    for (int n = 97; n < 400; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return {};
}
} // namespace

// Each test starts a real mervo or mervo-cli with MERVO_HOME set to a fresh temporary folder and
// XDG_RUNTIME_DIR set to one folder shared by the whole class.
class TestProgramEntry : public QObject {
    Q_OBJECT
private slots:
    // A new home per test keeps settings, accounts and the lock file apart between tests, and
    // rebuilding FEnv from the system environment drops whatever the previous test inserted.
    void init() {
        FHomeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FRuntime.isValid() && FHomeDir->isValid());
        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("MERVO_HOME"), home());
        FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    }

    // Columns: a platform to force (empty leaves it unset), the DISPLAY value, and text that the
    // single error line must contain.
    void displayProblems_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("message");
        QTest::newRow("display that can't be opened") << QString() << deadDisplay() << "can't open the display";
        QTest::newRow("no display") << QString() << QString() << "needs a display";
        QTest::newRow("X11 asked for, no display") << "xcb" << QString() << "needs a display";
    }
    void displayProblems() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, message);
        // Removing these first leaves only the row's values to decide which display mervo tries.
        FEnv.remove(QStringLiteral("QT_QPA_PLATFORM"));
        FEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!platform.isEmpty())
            FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        FEnv.insert(QStringLiteral("DISPLAY"), display);
        const Run run = runToEnd(QStringLiteral(MERVO_PROGRAM), {}, FEnv);
        // Every display problem must end with code 2 and exactly one line on standard error.
        QCOMPARE(run.code, 2);
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(message.toUtf8()), run.err.constData());
        // Where a display was named, the message must repeat it.
        if (!display.isEmpty())
            QVERIFY(lines.first().contains(display.toUtf8()));
    }

    void secondStartRaisesTheFirstAndEnds() {
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto first = start();
        // The first instance counts as running only once its lock file exists; the second start
        // must then end with code 0 and leave the first running.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockFile()), 20000);
        const Run second = runToEnd(QStringLiteral(MERVO_PROGRAM), {}, FEnv);
        QCOMPARE(second.code, 0);
        QVERIFY2(second.err.contains("brought forward"), second.err.constData());
        QCOMPARE(first->state(), QProcess::Running);

        // A Mervo that died leaves its lock behind: the next start takes it over and runs.
        first->kill();
        QVERIFY(first->waitForFinished());
        // The killed process removed nothing, so the third start finds the old lock.
        QVERIFY(QFile::exists(lockFile()));
        auto third = start();
        // A fixed wait lets the third start take over the old lock; the lock must then name the
        // third process as its holder.
        QTest::qWait(3000);
        QCOMPARE(third->state(), QProcess::Running);
        QLockFile lock(lockFile());
        qint64 holder = 0;
        QString host, application;
        // getLockInfo reads the PID recorded in the file without taking the lock.
        QVERIFY(lock.getLockInfo(&holder, &host, &application));
        QCOMPARE(holder, third->processId());
    }

    // A lock held by a live process that doesn't answer (here: this test) is not taken over.
    void holderThatDoesNotAnswer() {
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QLockFile lock(lockFile());
        // tryLock(0) takes the lock at once or fails; the lock then records this test's PID, which
        // mervo must quote while it ends with code 1.
        QVERIFY(lock.tryLock(0));
        const Run run = runToEnd(QStringLiteral(MERVO_PROGRAM), {}, FEnv);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("does not answer"), run.err.constData());
        QVERIFY(run.err.contains(QByteArray::number(QCoreApplication::applicationPid())));
    }

    void signalRunsTheShutdown_data() {
        QTest::addColumn<int>("signal");
        // Each of these signals must end mervo through its normal shutdown.
        QTest::newRow("TERM") << SIGTERM;
        QTest::newRow("HUP") << SIGHUP;
        QTest::newRow("INT") << SIGINT;
    }
    // As at the session's end: the shutdown saves the window place and gives the folder free.
    void signalRunsTheShutdown() {
        QFETCH(int, signal);
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto mervo = start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockFile()), 20000);
        // QProcess can send only SIGTERM or SIGKILL, so the POSIX kill sends each row's signal.
        QCOMPARE(::kill(static_cast<pid_t>(mervo->processId()), signal), 0);
        QVERIFY(mervo->waitForFinished(20000));
        // A normal exit with code 0 shows the signal was handled instead of simply ending the
        // process.
        QCOMPARE(mervo->exitStatus(), QProcess::NormalExit);
        QCOMPARE(mervo->exitCode(), 0);
        QFile ini(QDir(home()).filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The saved settings must hold what the shutdown writes, and the lock file must be gone.
        QVERIFY(ini.readAll().contains("TransParency=0"));
        QVERIFY(!QFile::exists(lockFile()));
    }

    // A server that drips its greeting holds the check far past the moment of quitting: the end cancels it
    // instead of waiting for the session's time-out.
    void quittingDuringAHeldCheck() {
        // The server pauses and then drips its greeting; WaitForPause returns once a client has
        // reached it.
        FakeServer server({FakeServer::Pause(1), FakeServer::Drip("+OK a greeting that never ends", 100)}, 60000);
        QFile ini(QDir(home()).filePath(QStringLiteral("Mervo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // One check soon after the start; the account's time-out is left at its minute.
        ini.write("[IPPop]\nPopTimer=60\n");
        ini.close();
        // addAccount runs mervo-cli with the same FEnv, so the account lands in this test's home.
        QVERIFY(addAccount(server.PortText()));

        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto mervo = start();
        QVERIFY2(server.WaitForPause(60000), "the check never reached the server");
        // A short wait after the server is reached puts the check in its held phase when SIGTERM
        // arrives.
        QTest::qWait(500);
        QCOMPARE(mervo->state(), QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(mervo->processId()), SIGTERM), 0);
        // Three seconds is far below the account's one-minute time-out, so ending in time shows
        // the check was canceled.
        QVERIFY2(mervo->waitForFinished(3000), "Mervo waited for the check instead of ending");
        QCOMPARE(mervo->exitStatus(), QProcess::NormalExit);
        QCOMPARE(mervo->exitCode(), 0);
        // ClientGaveUp shows the connection was dropped from the program's side.
        QVERIFY(server.ClientGaveUp());
    }

    // Ctrl-C while mervo-cli waits for a server that drips its greeting: the session is canceled and the
    // program ends at once, saying so, with the shell's code for an interrupted program.
    void cliInterruptedDuringASession() {
        // The same dripping server as above, now reached through mervo-cli's list command.
        FakeServer server({FakeServer::Pause(1), FakeServer::Drip("+OK a greeting that never ends", 100)}, 60000);
        QVERIFY(addAccount(server.PortText()));
        QProcess cli;
        cli.setProcessEnvironment(FEnv);
        cli.start(QStringLiteral(MERVO_CLI), {"list", "Drip"});
        QVERIFY2(server.WaitForPause(60000), "mervo-cli never reached the server");
        QTest::qWait(300);
        // SIGINT is what Ctrl-C sends; 130 is 128 plus SIGINT's number 2.
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY2(cli.waitForFinished(3000), "mervo-cli went on waiting for the server");
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        // Standard error must be exactly this one line, naming the command and the account.
        QCOMPARE(cli.readAllStandardError(), QByteArray("mervo-cli: list: Drip: interrupted\n"));
        QVERIFY(server.ClientGaveUp());
    }

    // Columns: arguments, exit code, a prefix of standard output and a part of standard error; an
    // empty expected stream means that stream must be empty.
    void cliHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("usage: mervo-cli") << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("usage: mervo-cli") << QByteArray();
        // MERVO_VERSION is joined by string-literal concatenation, so the line must match with its
        // newline.
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("mervo-cli " MERVO_VERSION "\n")
                                   << QByteArray();
        // No command and an unknown command are usage errors with code 2, written only to standard
        // error.
        QTest::newRow("nothing") << QStringList{} << 2 << QByteArray() << QByteArray("usage: mervo-cli");
        QTest::newRow("unknown") << QStringList{"frobnicate"} << 2 << QByteArray()
                                 << QByteArray("unknown command \"frobnicate\"");
    }
    void cliHelp() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run run = runToEnd(QStringLiteral(MERVO_CLI), arguments, FEnv);
        QCOMPARE(run.code, code);
        // Emptiness is compared first because startsWith and contains with an empty pattern always
        // pass.
        QCOMPARE(run.out.isEmpty(), out.isEmpty());
        QCOMPARE(run.err.isEmpty(), err.isEmpty());
        QVERIFY2(run.out.startsWith(out), run.out.constData());
        QVERIFY2(run.err.contains(err), run.err.constData());
    }

private:
    // Deleter for start(): kills and reaps the process, so a failed QVERIFY, which returns early,
    // never leaves mervo running.
    struct Stop {
        void operator()(QProcess* p) const {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    };
    // Output goes to the test's own streams, so mervo's messages show in the test log; a program
    // that can't start ends the whole run through qFatal.
    std::unique_ptr<QProcess, Stop> start() {
        std::unique_ptr<QProcess, Stop> process(new QProcess);
        process->setProcessEnvironment(FEnv);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(MERVO_PROGRAM), QStringList{});
        if (!process->waitForStarted())
            qFatal("mervo did not start");
        return process;
    }

    // An account "Drip" on loopback at port, marked for checking, its time-out left at a minute.
    bool addAccount(const QString& port) {
        // Text written to standard input is read by mervo-cli, and closing the channel ends that
        // input so the command can't wait for more.
        QProcess add;
        add.setProcessEnvironment(FEnv);
        add.start(QStringLiteral(MERVO_CLI), {"account", "add", "Drip", "--pop", "127.0.0.1:" + port, "--user", "u",
                                              "--smtp", "127.0.0.1:1", "--email", "u@example.org", "--name", "U"});
        add.write("secret\n");
        add.closeWriteChannel();
        // Success needs a normal exit with code 0 within 30 seconds.
        return add.waitForFinished(30000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
    }

    QString home() const { return FHomeDir->path(); }
    // The lock file lives in the settings folder, so every test's new home starts without one.
    QString lockFile() const { return FHomeDir->filePath(QStringLiteral("Mervo.lock")); }

    // Created once with the test object and kept for every test, while FHomeDir is replaced in
    // init.
    QTemporaryDir FRuntime;
    std::unique_ptr<QTemporaryDir> FHomeDir;
    QProcessEnvironment FEnv;
};

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
