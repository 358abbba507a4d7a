// SPDX-License-Identifier: GPL-3.0-or-later
// The certificates a TLS session trusts when the settings name a CA file: the file's CA and the system store
// both, never a stranger. Run by with-system-ca.sh, which puts a CA of its own in a private /etc/ssl/certs.
#include "net/LineStream.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QString CaDir(const QString& path) {
    return qEnvironmentVariable("MERVO_CA_DIR") + u'/' + path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes every client over implicit TLS with the certificate of one of the wrapper's CAs.
class TlsServer : public QTcpServer {
public:
    TlsServer(const QString& issuer, const QHostAddress& address) {
        Configuration.setLocalCertificate(QSslCertificate(ReadFile(CaDir(issuer + QStringLiteral("/tls/server.crt")))));
        Configuration.setPrivateKey(QSslKey(ReadFile(CaDir(issuer + QStringLiteral("/tls/server.key"))), QSsl::Rsa));
        Configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        listen(address);
    }
    bool Valid() const { return !Configuration.localCertificate().isNull() && !Configuration.privateKey().isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(Configuration);
        socket->startServerEncryption();
        Clients.push_back(std::move(socket));
    }

private:
    QSslConfiguration Configuration = QSslConfiguration::defaultConfiguration();
    std::vector<std::unique_ptr<QSslSocket>> Clients;
};

} // namespace

class TestLineStreamCa : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("MERVO_CA_DIR").isEmpty(), "run through tests/net/with-system-ca.sh");
        // The store is the wrapper's: the system CA is found there and the machine's own CAs are not.
        QVERIFY(QFile::exists(QStringLiteral("/etc/ssl/certs/mervo-system-ca.pem")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/ssl/certs/ca-certificates.crt")));
    }

    void trust_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trusted");
        const QString named = QStringLiteral("127.0.0.1");
        // A loopback address the server certificates don't name.
        const QString unnamed = QStringLiteral("127.0.0.2");
        QTest::newRow("system store, no CA file") << "system"
                                                  << "" << named << true;
        QTest::newRow("system store, a CA file for another server") << "system"
                                                                    << "extra" << named << true;
        QTest::newRow("system store, a CA file, a name not certified") << "system"
                                                                       << "extra" << unnamed << false;
        QTest::newRow("system store, no CA file, a name not certified") << "system"
                                                                        << "" << unnamed << false;
        QTest::newRow("the CA file's own CA") << "extra"
                                              << "extra" << named << true;
        QTest::newRow("the CA file's CA, without the file") << "extra"
                                                            << "" << named << false;
        QTest::newRow("a stranger, with a CA file") << "unknown"
                                                    << "extra" << named << false;
        QTest::newRow("a stranger, no CA file") << "unknown"
                                                << "" << named << false;
    }

    void trust() {
        QFETCH(QString, issuer);
        QFETCH(QString, caFile);
        QFETCH(QString, host);
        QFETCH(bool, trusted);
        TlsServer server(issuer, QHostAddress(host));
        QVERIFY(server.Valid());
        QVERIFY(server.isListening());
        net::LineStream stream;
        stream.SetTimeOut(10000);
        if (!caFile.isEmpty())
            QVERIFY2(stream.AddCaFile(CaDir(caFile + QStringLiteral("/tls/ca.crt"))), qPrintable(stream.ErrorText()));
        const bool opened = stream.Open(host, server.serverPort(), true);
        QVERIFY2(opened == trusted, qPrintable(stream.ErrorText()));
        // Open verifies the peer: an open stream is one whose certificate was trusted.
        QCOMPARE(stream.IsEncrypted(), trusted);
        if (!trusted)
            QCOMPARE(stream.ErrorCode(), int(net::SocketTlsFailed));
    }
};

QTEST_GUILESS_MAIN(TestLineStreamCa)
#include "tst_linestream_ca.moc"
