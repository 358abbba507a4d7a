// SPDX-License-Identifier: GPL-3.0-or-later
// "mervo-cli account add" typed at a terminal: the password is not echoed, and the terminal's echo comes
// back whether the command ends or is interrupted.
#include "core/Accounts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int WaitMs = 20000;

// mervo-cli on the slave side of a pseudo-terminal; the test keeps the slave open to read its settings
// after the program has gone.
class Terminal {
public:
    ~Terminal() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FMaster >= 0)
            close(FMaster);
        if (FSlave >= 0)
            close(FSlave);
    }

    bool Start(const QStringList& arguments, const QString& home) {
        if (openpty(&FMaster, &FSlave, nullptr, nullptr, nullptr) != 0)
            return false;
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        // Everything the child needs is made before the fork: after it, only exec-safe calls are made.
        std::vector<QByteArray> strings{QByteArrayLiteral(MERVO_CLI)};
        for (const QString& a : arguments)
            strings.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        QByteArray homeVariable = "MERVO_HOME=" + QFile::encodeName(home);
        QByteArray pathVariable = "PATH=/usr/bin:/bin";
        char* envp[] = {homeVariable.data(), pathVariable.data(), nullptr};
        FPid = fork();
        if (FPid < 0)
            return false;
        if (FPid == 0) {
            // A session of its own with the terminal as its controlling one, so that Ctrl-C reaches it.
            setsid();
            ioctl(FSlave, TIOCSCTTY, 0);
            dup2(FSlave, STDIN_FILENO);
            dup2(FSlave, STDOUT_FILENO);
            dup2(FSlave, STDERR_FILENO);
            close(FMaster);
            close(FSlave);
            execve(argv.front(), argv.data(), envp);
            _exit(127);
        }
        return true;
    }

    // Reads the program's output until it holds text or the time is up.
    bool WaitFor(const QByteArray& text) {
        QElapsedTimer timer;
        timer.start();
        while (!FOutput.contains(text) && timer.elapsed() < WaitMs)
            Read(100);
        return FOutput.contains(text);
    }

    void Type(const QByteArray& keys) { QCOMPARE(write(FMaster, keys.constData(), size_t(keys.size())), keys.size()); }

    // The wait status of the program once it ends; -1 when it does not end in time.
    int Finish() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WaitMs) {
            Read(50);
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                Read(0);
                return status;
            }
        }
        return -1;
    }

    void Signal(int signal) const { kill(FPid, signal); }

    bool Echoes() const {
        termios settings{};
        tcgetattr(FSlave, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }

    const QByteArray& Output() const { return FOutput; }

private:
    void Read(int timeoutMs) {
        pollfd p{FMaster, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = read(FMaster, buffer, sizeof buffer);
        if (n > 0)
            FOutput.append(buffer, n);
    }

    int FMaster = -1;
    int FSlave = -1;
    pid_t FPid = -1;
    QByteArray FOutput;
};

} // namespace

class TestCliTerminal : public QObject {
    Q_OBJECT

    QTemporaryDir FHome;

    QStringList AddArguments(const QString& name) const {
        return {QStringLiteral("account"),
                QStringLiteral("add"),
                name,
                QStringLiteral("--pop"),
                QStringLiteral("127.0.0.1:1110"),
                QStringLiteral("--user"),
                QStringLiteral("gina"),
                QStringLiteral("--smtp"),
                QStringLiteral("127.0.0.1:1025"),
                QStringLiteral("--email"),
                QStringLiteral("gina@example.org"),
                QStringLiteral("--name"),
                QStringLiteral("Gina")};
    }

    QString Settings() const {
        QFile ini(FHome.filePath(QStringLiteral("Mervo.ini")));
        return ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
    }

private slots:
    void initTestCase() { QVERIFY(FHome.isValid()); }

    void promptWithoutEcho_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("sent");   // a signal sent to the program after the keys, 0 for none
        QTest::addColumn<int>("ending"); // the signal that ends it, 0 for a normal exit
        QTest::newRow("typed and entered") << "Home" << QByteArray("pty-s3cret\r") << 0 << 0;
        QTest::newRow("Ctrl-C") << "Interrupted" << QByteArray("half\x03") << 0 << SIGINT;
        QTest::newRow("killed") << "Killed" << QByteArray("half") << SIGTERM << SIGTERM;
    }

    void promptWithoutEcho() {
        QFETCH(QString, account);
        QFETCH(QByteArray, keys);
        QFETCH(int, sent);
        QFETCH(int, ending);
        Terminal terminal;
        QVERIFY(terminal.Start(AddArguments(account), FHome.path()));
        QVERIFY2(terminal.WaitFor("Password: "), terminal.Output().constData());
        QVERIFY(!terminal.Echoes());
        terminal.Type(keys);
        if (sent)
            terminal.Signal(sent);
        const int status = terminal.Finish();
        QVERIFY2(!terminal.Output().contains("s3cret") && !terminal.Output().contains("half"),
                 terminal.Output().constData());
        QVERIFY(terminal.Echoes());
        if (ending) {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), ending);
            QVERIFY(!Settings().contains(account));
            return;
        }
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The password typed is the one stored.
        const QString settings = Settings();
        const qsizetype at = settings.indexOf(QStringLiteral("Account1="));
        QVERIFY(at >= 0);
        const QString record = settings.mid(at + 9).section(u'\n', 0, 0).trimmed();
        QCOMPARE(core::CryptMe(QStringLiteral("D"), core::TakePara(record).CipheredPassword),
                 QStringLiteral("pty-s3cret"));
    }
};

QTEST_GUILESS_MAIN(TestCliTerminal)
#include "tst_cli_terminal.moc"
