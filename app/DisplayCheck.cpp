// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the display Qt is about to open can be opened.
#include "DisplayCheck.h"

#include <xcb/xcb.h>

namespace app {

namespace {
// Qt takes the first working entry of a ";" list; X11 is probed only when it is the first choice.
bool X11Chosen(const QString& platform) {
    return platform.isEmpty() || platform.section(u';', 0, 0).startsWith(QStringLiteral("xcb"));
}

bool CanOpenX11(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}
} // namespace

QString DisplayProblem() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    if (!X11Chosen(platform))
        return {};
    if (display.isEmpty()) {
        // A Wayland session without X11: Qt picks its Wayland platform by itself.
        if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return {};
        return QStringLiteral("Mervo is a desktop program and needs a display: start it from a desktop session, or set "
                              "DISPLAY (for example under Xvfb: xvfb-run ./scripts/run).");
    }
    if (!CanOpenX11(display))
        return QStringLiteral("Mervo can't open the display \"%1\" named by DISPLAY: is its X server running, and may "
                              "this user use it (XAUTHORITY)?")
            .arg(QString::fromLocal8Bit(display));
    return {};
}

} // namespace app
