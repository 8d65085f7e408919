// QCLock.cpp: the camera lock shared by every process that drives the camera, one handle per
// process. The named mutex itself (system-wide, recursive, freed by a holder that dies) is the
// control program's.
#include "QCInternal.h"
#include "vlos2.h"

#include <atomic>
#include <mutex>

namespace {

constexpr const char* QC_LOCK_NAME = "\\SEM32\\QUICKCAM";

std::mutex lockBookkeeping;                    // guards lockUsers and the opening and closing
int lockUsers = 0;                             // live records of this process
std::atomic<HMTX> lockHandle { NULLHANDLE };   // read without lockBookkeeping by requests

// This thread's granted requests not yet released, and whether the outermost claimed the port.
thread_local int lockDepth = 0;
thread_local bool portClaimed = false;

}

void qcOpenLock()
{
    std::lock_guard<std::mutex> guard(lockBookkeeping);
    ++lockUsers;
    if (lockHandle.load() != NULLHANDLE)
        return;
    HMTX handle = NULLHANDLE;
    APIRET rc = DosCreateMutexSem(QC_LOCK_NAME, &handle, 0, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)   // another process made it first: share that one
        rc = DosOpenMutexSem(QC_LOCK_NAME, &handle);
    if (rc == NO_ERROR)
        lockHandle.store(handle);
}

void qcCloseLock()
{
    std::lock_guard<std::mutex> guard(lockBookkeeping);
    if (lockUsers > 0)
        --lockUsers;
    if (lockUsers > 0)
        return;
    const HMTX handle = lockHandle.exchange(NULLHANDLE);
    if (handle != NULLHANDLE)
        DosCloseMutexSem(handle);
}

APIRET qcRequestLock()
{
    const APIRET rc = DosRequestMutexSem(lockHandle.load(), SEM_INDEFINITE_WAIT);
    if (rc == NO_ERROR && lockDepth++ == 0)
        portClaimed = qcClaimPort();
    return rc;
}

APIRET qcReleaseLock()
{
    // The port goes back before the lock, so the next holder never waits for our claim.
    if (lockDepth > 0 && --lockDepth == 0 && portClaimed) {
        qcReleasePort();
        portClaimed = false;
    }
    return DosReleaseMutexSem(lockHandle.load());
}
