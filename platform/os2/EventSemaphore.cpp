// EventSemaphore.cpp: process-local event semaphores and their handle table. Handles count up
// from a base of their own, so an event handle is never mistaken for a mutex handle.
#include "EventSemaphore.h"

#include <chrono>
#include <shared_mutex>
#include <unordered_map>

namespace os2 {
namespace {

    constexpr ULONG EVENT_MAX_POSTS = 65535;
    constexpr HEV EVENT_HANDLE_BASE = 0x40000000;

    // Posts and waits look handles up far more often than semaphores come and go, so lookups
    // share the lock.
    struct EventTable {
        std::shared_mutex lock;
        std::unordered_map<HEV, std::shared_ptr<EventSemaphore>> semaphores;
        HEV next = EVENT_HANDLE_BASE;
    };

    EventTable& eventTable()
    {
        static EventTable* table = new EventTable;   // outlives every thread that may still post
        return *table;
    }

}

APIRET EventSemaphore::post()
{
    std::lock_guard lock(m_lock);
    if (m_postCount == EVENT_MAX_POSTS)
        return ERROR_TOO_MANY_POSTS;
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
    ++m_waiters;
    bool posted = true;
    if (timeout == SEM_INDEFINITE_WAIT)
        m_posted.wait(lock, isPosted);
    else
        posted = m_posted.wait_for(lock, std::chrono::milliseconds(timeout), isPosted);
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
    EventTable& table = eventTable();
    std::unique_lock lock(table.lock);
    HEV handle = table.next++;
    table.semaphores.emplace(handle, std::move(semaphore));
    return handle;
}

std::shared_ptr<EventSemaphore> findEventHandle(HEV handle)
{
    EventTable& table = eventTable();
    std::shared_lock lock(table.lock);
    auto found = table.semaphores.find(handle);
    return found == table.semaphores.end() ? nullptr : found->second;
}

APIRET closeEventHandle(HEV handle)
{
    std::shared_ptr<EventSemaphore> closing;
    EventTable& table = eventTable();
    std::unique_lock lock(table.lock);
    auto found = table.semaphores.find(handle);
    if (found == table.semaphores.end())
        return ERROR_INVALID_HANDLE;
    if (found->second->hasWaiters())
        return ERROR_SEM_BUSY;
    closing = std::move(found->second);
    table.semaphores.erase(found);
    return NO_ERROR;
}

}
