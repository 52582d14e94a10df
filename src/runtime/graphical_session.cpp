#include "runtime/graphical_session.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace rt {

namespace {

// Whether Qt takes its xcb platform: QT_QPA_PLATFORM is unset, or names xcb alone (with its options
// after a colon; a list of platforms to try is separated by semicolons).
bool qtUsesXcb()
{
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.trimmed().isEmpty())
        return true;
    for (const QByteArray &platform : platforms.split(';')) {
        if (platform.split(':').constFirst().trimmed() != "xcb")
            return false;
    }
    return true;
}

struct Attempt {
    bool connected = false;
    bool answered = false; // the server answered and refused
    std::string refusal;   // the server's reason for refusing
};

// Connects to the display once. A server that refuses a client (it has no authorization for it) gives a
// reason, which xcb writes straight to standard error: it is taken from there, so that a display that
// refused the connection is told from one that nobody answers on.
Attempt connectTo(const char *display, HeldDisplay *held)
{
    int reason[2] = {-1, -1};
    const int standardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const bool caught = standardError >= 0 && ::pipe2(reason, O_CLOEXEC) == 0;
    if (caught) {
        ::dup2(reason[1], STDERR_FILENO);
        ::close(reason[1]);
    }
    xcb_connection_t *connection = xcb_connect(display, nullptr);
    Attempt attempt;
    attempt.connected = xcb_connection_has_error(connection) == 0;
    if (attempt.connected && held)
        held->hold(connection);
    else
        xcb_disconnect(connection);
    if (caught) {
        ::dup2(standardError, STDERR_FILENO);
        // A reason is at most 255 bytes, so xcb's write never waited for this read.
        char buffer[256];
        for (ssize_t n; (n = ::read(reason[0], buffer, sizeof buffer)) > 0;)
            attempt.refusal.append(buffer, std::size_t(n));
        ::close(reason[0]);
        attempt.answered = !attempt.refusal.empty();
        while (!attempt.refusal.empty() && std::isspace(static_cast<unsigned char>(attempt.refusal.back())))
            attempt.refusal.pop_back();
    }
    if (standardError >= 0)
        ::close(standardError);
    return attempt;
}

} // namespace

void catchBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void HeldDisplay::hold(xcb_connection_t *connection)
{
    release();
    connection_ = connection;
}

void HeldDisplay::release()
{
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

std::string graphicalSessionProblem(HeldDisplay *held)
{
    if (!qtUsesXcb())
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        // The program reaches its windows through X11 only (Qt's xcb platform; Wayland through Xwayland).
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return "fitmarkel needs a graphical session with X11: WAYLAND_DISPLAY is set, but DISPLAY is not "
                   "(Xwayland is not running).";
        return "fitmarkel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    const Attempt attempt = connectTo(display.constData(), held);
    if (attempt.connected)
        return {};
    const std::string named = "fitmarkel needs a graphical session: the display " + display.toStdString()
        + " that DISPLAY names ";
    // A DISPLAY left over from a session that has ended (a closed ssh forwarding, a stale terminal
    // multiplexer) names a display nobody answers on; one of another account's session (after su, or
    // without the XAUTHORITY that holds its cookie) refuses.
    if (attempt.answered)
        return named + "refused the connection: " + attempt.refusal + ".";
    return named + "cannot be reached.";
}

} // namespace rt
