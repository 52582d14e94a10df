#pragma once

// The user's options folder, ~/.cups under HOME (with HOME unset, under the account's home), as libcups finds it.
// libcups reads two files there by their names and whole, with the rights of whoever calls it: lpoptions (the
// user's printer options, at every look at the destinations) and client.conf (the scheduler to use, at the first
// connection to it).

#include <QByteArray>
#include <QString>

#include <utility>

#include <sys/types.h>

struct stat;

namespace printer {

inline constexpr char kOptionsFile[] = "lpoptions";
inline constexpr char kClientFile[] = "client.conf";

// The options folder; null where there is no home.
QByteArray optionsFolder();

// Run as root, libcups reads and writes the options folder with root's rights, whoever may change what stands on
// the way to it: why another than root could change a name on the way from / through HOME and .cups to lpoptions
// and client.conf; empty where only root can, and in a process that is not root, whose calls the kernel holds to
// its own rights.
QString whyNotRootsAlone();

// Only a regular file of a plausible size is an options file: libcups reads the whole file into memory at every
// look, and the options of some hundred printers stay far below this size.
inline constexpr off_t kMostOptionsBytes = 1 << 20;
bool isOptionsFile(const struct stat &status);

// Whether libcups may read a file of the options folder now: there is none, or none it may open (it then reads
// nothing there), or an options file that can be opened at once. Anything else in its place (a fifo, a device, a
// file of gigabytes, one another program holds a lease on) would hold libcups without end.
bool fitToRead(const char *name);

// A file descriptor, closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace printer
