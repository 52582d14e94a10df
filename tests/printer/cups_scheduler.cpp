/*
 * Runs a private CUPS scheduler for printer tests and provides three local servers that misbehave
 * on purpose. CupsScheduler writes a configuration into its own temporary folder, starts cupsd in
 * the foreground, points this process's environment and the CUPS library at the scheduler's Unix
 * socket, and polls until it answers; start must succeed before run and addQueue, which start CUPS
 * client tools against it. freeze and thaw suspend and resume it, and stop, also called by the
 * destructor, ends it. Blackhole is a TCP port whose connection queue is full, TricklingServer
 * answers one byte per interval, and ClosingSocket accepts and closes at once.
 */
#include "cups_scheduler.h"

#include <cups/cups.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Waits for cupsd to start and to answer, and for a client tool to finish.
constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;
constexpr int kToolTimeoutMs = 30000;

// Only the system folders are searched, not PATH; an empty string means the tool is not there.
QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(
        name,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// A connection attempt to the address, not waited for; -1 when it cannot be made.
// A socket listening on a free port of 127.0.0.1, with its address; -1 when there is none.
int listenOnLoopback(int backlog, sockaddr_in &address)
{
    // Port 0 lets bind pick a free port; getsockname then writes the chosen port back into
    // address.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof address;
    if (fd >= 0
        && (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The socket is non-blocking, so connect returns at once and its result is ignored; settles tells
// whether the attempt got anywhere.
int startConnecting(const sockaddr_in &address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    return fd;
}

// The attempt completes (or fails) within the time.
bool settles(int fd, int ms)
{
    // POLLOUT becomes ready once the attempt has finished, whether it succeeded or failed; 0 means
    // the time ran out first.
    pollfd entry{fd, POLLOUT, 0};
    return ::poll(&entry, 1, ms) > 0;
}

bool writeFile(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

} // namespace

// The trailing XXXXXX is replaced by unique characters; if the folder cannot be made, dir_ is
// invalid and start fails.
CupsScheduler::CupsScheduler() : dir_(QDir::tempPath() + QStringLiteral("/fmcups-XXXXXX")) {}

CupsScheduler::~CupsScheduler() { stop(); }

QString CupsScheduler::path(const QString &relative) const { return dir_.path() + QLatin1Char('/') + relative; }

QString CupsScheduler::socketPath() const { return path(QStringLiteral("cups.sock")); }
QString CupsScheduler::homePath() const { return path(QStringLiteral("home")); }
QString CupsScheduler::userOptionsPath() const { return homePath() + QStringLiteral("/.cups/lpoptions"); }

// The last 2000 bytes of cupsd's error log, added to start's error messages; empty when there is
// no log yet.
QString CupsScheduler::logTail() const
{
    QFile log(path(QStringLiteral("log/error_log")));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(log.readAll().right(2000));
}

bool CupsScheduler::start()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    // The scheduler runs as root and hands its children to the lp user: the folders must be reachable.
    QFile::setPermissions(dir_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    // Each folder named in cups-files.conf below, plus the private home.
    for (const char *folder : {"etc", "spool/tmp", "cache", "state", "log", "home"})
        if (!QDir().mkpath(path(QLatin1String(folder)))) {
            error_ = QStringLiteral("cannot create %1").arg(QLatin1String(folder));
            return false;
        }

    const QString cupsd = findTool(QStringLiteral("cupsd"));
    if (cupsd.isEmpty()) {
        error_ = QStringLiteral("cupsd not installed (package cups-daemon)");
        return false;
    }

    // cupsd listens only on the private Unix socket, with no browsing or web interface, and lets
    // any request through without authentication.
    const QString conf = QStringLiteral(
                             "Listen %1\n"
                             "LogLevel warn\n"
                             "Browsing No\n"
                             "BrowseLocalProtocols none\n"
                             "DefaultAuthType None\n"
                             "WebInterface No\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                             .arg(socketPath());
    // No User/Group lines: cupsd refuses root there and keeps its default unprivileged user for children.
    const QString files = QStringLiteral("FileDevice Yes\n"
                                         "SystemGroup root\n"
                                         "ServerRoot %1/etc\n"
                                         "RequestRoot %1/spool\n"
                                         "TempDir %1/spool/tmp\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "AccessLog %1/log/access_log\n"
                                         "ErrorLog %1/log/error_log\n"
                                         "PageLog %1/log/page_log\n"
                                         "Printcap %1/printcap\n")
                              .arg(dir_.path());
    if (!writeFile(path(QStringLiteral("etc/cupsd.conf")), conf)
        || !writeFile(path(QStringLiteral("etc/cups-files.conf")), files)) {
        error_ = QStringLiteral("cannot write the configuration");
        return false;
    }

    // This process and every tool it starts reach only the private scheduler and the private options.
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    // CUPS tools started from here read their client settings from the private etc folder instead
    // of the system's.
    qputenv("CUPS_SERVERROOT", path(QStringLiteral("etc")).toUtf8());
    qputenv("HOME", homePath().toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // The environment covers child tools; this sets the server for CUPS library calls made in this
    // process too.
    cupsSetServer(socketPath().toUtf8().constData());

    // Merged channels let a failed start report cupsd's output and errors together.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes or is killed takes its scheduler with it, frozen or not.
    const pid_t parent = ::getpid();
    // The modifier runs in the child before cupsd is executed; the getppid check covers a parent
    // that died before prctl took effect.
    process_.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    // -f keeps cupsd in the foreground, so the QProcess follows the scheduler itself; -c and -s
    // name the two files written above.
    process_.start(cupsd,
                   {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("etc/cupsd.conf")),
                    QStringLiteral("-s"), path(QStringLiteral("etc/cups-files.conf"))});
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cupsd did not start: %1").arg(process_.errorString());
        return false;
    }
    pid_ = process_.processId();
    kept_ = kept::process(pid_t(pid_), SIGTERM);

    // Tries to connect every 100 ms, each attempt waiting up to 1 s, until 20 s have passed; the
    // first connection that opens proves cupsd answers and is closed at once.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // A cupsd that already ended is reported right away with its output and log tail, not
        // after the full wait.
        if (process_.state() != QProcess::Running) {
            error_ = QStringLiteral("cupsd ended: %1 %2").arg(QString::fromUtf8(process_.readAll()), logTail());
            return false;
        }
        http_t *http = httpConnect2(socketPath().toUtf8().constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    1000, nullptr);
        if (http) {
            httpClose(http);
            return true;
        }
        QThread::msleep(100);
    }
    error_ = QStringLiteral("cupsd did not answer within %1 ms: %2").arg(kStartTimeoutMs).arg(logTail());
    // A scheduler that runs but never answers is stopped, so it does not outlive the failed start.
    stop();
    return false;
}

// Signal 0 only checks that the process still exists.
bool CupsScheduler::isRunning() const { return pid_ > 0 && ::kill(pid_t(pid_), 0) == 0; }

// SIGSTOP suspends cupsd: connections to it are left unanswered until thaw sends SIGCONT.
void CupsScheduler::freeze()
{
    if (pid_ > 0)
        ::kill(pid_t(pid_), SIGSTOP);
}

void CupsScheduler::thaw()
{
    if (pid_ > 0)
        ::kill(pid_t(pid_), SIGCONT);
}

bool CupsScheduler::stop()
{
    // Nothing to stop is counted as success.
    if (process_.state() == QProcess::NotRunning)
        return true;
    thaw(); // a frozen scheduler would not see the request to end
    ::kill(pid_t(pid_), SIGTERM);
    // A cupsd ignoring SIGTERM for 10 s is killed outright.
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        ::kill(pid_t(pid_), SIGKILL);
        process_.waitForFinished(kStopTimeoutMs);
    }
    return process_.state() == QProcess::NotRunning;
}

bool CupsScheduler::run(const QString &tool, const QStringList &arguments, const QString &home)
{
    // Cleared first, so output_ never holds an earlier tool's text.
    output_.clear();
    const QString program = findTool(tool);
    if (program.isEmpty()) {
        error_ = QStringLiteral("%1 not installed (package cups-client)").arg(tool);
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a given home the tool uses the private home, so any lpoptions it writes land at
    // userOptionsPath.
    environment.insert(QStringLiteral("HOME"), home.isEmpty() ? homePath() : home);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A tool running past 30 s is killed and reported as not finished.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
        error_ = QStringLiteral("%1 did not finish").arg(tool);
        return false;
    }
    output_ = QString::fromUtf8(process.readAll());
    // A crash or a nonzero exit fails, and error_ carries the command line and everything the tool
    // printed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 %2 failed: %3").arg(tool, arguments.join(QLatin1Char(' ')), output_);
        return false;
    }
    return true;
}

bool CupsScheduler::addQueue(const QString &name, const QString &ppd, const QStringList &extra)
{
    QStringList arguments{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                          QStringLiteral("file:///dev/null")};
    // Without a PPD the queue is raw and jobs pass through unchanged; extra arguments are appended
    // after these.
    if (ppd.isEmpty())
        arguments << QStringLiteral("-m") << QStringLiteral("raw");
    else
        arguments << QStringLiteral("-P") << ppd;
    return run(QStringLiteral("lpadmin"), arguments + extra);
}

Blackhole::Blackhole()
{
    sockaddr_in address;
    // A backlog of 0 keeps one pending connection; the system drops the attempts beyond it.
    listener_ = listenOnLoopback(0, address);
    if (listener_ < 0)
        return;
    port_ = ntohs(address.sin_port);
    // Up to four attempts: each one the kernel takes into the queue settles and is kept open in
    // pending_; the first that hangs 300 ms shows the queue is full. If all four settle, valid_
    // stays false.
    for (int i = 0; i < 4 && !valid_; ++i) {
        const int fd = startConnecting(address);
        if (fd < 0)
            return;
        if (settles(fd, 300)) {
            pending_.push_back(fd); // taken into the queue
        } else {
            valid_ = true; // unanswered: the queue is full
            ::close(fd);
        }
    }
}

Blackhole::~Blackhole()
{
    for (const int fd : pending_)
        ::close(fd);
    if (listener_ >= 0)
        ::close(listener_);
}

QByteArray Blackhole::address() const { return "127.0.0.1:" + QByteArray::number(port_); }

TricklingServer::TricklingServer(std::chrono::milliseconds interval)
{
    sockaddr_in address;
    // The listener is never read by anyone but the thread below, which accepts each client.
    listener_ = listenOnLoopback(16, address);
    if (listener_ < 0)
        return;
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this, interval] {
        // The answer to any request, far longer than a test waits for it whole.
        static const QByteArray answer = QByteArrayLiteral(
            "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n"
            "\x02\x00\x00\x00\x00\x00\x00\x01\x03");
        // sent counts how many bytes of the answer this client has had.
        struct Client {
            int fd;
            qsizetype sent;
        };
        std::vector<Client> clients;
        // The time the next byte is due to every client.
        auto next = std::chrono::steady_clock::now() + interval;
        while (!stop_) {
            std::vector<pollfd> entries{{listener_, POLLIN, 0}};
            for (const Client &client : clients)
                entries.push_back({client.fd, POLLIN, 0});
            // Waiting at most 50 ms lets the loop notice stop_ and send on time; a deadline
            // already past gives 0.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next
                                                                                    - std::chrono::steady_clock::now());
            ::poll(entries.data(), entries.size(), int(std::clamp<qint64>(wait.count(), 0, 50)));
            if (entries[0].revents & POLLIN) {
                // Accepted sockets are non-blocking, so recv below never stalls the loop.
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0)
                    clients.push_back({fd, 0});
            }
            // What the clients send is taken and left unread; a client that is gone is forgotten.
            for (std::size_t i = 1; i < entries.size(); ++i) {
                if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char request[4096];
                // recv returning 0 means the client closed its end; what it sent is discarded.
                if (::recv(entries[i].fd, request, sizeof request, 0) == 0 || (entries[i].revents & POLLERR)) {
                    ::close(entries[i].fd);
                    clients.erase(
                        std::remove_if(clients.begin(), clients.end(),
                                       [fd = entries[i].fd](const Client &client) { return client.fd == fd; }),
                        clients.end());
                }
            }
            // Between deadlines only new clients and closed connections are handled.
            if (std::chrono::steady_clock::now() < next)
                continue;
            next += interval;
            // Each interval every client gets one more byte, so a client has the whole answer
            // after answer.size() intervals.
            for (Client &client : clients)
                if (client.sent < answer.size()
                    && ::send(client.fd, answer.constData() + client.sent, 1, MSG_NOSIGNAL) == 1)
                    ++client.sent;
        }
        // Clients are closed by the thread itself when it ends; the listener is left to the
        // destructor.
        for (const Client &client : clients)
            ::close(client.fd);
    });
}

TricklingServer::~TricklingServer()
{
    // The thread is joined before the listener closes, since the thread still polls and accepts on
    // it.
    stop_ = true;
    if (server_.joinable())
        server_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

QByteArray TricklingServer::address() const { return "127.0.0.1:" + QByteArray::number(port_); }

ClosingSocket::ClosingSocket(const QString &path) : path_(QFile::encodeName(path))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit sun_path with its terminating NUL gives no listener at all.
    if (size_t(path_.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path_.constData(), size_t(path_.size()));
    ::unlink(path_.constData());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    // Every connection is accepted and closed at once, so a client sees its connection end before
    // any answer.
    closer_ = std::thread([this] {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection >= 0)
                    ::close(connection);
            }
        }
    });
}

ClosingSocket::~ClosingSocket()
{
    stop_ = true;
    if (closer_.joinable())
        closer_.join();
    // The socket file is removed only when a listener was bound to it.
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.constData());
    }
}
