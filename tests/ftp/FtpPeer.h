// SPDX-License-Identifier: GPL-3.0-or-later
// The private FTP server of tests/servers/ftp-peer-up.sh, as its fixture wrote it down.
#pragma once

#include <QFile>
#include <QString>

struct FtpPeer {
    quint16 Port = 0;
    quint16 TlsPort = 0;
    QString User;
    QString Password;
    QString Home;
    QString CaFile;

    // From the file named by MERVO_FTP_PEER_ENV; Port stays 0 when the fixture did not run.
    FtpPeer() {
        QFile env(qEnvironmentVariable("MERVO_FTP_PEER_ENV"));
        if (!env.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            const QByteArray key = line.left(equals);
            const QString value = QString::fromUtf8(line.mid(equals + 1));
            if (key == "FTP_PORT")
                Port = value.toUShort();
            else if (key == "FTPS_PORT")
                TlsPort = value.toUShort();
            else if (key == "FTP_USER")
                User = value;
            else if (key == "FTP_PASS")
                Password = value;
            else if (key == "FTP_HOME")
                Home = value;
            else if (key == "FTP_CA")
                CaFile = value;
        }
    }
};
