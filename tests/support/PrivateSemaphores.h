// PrivateSemaphores.h: named semaphores of the test's own (see TestSupport.h).
#pragma once

#include <string>

// While it lives, "\SEM32\..." names of this process, and of the children it starts, live in
// a scope of their own (VANTOREL_SEM_SCOPE), so tests that use the same name run side by side
// without meeting. On its end it removes what the scope left behind (a killed child's handles).
class PrivateSemaphoreNames {
public:
    PrivateSemaphoreNames();
    ~PrivateSemaphoreNames();
    PrivateSemaphoreNames(const PrivateSemaphoreNames&) = delete;
    PrivateSemaphoreNames& operator=(const PrivateSemaphoreNames&) = delete;

    const std::string& scope() const { return m_scope; }

private:
    std::string m_scope;
};
