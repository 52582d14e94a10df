#pragma once

// The user's options file, lpoptions in the options folder (options_folder.h), touched as libcups and the lpoptions
// tool touch it: opened once and written in place through that one descriptor, so that it keeps its owner, group,
// mode, access list, other extended attributes, hard links and a link to it, and a tool writing it at the same
// moment writes into the same file. Only an options file is opened: a fifo or a device in its place is not even
// touched.

#include <QByteArray>

#include <memory>
#include <optional>

namespace printer {

class UserOptionsFile {
public:
    // Opens the file, making ~/.cups (for the user alone) and the file where they are missing, and takes the lock
    // by which copies of this program take turns with it: a copy that holds it for longer than a moment (stopped
    // or hung) fails this open, as does another program that holds a lease on it; one that ended, however, holds
    // nothing. Null when no options file can be opened there for reading and writing.
    static std::unique_ptr<UserOptionsFile> open();
    ~UserOptionsFile();
    UserOptionsFile(const UserOptionsFile &) = delete;
    UserOptionsFile &operator=(const UserOptionsFile &) = delete;

    // The file's text; nullopt when it cannot be read, or has grown beyond an options file's size.
    std::optional<QByteArray> read() const;
    // Writes the text in place of was, the file's text as read: the bytes from the first that differs on in one
    // write, a shorter text padded with line ends (which libcups skips) to the old length and the file cut to the
    // text afterwards, so that the file is never shorter than what it holds; the room a longer text needs is
    // taken from the first byte that differs on, before the write. The system finishes a write that lies
    // within one page of the file once it has begun: for a file of up to a page (4 KiB), or a change within its
    // last page, libcups reads the file as it was or as it is with the text whenever the process is killed. False
    // when the file could not be written.
    bool write(const QByteArray &text, const QByteArray &was);

private:
    explicit UserOptionsFile(int fd) : fd_(fd) {}

    int fd_;
};

} // namespace printer
