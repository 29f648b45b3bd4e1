#pragma once
// What the two fake service programs share.
#include <QByteArray>
#include <QtGlobal>

#include <grp.h>
#include <unistd.h>

namespace FakePeer {

// With NORVALE_FAKE_AS_UID set and run as root, becomes that user (the
// group of the same number, no supplementary groups). False when the
// change was asked for and failed.
inline bool changeUserFromEnvironment()
{
    bool ok = false;
    const uint uid = qEnvironmentVariableIntValue("NORVALE_FAKE_AS_UID", &ok);
    if (!ok || ::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid_t(uid)) == 0;
}

} // namespace FakePeer
