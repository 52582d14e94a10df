#include "runtime/graphical_session.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace rt {

std::string graphicalSessionProblem()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        // The program reaches its windows through X11 only (Qt's xcb platform; Wayland through Xwayland).
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return "fitmarkel needs a graphical session with X11: WAYLAND_DISPLAY is set, but DISPLAY is not "
                   "(Xwayland is not running).";
        return "fitmarkel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    // A DISPLAY left over from a session that has ended (a closed ssh forwarding, a stale terminal
    // multiplexer) names a display nobody answers on.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached)
        return {};
    return "fitmarkel needs a graphical session: the display " + display.toStdString()
        + " that DISPLAY names cannot be reached.";
}

} // namespace rt
