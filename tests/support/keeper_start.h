#pragma once
// Starts the tests' keeper (fm_test_keeper, see keeper.cpp) as the watcher of this process: its socket on the
// watcher's standard input, this process's pidfd on its descriptor 3. Returns this process's end of the socket
// (close-on-exec), or -1 where the watcher could not be started. Used by `fm_test_keeper run` and by the C++
// tests' side (kept.cpp), so that a shell script and a test program get the same watcher.

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The kernel's pidfd calls (Debian 12's C library declares them without C linkage).
inline int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
inline int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

inline int startKeeper(const char *program)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const int self = pidfdOpen(::getpid());
    char watch[] = "watch";
    char *argv[] = {const_cast<char *>(program), watch, nullptr};
    // The watcher starts with every signal held, so that none ends it before it ignores those that end a program.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = self < 0 ? -1 : ::fork();
    if (child == 0) {
        // A descriptor put in its place, close-on-exec cleared also where it is there already.
        const auto place = [](int fd, int target) {
            return fd == target ? ::fcntl(fd, F_SETFD, 0) == 0 : ::dup2(fd, target) == target;
        };
        // With no environment: it carries no mark of the owner's (keeper.sh), which would have the watcher of a
        // process that started this one end it.
        char *noEnvironment[] = {nullptr};
        if (place(pair[1], STDIN_FILENO) && place(self, 3))
            ::execve(program, argv, noEnvironment);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(pair[1]);
    if (self >= 0)
        ::close(self);
    // The watcher's first process ends at once: the watcher goes on in a process that is nobody's child.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(pair[0]);
        return -1;
    }
    return pair[0];
}
