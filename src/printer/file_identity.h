#pragma once

// Whose rights file work is done with. Run as root on the way to a file that others could point elsewhere (a
// folder of another user's, a user's symbolic link), the program does there only what the one who could point it
// could do: it takes on that user's file-system identity (user, group and groups) for the calling thread while it
// works there.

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

// The rights each step of a walk to a file runs with: the process's own at first, narrowed by who owns the names
// met on the way. A symbolic link is followed only with its owner's rights, whatever the kernel's own rule for
// links in shared folders is set to: what a user's link leads to is reached as that user or not at all (root's
// links are followed with the rights in force). Run as root, work in a folder of another user's is done as that
// user. Rights only narrow: once a user's, never root's again, nor another user's, so that a link of a second
// user's met on the way ends the walk. A process that is not root works as itself.
class WalkRights {
public:
    WalkRights();

    // nullopt while the walk runs with the process's own rights.
    const std::optional<FileIdentity> &identity() const { return identity_; }

    // Before a symbolic link is followed; false where it may not be.
    bool follow(const struct stat &link);
    // Before names are made or opened in a folder.
    void workIn(const struct stat &folder);

private:
    bool mayTakeOn_ = false;
    std::optional<FileIdentity> identity_;
};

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
