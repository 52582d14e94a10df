#include "printer/user_options_file.h"

#include "printer/options_folder.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printer {

namespace {

// Another copy of the program holds the file for some milliseconds; one that holds it longer (stopped or hung)
// fails this change instead of holding the call.
constexpr int kLockWaitMs = 1000;
constexpr std::chrono::milliseconds kLockTry{5};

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

UserOptionsFile::~UserOptionsFile()
{
    ::close(fd_); // and with it the lock
}

std::unique_ptr<UserOptionsFile> UserOptionsFile::open()
{
    const QByteArray folder = optionsFolder();
    if (folder.isNull())
        return nullptr;
    // The folder as libcups makes it: the user's alone.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return nullptr;
    const QByteArray path = folder + '/' + kOptionsFile;
    // The lock is held on the file itself, by this process while it lives: one that ends holds nothing.
    const QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        struct stat named {};
        if (::stat(path.constData(), &named) == 0 && !S_ISREG(named.st_mode))
            return nullptr;
        Descriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        struct stat status {};
        if (file.get() < 0) {
            // A program that holds a lease on the file is told to let go of it, and has the time of the lock's
            // wait for it.
            if (errno != EWOULDBLOCK)
                return nullptr;
        } else if (::fstat(file.get(), &status) != 0 || !isOptionsFile(status)) {
            return nullptr;
        } else if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            // Where a program that replaces the file, rather than writing it, has put another in its place since
            // it was opened, that one is locked instead.
            if (::stat(path.constData(), &named) == 0 && named.st_dev == status.st_dev && named.st_ino == status.st_ino)
                return std::unique_ptr<UserOptionsFile>(new UserOptionsFile(file.release()));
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
    QByteArray text;
    char buffer[8192];
    while (text.size() <= kMostOptionsBytes) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, off_t(text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, got);
    }
    return std::nullopt;
}

bool UserOptionsFile::write(const QByteArray &text, const QByteArray &was)
{
    qsizetype from = 0;
    while (from < text.size() && from < was.size() && text[from] == was[from])
        ++from;
    QByteArray bytes = text.mid(from);
    if (was.size() > text.size())
        bytes.append(was.size() - text.size(), '\n');
    if (bytes.isEmpty())
        return true;
    // The room for a longer text is taken first, from where it differs on: on a full file system the write fails
    // before it begins, not with part of the text written.
    if (text.size() > was.size() && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(text.size() - from)) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (!writeAll(fd_, bytes, off_t(from)))
        return false;
    return text.size() >= was.size() || ::ftruncate(fd_, off_t(text.size())) == 0;
}

} // namespace printer
