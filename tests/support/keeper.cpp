// The tests' keeper: whatever a test starts or makes, it owns until it is gone, however the test ends.
//
//   fm_test_keeper run COMMAND [ARGUMENT...]
//
// runs COMMAND in this process (it keeps the process id) as the owner of a watcher of its own, which COMMAND
// reaches through the socket that FM_KEEPER names ("PID FD": the owner's process id and the descriptor);
// FM_KEEPER_PROGRAM names this program. COMMAND, every process it starts and what those start carry a mark of
// the owner's in their environment (FM_KEPT_..., unless they clear it), which hands them to the watcher as well
// (`marked`). The suite's shell scripts run so through support/keeper.sh; its C++ tests
// start their watcher themselves (support/kept.h), in the same way (`fm_test_keeper watch`, with the socket on
// standard input and a pidfd of the owner on descriptor 3).
//
// The watcher leaves the owner's session, so that the terminal's Ctrl+C does not reach it; it ignores the
// signals that end a program, and it is nobody's child, so that a kill of the owner's process tree (CTest's at a
// timeout) does not reach it either. It takes requests, one a line, each answered "ok" (or "refused: why"):
//   process PID SIGNAL   a process, ended by the signal of that number
//   folder PATH          a folder (an absolute path), removed with all it holds
//   marked TEXT          every process whose environment holds an entry that begins with TEXT
//   release REQUEST      gives back what REQUEST handed over
//   end                  ends what is handed over now, and then itself (no answer: the socket closes)
// Once the owner has ended, however it ended, it does the same. Each process is sent its signal and continued
// (a frozen one acts on no signal until then), and killed where it has not ended within 10 s; then the folders
// are removed, the newest first, never across a mount point. It says only what it could not end or remove.

#include "keeper_start.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGrace = std::chrono::seconds(10);    // for a process to end by its signal
constexpr auto kKilled = std::chrono::seconds(5);    // for a killed one to be gone
constexpr auto kRemoving = std::chrono::seconds(10); // for a folder that a process still writes into
constexpr int kMarkRounds = 3;                       // marked processes that others started while they ended

struct Entry {
    std::string request;
    enum Kind { Process, Folder, Marked } kind;
    std::string text; // the folder, or the mark
    int signal = 0;
    int pidfd = -1; // -1: the process had ended already
};

struct Target {
    int pidfd;
    int signal;
};

void say(const std::string &text) { std::fprintf(stderr, "fm_test_keeper: %s\n", text.c_str()); }

std::string contentOf(const std::string &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ::close(fd);
    return text;
}

// The process id that a pidfd of this process refers to; -1 once the process has ended.
pid_t pidOf(int pidfd)
{
    const std::string info = contentOf("/proc/self/fdinfo/" + std::to_string(pidfd));
    const size_t at = info.find("Pid:");
    return at == std::string::npos ? -1 : pid_t(std::strtol(info.c_str() + at + 4, nullptr, 10));
}

// The environment's entries of a process, NUL-separated; empty where it cannot be read (it has ended).
std::string environmentOf(pid_t pid) { return contentOf("/proc/" + std::to_string(pid) + "/environ"); }

bool carries(const std::string &environment, const std::vector<std::string> &marks)
{
    for (size_t at = 0; at < environment.size();) {
        const size_t end = std::min(environment.find('\0', at), environment.size());
        for (const std::string &mark : marks)
            if (environment.compare(at, mark.size(), mark) == 0)
                return true;
        at = end + 1;
    }
    return false;
}

// The processes that carry a mark now, each by a pidfd taken before its environment was read again, so that
// a process id used anew meanwhile is not taken for the marked one.
std::vector<int> markedProcesses(const std::vector<std::string> &marks, pid_t owner)
{
    std::vector<int> found;
    if (marks.empty())
        return found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end || pid <= 0 || pid == ::getpid() || pid == owner || !carries(environmentOf(pid_t(pid)), marks))
            continue;
        const int pidfd = pidfdOpen(pid_t(pid));
        if (pidfd >= 0 && carries(environmentOf(pid_t(pid)), marks))
            found.push_back(pidfd);
        else if (pidfd >= 0)
            ::close(pidfd);
    }
    ::closedir(proc);
    return found;
}

// Waits until every process has ended or the time is up; those still running are left in `fds`.
void awaitEnd(std::vector<int> &fds, Clock::duration time)
{
    const auto deadline = Clock::now() + time;
    while (!fds.empty()) {
        std::vector<pollfd> polled;
        for (const int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        if (::poll(polled.data(), polled.size(), int(left)) < 0 && errno != EINTR)
            return;
        std::vector<int> running;
        for (const pollfd &p : polled)
            if (p.revents)
                ::close(p.fd);
            else
                running.push_back(p.fd);
        fds = running;
    }
}

// Sends each process its signal and lets it go on, then kills what has not ended in time.
void endProcesses(const std::vector<Target> &targets)
{
    std::vector<int> fds;
    for (const Target &target : targets) {
        pidfdSendSignal(target.pidfd, target.signal);
        pidfdSendSignal(target.pidfd, SIGCONT);
        fds.push_back(::dup(target.pidfd));
    }
    awaitEnd(fds, kGrace);
    for (const int fd : fds)
        pidfdSendSignal(fd, SIGKILL);
    awaitEnd(fds, kKilled);
    for (const int fd : fds) {
        say("a process did not end (pid " + std::to_string(pidOf(fd)) + ")");
        ::close(fd);
    }
}

// The mount points below a folder: the removal does not go into them.
std::vector<std::string> mountsBelow(const std::string &folder)
{
    std::vector<std::string> mounts;
    FILE *info = std::fopen("/proc/self/mountinfo", "re");
    if (!info)
        return mounts;
    char *line = nullptr;
    size_t size = 0;
    while (::getline(&line, &size, info) > 0) {
        // The fifth field, with the characters that would end a field written as \ooo.
        char field[PATH_MAX];
        if (std::sscanf(line, "%*s %*s %*s %*s %4095s", field) != 1)
            continue;
        std::string point;
        for (const char *c = field; *c; ++c) {
            if (c[0] == '\\' && c[1] && c[2] && c[3]) {
                point += char((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
                c += 3;
            } else {
                point += *c;
            }
        }
        if (point.compare(0, folder.size() + 1, folder + '/') == 0)
            mounts.push_back(point);
    }
    std::free(line);
    std::fclose(info);
    return mounts;
}

// Removes `name` in the folder `parent` (at `path`) with all it holds; true when it is gone.
bool removeTree(int parent, const char *name, const std::string &path, const std::vector<std::string> &mounts)
{
    for (const std::string &mount : mounts)
        if (mount == path)
            return false;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ::fchmodat(parent, name, 0700, 0) == 0)
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (errno != ENOTDIR && errno != ELOOP)
            return false;
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    DIR *folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    // Write and search rights of its own, which it may lack: the owner (root or the test's user) may give them.
    ::fchmod(fd, 0700);
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    bool removed = true;
    for (const std::string &child : names)
        removed = removeTree(fd, child.c_str(), path + '/' + child, mounts) && removed;
    ::closedir(folder);
    return removed && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes a folder, again while something still writes into it, up to a bound.
void removeFolder(const std::string &given)
{
    // Its real path, which the mount points are given by.
    char real[PATH_MAX];
    if (!::realpath(given.c_str(), real))
        return; // gone already
    const std::string path = real;
    if (path == "/")
        return;
    const size_t slash = path.find_last_of('/');
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const auto deadline = Clock::now() + kRemoving;
    for (;;) {
        const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0)
            return; // gone with what held it
        const bool removed = removeTree(parent, name.c_str(), path, mountsBelow(path));
        ::close(parent);
        if (removed)
            return;
        if (Clock::now() > deadline) {
            say("could not remove " + path);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class Watcher {
public:
    Watcher(int socket, int owner) : socket_(socket), owner_(owner) {}

    int run()
    {
        pollfd polled[2] = {{socket_, POLLIN, 0}, {owner_, POLLIN, 0}};
        for (;;) {
            if (::poll(polled, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (polled[1].revents) {
                // The owner has ended: what it asked for last still counts.
                ::fcntl(socket_, F_SETFL, O_NONBLOCK);
                takeRequests();
                break;
            }
            if (!polled[0].revents)
                continue;
            const Taken taken = takeRequests();
            if (taken == Taken::End)
                break;
            if (taken == Taken::Closed)
                polled[0].fd = -1; // nobody left to ask; the owner's end is still to come
        }
        endAll();
        return 0;
    }

private:
    enum class Taken { More, Closed, End };

    // Reads what has come and answers each whole line.
    Taken takeRequests()
    {
        char buffer[4096];
        const ssize_t got = ::read(socket_, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return Taken::Closed;
        if (got < 0)
            return Taken::More;
        pending_.append(buffer, size_t(got));
        for (size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (line == "end")
                return Taken::End;
            answer(take(line));
        }
        return Taken::More;
    }

    std::string take(const std::string &line)
    {
        if (line.compare(0, 8, "release ") == 0) {
            for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
                if (entry->request == line.substr(8)) {
                    if (entry->pidfd >= 0)
                        ::close(entry->pidfd);
                    entries_.erase(std::next(entry).base());
                    break;
                }
            return "ok";
        }
        Entry entry{line, Entry::Process, {}};
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "process") {
            int pid = 0;
            if (std::sscanf(rest.c_str(), "%d %d", &pid, &entry.signal) != 2 || pid <= 0 || entry.signal <= 0
                || entry.signal >= NSIG)
                return "refused: process PID SIGNAL";
            entry.pidfd = pidfdOpen(pid); // fails only where it has ended
        } else if (word == "folder" || word == "marked") {
            entry.kind = word == "folder" ? Entry::Folder : Entry::Marked;
            entry.text = rest;
            if (entry.text.empty() || (entry.kind == Entry::Folder && entry.text[0] != '/'))
                return "refused: " + word + (entry.kind == Entry::Folder ? " takes an absolute path" : " takes a text");
        } else {
            return "refused: no such request: " + word;
        }
        entries_.push_back(entry);
        return "ok";
    }

    void answer(const std::string &text)
    {
        const std::string line = text + '\n';
        ::send(socket_, line.data(), line.size(), MSG_NOSIGNAL);
    }

    void endAll()
    {
        std::vector<Target> targets;
        std::vector<std::string> marks;
        for (const Entry &entry : entries_) {
            if (entry.kind == Entry::Process && entry.pidfd >= 0)
                targets.push_back({entry.pidfd, entry.signal});
            else if (entry.kind == Entry::Marked)
                marks.push_back(entry.text);
        }
        const pid_t owner = pidOf(owner_);
        std::vector<int> marked = markedProcesses(marks, owner);
        for (int round = 0; round < kMarkRounds && !(targets.empty() && marked.empty()); ++round) {
            for (const int fd : marked)
                targets.push_back({fd, SIGTERM});
            endProcesses(targets);
            for (const int fd : marked)
                ::close(fd);
            targets.clear();
            // A marked process that was started while the others ended.
            marked = markedProcesses(marks, owner);
        }
        for (const int fd : marked)
            ::close(fd);
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
            if (entry->kind == Entry::Folder)
                removeFolder(entry->text);
    }

    int socket_;
    int owner_;
    std::string pending_; // a request not yet read whole
    std::vector<Entry> entries_;
};

// The watcher's own process: it ignores what ends a program, and leaves the owner's session and process tree.
int watch()
{
    if (pidOf(3) <= 0)
        return 1; // no owner, or one that has ended already
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(signal, SIG_IGN);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const pid_t watcher = ::fork();
    if (watcher != 0)
        return watcher > 0 ? 0 : 1;
    ::setsid();
    if (::chdir("/") != 0)
        return 1;
    // Holds none of the owner's files open: a reader of the owner's output does not wait for it.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
        ::dup2(null, STDOUT_FILENO);
    ::close_range(4, ~0U, 0);
    return Watcher(STDIN_FILENO, 3).run();
}

int run(char **command)
{
    char program[PATH_MAX];
    if (!::realpath("/proc/self/exe", program)) {
        std::perror("fm_test_keeper");
        return 1;
    }
    const int socket = startKeeper(program);
    if (socket < 0 || ::fcntl(socket, F_SETFD, 0) != 0) {
        say("cannot start the watcher");
        return 1;
    }
    const std::string keeper = std::to_string(::getpid()) + ' ' + std::to_string(socket);
    ::setenv("FM_KEEPER", keeper.c_str(), 1);
    ::setenv("FM_KEEPER_PROGRAM", program, 1);
    // In the environment that COMMAND starts with, so that even a subshell of a shell script's carries it.
    const std::string mark = "FM_KEPT_" + std::to_string(::getpid()) + '_'
        + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    ::setenv(mark.c_str(), "1", 1);
    const std::string request = "marked " + mark + "=\n";
    std::string answer;
    char c = 0;
    const bool sent = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    while (sent && ::read(socket, &c, 1) == 1 && c != '\n')
        answer += c;
    if (answer != "ok") {
        say("the watcher did not take the mark");
        return 1;
    }
    ::execvp(command[0], command);
    std::perror(command[0]);
    return 127;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv + 2);
    if (argc == 2 && std::strcmp(argv[1], "watch") == 0)
        return watch();
    std::fprintf(stderr, "usage: fm_test_keeper run COMMAND [ARGUMENT...]\n");
    return 2;
}
