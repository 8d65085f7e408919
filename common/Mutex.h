// Mutex.h: an unnamed mutex semaphore of the control program as a lock the annotations know,
// so clang can check which lock guards which field. Requests go straight to the semaphore; the
// servers' own scoped holders are built on it.
#ifndef MUTEX_H
#define MUTEX_H

#include "vlannotations.h"
#include "vlos2.h"

#include <cassert>

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex() { close(); }

    // Creates the semaphore (private, initially unowned); false when the system refuses.
    bool create() { return DosCreateMutexSem(nullptr, &m_handle, 0, FALSE) == 0; }
    void close()
    {
        if (m_handle != NULLHANDLE)
            DosCloseMutexSem(m_handle);
        m_handle = NULLHANDLE;
    }
    // True when the lock is held. A time-out of 0 tries once; SEM_INDEFINITE_WAIT waits as long
    // as needed. On false, error (when given) tells a busy lock (ERROR_TIMEOUT) from a failure.
    bool request(ULONG timeout, APIRET* error = nullptr) TRY_ACQUIRE(true)
    {
        APIRET result = DosRequestMutexSem(m_handle, timeout);
        if (error)
            *error = result;
        return result == 0;
    }
    // Waits as long as needed; only a handle that was never created can fail, which is our bug.
    void lock() ACQUIRE()
    {
        [[maybe_unused]] APIRET result = DosRequestMutexSem(m_handle, SEM_INDEFINITE_WAIT);
        assert(result == 0);
    }
    void release() RELEASE() { DosReleaseMutexSem(m_handle); }

private:
    HMTX m_handle = NULLHANDLE;
};

#endif
