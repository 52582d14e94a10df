#include "kept.h"

#include "keeper_start.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex askMutex;               // one request at a time, each with its answer
std::atomic<pid_t> keeperOwner{0}; // the process that the watcher at keeperSocket watches
std::atomic<int> keeperSocket{-1};
struct sigaction before[NSIG]; // what each ending signal did before the watcher was there

// Has the watcher end what is handed over, waits until it is done, and lets the signal do what it did before.
void onEndingSignal(int signal)
{
    const int savedErrno = errno;
    const int socket = keeperSocket.load();
    if (socket >= 0 && keeperOwner.load() == ::getpid()) {
        static const char end[] = "end\n";
        ::send(socket, end, sizeof end - 1, MSG_NOSIGNAL);
        // The watcher closes the socket once it is done.
        char buffer[256];
        for (;;) {
            const ssize_t got = ::read(socket, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
    }
    // Held until the handler returns, then delivered as before: to the test framework's handler, or its end.
    ::sigaction(signal, &before[signal], nullptr);
    ::raise(signal);
    errno = savedErrno;
}

void holdEndingSignals()
{
    static bool held = false;
    if (held)
        return;
    held = true;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    ::sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) {
        ::sigaction(signal, nullptr, &before[signal]);
        // A signal that the process was started to ignore stays ignored.
        if (!(before[signal].sa_flags & SA_SIGINFO) && before[signal].sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// The socket to this process's watcher, started at the first request: or the one that a shell script of the
// suite that ran this program in its own stead left to it (FM_KEEPER names this process then).
int keeperFor()
{
    const pid_t self = ::getpid();
    if (keeperOwner.load() == self)
        return keeperSocket.load();
    if (keeperSocket.load() >= 0)
        ::close(keeperSocket.exchange(-1)); // the watcher of the process this one was forked from
    int socket = -1;
    const QList<QByteArray> inherited = qgetenv("FM_KEEPER").split(' ');
    if (inherited.size() == 2 && inherited[0].toInt() == self) {
        socket = inherited[1].toInt();
        if (::fcntl(socket, F_SETFD, FD_CLOEXEC) != 0)
            socket = -1;
    } else {
        socket = startKeeper(FM_KEEPER_PROGRAM);
    }
    if (socket < 0) {
        qWarning("no watcher for the test's processes and folders (%s): they stay behind if the test is interrupted",
                 FM_KEEPER_PROGRAM);
        return -1;
    }
    keeperSocket = socket;
    keeperOwner = self;
    holdEndingSignals();
    return socket;
}

bool ask(const QByteArray &request)
{
    std::lock_guard lock(askMutex);
    const int socket = keeperFor();
    if (socket < 0)
        return false;
    const QByteArray line = request + '\n';
    if (::send(socket, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return false;
    QByteArray answer;
    char c = 0;
    while (::read(socket, &c, 1) == 1 && c != '\n')
        answer += c;
    if (answer != "ok") {
        qWarning("the test's keeper did not take \"%s\": %s", request.constData(), answer.constData());
        return false;
    }
    return true;
}

} // namespace

namespace kept {

Handover::Handover(QByteArray request) : request_(std::move(request)), owner_(::getpid()) {}

Handover::Handover(Handover &&other) noexcept
    : request_(std::exchange(other.request_, QByteArray())), owner_(other.owner_)
{
}

Handover &Handover::operator=(Handover &&other) noexcept
{
    if (this != &other) {
        release();
        request_ = std::exchange(other.request_, QByteArray());
        owner_ = other.owner_;
    }
    return *this;
}

void Handover::release()
{
    // Only the process that handed it over gives it back (not a copy of it that a fork made).
    if (!request_.isEmpty() && owner_ == ::getpid())
        ask("release " + request_);
    request_.clear();
}

Handover process(pid_t pid, int stopSignal)
{
    const QByteArray request = "process " + QByteArray::number(pid) + ' ' + QByteArray::number(stopSignal);
    return pid > 0 && ask(request) ? Handover(request) : Handover();
}

Handover folder(const QString &path)
{
    if (path.isEmpty())
        return Handover();
    const QByteArray request = "folder " + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (request.contains('\n')) { // one line a request
        qWarning("a folder whose name holds a line break cannot be handed over: %s", request.constData());
        return Handover();
    }
    return ask(request) ? Handover(request) : Handover();
}

} // namespace kept
