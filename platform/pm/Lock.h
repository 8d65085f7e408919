// Lock.h: a mutex that clang's lock analysis understands, and its scoped holder, which can
// also wait on a condition variable while it holds the lock.
#pragma once

#include "vlannotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pm {

class CAPABILITY("mutex") Lock {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class SCOPED_CAPABILITY LockHolder {
public:
    explicit LockHolder(Lock& lock) ACQUIRE(lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~LockHolder() RELEASE() { m_lock.unlock(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void wait(std::condition_variable& cv)
    {
        std::unique_lock<std::mutex> held(m_lock.native(), std::adopt_lock);
        cv.wait(held);
        held.release();
    }
    void waitFor(std::condition_variable& cv, std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> held(m_lock.native(), std::adopt_lock);
        cv.wait_for(held, duration);
        held.release();
    }

private:
    Lock& m_lock;
};

}
