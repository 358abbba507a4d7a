// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli: dispatches to the subcommand named by the first argument.
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "core/Licence.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {
std::vector<Command>& Table() {
    // Built on first use, so that registrations from other files do not depend on initialisation order.
    static std::vector<Command> table;
    return table;
}

void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The list of commands; asked for (--help) it goes to standard output, after a wrong call to standard error.
void Usage(std::FILE* stream) {
    QString text =
        QStringLiteral("usage: mervo-cli COMMAND [ARGUMENTS]\n       mervo-cli --help | --version\ncommands:\n");
    std::vector<Command> sorted = Table();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return qstrcmp(a.Name, b.Name) < 0; });
    for (const Command& c : sorted)
        text += QStringLiteral("  ") + QString::fromUtf8(c.Name) + u' ' + QString::fromUtf8(c.Usage) + u'\n';
    Write(stream, text);
}
} // namespace

bool Register(const Command& command) {
    Table().push_back(command);
    return true;
}

const std::vector<Command>& Commands() {
    return Table();
}

void Out(const QString& text) {
    Write(stdout, text);
}

void Err(const QString& text) {
    Write(stderr, text);
}

} // namespace cli

namespace {
// A run that Ctrl-C cut short ends as an interrupted program does, whatever the command made of it.
int RunCommand(const cli::Command& command, const QStringList& arguments) {
    const int code = command.Run(arguments);
    return cli::Interrupted() ? cli::InterruptedExitCode : code;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mervo-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MERVO_VERSION));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        cli::Usage(stderr);
        return 2;
    }
    if (arguments.first() == QStringLiteral("--help") || arguments.first() == QStringLiteral("-h")) {
        cli::Usage(stdout);
        return 0;
    }
    if (arguments.first() == QStringLiteral("--version")) {
        cli::Out(QStringLiteral("mervo-cli ") + QCoreApplication::applicationVersion() + u'\n' +
                 QString::fromUtf8(core::LicenceNotice));
        return 0;
    }
    const QString name = arguments.takeFirst();
    for (const cli::Command& command : cli::Commands())
        if (name == QString::fromUtf8(command.Name))
            return RunCommand(command, arguments);
    cli::Err(QStringLiteral("mervo-cli: unknown command \"") + name + QStringLiteral("\"\n"));
    cli::Usage(stderr);
    return 2;
}
