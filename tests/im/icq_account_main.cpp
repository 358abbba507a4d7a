// SPDX-License-Identifier: GPL-3.0-or-later
// icq-account: stores an ICQ number, password (enciphered as the setup window does), server and port in a
// Mervo.ini, for desktop tests that log in to the scripted server.
#include "core/Accounts.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: icq-account APPDIR UIN PASSWORD SERVER PORT\n");
        return 2;
    }
    core::Settings ini(args[1].endsWith(u'/') ? args[1] : args[1] + u'/');
    namespace keys = core::keys;
    const bool ok = ini.SetText(keys::CQUIN, args[2]) &&
                    ini.SetText(keys::CQPassword, core::CryptMe(QStringLiteral("E"), args[3], core::IcqSeed)) &&
                    ini.SetText(keys::CQServer, args[4]) && ini.SetText(keys::CQServerPort, args[5]);
    return ok ? 0 : 1;
}
