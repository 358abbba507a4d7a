// Mervo's entry: checks for a display, resolves the settings folder and shows the main window.
#include "Openers.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("Mervo is a desktop program and needs a display: start it from a desktop session, or set DISPLAY "
                   "(for example under Xvfb: xvfb-run ./scripts/run).\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mervo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mervo"));

    mainwindow::TMainForm mainForm(platform::ResolveAppDir());
    app::GiveOpeners(mainForm);
    mainForm.show();
    return QApplication::exec();
}
