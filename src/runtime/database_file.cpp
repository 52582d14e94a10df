/*
 * Records the device, inode and writability of a database file when a connection opens it, then
 * checks the same path again later to tell whether that file is still there, was replaced by
 * another, or was removed. changed() also reports a file that has become writable since.
 */
#include "runtime/database_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

DatabaseFile::DatabaseFile(const QByteArray &path)
{
    struct stat st = {};
    // An empty path or one that cannot be stat'ed leaves path_ empty, so atPath() answers Same and
    // changed() false.
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return;
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    writable_ = ::access(path.constData(), W_OK) == 0;
}

DatabaseFile::AtPath DatabaseFile::atPath() const
{
    if (path_.isEmpty())
        return AtPath::Same;
    struct stat st = {};
    if (::stat(path_.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? AtPath::Removed : AtPath::Same;
    if (quint64(st.st_dev) != device_ || quint64(st.st_ino) != inode_)
        return AtPath::Replaced;
    return AtPath::Same;
}

bool DatabaseFile::changed() const
{
    switch (atPath()) {
    case AtPath::Replaced:
        return true;
    case AtPath::Removed:
        return false;
    case AtPath::Same:
        break;
    }
    // Only a change from unwritable to writable counts; a file that lost write access since
    // opening does not.
    return !path_.isEmpty() && !writable_ && ::access(path_.constData(), W_OK) == 0;
}

QString DatabaseFile::goneText(AtPath file) const
{
    const QString path = QString::fromLocal8Bit(path_);
    // Only what was seen: what the file there now holds, the guard's look tells.
    if (file == AtPath::Removed)
        return QStringLiteral("the database file %1 was removed").arg(path);
    return QStringLiteral("the database file %1 was replaced by another").arg(path);
}

} // namespace rt
