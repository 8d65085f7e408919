// MutexSemaphore.h: the two kinds of mutex semaphore behind the Dos*MutexSem calls and the
// process's table of their handles. A LocalMutex lives in this process; a SharedMutex is a file
// in /dev/shm that every local user opens read-only by name, held through kernel file locks.
// Both count the owner's nested requests themselves.
#pragma once

#include "vlos2.h"

#include <memory>
#include <string>

namespace os2 {

class MutexSemaphore {
public:
    virtual ~MutexSemaphore() = default;
    // NO_ERROR, ERROR_TIMEOUT or ERROR_TOO_MANY_SEM_REQUESTS; timeout as DosRequestMutexSem.
    virtual APIRET request(ULONG timeout) = 0;
    virtual APIRET release() = 0;
    virtual void query(PID& pid, TID& tid, ULONG& count) = 0;
    bool isOwnedByThisProcess();
};

std::unique_ptr<MutexSemaphore> createLocalMutex(bool owned);

// The file name of "\SEM32\..." in /dev/shm ("/vlsem32.NAME"), or "" when the name is not one.
std::string sharedMutexObjectName(const char* os2Name);
// ERROR_DUPLICATE_NAME when the name exists; ERROR_NOT_ENOUGH_MEMORY and friends otherwise.
APIRET createSharedMutex(const std::string& objectName, bool owned, std::unique_ptr<MutexSemaphore>& made);
APIRET openSharedMutex(const std::string& objectName, std::unique_ptr<MutexSemaphore>& opened);

// The handle table: a handle stays valid until closed; a request in progress keeps its
// semaphore alive even when another thread closes the handle meanwhile.
HMTX addMutexHandle(std::unique_ptr<MutexSemaphore> semaphore);
std::shared_ptr<MutexSemaphore> findMutexHandle(HMTX handle);
// ERROR_INVALID_HANDLE, ERROR_SEM_BUSY (this process owns it) or NO_ERROR.
APIRET closeMutexHandle(HMTX handle);

}
