// Times one POP3 or SMTP task of Mervo's mail clients against a server and reports its memory.
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

struct Options {
    QString host, port, user, password, caFile;
};

void Setup(TQelPOP& pop, const Options& o) {
    pop.Host = o.host;
    pop.Port = o.port;
    pop.UserId = o.user;
    pop.UserPasswd = o.password;
    pop.CaFile = o.caFile;
    pop.TimeOut = 120000;
}

bool Open(TQelPOP& pop) {
    pop.OnError = [](QObject*, int code, const QString& msg) {
        std::fprintf(stderr, "error %d: %s\n", code, qPrintable(msg));
    };
    pop.Connect();
    return !pop.Failed && pop.Login();
}

int Headers(const Options& o, bool pipelining) {
    TQelPOP pop;
    Setup(pop, o);
    pop.UsePipelining = pipelining;
    QElapsedTimer clock;
    clock.start();
    if (!Open(pop)) {
        return 1;
    }
    pop.CountMessages();
    TQelMsgList list;
    const int count = pop.RetrieveAllHeaders(list);
    pop.Quit();
    std::printf("seconds=%.3f count=%d pipelined=%d peak_kb=%ld\n", double(clock.nsecsElapsed()) / 1e9, count,
                pop.Pipelining() ? 1 : 0, StatusKb("VmHWM:"));
    list.Clear();
    return 0;
}

int Retrieve(const Options& o, int n) {
    TQelPOP pop;
    Setup(pop, o);
    if (!Open(pop)) {
        return 1;
    }
    const long before = StatusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    {
        TQelMsg msg;
        msg.ClearRawMailAfterParse = false;
        if (!pop.Retrieve(n, msg)) {
            return 1;
        }
        bytes = msg.RawMail().size();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    pop.Quit();
    std::printf("seconds=%.3f bytes=%lld rss_before_kb=%ld peak_kb=%ld\n", seconds, static_cast<long long>(bytes),
                before, StatusKb("VmHWM:"));
    return 0;
}

int Send(const Options& o, const QString& file, const QByteArray& to, const QString& dump) {
    TQelSMTP smtp;
    smtp.Host = o.host;
    smtp.Port = o.port;
    smtp.UserId = o.user;
    smtp.UserPasswd = o.password;
    smtp.CaFile = o.caFile;
    smtp.TimeOut = 120000;
    smtp.OnError = [](QObject*, int code, const QString& msg) {
        std::fprintf(stderr, "error %d: %s\n", code, qPrintable(msg));
    };
    TQelMsg msg;
    msg.From = "bench@example.net";
    msg.SendTo = to;
    msg.Subject = "Benchmark attachment";
    msg.Text = {"A large attachment follows."};
    msg.AttachedFiles.Add(file, {});
    const long before = StatusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    if (!dump.isEmpty()) {
        // The composed message for another client to send: the same bytes on the wire.
        msg.Date = RfcDate(QDateTime::currentDateTime());
        QFile out(dump);
        if (!out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        const QByteArrayList lines = smtp.Compose(msg);
        const long composed = StatusKb("VmHWM:");
        for (const QByteArray& line : lines) {
            out.write(line);
            out.write("\r\n", 2);
        }
        std::printf("composed_peak_kb=%ld rss_before_kb=%ld peak_kb=%ld\n", composed, before, StatusKb("VmHWM:"));
        return 0;
    }
    smtp.Connect();
    if (smtp.Failed || !smtp.Send(msg)) {
        return 1;
    }
    smtp.Quit();
    std::printf("seconds=%.3f file_bytes=%lld rss_before_kb=%ld peak_kb=%ld\n", double(clock.nsecsElapsed()) / 1e9,
                static_cast<long long>(QFileInfo(file).size()), before, StatusKb("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() < 7) {
        std::fprintf(stderr, "usage: bench_mail_clients headers|headers-sequential|retr N|send FILE TO [DUMP] "
                             "HOST PORT USER PASSWORD CAFILE\n");
        return 2;
    }
    const int extra = a[1] == QStringLiteral("retr") ? 1 : a[1] == QStringLiteral("send") ? int(a.size()) - 7 : 0;
    const Options o{a[2 + extra], a[3 + extra], a[4 + extra], a[5 + extra], a[6 + extra]};
    try {
        if (a[1] == QStringLiteral("headers")) {
            return Headers(o, true);
        }
        if (a[1] == QStringLiteral("headers-sequential")) {
            return Headers(o, false);
        }
        if (a[1] == QStringLiteral("retr")) {
            return Retrieve(o, a[2].toInt());
        }
        if (a[1] == QStringLiteral("send")) {
            return Send(o, a[2], a[3].toUtf8(), extra > 2 ? a[4] : QString());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
