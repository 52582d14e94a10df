#pragma once

// The user's options file, ~/.cups/lpoptions under HOME (with HOME unset, under the account's home), as libcups
// finds it, touched as libcups and the lpoptions tool touch it: opened once and written in place through that one
// descriptor, so that it keeps its owner, group, mode, access list, other extended attributes, hard links and a
// link to it, and a tool writing it at the same moment writes into the same file. The way to it (HOME, .cups,
// lpoptions) is taken name by name, each step with the rights WalkRights gives it: run as root with a HOME that a
// user may point elsewhere, nothing is done there that the user could not do. Only a regular file of a plausible
// size is an options file: anything else in its place (a fifo, a device, a file of gigabytes) is none.

#include "printer/file_identity.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace printer {

// A look of libcups at the user's options, which it reads itself, by their name and whole, at every look: made
// only while one of these stands and is fit. It is fit where there are no options, or where they are in an options
// file that the way to it lets be read now; anything else in its place (a fifo, a device, a file of gigabytes)
// would hold libcups without end, and a way that cannot be taken with the rights it allows is none. While it
// stands, the calling thread has the rights of that way, so that what a user puts in the file's place meanwhile is
// read by libcups with no more rights than the user's.
class UserOptionsLook {
public:
    UserOptionsLook();
    ~UserOptionsLook();
    UserOptionsLook(const UserOptionsLook &) = delete;
    UserOptionsLook &operator=(const UserOptionsLook &) = delete;

    bool fit() const { return fit_; }

private:
    bool fit_ = false;
    std::optional<ActingAs> acting_;
};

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
    UserOptionsFile(int fd, std::optional<FileIdentity> identity);

    int fd_;
    std::optional<FileIdentity> identity_;
};

} // namespace printer
