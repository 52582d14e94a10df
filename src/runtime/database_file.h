#pragma once
// SQLite: the database file a connection was made on, and what stands at its path now. A connection
// stays bound to the file it opened: a backup moved over the path, or the file removed, leaves it
// working on a file that the data source no longer names, and only a new connection sees the file
// there now. So does one made on a file it could not write, once the file is writable.
#include <QByteArray>
#include <QString>

namespace rt {

class DatabaseFile {
public:
    enum class AtPath { Same, Replaced, Removed };

    // None known: the file at the path counts as the same, whatever stands there.
    DatabaseFile() = default;
    // The file at `path` as it stands now, the file that a connection has just opened.
    explicit DatabaseFile(const QByteArray &path);

    // What stands at the path now; a path that cannot be looked at for another reason counts as the same file.
    AtPath atPath() const;
    // A new connection would open another file than this one, or one that it may write where this one
    // could not be written. No file at the path: the connection keeps the one it has, and a write to it
    // says why.
    bool changed() const;
    // The failure of a transaction whose file is no longer at its path, naming the file.
    QString goneText(AtPath file) const;

private:
    QByteArray path_; // empty where none is known
    quint64 device_ = 0, inode_ = 0;
    bool writable_ = false;
};

} // namespace rt
