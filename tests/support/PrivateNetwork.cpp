// PrivateNetwork.cpp: unshare the network namespace (in a user namespace when not root) and
// bring its loopback up, which gives it 127.0.0.1.
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Moves the calling process into a network namespace of its own and brings its loopback up.
// EnterPrivateNetwork first tries a plain unshare and, on EPERM, makes a user namespace too, where
// writeFile maps the caller to root. The kernel allows that fallback only for a process with one
// thread, so the call belongs before any thread is started.
bool writeFile(const char* path, const std::string& text)
{
    int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file == -1)
        return false;
    bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

bool enterUserAndNetwork(std::string& why)
{
    // The ids are read before unshare, because in the new user namespace they show as the overflow
    // id until they are mapped.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + strerror(errno);
        return false;
    }
    // Without privilege the kernel accepts a gid_map only after setgroups has been denied.
    writeFile("/proc/self/setgroups", "deny");
    // For uid 1000 the line is 0 1000 1: id 0 inside stands for 1000 outside, for one id.
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        why = "cannot map the user into the new user namespace";
        return false;
    }
    return true;
}

}

bool EnterPrivateNetwork(std::string& why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        if (errno != EPERM || !enterUserAndNetwork(why)) {
            if (why.empty())
                why = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
            return false;
        }
    }
    int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control == -1) {
        why = std::string("socket: ") + strerror(errno);
        return false;
    }
    ifreq request {};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    // IFF_UP is added to the flags just read, so the others are kept.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    if (!up)
        why = std::string("bringing lo up: ") + strerror(errno);
    close(control);
    return up;
}
