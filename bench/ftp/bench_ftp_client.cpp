// SPDX-License-Identifier: GPL-3.0-or-later
// Times one download or upload through Mervo's FTP client component and prints the seconds and the peak memory.
// Usage: bench_ftp_client get|put HOST PORT USER PASSWORD REMOTEDIR LOCALDIR NAME [passive]
#include "ftp/SimpleFtp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {
// The process's peak resident memory in kB, as the kernel counts it.
long PeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 9) {
        std::fprintf(stderr,
                     "usage: bench_ftp_client get|put HOST PORT USER PASSWORD REMOTEDIR LOCALDIR NAME [passive]\n");
        return 2;
    }
    ftp::TSimpleFTP client;
    client.HostName = args[2];
    client.Port = static_cast<quint16>(args[3].toUInt());
    client.UserName = args[4];
    client.Password = args[5];
    client.LocalDir = args[7];
    client.Passive = args.size() > 9 && args[9] == u"passive";
    int lastPercent = 0;
    client.OnTransferProgress = [&lastPercent](const ftp::TFTPProgressInfo& info) {
        lastPercent = info.Percent;
    };
    try {
        client.Connect();
        client.SetRemoteDir(args[6]);
        QElapsedTimer timer;
        timer.start();
        if (args[1] == u"get")
            client.GetFile(args[8]);
        else
            client.PutFile(args[8]);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        client.Disconnect();
        std::printf("{\"seconds\": %.4f, \"peak_kb\": %ld, \"percent\": %d}\n", seconds, PeakKb(), lastPercent);
    } catch (const ftp::EFtpError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message));
        return 1;
    }
    return 0;
}
