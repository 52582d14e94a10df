#pragma once
// Whether the program can reach a display before Qt tries: Qt ends in an abort, after a page about its
// platform plugins, when it cannot.
#include <string>

struct xcb_connection_t;

namespace rt {

// The connection by which the check found the display usable, kept until Qt has made its own: an X
// server whose last client goes resets itself, and turns away a client that comes meanwhile.
class HeldDisplay {
public:
    HeldDisplay() = default;
    ~HeldDisplay() { release(); }
    HeldDisplay(const HeldDisplay &) = delete;
    HeldDisplay &operator=(const HeldDisplay &) = delete;
    void hold(xcb_connection_t *connection);
    void release();

private:
    xcb_connection_t *connection_ = nullptr;
};

// A write to a display whose server has gone raises SIGPIPE, which would end the program by a signal
// before Qt has learnt that the connection broke and ended it with status 1. The signal is caught by a
// handler that does nothing, so the write fails instead; a program started from this one gets the
// default back when it starts (a caught signal, unlike an ignored one, is not inherited).
void catchBrokenPipes();

// Empty when a display is to be had (or a platform other than xcb was chosen through QT_QPA_PLATFORM);
// otherwise one line for the person who started the program, saying what is missing. Where given,
// `held` keeps the connection to a usable display.
std::string graphicalSessionProblem(HeldDisplay *held = nullptr);

} // namespace rt
