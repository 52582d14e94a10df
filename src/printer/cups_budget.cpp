#include "printer/cups_budget.h"

#include <cups/cups.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printer {

namespace {

// A wait looks at its budget this often.
constexpr int kSliceMs = 200;
// Once the time is spent, a connection that libcups makes to the scheduler lasts this long at most.
constexpr int kCutIntervalMs = 20;
// A server name that names no scheduler: a path that is no socket, refused at once.
constexpr char kNoScheduler[] = "/";

// Closes libcups's shared connection of this thread; the next request opens a new one to the same server.
void dropSharedConnection()
{
    const QByteArray server = cupsServer();
    cupsSetServer(server.constData());
}

// The address at the other end of a connected socket; empty for any other descriptor.
QByteArray peerOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || length == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(&address), qsizetype(length));
}

// Shuts down every socket of the process connected to one of the addresses: each wait on it ends at once, and
// libcups takes the connection for dropped. The sockets are libcups's, which the budget's thread opens and closes
// meanwhile: this thread uses a number only to take a duplicate of what it holds at that moment, and looks at and
// shuts down that duplicate alone, so that a number closed and given to another file in between is never cut for
// the socket it held before: only a socket seen connected to the scheduler is.
void shutDownConnectionsTo(const std::vector<QByteArray> &peers)
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        char link[32] = {};
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || number == ::dirfd(folder)
            || ::readlinkat(::dirfd(folder), entry->d_name, link, sizeof link - 1) <= 0
            || std::strncmp(link, "socket:", 7) != 0)
            continue;
        const int copy = ::fcntl(int(number), F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            continue;
        if (std::find(peers.begin(), peers.end(), peerOf(copy)) != peers.end())
            ::shutdown(copy, SHUT_RDWR);
        ::close(copy);
    }
    ::closedir(folder);
}

} // namespace

// Cuts libcups's connections to the scheduler once the time is spent, whatever libcups is waiting for on them: a
// scheduler that sends a byte now and then never lets one of libcups's waits time out, so libcups alone never
// looks at the budget. It goes on cutting every connection libcups makes anew until the budget ends, or until
// an open dialog waits for its next event.
class ConnectionCutter {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionCutter() : thread_([this] { run(); }) {}
    ~ConnectionCutter()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ConnectionCutter(const ConnectionCutter &) = delete;
    ConnectionCutter &operator=(const ConnectionCutter &) = delete;

    // Cuts from the deadline on; nullopt cuts nothing until the next deadline.
    void cutFrom(std::optional<Clock::time_point> deadline)
    {
        {
            const std::lock_guard lock(mutex_);
            deadline_ = deadline;
        }
        changed_.notify_all();
    }
    // The scheduler at the other end of a connection libcups made.
    void watch(int fd)
    {
        const QByteArray peer = peerOf(fd);
        const std::lock_guard lock(mutex_);
        if (!peer.isEmpty() && std::find(peers_.begin(), peers_.end(), peer) == peers_.end())
            peers_.push_back(peer);
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!deadline_) {
                changed_.wait(lock);
            } else if (Clock::now() < *deadline_) {
                changed_.wait_until(lock, *deadline_);
            } else {
                const std::vector<QByteArray> peers = peers_;
                lock.unlock();
                shutDownConnectionsTo(peers);
                lock.lock();
                changed_.wait_for(lock, std::chrono::milliseconds(kCutIntervalMs));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> deadline_;
    std::vector<QByteArray> peers_;
    bool stop_ = false;
    std::thread thread_;
};

SchedulerBudget::SchedulerBudget(std::chrono::milliseconds time)
    : time_(time), deadline_(time), cutter_(std::make_unique<ConnectionCutter>())
{
    cutter_->cutFrom(ConnectionCutter::Clock::now() + time_);
}

SchedulerBudget::~SchedulerBudget()
{
    cutter_.reset();
    if (http_)
        httpClose(http_);
    if (cutOff_)
        cupsSetServer(server_.constData());
    else
        dropSharedConnection();
}

bool SchedulerBudget::spent() const { return cutOff_ || deadline_.hasExpired(); }

void SchedulerBudget::restart()
{
    if (cutOff_) {
        cutter_->cutFrom(ConnectionCutter::Clock::now());
        return;
    }
    deadline_.setRemainingTime(time_);
    cutter_->cutFrom(ConnectionCutter::Clock::now() + time_);
}

void SchedulerBudget::pause() { cutter_->cutFrom(std::nullopt); }

http_t *SchedulerBudget::connection()
{
    if (spent()) {
        cutOff();
        return nullptr;
    }
    if (!http_) {
        // Connected within the budget (a scheduler behind a firewall that drops connection attempts takes none).
        const int left = int(std::max<qint64>(deadline_.remainingTime(), 1));
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, left, nullptr);
        if (!http_) {
            cutOff();
            return nullptr;
        }
    }
    bind(http_);
    return http_;
}

void SchedulerBudget::bind(http_t *http)
{
    cutter_->watch(httpGetFd(http));
    // A wait lasts a slice at most, and no longer than what is left: 1 ms once the budget is spent.
    const int wait = int(std::clamp<qint64>(deadline_.remainingTime(), 1, kSliceMs));
    httpSetTimeout(http, wait / 1000.0, &onTimeout, this);
}

int SchedulerBudget::onTimeout(http_t *http, void *data)
{
    auto *self = static_cast<SchedulerBudget *>(data);
    if (self->spent()) {
        self->cutOff();
        return 0;
    }
    self->bind(http);
    return 1;
}

void SchedulerBudget::cutOff()
{
    if (cutOff_)
        return;
    server_ = cupsServer();
    // The shared connection, Qt's, goes, and every further request on it fails at once. The budget's own
    // connection may be inside the wait that ends now: it stays until the budget ends, and is handed out no more.
    cupsSetServer(kNoScheduler);
    cutOff_ = true;
}

DialogSteps::DialogSteps(SchedulerBudget *budget) : budget_(budget)
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        inStep_ = false;
        if (budget_)
            budget_->pause();
    });
}

DialogSteps::~DialogSteps() { QCoreApplication::instance()->removeEventFilter(this); }

bool DialogSteps::eventFilter(QObject * /*watched*/, QEvent * /*event*/)
{
    if (!inStep_) {
        inStep_ = true;
        if (budget_)
            budget_->restart();
    }
    return false;
}

} // namespace printer
