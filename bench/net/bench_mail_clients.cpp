// SPDX-License-Identifier: GPL-3.0-or-later
// One POP3 or SMTP task of Mervo's mail engine in a process of its own, for run_mail_bench.py to time whole.
//   bench_mail_clients headers HOST PORT USER PASSWORD CAFILE         every header, one line: count and subjects' hash
//   bench_mail_clients send FILE TO [DUMP] HOST PORT USER PASSWORD CAFILE   FILE sent as an attachment (to DUMP:
//                                                                      the composed message, not sent)
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <cstdio>
#include <exception>

namespace {

struct Options {
    QString host, port, user, password, caFile;
};

void Report(QObject*, int code, const QString& msg) {
    std::fprintf(stderr, "error %d: %s\n", code, qPrintable(msg));
}

bool Open(TQelPOP& pop, const Options& o) {
    pop.Host = o.host;
    pop.Port = o.port;
    pop.UserId = o.user;
    pop.UserPasswd = o.password;
    pop.CaFile = o.caFile;
    pop.TimeOut = 120000;
    pop.OnError = Report;
    pop.Connect();
    return !pop.Failed && pop.Login();
}

int Headers(const Options& o) {
    TQelPOP pop;
    if (!Open(pop, o)) {
        return 1;
    }
    pop.CountMessages();
    TQelMsgList list;
    const int count = pop.RetrieveAllHeaders(list);
    pop.Quit();
    // The Subject values as received, in order, as the benchmark's other client reports them.
    QCryptographicHash subjects(QCryptographicHash::Sha256);
    for (int i = 0; i < list.Count(); ++i) {
        subjects.addData(header::Value(header::Find(list.Items(i)->Headers, "SUBJECT:"), "SUBJECT:", false));
        subjects.addData("\n");
    }
    std::printf("count=%d subjects=%s\n", count, subjects.result().toHex().constData());
    return pop.Failed ? 1 : 0;
}

int Send(const Options& o, const QString& file, const QByteArray& to, const QString& dump) {
    TQelSMTP smtp;
    smtp.Host = o.host;
    smtp.Port = o.port;
    smtp.UserId = o.user;
    smtp.UserPasswd = o.password;
    smtp.CaFile = o.caFile;
    smtp.TimeOut = 120000;
    smtp.OnError = Report;
    TQelMsg msg;
    msg.From = "bench@example.net";
    msg.SendTo = to;
    msg.Subject = "Benchmark attachment";
    msg.Text = {"A large attachment follows."};
    msg.AttachedFiles.Add(file, {});
    if (!dump.isEmpty()) {
        // The composed message for another client to send: the same bytes on the wire.
        msg.Date = RfcDate(QDateTime::currentDateTime());
        QFile out(dump);
        if (!out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        for (const QByteArray& line : smtp.Compose(msg)) {
            out.write(line);
            out.write("\r\n", 2);
        }
        return 0;
    }
    smtp.Connect();
    if (smtp.Failed || !smtp.Send(msg)) {
        return 1;
    }
    smtp.Quit();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() < 7) {
        std::fprintf(stderr, "usage: bench_mail_clients headers|send FILE TO [DUMP] "
                             "HOST PORT USER PASSWORD CAFILE\n");
        return 2;
    }
    const int extra = a[1] == QStringLiteral("send") ? int(a.size()) - 7 : 0;
    const Options o{a[2 + extra], a[3 + extra], a[4 + extra], a[5 + extra], a[6 + extra]};
    try {
        if (a[1] == QStringLiteral("headers")) {
            return Headers(o);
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
