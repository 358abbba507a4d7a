// SPDX-License-Identifier: GPL-3.0-or-later
// The real Dovecot and Postfix started for the tests: their ports and folders, and mail put straight into a maildir.
#pragma once

#include "mail/QelPOP3.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTest>

#include <unistd.h>

struct MailPeers {
    QString Dir;
    QString Pop3Port;
    QString Pop3sPort;
    QString SmtpPort;
    QString SmtpsPort;
    QString CaFile;
    QString Password;

    // Reads the file the fixture wrote; false when the peers did not start (the test then fails).
    bool Load() {
        const QByteArray path = qgetenv("MERVO_PEERS_ENV");
        QFile file(QString::fromLocal8Bit(path));
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            return false;
        }
        QHash<QByteArray, QString> values;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) {
                values.insert(line.left(eq), QString::fromLocal8Bit(line.mid(eq + 1)));
            }
        }
        Dir = values.value("MERVO_PEERS_DIR");
        Pop3Port = values.value("MERVO_POP3_PORT");
        Pop3sPort = values.value("MERVO_POP3S_PORT");
        SmtpPort = values.value("MERVO_SMTP_PORT");
        SmtpsPort = values.value("MERVO_SMTPS_PORT");
        CaFile = values.value("MERVO_CA_FILE");
        Password = values.value("MERVO_PEERS_PASSWORD");
        return !Dir.isEmpty() && !Pop3Port.isEmpty() && !SmtpPort.isEmpty();
    }

    // A POP3 client for user's mailbox on the test Dovecot, over STARTTLS with the test CA.
    void SetupPop(TQelPOP& pop, const QString& user) const {
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = Pop3Port;
        pop.UserId = user;
        pop.UserPasswd = Password;
        pop.CaFile = CaFile;
        pop.TimeOut = 20000;
    }

    QString Maildir(const QString& user) const {
        return Dir + QStringLiteral("/mail/") + user + QStringLiteral("/Maildir");
    }

    // Empties a user's mailbox (no POP3 session may be open on it).
    void Empty(const QString& user) const {
        for (const char* sub : {"new", "cur"}) {
            QDir dir(Maildir(user) + u'/' + QLatin1String(sub));
            for (const QString& name : dir.entryList(QDir::Files)) {
                dir.remove(name);
            }
        }
        // Dovecot's uid list and index go too: every test delivers under the same file names, and a name the
        // old list still holds would keep its old uid, numbering a refilled mailbox out of delivery order.
        QDir root(Maildir(user));
        for (const QString& name : root.entryList({QStringLiteral("dovecot*")}, QDir::Files)) {
            root.remove(name);
        }
    }

    // Delivers a message as a mail server would: written in tmp/, then moved into new/, owned by the mail uid.
    // The names sort in delivery order, which is the order Dovecot numbers them in.
    bool Deliver(const QString& user, const QByteArray& message, int sequence) const {
        const QString name =
            QStringLiteral("%1.M%2P1.mervo").arg(1700000000 + sequence).arg(sequence, 6, 10, QLatin1Char('0'));
        const QString tmp = Maildir(user) + QStringLiteral("/tmp/") + name;
        QFile file(tmp);
        if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) {
            return false;
        }
        file.close();
        if (::chown(QFile::encodeName(tmp).constData(), 65534, 65534) != 0) {
            return false;
        }
        return QFile::rename(tmp, Maildir(user) + QStringLiteral("/new/") + name);
    }
};
