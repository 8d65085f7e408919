// EventSemaphore.cpp: process-local event semaphores and their handle table. Handles count up
// from a base of their own, so an event handle is never mistaken for a mutex handle.
#include "EventSemaphore.h"

#include "SemaphoreTable.h"

namespace os2 {
namespace {

    // Each event is a count of posts behind its own lock: a post raises it, a reset hands it back
    // and zeroes it, and a wait passes while it is above zero without lowering it. Callers reach
    // an event through a handle table that gives out shared pointers, so an event's state is never
    // touched under a bare handle.
    constexpr ULONG EVENT_MAX_POSTS = 65535;
    constexpr HEV EVENT_HANDLE_BASE = 0x40000000;

    using EventTable = SemaphoreTable<HEV, EventSemaphore>;

    EventTable& eventTable()
    {
        // Outlives every thread that may still post.
        static EventTable* table = new EventTable(EVENT_HANDLE_BASE);
        return *table;
    }

}

APIRET EventSemaphore::post()
{
    std::lock_guard lock(m_lock);
    if (m_postCount == EVENT_MAX_POSTS)
        return ERROR_TOO_MANY_POSTS;
    // The count before this post decides the result: going from 0 to 1 gives NO_ERROR, going from
    // 1 to 2 gives ERROR_ALREADY_POSTED.
    bool wasPosted = m_postCount++ > 0;
    if (m_waiters > 0)
        m_posted.notify_all();
    return wasPosted ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET EventSemaphore::reset(ULONG& postCount)
{
    std::lock_guard lock(m_lock);
    postCount = m_postCount;
    m_postCount = 0;
    return postCount == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

APIRET EventSemaphore::wait(ULONG timeout)
{
    std::unique_lock lock(m_lock);
    auto isPosted = [this] { return m_postCount > 0; };
    if (isPosted())
        return NO_ERROR;
    if (timeout == SEM_IMMEDIATE_RETURN)
        return ERROR_TIMEOUT;
    // Raised under the lock before sleeping, so post() sees this waiter and notifies.
    ++m_waiters;
    bool posted = semWaitReady(m_posted, lock, timeout, isPosted);
    --m_waiters;
    return posted ? NO_ERROR : ERROR_TIMEOUT;
}

ULONG EventSemaphore::postCount()
{
    std::lock_guard lock(m_lock);
    return m_postCount;
}

bool EventSemaphore::hasWaiters()
{
    std::lock_guard lock(m_lock);
    return m_waiters > 0;
}

HEV addEventHandle(std::shared_ptr<EventSemaphore> semaphore)
{
    return eventTable().add(std::move(semaphore));
}

std::shared_ptr<EventSemaphore> findEventHandle(HEV handle) { return eventTable().find(handle); }

APIRET closeEventHandle(HEV handle)
{
    return eventTable().close(handle, [](EventSemaphore& semaphore) { return semaphore.hasWaiters(); });
}

}
