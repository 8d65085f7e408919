// DosMutexSem.cpp: the mutex semaphore calls. Names and handles are checked here; the
// semaphores themselves are os2::MutexSemaphore's.
#include "MutexSemaphore.h"
#include "vlos2.h"

APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG, BOOL32 fState)
{
    if (!phmtx)
        return ERROR_INVALID_PARAMETER;
    std::unique_ptr<os2::MutexSemaphore> semaphore;
    // A null or empty name makes a local mutex; any other name makes a shared one, found again by
    // DosOpenMutexSem through the same sharedMutexObjectName translation.
    if (!pszName || !*pszName) {
        semaphore = os2::createLocalMutex(fState != FALSE);
        if (!semaphore)
            return ERROR_NOT_ENOUGH_MEMORY;
    } else {
        // An empty object name is the sign that the given name cannot be used.
        std::string objectName = os2::sharedMutexObjectName(pszName);
        if (objectName.empty())
            return ERROR_INVALID_NAME;
        // The result is passed on unchanged, and the caller's handle is written only after
        // success.
        APIRET created = os2::createSharedMutex(objectName, fState != FALSE, semaphore);
        if (created != NO_ERROR)
            return created;
    }
    *phmtx = os2::addMutexHandle(std::move(semaphore));
    return NO_ERROR;
}

APIRET APIENTRY DosOpenMutexSem(PCSZ pszName, PHMTX phmtx)
{
    if (!phmtx)
        return ERROR_INVALID_PARAMETER;
    std::string objectName = os2::sharedMutexObjectName(pszName);
    if (objectName.empty())
        return ERROR_INVALID_NAME;
    // Filled by the open and then moved into the handle table, which takes over ownership; on an
    // error it is simply dropped here.
    std::unique_ptr<os2::MutexSemaphore> semaphore;
    APIRET opened = os2::openSharedMutex(objectName, semaphore);
    if (opened != NO_ERROR)
        return opened;
    *phmtx = os2::addMutexHandle(std::move(semaphore));
    return NO_ERROR;
}

APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout)
{
    // Holding a shared pointer keeps the mutex alive while the request waits, even if its handle
    // is closed on another thread.
    std::shared_ptr<os2::MutexSemaphore> semaphore = os2::findMutexHandle(hmtx);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    return semaphore->request(ulTimeout);
}

APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx)
{
    std::shared_ptr<os2::MutexSemaphore> semaphore = os2::findMutexHandle(hmtx);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    return semaphore->release();
}

// Closing removes the handle; a call that already looked the mutex up still holds its own
// reference until it returns.
APIRET APIENTRY DosCloseMutexSem(HMTX hmtx) { return os2::closeMutexHandle(hmtx); }

APIRET APIENTRY DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount)
{
    std::shared_ptr<os2::MutexSemaphore> semaphore = os2::findMutexHandle(hmtx);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    // query fills all three values at once, so they go into locals first, and each of the caller's
    // pointers may then be null on its own.
    PID pid;
    TID tid;
    ULONG count;
    semaphore->query(pid, tid, count);
    if (ppid)
        *ppid = pid;
    if (ptid)
        *ptid = tid;
    if (pulCount)
        *pulCount = count;
    return NO_ERROR;
}
