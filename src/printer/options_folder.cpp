#include "printer/options_folder.h"

#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printer {

namespace {

constexpr char kFolder[] = ".cups";
// As many links as the kernel follows on one path.
constexpr int kMostLinks = 40;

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

// The names of a path, without the empty ones and ".".
QList<QByteArray> namesOf(const QByteArray &path)
{
    QList<QByteArray> names = path.split('/');
    names.removeIf([](const QByteArray &name) { return name.isEmpty() || name == "."; });
    return names;
}

// Others than the owner may write a folder (the group bits show an access list's mask too).
bool othersMayWrite(const struct stat &folder) { return folder.st_mode & (S_IWGRP | S_IWOTH); }

QString shown(const QByteArray &path) { return QString::fromLocal8Bit(path.isEmpty() ? QByteArray("/") : path); }

// A way taken name by name from the root folder, as the kernel takes a path: each symbolic link is read and
// followed by the walk itself, at most as many as the kernel follows on one path.
class Way {
public:
    // Why another than root could change the way to the end of the names; empty where only root can. Every folder
    // on the way is root's, and others may write it only where it is sticky (as /tmp), which lets them change only
    // their own names there: a name taken there is root's. A missing name could be made only by root where others
    // may not write its folder. The folder the first homeNames names lead to (HOME) and the one after it (the
    // options folder) others may not write at all, sticky or not: whoever may write them may make the options
    // folder there, or the files libcups reads.
    QString why(const QList<QByteArray> &names, qsizetype homeNames)
    {
        if (QString refused = enterRoot(); !refused.isEmpty())
            return refused;
        if (homeNames == 0 && othersMayWrite(status_))
            return QStringLiteral("others than root may write %1").arg(shown(path_));
        for (qsizetype at = 0; at < names.size(); ++at) {
            QList<QByteArray> pending{names[at]};
            while (!pending.isEmpty()) {
                const QByteArray name = pending.takeFirst();
                const QByteArray path = path_ + '/' + name;
                struct stat status {};
                if (::fstatat(folder_.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT)
                        return QStringLiteral("%1 cannot be looked at (%2)")
                            .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno)));
                    // Nothing there for libcups: only where others may write the folder could they put something.
                    return othersMayWrite(status_)
                        ? QStringLiteral("%1 is missing in a folder that others than root may write").arg(shown(path))
                        : QString();
                }
                if (othersMayWrite(status_) && status.st_uid != 0)
                    return QStringLiteral("%1 is another user's, in a folder that others than root may write")
                        .arg(shown(path));
                if (S_ISLNK(status.st_mode)) {
                    if (++links_ > kMostLinks)
                        return QStringLiteral("%1 leads through more than %2 symbolic links")
                            .arg(shown(path))
                            .arg(kMostLinks);
                    QByteArray target(PATH_MAX, '\0');
                    const ssize_t length = ::readlinkat(folder_.get(), name.constData(), target.data(),
                                                        size_t(target.size()));
                    if (length <= 0 || length >= target.size())
                        return QStringLiteral("%1 cannot be read as a link").arg(shown(path));
                    target.truncate(length);
                    pending = namesOf(target) + pending;
                    if (target.startsWith('/'))
                        if (QString refused = enterRoot(); !refused.isEmpty())
                            return refused;
                    continue;
                }
                // The file at the end, whatever it is, only root may put another in place of; and a name that is
                // no folder leads libcups nowhere further.
                if ((at == names.size() - 1 && pending.isEmpty()) || !S_ISDIR(status.st_mode))
                    return QString();
                if (QString refused = enter(
                        ::openat(folder_.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), path);
                    !refused.isEmpty())
                    return refused;
            }
            if ((at == homeNames - 1 || at == homeNames) && othersMayWrite(status_))
                return QStringLiteral("others than root may write %1").arg(shown(path_));
        }
        return QString();
    }

private:
    QString enterRoot() { return enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), QByteArray()); }

    QString enter(int fd, const QByteArray &path)
    {
        folder_ = Descriptor(fd);
        path_ = path;
        if (folder_.get() < 0 || ::fstat(folder_.get(), &status_) != 0)
            return QStringLiteral("%1 cannot be looked at (%2)")
                .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno)));
        if (status_.st_uid != 0)
            return QStringLiteral("%1 is not root's").arg(shown(path));
        if (othersMayWrite(status_) && !(status_.st_mode & S_ISVTX))
            return QStringLiteral("others than root may write %1").arg(shown(path));
        return QString();
    }

    Descriptor folder_;
    struct stat status_ {};
    QByteArray path_; // empty for the root folder
    int links_ = 0;
};

} // namespace

QByteArray optionsFolder()
{
    const QByteArray home = homeFolder();
    return home.isNull() ? QByteArray() : home + '/' + kFolder;
}

QString whyNotRootsAlone()
{
    if (::geteuid() != 0)
        return QString();
    QByteArray home = homeFolder();
    if (home.isNull())
        return QString(); // no options folder for libcups
    if (!home.startsWith('/')) {
        char current[PATH_MAX];
        if (!::getcwd(current, sizeof current))
            return QStringLiteral("the current folder cannot be looked at (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        home = QByteArray(current) + '/' + home;
    }
    const QList<QByteArray> homeNames = namesOf(home);
    // Each file as libcups opens it: by its whole path, with links of its own.
    for (const char *file : {kOptionsFile, kClientFile})
        if (QString refused = Way().why(homeNames + QList<QByteArray>{kFolder, file}, homeNames.size());
            !refused.isEmpty())
            return refused;
    return QString();
}

bool isOptionsFile(const struct stat &status) { return S_ISREG(status.st_mode) && status.st_size <= kMostOptionsBytes; }

bool fitToRead(const char *name)
{
    const QByteArray folder = optionsFolder();
    if (folder.isNull())
        return true;
    const QByteArray path = folder + '/' + name;
    struct stat status {};
    // A name libcups cannot open (none there, no right to it, a loop of links) gives it nothing to read.
    if (::stat(path.constData(), &status) != 0)
        return true;
    if (!isOptionsFile(status))
        return false;
    // Opened as libcups opens it, without waiting: a file another program holds a lease on cannot be read now.
    const Descriptor opened(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.get() < 0)
        return errno != EWOULDBLOCK;
    return ::fstat(opened.get(), &status) == 0 && isOptionsFile(status);
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

} // namespace printer
