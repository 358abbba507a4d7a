// SPDX-License-Identifier: GPL-3.0-or-later
// Mervo's entry: checks for a display, resolves the settings folder, makes sure it is the only Mervo using that
// folder and shows the main window.
#include "DisplayCheck.h"
#include "Openers.h"
#include "QuitOnSignal.h"
#include "SingleInstance.h"
#include "core/Licence.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Answered before anything looks for a display, so that it works from any terminal.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("mervo %s\n%s", MERVO_VERSION, core::LicenceNotice);
        return 0;
    }
    // Qt aborts on a display it can't open; the user gets a plain sentence instead.
    if (const QString problem = app::DisplayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mervo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mervo"));
    // Ties the windows and the tray icon to the installed desktop entry (its icon and name in the desktop's lists).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.mervo"));
    // A session's end or a kill ends the loop (once it runs), and EndMervo runs as with "Exit".
    app::QuitOnSignal quitOnSignal;

    const QString appDir = platform::ResolveAppDir();
    app::SingleInstance instance(appDir);
    switch (instance.Claim()) {
    case app::SingleInstance::Outcome::First:
        break;
    case app::SingleInstance::Outcome::Raised:
        std::fprintf(stderr, "Mervo already runs with the settings in %s: its window was brought forward.\n",
                     qPrintable(appDir));
        return 0;
    case app::SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr, "Mervo already runs with the settings in %s (process %lld) but does not answer.\n",
                     qPrintable(appDir), static_cast<long long>(instance.HolderPid()));
        return 1;
    }

    mainwindow::TMainForm mainForm(appDir);
    // Named for the desktop too (WM_WINDOW_ROLE): scripts and tests tell it from Qt's helper windows by it.
    mainForm.setObjectName(QStringLiteral("MainForm"));
    mainForm.setWindowRole(mainForm.objectName());
    app::GiveOpeners(mainForm);
    QObject::connect(&instance, &app::SingleInstance::RaiseRequested, &mainForm, &mainwindow::TMainForm::ShowOver);
    mainForm.show();
    return QApplication::exec();
}
