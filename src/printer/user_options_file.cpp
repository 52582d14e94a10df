#include "printer/user_options_file.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printer {

namespace {

constexpr char kFolder[] = ".cups";
constexpr char kFile[] = "lpoptions";
// Another copy of the program holds the file for some milliseconds; one that holds it longer (stopped or hung)
// fails this change instead of holding the call.
constexpr int kLockWaitMs = 1000;
constexpr std::chrono::milliseconds kLockTry{5};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The home libcups takes: HOME, or with HOME unset the account's home; null when there is neither. Set but empty,
// HOME leaves the options under the root folder, as libcups puts them.
QByteArray homeFolder()
{
    if (qEnvironmentVariableIsSet("HOME")) {
        const QByteArray home = qgetenv("HOME");
        return home.isEmpty() ? QByteArray("/") : home;
    }
    passwd entry{};
    passwd *account = nullptr;
    char buffer[16384];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &account) == 0 && account && account->pw_dir)
        return QByteArray(account->pw_dir);
    return QByteArray();
}

bool writeAll(int fd, const QByteArray &bytes, off_t at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), at + done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

UserOptionsFile::UserOptionsFile(int fd, std::optional<FileIdentity> identity) : fd_(fd), identity_(std::move(identity))
{
}

UserOptionsFile::~UserOptionsFile()
{
    ::close(fd_); // and with it the lock
}

std::unique_ptr<UserOptionsFile> UserOptionsFile::open()
{
    const QByteArray homePath = homeFolder();
    if (homePath.isNull())
        return nullptr;
    // Each folder is opened once and worked in through its descriptor: a name that its owner points elsewhere
    // meanwhile changes nothing of what is done.
    const Descriptor home(::open(homePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (home.get() < 0 || ::fstat(home.get(), &status) != 0)
        return nullptr;
    std::optional<FileIdentity> identity = identityIn(status);
    const ActingAs inHome(identity);
    if (!inHome.holds())
        return nullptr;

    // The folder as libcups makes it: the user's own.
    if (::mkdirat(home.get(), kFolder, 0700) != 0 && errno != EEXIST)
        return nullptr;
    const Descriptor folder(::openat(home.get(), kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0)
        return nullptr;
    // A user's folder that root's own options folder links to is worked in with that user's rights too.
    std::optional<ActingAs> inFolder;
    if (!identity) {
        identity = identityIn(status);
        inFolder.emplace(identity);
        if (!inFolder->holds())
            return nullptr;
    }

    // The lock is held on the file itself, by this process while it lives: one that ends holds nothing.
    const QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        Descriptor file(::openat(folder.get(), kFile, O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
        if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
            return nullptr;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            // Where a program that replaces the file, rather than writing it, has put another in its place since
            // it was opened, that one is locked instead.
            struct stat named {};
            if (::fstatat(folder.get(), kFile, &named, 0) == 0 && named.st_dev == status.st_dev
                && named.st_ino == status.st_ino)
                return std::unique_ptr<UserOptionsFile>(new UserOptionsFile(file.release(), identity));
        } else if (errno != EWOULDBLOCK) {
            return nullptr;
        }
        if (deadline.hasExpired())
            return nullptr;
        std::this_thread::sleep_for(kLockTry);
    }
}

std::optional<QByteArray> UserOptionsFile::read() const
{
    const ActingAs acting(identity_);
    if (!acting.holds())
        return std::nullopt;
    QByteArray text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, off_t(text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, got);
    }
}

bool UserOptionsFile::write(const QByteArray &text, const QByteArray &was)
{
    const ActingAs acting(identity_);
    if (!acting.holds())
        return false;
    qsizetype from = 0;
    while (from < text.size() && from < was.size() && text[from] == was[from])
        ++from;
    QByteArray bytes = text.mid(from);
    if (was.size() > text.size())
        bytes.append(was.size() - text.size(), '\n');
    if (bytes.isEmpty())
        return true;
    // The room for a longer text is taken first: on a full file system the write fails before it begins, not
    // with part of the text written.
    if (text.size() > was.size() && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(text.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (!writeAll(fd_, bytes, off_t(from)))
        return false;
    return text.size() >= was.size() || ::ftruncate(fd_, off_t(text.size())) == 0;
}

} // namespace printer
