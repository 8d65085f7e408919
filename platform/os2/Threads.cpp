// Threads.cpp: thread ids, stack sizes and the information blocks. Ids are numbers of this
// process, not Linux thread ids, so thread 1 is always the first thread (also in a forked child).
#include "Threads.h"

#include <atomic>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os2 {
namespace {

    constexpr size_t THREAD_STACK_FLOOR = 1024 * 1024;

    std::atomic<TID> nextThreadId = 2;

    struct ThreadBlock {
        TIB tib {};
        TIB2 tib2 {};
    };
    thread_local ThreadBlock threadBlock;
    thread_local TID threadId = 0;

    bool isFirstThread() { return syscall(SYS_gettid) == getpid(); }

    // A forked child has one thread, the one that forked: it becomes thread 1 of the new process.
    void threadsForkChild()
    {
        threadId = 1;
        threadBlock = {};
        nextThreadId.store(2);
    }

    [[maybe_unused]] const int forkHandlerRegistered = pthread_atfork(nullptr, nullptr, threadsForkChild);

}

TID currentThreadId()
{
    if (threadId == 0)
        threadId = isFirstThread() ? 1 : nextThreadId.fetch_add(1);
    return threadId;
}

TID reserveThreadId() { return nextThreadId.fetch_add(1); }

void adoptThreadId(TID id) { threadId = id; }

size_t threadStackSize(unsigned requested)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = requested < THREAD_STACK_FLOOR ? THREAD_STACK_FLOOR : requested;
    return (size + page - 1) / page * page;
}

TIB* currentThreadBlock()
{
    ThreadBlock& block = threadBlock;
    if (block.tib.tib_ptib2 == nullptr) {
        block.tib2.tib2_ultid = currentThreadId();
        block.tib.tib_ordinal = block.tib2.tib2_ultid;
        block.tib.tib_ptib2 = &block.tib2;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* stackLow = nullptr;
            size_t stackSize = 0;
            pthread_attr_getstack(&attributes, &stackLow, &stackSize);
            block.tib.tib_pstack = stackLow;
            block.tib.tib_pstacklimit = static_cast<char*>(stackLow) + stackSize;
            pthread_attr_destroy(&attributes);
        }
    }
    return &block.tib;
}

PIB* processBlock()
{
    // One block per thread, refreshed on every call, so a forked child reads its own ids.
    thread_local PIB block {};
    block.pib_ulpid = static_cast<ULONG>(getpid());
    block.pib_ulppid = static_cast<ULONG>(getppid());
    return &block;
}

}
