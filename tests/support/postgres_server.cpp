/*
 * Runs a throwaway PostgreSQL cluster for the tests. start() writes a password file, runs initdb
 * through spawn() as the server user, then tries up to five free ports, each time launching
 * postgres and polling postmaster.pid until it says ready. spawn() forks a child that writes its
 * output to a log, drops to the postgres user when run as root, and asks for SIGINT should this
 * process die; waitForExit() polls for that child's end. pid_ is the state the calls share: stop,
 * freeze, startAgain and isRunning all go by whether it is positive, and stop sets it back to 0.
 */
#include "postgres_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Start: until postmaster.pid says ready. Stop: before SIGKILL follows SIGINT. Tool: for initdb
// and psql.
constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 15000;
constexpr int kToolTimeoutMs = 60000;

// The newest installed server's programs (Debian: /usr/lib/postgresql/<version>/bin).
QString serverBinaries()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted by version number, highest first: {"13","16","9"} becomes 16, 13, 9. A name that is
    // not a number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions)
        if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))))
            return root.filePath(v + QStringLiteral("/bin"));
    // Empty when no version has initdb; start() reports that as no server installed.
    return QString();
}

// As root, the server's programs run as the postgres user; otherwise as the user running the test.
struct ServerUser {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerUser serverUser()
{
    ServerUser user;
    // Not root: no switch. Root with no postgres account: switchUser stays false and the programs
    // run as root.
    if (::geteuid() != 0)
        return user;
    if (const passwd *pw = ::getpwnam("postgres")) {
        user.switchUser = true;
        user.uid = pw->pw_uid;
        user.gid = pw->pw_gid;
    }
    return user;
}

// A TCP port on 127.0.0.1 that nobody listens on at the moment.
int freePort()
{
    // Binding port 0 lets the kernel pick a port. The socket is closed before postgres binds, so
    // the port can be taken meanwhile; start() retries for that. Returns 0 on any failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Starts `command` as the server user with its output in `log`. The child ends with this process.
pid_t spawn(const QStringList &command, const QString &log)
{
    // Everything the child needs is prepared before the fork, since the child may only make
    // async-signal-safe calls. args owns the bytes that argv points into.
    const ServerUser user = serverUser();
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray logFile = log.toLocal8Bit();
    // Kept so that the child can tell whether its parent died before the death signal was set.
    const pid_t parent = ::getpid();

    // A failed fork returns -1, which callers take as pid < 0.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Child: only async-signal-safe calls from here on.
    const int out = ::open(logFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    // setgroups and setgid come before setuid, because the process can no longer change its groups
    // once it has dropped root.
    if (user.switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
        ::_exit(126);
    // Set after the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGINT);
    // The parent has already gone, so no death signal would ever come.
    if (::getppid() != parent)
        ::_exit(1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Polls every 20 ms, and checks at least once even with timeout 0. Returns true once the child is
// reaped, with `status` filled in.
bool waitForExit(pid_t pid, int timeoutMs, int *status)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (::waitpid(pid, status, WNOHANG) == pid)
            return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

PostgresServer::PostgresServer() : dir_(QDir::tempPath() + QStringLiteral("/fmpg-XXXXXX")), bin_(serverBinaries()) {}

PostgresServer::~PostgresServer() { stop(); }

QString PostgresServer::path(const QString &relative) const { return dir_.path() + QLatin1Char('/') + relative; }

QString PostgresServer::socketFolder() const { return path(QStringLiteral("socket")); }

// The last 1500 bytes of the server log; empty if it cannot be read.
QString PostgresServer::logTail() const
{
    QFile log(path(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(log.readAll().right(1500));
}

bool PostgresServer::runAsServerUser(const QStringList &command, const QString &log)
{
    const pid_t pid = spawn(command, log);
    int status = 0;
    // On a timeout the child is killed and reaped so that no zombie is left. The message names the
    // program (the command's first element).
    if (pid < 0 || !waitForExit(pid, kToolTimeoutMs, &status)) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        error_ = QStringLiteral("%1 did not finish").arg(command.first());
        return false;
    }
    // A non-zero exit or a death by signal: the message carries the tail of the tool's own log.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        error_ = QStringLiteral("%1 failed: %2").arg(command.first(), QString::fromUtf8(f.readAll().right(1500)));
        return false;
    }
    return true;
}

bool PostgresServer::start(const QString &superuserPassword)
{
    // Kept for psql, which passes it as PGPASSWORD.
    password_ = superuserPassword;
    if (bin_.isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server installed (package postgresql)");
        return false;
    }
    if (!dir_.isValid() || !QDir().mkpath(socketFolder())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // initdb reads the password from this file (--pwfile), so it never appears on a command line.
    QFile pw(path(QStringLiteral("superuser-password")));
    if (!pw.open(QIODevice::WriteOnly) || pw.write(superuserPassword.toUtf8() + '\n') < 0) {
        error_ = QStringLiteral("cannot write the password file");
        return false;
    }
    pw.close();
    const ServerUser user = serverUser();
    // The postgres user must be able to write the cluster and the socket folder, and read the
    // password file.
    if (user.switchUser) {
        for (const QString &p : {dir_.path(), socketFolder(), pw.fileName()})
            if (::chown(p.toLocal8Bit().constData(), user.uid, user.gid) != 0) {
                error_ = QStringLiteral("cannot hand %1 to the postgres user").arg(p);
                return false;
            }
    }
    if (!runAsServerUser({bin_ + QStringLiteral("/initdb"), QStringLiteral("--pgdata=") + path(QStringLiteral("data")),
                          QStringLiteral("--username=postgres"), QStringLiteral("--pwfile=") + pw.fileName(),
                          QStringLiteral("--auth-local=scram-sha-256"), QStringLiteral("--auth-host=scram-sha-256"),
                          QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
                          QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                         path(QStringLiteral("initdb.log"))))
        return false;
    // A port taken between choosing and binding: try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt picks a fresh port. Only a bind failure in the server log leads to another
        // attempt; any other launch failure ends start() with launch's error.
        port_ = freePort();
        if (launch())
            return true;
        if (!logTail().contains(QLatin1String("could not bind")))
            return false;
    }
    return false;
}

bool PostgresServer::launch()
{
    pid_ = spawn({bin_ + QStringLiteral("/postgres"), QStringLiteral("-D"), path(QStringLiteral("data")),
                  QStringLiteral("-p"), QString::number(port_), QStringLiteral("-k"), socketFolder(),
                  QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
                  QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("full_page_writes=off")},
                 path(QStringLiteral("server.log")));
    if (pid_ < 0) {
        pid_ = 0;
        error_ = QStringLiteral("cannot start postgres");
        return false;
    }
    // SIGINT, as stop() ends it: a fast shutdown.
    server_ = kept::process(pid_, SIGINT);
    // Ready once postmaster.pid says so (its eighth line).
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            error_ = QStringLiteral("postgres ended: %1").arg(logTail());
            return false;
        }
        QFile pidFile(path(QStringLiteral("data/postmaster.pid")));
        if (pidFile.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = pidFile.readAll().split('\n');
            if (lines.size() > 7 && lines[7].trimmed() == "ready")
                return true;
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("postgres did not get ready: %1").arg(logTail());
    // The half-started server is ended, so that the next port attempt or the destructor finds pid_
    // at 0.
    stop();
    return false;
}

bool PostgresServer::stop()
{
    // Nothing to stop counts as stopped.
    if (pid_ <= 0)
        return true;
    int status = 0;
    ::kill(pid_, SIGINT);
    ::kill(pid_, SIGCONT); // a frozen server takes the signal too
    // Waits up to 15 s after SIGINT and SIGCONT, then kills and reaps. The result is always true.
    if (!waitForExit(pid_, kStopTimeoutMs, &status)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
    return true;
}

bool PostgresServer::freeze(bool frozen)
{
    // Fails with the same message whether there is no server or kill() fails.
    if (pid_ <= 0 || ::kill(pid_, frozen ? SIGSTOP : SIGCONT) != 0) {
        error_ = QStringLiteral("no server to freeze or thaw");
        return false;
    }
    return true;
}

// Reuses port_ with no retry, so a port taken meanwhile makes it fail.
bool PostgresServer::startAgain() { return pid_ > 0 || launch(); }

bool PostgresServer::psql(const QString &user, const QString &database, const QStringList &arguments,
                          const QString &folder)
{
    // -X skips any psqlrc, and ON_ERROR_STOP turns the first SQL error into a non-zero exit, which
    // fails the call. The merged channels put both outputs into the error.
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password_);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin_ + QStringLiteral("/psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), user, QStringLiteral("-d"),
                        database}
                + arguments);
    // Timed out: killed and waited for so that no process is left.
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        error_ = QStringLiteral("psql did not finish");
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("psql %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(p.readAll()));
        return false;
    }
    return true;
}
