// EventSemaphore.h: the process-local event semaphore behind the Dos*EventSem calls and the
// process's table of their handles. A semaphore is a post count under a lock with a condition
// the waiters sleep on; a post wakes them only when somebody waits, so a post nobody waits for
// costs no system call.
#pragma once

#include "vlos2.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace os2 {

class EventSemaphore {
public:
    explicit EventSemaphore(bool posted)
        : m_postCount(posted ? 1 : 0)
    {
    }
    // NO_ERROR, ERROR_ALREADY_POSTED (counted all the same) or ERROR_TOO_MANY_POSTS.
    APIRET post();
    // NO_ERROR with the posts counted since the last reset, or ERROR_ALREADY_RESET.
    APIRET reset(ULONG& postCount);
    // NO_ERROR once posted; ERROR_TIMEOUT; timeout as DosWaitEventSem.
    APIRET wait(ULONG timeout);
    ULONG postCount();
    bool hasWaiters();

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    ULONG m_postCount;
    ULONG m_waiters = 0;
};

// The handle table: a handle stays valid until closed; a wait or post in progress keeps its
// semaphore alive even when another thread closes the handle meanwhile.
HEV addEventHandle(std::shared_ptr<EventSemaphore> semaphore);
std::shared_ptr<EventSemaphore> findEventHandle(HEV handle);
// ERROR_INVALID_HANDLE, ERROR_SEM_BUSY (a thread waits on it) or NO_ERROR.
APIRET closeEventHandle(HEV handle);

}
