#pragma once

// A program run under ptrace and stopped before and after each system call of its first thread, so that a test can
// act at an exact moment of it: change the files it works on between two of its calls, or kill it there.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>

class TracedCall {
public:
    // One stop: before the call (entry) or after it, with the call's number, its arguments and, after it, its
    // result.
    struct Stop {
        pid_t pid = 0;
        bool entry = true;
        long number = -1;
        std::array<std::uint64_t, 6> arguments{};
        std::int64_t result = 0;
    };
    enum class Next { GoOn, Kill };

    struct Outcome {
        bool ran = false;    // the program was started and traced to its end (false where no tracing is allowed)
        bool killed = false; // by onStop
        int exitCode = -1;
        QByteArray output; // its standard output
        QByteArray errors; // its standard error
    };

    // Runs the program with the environment of this process to its end, asking onStop at every stop.
    static Outcome run(const QString &program, const QStringList &arguments,
                       const std::function<Next(const Stop &)> &onStop);

    // A text that the stopped program holds at an address (a path argument).
    static QByteArray textAt(pid_t pid, std::uint64_t address);
    // The file that a descriptor of the stopped program refers to.
    static QString fileOf(pid_t pid, std::uint64_t fd);
};
