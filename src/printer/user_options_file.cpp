#include "printer/user_options_file.h"

#include <QDeadlineTimer>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <climits>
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
// libcups reads the whole file into memory at every look: a larger file is none that a user wrote (the options of
// some hundred printers stay far below).
constexpr off_t kMostBytes = 1 << 20;
// As many links as the kernel follows on one path.
constexpr int kMostLinks = 40;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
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

bool isOptionsFile(const struct stat &status) { return S_ISREG(status.st_mode) && status.st_size <= kMostBytes; }

// A system call made with the rights of a walk; -1 with EPERM when they cannot be taken on.
template <class Call> auto withRights(const WalkRights &rights, Call call) -> decltype(call())
{
    decltype(call()) result = -1;
    int error = EPERM;
    {
        const ActingAs acting(rights.identity());
        if (acting.holds()) {
            result = call();
            error = errno;
        }
    }
    errno = error;
    return result;
}

// Where a walk has led: a name in a folder, which is no symbolic link, or missing.
struct Place {
    Descriptor folder;
    QByteArray name;
};

// A way taken name by name through descriptors, with the rights the names met give (WalkRights): the walk reads
// each symbolic link and follows it itself, and the kernel follows none. A name pointed elsewhere meanwhile changes
// no step already taken.
class Walk {
public:
    explicit Walk(WalkRights &rights) : rights_(rights) {}

    // The folder a path leads to from the folder at (AT_FDCWD for the current one).
    std::optional<Descriptor> folder(int at, const QByteArray &path)
    {
        Descriptor current(withRights(
            rights_, [&] { return ::openat(at, path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (current.get() < 0)
            return failed<Descriptor>(errno);
        for (const QByteArray &part : path.split('/')) {
            if (part.isEmpty() || part == ".")
                continue;
            auto step = name(std::move(current), part);
            if (!step)
                return std::nullopt;
            current = Descriptor(withRights(rights_, [&] {
                return ::openat(step->folder.get(), step->name.constData(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            if (current.get() < 0)
                return failed<Descriptor>(errno);
        }
        return current;
    }

    // Where a name in a folder leads once its links are followed.
    std::optional<Place> name(Descriptor in, QByteArray name)
    {
        Descriptor folder = std::move(in);
        for (;;) {
            struct stat status {};
            if (withRights(rights_,
                           [&] { return ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW); })
                != 0) {
                if (errno != ENOENT)
                    return failed<Place>(errno);
                return Place{std::move(folder), name};
            }
            if (!S_ISLNK(status.st_mode))
                return Place{std::move(folder), name};
            if (++links_ > kMostLinks)
                return failed<Place>(ELOOP);
            // The link as it is now, so that its owner and its text belong together.
            const Descriptor link(withRights(
                rights_, [&] { return ::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
            if (link.get() < 0 || ::fstat(link.get(), &status) != 0)
                return failed<Place>(errno);
            if (!S_ISLNK(status.st_mode))
                continue; // replaced meanwhile: looked at anew
            if (!rights_.follow(status))
                return failed<Place>(EACCES);
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = withRights(
                rights_, [&] { return ::readlinkat(link.get(), "", target.data(), size_t(target.size())); });
            if (length <= 0 || length >= target.size())
                return failed<Place>(length < 0 ? errno : ENOENT);
            target.truncate(length);
            // The target's last name, in the folder the rest of it leads to ("/" for the root folder itself).
            while (target.size() > 1 && target.endsWith('/'))
                target.chop(1);
            const qsizetype slash = target.lastIndexOf('/');
            name = slash < 0 ? target : target.mid(slash + 1);
            if (name.isEmpty())
                name = ".";
            auto next = this->folder(folder.get(), slash < 0 ? QByteArray(".") : target.left(slash + 1));
            if (!next)
                return std::nullopt;
            folder = std::move(*next);
        }
    }

    int error() const { return error_; }

private:
    template <class T> std::optional<T> failed(int error)
    {
        error_ = error;
        return std::nullopt;
    }

    WalkRights &rights_;
    int links_ = 0;
    int error_ = 0;
};

// The way to the user's options file, as libcups takes it by name: the file's place, and the rights to work there.
struct Located {
    WalkRights rights;
    Place file;
};

// Takes the way, making the options folder (the user's alone, as libcups makes it) where it is missing and make is
// set. False with the reason in error when a step fails; the rights are then those of the steps taken.
bool locate(bool make, Located &located, int &error)
{
    const auto failed = [&error](int reason) {
        error = reason;
        return false;
    };
    const QByteArray homePath = homeFolder();
    if (homePath.isNull())
        return failed(ENOENT);
    Walk walk(located.rights);
    struct stat status {};
    const auto home = walk.folder(AT_FDCWD, homePath);
    if (!home)
        return failed(walk.error());
    if (::fstat(home->get(), &status) != 0)
        return failed(errno);
    located.rights.workIn(status);
    if (make && withRights(located.rights, [&] { return ::mkdirat(home->get(), kFolder, 0700); }) != 0
        && errno != EEXIST)
        return failed(errno);
    auto folder = walk.folder(home->get(), kFolder);
    if (!folder)
        return failed(walk.error());
    if (::fstat(folder->get(), &status) != 0)
        return failed(errno);
    // A user's folder that root's own options folder leads to is worked in as that user too.
    located.rights.workIn(status);
    auto file = walk.name(std::move(*folder), kFile);
    if (!file)
        return failed(walk.error());
    if (::fstat(file->folder.get(), &status) != 0)
        return failed(errno);
    located.rights.workIn(status);
    located.file = std::move(*file);
    return true;
}

// Whether what stands at the end of the way is an options file the rights of the way may read now, or nothing.
bool fitToRead(const Located &located)
{
    const Place &file = located.file;
    struct stat status {};
    if (withRights(located.rights,
                   [&] { return ::fstatat(file.folder.get(), file.name.constData(), &status, AT_SYMLINK_NOFOLLOW); })
        != 0)
        return errno == ENOENT;
    if (!isOptionsFile(status))
        return false;
    // Opened as the user would open it to read: a file the user may not read, or one another program holds a lease
    // on, cannot be read now.
    const Descriptor opened(withRights(located.rights, [&] {
        return ::openat(file.folder.get(), file.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    return opened.get() >= 0 && ::fstat(opened.get(), &status) == 0 && isOptionsFile(status);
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

UserOptionsLook::UserOptionsLook()
{
    Located located;
    int error = 0;
    if (locate(false, located, error))
        fit_ = fitToRead(located);
    else
        fit_ = error == ENOENT || error == ENOTDIR; // nothing there for libcups to read
    if (fit_) {
        acting_.emplace(located.rights.identity());
        fit_ = acting_->holds();
    }
}

UserOptionsLook::~UserOptionsLook() = default;

std::unique_ptr<UserOptionsFile> UserOptionsFile::open()
{
    // The lock is held on the file itself, by this process while it lives: one that ends holds nothing.
    const QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        int error = 0;
        Located located;
        if (!locate(true, located, error))
            return nullptr;
        const ActingAs acting(located.rights.identity());
        if (!acting.holds())
            return nullptr;
        const Place &place = located.file;
        // Nothing but a regular file is opened: a fifo or a device is not even touched.
        struct stat named {};
        if (::fstatat(place.folder.get(), place.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode))
            return nullptr;
        Descriptor file(::openat(place.folder.get(), place.name.constData(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        struct stat status {};
        if (file.get() < 0) {
            // A link put in its place since the walk is walked anew; a program that holds a lease on the file is
            // told to let go of it, and has the time of the lock's wait for it.
            if (errno != ELOOP && errno != EWOULDBLOCK)
                return nullptr;
        } else if (::fstat(file.get(), &status) != 0 || !isOptionsFile(status)) {
            return nullptr;
        } else if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            // Where a program that replaces the file, rather than writing it, has put another in its place since
            // it was opened, that one is locked instead.
            if (::fstatat(place.folder.get(), place.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && named.st_dev == status.st_dev && named.st_ino == status.st_ino)
                return std::unique_ptr<UserOptionsFile>(new UserOptionsFile(file.release(), located.rights.identity()));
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
    while (text.size() <= kMostBytes) {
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
