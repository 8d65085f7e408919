// PrivateSharedMemory.cpp: before any test runs, the test process gets a /dev/shm of its own,
// so the system-wide camera lock is shared only with the processes that the test itself
// starts. Tests running side by side, here or in another checkout, then never wait on each
// other's lock. Where no mount namespace may be made, the machine's /dev/shm serves: the tests
// are as correct, only they may wait for each other.
#include <sched.h>
#include <sys/mount.h>

namespace {

bool TestsGetPrivateSharedMemory()
{
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return mount("vlcam-tests", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=1777") == 0;
}

[[maybe_unused]] const bool privateSharedMemory = TestsGetPrivateSharedMemory();

}
