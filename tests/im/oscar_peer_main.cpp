// SPDX-License-Identifier: GPL-3.0-or-later
// oscar-peer: the scripted OSCAR server as a program, with a small directory and contacts that talk back.
#include "OscarPeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A scripted OSCAR server on 127.0.0.1 for trying the ICQ "
                                                     "window: it knows one number, brings its contacts on line, "
                                                     "says hello, sends a web address and echoes messages."));
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Log-in port (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption uin(QStringLiteral("uin"), QStringLiteral("The number that may log in."),
                                 QStringLiteral("number"), QStringLiteral("1001"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Its password."),
                                      QStringLiteral("text"), QStringLiteral("secret"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the log-in port there once listening."),
                                      QStringLiteral("file"));
    options.addOptions({port, uin, password, portFile});
    // process handles help and bad options itself, exiting before the server starts.
    options.process(app);

    OscarPeer peer;
    // Only this number may log in; its password is kept as UTF-8 bytes, which the MD5 check
    // hashes.
    peer.Passwords.insert(options.value(uin).toUInt(), options.value(password).toUtf8());
    // Contacts come on line once the client is ready, and text messages are echoed back.
    peer.ContactsComeOnLine = true;
    peer.Echo = true;
    OscarPeer::Person anna;
    anna.nick = "anna";
    anna.first = "Anna";
    anna.last = "Berg";
    anna.email = "anna@example.org";
    anna.city = "Lund";
    anna.country = 46;
    anna.age = 33;
    anna.homePage = "http://anna.example.org/";
    anna.about = "Tests instant messages.";
    peer.Directory.insert(12345, anna);
    OscarPeer::Person bob;
    bob.nick = "bob";
    bob.first = "Bob";
    bob.last = "Stone";
    bob.email = "bob@example.org";
    // Search results report this person's authorize byte as 0.
    bob.authorize = true;
    peer.Directory.insert(67890, bob);
    // A port that is not a number reads as 0, so any free port is taken.
    if (!peer.Start(quint16(options.value(port).toUInt()))) {
        std::fprintf(stderr, "oscar-peer: cannot listen\n");
        return 1;
    }
    // What the client did, one line each, for the desktop test to follow.
    QObject::connect(&peer, &OscarPeer::MessageReceived, &peer, [&peer] {
        // Runs after each message is stored, so the last entry is the one just received; its text
        // is printed as hex.
        const OscarPeer::Message& m = peer.Messages().last();
        std::printf("message to %u on channel %u: %s\n", unsigned(m.to), unsigned(m.channel),
                    m.text.toHex().constData());
        std::fflush(stdout);
    });
    // Lists the contacts the client handed over before it reported ready.
    QObject::connect(&peer, &OscarPeer::ClientReady, &peer, [&peer] {
        std::printf("ready with contacts %s\n", peer.Buddies().join(',').constData());
        std::fflush(stdout);
        const QList<QByteArray> buddies = peer.Buddies();
        if (buddies.isEmpty())
            return;
        const quint32 first = buddies.first().toUInt();
        // The greeting and then the address come from the first contact, 1.5 and 2.5 seconds after
        // ready; the timers are tied to peer.
        QTimer::singleShot(1500, &peer, [&peer, first] { peer.SendText(first, "Hello from the scripted server"); });
        QTimer::singleShot(2500, &peer,
                           [&peer, first] { peer.SendUrl(first, "Mervo's home", "http://mervo.example/"); });
    });
    // Printed before the file is written, and both only after listening has started.
    std::printf("login port %u\n", unsigned(peer.LoginPort()));
    std::fflush(stdout);
    if (options.isSet(portFile)) {
        QFile file(options.value(portFile));
        // Failing to open or write the file ends the program with 1 and no message.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(peer.LoginPort())) < 0)
            return 1;
    }
    return app.exec();
}
