#pragma once
// Whether the program can reach a display before Qt tries: Qt ends in an abort, after a page about its
// platform plugins, when it cannot.
#include <string>

namespace rt {

// Empty when a display is to be had (or a platform other than xcb was chosen through QT_QPA_PLATFORM);
// otherwise one line for the person who started the program, saying what is missing.
std::string graphicalSessionProblem();

} // namespace rt
