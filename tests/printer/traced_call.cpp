/*
 * Runs a program as a ptrace child and hands each system-call entry and exit of its traced thread
 * to a callback, which may kill it. Two threads drain the child's standard output and error
 * meanwhile. Helpers read a string from the stopped child's memory and name a file behind one of
 * its descriptors through /proc. run builds argv and both pipes before forking, waits for the exec
 * stop, then resumes the child call by call until it ends or is killed. It joins the readers last,
 * so the captured output is complete.
 */
#include "traced_call.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

TracedCall::Outcome TracedCall::run(const QString &program, const QStringList &arguments,
                                    const std::function<Next(const Stop &)> &onStop)
{
    Outcome outcome;
    // Everything the child needs is made before it is forked: after the fork it only calls what it may.
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int output[2];
    int errors[2];
    // With O_CLOEXEC the child keeps only the ends that dup2 copies onto its stdout and stderr,
    // since dup2 does not carry the flag; so a reader sees end of file once the child is gone.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return outcome;
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return outcome;
    }

    const pid_t pid = ::fork();
    // PTRACE_TRACEME makes the following execv stop the child with SIGTRAP; that is the first stop
    // waited for below.
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(errors[1]);
    if (pid < 0) {
        ::close(output[0]);
        ::close(errors[0]);
        return outcome;
    }
    // What the program writes is taken while it runs: one that writes more than a pipe holds would wait for it
    // otherwise, and never end.
    const auto readAll = [](int fd, QByteArray &text) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                text.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                return;
        }
    };
    // The readers reach end of file only because the parent has already closed its write ends.
    std::thread reader(readAll, output[0], std::ref(outcome.output));
    std::thread errorReader(readAll, errors[0], std::ref(outcome.errors));

    int status = 0;
    // The first stop is the one at the start of the program.
    if (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        Stop stop;
        stop.pid = pid;
        int signal = 0;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(long(signal)));
            // Cleared so a signal is delivered once, at the next resume only.
            signal = 0;
            if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status))
                break;
            // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system-call stops; any other stop is a signal
            // meant for the program.
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status); // a signal the program gets, passed on
                continue;
            }
            __ptrace_syscall_info info{};
            // A failed query skips the stop without asking onStop.
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void *>(sizeof info), &info) <= 0)
                continue;
            stop.entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
            // The stop is reused, so an exit stop still carries the number and arguments of the
            // entry before it.
            if (stop.entry) {
                stop.number = long(info.entry.nr);
                for (size_t i = 0; i < stop.arguments.size(); ++i)
                    stop.arguments[i] = info.entry.args[i];
            } else {
                stop.result = info.exit.rval;
            }
            // The kill is reaped at once, so exitCode stays -1.
            if (onStop(stop) == Next::Kill) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                outcome.killed = true;
                break;
            }
        }
        outcome.ran = true;
        if (WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    reader.join();
    errorReader.join();
    ::close(output[0]);
    ::close(errors[0]);
    return outcome;
}

QByteArray TracedCall::textAt(pid_t pid, std::uint64_t address)
{
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!memory.open(QIODevice::ReadOnly) || !memory.seek(qint64(address)))
        return QByteArray();
    QByteArray text;
    char ch = 0;
    // Reads at most 4096 bytes, ending at a NUL or at the first byte that cannot be read.
    while (text.size() < 4096 && memory.getChar(&ch) && ch != '\0')
        text += ch;
    return text;
}

QString TracedCall::fileOf(pid_t pid, std::uint64_t fd)
{
    // Empty when the descriptor is not open.
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget();
}
