// ThreadState.h: what the window manager keeps per thread: the thread's queue and anchor
// block, its last error (errors are per thread, so a thread without an anchor block that
// fails a WinPostMsg still reads why), and how deep it is in sent messages.
#pragma once

#include "vlpm.h"

#include <cstdint>
#include <pthread.h>

namespace pm {

class MessageQueue;

struct ThreadState {
    HAB hab = NULLHANDLE;
    MessageQueue* queue = nullptr;
    ERRORID lastError = 0;
    int sentDepth = 0;   // >0 while a message sent from another thread is being processed
};

ThreadState& thisThread();

// A number that tells the calling thread from every other live thread: its thread pointer,
// one instruction where the compiler can read it, so a same-thread send costs next to nothing.
inline uintptr_t currentThread()
{
#if defined(__x86_64__) || defined(__aarch64__)
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
    return static_cast<uintptr_t>(pthread_self());
#endif
}

// Records code as the calling thread's last error and returns FALSE (0), so an entry point
// can end with "return pm::failWith(PMERR_INVALID_HWND);" whatever its result type.
int failWith(ULONG code);

// A window handle as the error path reports it: severity in the high word, code in the low.
inline ERRORID errorId(ULONG code) { return (static_cast<ERRORID>(SEVERITY_ERROR) << 16) | (code & 0xffff); }

}
