#pragma once

// Whose rights file work in a folder is done with. Run as root in a folder of another user's (su without -, sudo -E
// with the user's HOME), the program does there only what that user could: it takes on the user's file-system
// identity (user, group and groups) for the calling thread while it works there, as sudoedit does.

#include <sys/types.h>

#include <optional>
#include <vector>

struct stat;

namespace printer {

struct FileIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The identity file work takes on in a folder: its owner's, when the process is root and the folder is somebody
// else's; nullopt when the process works there as itself.
std::optional<FileIdentity> identityIn(const struct stat &folder);

// Takes on an identity for the calling thread alone while it lives (no other thread of the process changes); the
// thread's own again afterwards. Nothing to take on leaves the thread as it is.
class ActingAs {
public:
    explicit ActingAs(const std::optional<FileIdentity> &identity);
    ~ActingAs();
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;

    // False when the identity could not be taken on: then nothing may be done.
    bool holds() const { return holds_; }

private:
    void restore();

    bool switched_ = false;
    bool holds_ = true;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
};

} // namespace printer
