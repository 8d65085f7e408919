// SemaphoreTable.h: what event and mutex semaphores share: a process's table of their handles
// and the wait with a DosWait*Sem-style timeout. Each kind keeps a table of its own, counting
// up from a base of its own, and says itself when a semaphore is too busy to close.
#pragma once

#include "vlos2.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace os2 {

// Waits on a condition until ready() holds; false when the timeout in milliseconds runs out
// first. SEM_INDEFINITE_WAIT waits as long as it takes.
template <typename Ready>
bool semWaitReady(
    std::condition_variable& condition, std::unique_lock<std::mutex>& lock, ULONG timeout, Ready ready)
{
    if (timeout == SEM_INDEFINITE_WAIT) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(timeout), ready);
}

// A handle stays valid until closed; a wait or request in progress holds its own reference,
// so it keeps its semaphore alive even when another thread closes the handle meanwhile. Every
// wait, post, request and release looks its handle up, far more often than semaphores come
// and go, so lookups share the lock.
template <typename Handle, typename Semaphore> class SemaphoreTable {
public:
    explicit SemaphoreTable(Handle base)
        : m_next(base)
    {
    }

    Handle add(std::shared_ptr<Semaphore> semaphore)
    {
        std::unique_lock lock(m_lock);
        Handle handle = m_next++;
        m_semaphores.emplace(handle, std::move(semaphore));
        return handle;
    }

    std::shared_ptr<Semaphore> find(Handle handle)
    {
        std::shared_lock lock(m_lock);
        auto found = m_semaphores.find(handle);
        return found == m_semaphores.end() ? nullptr : found->second;
    }

    // ERROR_INVALID_HANDLE, ERROR_SEM_BUSY when isBusy(semaphore) says so, or NO_ERROR. The
    // last reference goes only once the table's lock is released.
    template <typename Busy> APIRET close(Handle handle, Busy isBusy)
    {
        std::shared_ptr<Semaphore> closing;
        std::unique_lock lock(m_lock);
        auto found = m_semaphores.find(handle);
        if (found == m_semaphores.end())
            return ERROR_INVALID_HANDLE;
        if (isBusy(*found->second))
            return ERROR_SEM_BUSY;
        closing = std::move(found->second);
        m_semaphores.erase(found);
        return NO_ERROR;
    }

private:
    std::shared_mutex m_lock;
    std::unordered_map<Handle, std::shared_ptr<Semaphore>> m_semaphores;
    Handle m_next;
};

}
