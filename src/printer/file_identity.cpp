#include "printer/file_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace printer {

namespace {

// The kernel keeps credentials per thread; glibc's setgroups changes those of every thread of the process, the
// system call only those of the calling one. setfsuid and setfsgid are per thread already.
bool setThreadGroups(const std::vector<gid_t> &groups)
{
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

std::vector<gid_t> threadGroups()
{
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) != count)
        groups.clear();
    return groups;
}

// setfsuid and setfsgid answer the value before the call; an invalid value changes nothing.
uid_t fsuid() { return uid_t(::setfsuid(uid_t(-1))); }

gid_t fsgid() { return gid_t(::setfsgid(gid_t(-1))); }

// The identity of the user who owns a name: the account's group and groups, or where the user has no account entry
// the name's group alone.
FileIdentity identityOf(const struct stat &name)
{
    FileIdentity identity;
    identity.uid = name.st_uid;
    identity.gid = name.st_gid;
    identity.groups = {name.st_gid};
    passwd entry{};
    passwd *account = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(name.st_uid, &entry, buffer.data(), buffer.size(), &account) != 0 || !account)
        return identity;
    identity.gid = account->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(size_t(count));
    identity.groups = groups.empty() ? std::vector<gid_t>{account->pw_gid} : groups;
    return identity;
}

} // namespace

WalkRights::WalkRights() : mayTakeOn_(::geteuid() == 0 && fsuid() == 0) {}

bool WalkRights::follow(const struct stat &link)
{
    if (!mayTakeOn_ || link.st_uid == 0 || (identity_ && identity_->uid == link.st_uid))
        return true;
    // What one user pointed at another user's link may reach has neither's rights alone.
    if (identity_)
        return false;
    identity_ = identityOf(link);
    return true;
}

void WalkRights::workIn(const struct stat &folder)
{
    if (!mayTakeOn_ || identity_ || folder.st_uid == 0)
        return;
    identity_ = identityOf(folder);
}

ActingAs::ActingAs(const std::optional<FileIdentity> &identity)
{
    if (!identity)
        return;
    switched_ = true;
    uid_ = fsuid();
    gid_ = fsgid();
    groups_ = threadGroups();
    ::setfsgid(identity->gid);
    ::setfsuid(identity->uid);
    holds_ = setThreadGroups(identity->groups) && fsgid() == identity->gid && fsuid() == identity->uid;
    if (!holds_)
        restore();
}

ActingAs::~ActingAs() { restore(); }

void ActingAs::restore()
{
    if (!switched_)
        return;
    switched_ = false;
    ::setfsuid(uid_);
    ::setfsgid(gid_);
    setThreadGroups(groups_);
}

} // namespace printer
